// BI_RLE8 and BI_RLE4 pixel data: pairs (count, value) encode runs; a zero count starts an escape
// (0 end of line, 1 end of bitmap, 2 delta, 3..255 an absolute run padded to 16 bits).
// Pixels the data never reaches (skipped by a delta, or after an early end) stay white; runs that
// would leave the row or the picture are clipped.

#include <algorithm>

#include "decoders/BmpDecode.h"
#include "graphics/Bitmap.h"

namespace {

using bmp::ByteCursor;
using bmp::PixelLayout;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Where the next pixel goes. Positions past the right edge or the last row are clamped there, and
// a pixel put there is dropped.
class RlePosition {
 public:
  explicit RlePosition(const PixelLayout& layout) : layout_(layout) {}

  bool PastLastRow() const { return fileRow_ >= layout_.height; }
  void EndOfLine() {
    x_ = 0;
    fileRow_ = std::min(fileRow_ + 1, layout_.height);
  }
  void Delta(int dx, int dy) {
    x_ = std::min(x_ + dx, layout_.width);
    fileRow_ = std::min(fileRow_ + dy, layout_.height);
  }

 protected:
  // Moves one pixel on; true when the pixel it leaves is inside the picture.
  bool Advance() {
    const bool inside = x_ < layout_.width && !PastLastRow();
    x_ = std::min(x_ + 1, layout_.width);
    return inside;
  }

  const PixelLayout& layout_;
  int x_ = 0;
  int fileRow_ = 0;
};

// Writes the pixels into the bitmap.
class RleWriter : public RlePosition {
 public:
  RleWriter(const PixelLayout& layout, TBitmap& bitmap) : RlePosition(layout), bitmap_(bitmap) {}

  bool Finished() const { return PastLastRow(); }
  void Put(std::uint8_t index) {
    const int x = x_;
    if (Advance()) Row()[x] = layout_.palette[index];
  }

 private:
  std::uint32_t* Row() {
    if (fileRow_ != cachedRow_) {
      row_ = bitmap_.ScanLine(layout_.TargetRow(fileRow_));
      cachedRow_ = fileRow_;
    }
    return row_;
  }

  TBitmap& bitmap_;
  int cachedRow_ = -1;
  std::uint32_t* row_ = nullptr;
};

// Counts the pixels the data gives, without a bitmap; stops once there are enough.
class RleCounter : public RlePosition {
 public:
  RleCounter(const PixelLayout& layout, std::int64_t enough)
      : RlePosition(layout), enough_(enough) {}

  bool Finished() const { return PastLastRow() || counted_ >= enough_; }
  void Put(std::uint8_t) { counted_ += Advance() ? 1 : 0; }
  std::int64_t Counted() const { return counted_; }

 private:
  std::int64_t enough_;
  std::int64_t counted_ = 0;
};

bool IsRle4(const PixelLayout& layout) { return layout.bitCount == 4; }

// An encoded run: RLE8 repeats one index; RLE4 alternates the two nibbles of value.
template <typename Target>
void PutRun(const PixelLayout& layout, int count, std::uint8_t value, Target& target) {
  for (int index = 0; index < count; ++index) {
    if (!IsRle4(layout))
      target.Put(value);
    else
      target.Put(index % 2 == 0 ? value >> 4 : value & 0x0F);
  }
}

// An absolute run of count pixels, stored in whole 16-bit words. Returns false when the data ends
// inside it (what is there is still drawn).
template <typename Target>
bool PutAbsolute(const PixelLayout& layout, int count, ByteCursor& data, Target& target) {
  const bool rle4 = IsRle4(layout);
  const std::size_t byteCount = rle4 ? (count + 1) / 2 : count;
  const std::size_t available = std::min(byteCount, data.Remaining());
  const int present =
      static_cast<int>(std::min<std::size_t>(count, rle4 ? available * 2 : available));
  const std::uint8_t* bytes = data.Here();
  for (int index = 0; index < present; ++index) {
    if (!rle4)
      target.Put(bytes[index]);
    else
      target.Put(index % 2 == 0 ? bytes[index / 2] >> 4 : bytes[index / 2] & 0x0F);
  }
  const std::size_t padded = byteCount + (byteCount % 2);
  if (!data.Has(padded)) return false;
  data.Skip(padded);
  return true;
}

template <typename Target>
void Decode(const PixelLayout& layout, ByteCursor data, Target& target) {
  while (!target.Finished() && data.Has(2)) {
    const std::uint8_t count = data.ReadU8();
    const std::uint8_t value = data.ReadU8();
    if (count > 0) {
      PutRun(layout, count, value, target);
    } else if (value == 0) {
      target.EndOfLine();
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (!data.Has(2)) return;
      const int dx = data.ReadU8();
      const int dy = data.ReadU8();
      target.Delta(dx, dy);
    } else if (!PutAbsolute(layout, value, data, target)) {
      return;
    }
  }
}

}  // namespace

namespace bmp {

void DecodeRle(const PixelLayout& layout, ByteCursor data, TBitmap& bitmap) {
  for (int y = 0; y < layout.height; ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    std::fill(row, row + layout.width, kWhite);
  }
  RleWriter writer(layout, bitmap);
  Decode(layout, data, writer);
}

bool RleGivesPixels(const PixelLayout& layout, ByteCursor data, std::int64_t count) {
  RleCounter counter(layout, count);
  Decode(layout, data, counter);
  return counter.Counted() >= count;
}

}  // namespace bmp
