#pragma once
// Rows of 0xFFRRGGBB pixels handed out one at a time, for writers that stream a picture to a file:
// a bitmap in memory, or a recorded page drawn band by band as the rows are asked for.

#include <cstdint>

class TBitmap;

class PixelRows {
 public:
  virtual ~PixelRows() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Row y (0 at the top), Width() pixels. Valid until the next call.
  virtual const std::uint32_t* Row(int y) = 0;
};

class BitmapRows final : public PixelRows {
 public:
  explicit BitmapRows(const TBitmap& bitmap) : bitmap_(bitmap) {}
  int Width() const override;
  int Height() const override;
  const std::uint32_t* Row(int y) override;

 private:
  const TBitmap& bitmap_;
};
