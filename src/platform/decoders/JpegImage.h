#pragma once
// TJPEGImage: a JPEG file held until its picture is wanted. Loading opens the file and parses its
// header; DecodeInto decodes it through libjpeg at full size (or a reduced one it is allowed),
// turned upright as its Exif Orientation asks and converted to sRGB as its colour profile (or its
// Exif colour space) asks. A file is read as libjpeg consumes it, never further.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoders/DecodeSize.h"
#include "decoders/PictureDecoder.h"
#include "exif/ExifOrientation.h"

class PictureFile;
class TBitmap;

// The most scans a progressive file may have. Every scan makes libjpeg go over the whole picture
// again, so a small file of thousands of them keeps it busy for minutes; real files have about ten.
inline constexpr int kMostJpegScans = 500;

// The JPEG decoder over file: the header, then the rows a batch at a time, at a DCT reduction
// when the plan asks for one.
std::unique_ptr<PictureDecoder> MakeJpegDecoder(PictureFile& file);

class TJPEGImage {
 public:
  TJPEGImage();
  ~TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // "Cannot open file %s" when the file cannot be opened or is not a regular file; "JPEG error #%d"
  // when its header is bad. The file stays open until this object goes.
  void LoadFromFile(const std::string& fileName);
  // Same as LoadFromFile for data already in memory.
  void LoadFromMemory(std::vector<std::uint8_t> data);

  // The upright picture's size: a picture stored on its side has its sides swapped here.
  int Width() const { return width_; }
  int Height() const { return height_; }
  ExifOrientation Orientation() const { return orientation_; }

  // Decodes straight into bitmap's rows ("JPEG error #%d" on damaged data). Refuses a file of more
  // than kMostJpegScans scans, and one whose decoding would take the memory budget. With a rule
  // for the least size, the picture is decoded at the largest of libjpeg's reductions (1/8 to 7/8)
  // that keeps it, and at its own size when none does; Width() and Height() stay its own size.
  void DecodeInto(TBitmap& bitmap, const LeastDecodeSize& least = {}) const;

 private:
  void TakeHeader(const PictureHeader& header);

  std::unique_ptr<PictureFile> file_;
  std::vector<std::uint8_t> data_;
  std::string name_ = "the picture";  // for warnings about its colour profile
  int width_ = 0;
  int height_ = 0;
  ExifOrientation orientation_ = ExifOrientation::kUpright;
};
