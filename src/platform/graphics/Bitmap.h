#pragma once
// TBitmap: a picture in memory. Pixels are 32-bit words 0xFFRRGGBB (QImage::Format_RGB32) whatever
// the file it came from; a new bitmap is empty (0 x 0) and pixels added by sizing start white.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Color.h"

class TCanvas;
class RasterTarget;

// Which print path a bitmap takes: device-dependent bitmaps are stretched by the canvas,
// device-independent ones go through GetDIB and StretchDIBits.
enum TBitmapHandleType { bmDIB, bmDDB };

class TBitmap;
using HBITMAP = const TBitmap*;

class TBitmap {
 public:
  // Largest picture we agree to hold: 1 GiB of pixels. Anything a file claims beyond that is
  // refused before a byte is allocated.
  static constexpr std::int64_t kMaxPixelBytes = std::int64_t{1} << 30;

  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return image_.isNull(); }
  // Resizing keeps the pixels that stay inside and makes the new ones white. Negative sizes count
  // as 0. A bitmap with one side 0 holds no pixels but keeps the other side, so that setting the
  // width and then the height of a new bitmap gives that size.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);

  TBitmapHandleType HandleType() const { return handleType_; }
  void SetHandleType(TBitmapHandleType type) { handleType_ = type; }
  HBITMAP Handle() const { return this; }

  TCanvas& Canvas();

  void Assign(const TBitmap& source);  // an independent copy

  // Pixel access, bounds-checked (std::out_of_range outside the picture).
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  std::uint32_t* ScanLine(int y);
  const std::uint32_t* ScanLine(int y) const;

  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }
  // Takes over a picture already in Format_RGB32 (the codecs decode straight into one).
  void Adopt(QImage image);
  // Makes this bitmap width x height of uninitialised pixels, for a decoder to fill row by row.
  // Refuses sizes over kMaxPixelBytes with EInvalidGraphic naming the size.
  void AllocateForDecode(int width, int height);

  // Throws EInvalidGraphic("Picture too large: W x H pixels") when a picture of that size
  // would exceed kMaxPixelBytes; does nothing otherwise.
  static void CheckPictureSize(std::int64_t width, std::int64_t height);

  // A picture of up to this many bytes of pixels is decoded whatever its file holds (what is
  // missing stays white). A larger one must bring data for a good part of its pixels first, so that
  // a tiny file claiming a huge size cannot make us allocate and fill hundreds of megabytes.
  static constexpr std::int64_t kUncheckedPixelBytes = std::int64_t{64} << 20;
  static bool NeedsDataCheck(std::int64_t width, std::int64_t height) {
    return width > 0 && height > kUncheckedPixelBytes / 4 / width;
  }
  // Throws EInvalidGraphic("Picture claims W x H pixels, more than its N bytes of data can hold").
  [[noreturn]] static void RefuseUnbackedPicture(std::int64_t width, std::int64_t height,
                                                 std::size_t fileBytes);

 private:
  void TakeImage(QImage image);

  QImage image_;
  int width_ = 0;
  int height_ = 0;
  TBitmapHandleType handleType_ = bmDDB;
  std::unique_ptr<RasterTarget> target_;
  std::unique_ptr<TCanvas> canvas_;
};
