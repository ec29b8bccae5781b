#pragma once
// TJPEGImage: a JPEG file held until its picture is wanted. Loading reads the file and parses its
// header; Assign into a TBitmap decodes it through libjpeg at full size with the default settings.

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

class TJPEGImage {
 public:
  TJPEGImage();
  ~TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // "Cannot open file %s" when the file cannot be read; "JPEG error #%d" when its header is bad.
  void LoadFromFile(const std::string& fileName);
  // Same as LoadFromFile for data already in memory.
  void LoadFromMemory(std::vector<std::uint8_t> data);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Grayscale() const { return grayscale_; }

  // Decodes straight into bitmap's rows ("JPEG error #%d" on damaged data).
  void DecodeInto(TBitmap& bitmap) const;

 private:
  std::vector<std::uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  bool grayscale_ = false;
};
