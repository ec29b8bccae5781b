// BI_RLE8 and BI_RLE4 pixel data: pairs (count, value) encode runs; a zero count starts an escape
// (0 end of line, 1 end of bitmap, 2 delta, 3..255 an absolute run padded to 16 bits).
// Pixels the data never reaches (skipped by a delta, or after an early end) stay white; runs that
// would leave the row or the picture are clipped.

#include <algorithm>

#include "Bitmap.h"
#include "BmpDecode.h"

namespace {

using bmp::ByteCursor;
using bmp::PixelLayout;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The write position of the decoder; every write is checked against the picture.
class RleTarget {
 public:
  RleTarget(const PixelLayout& layout, TBitmap& bitmap) : layout_(layout), bitmap_(bitmap) {}

  bool Finished() const { return fileRow_ >= layout_.height; }

  void Put(std::uint8_t index) {
    if (x_ < layout_.width && !Finished()) Row()[x_] = layout_.palette[index];
    x_ = std::min(x_ + 1, layout_.width);
  }
  void EndOfLine() {
    x_ = 0;
    fileRow_ = std::min(fileRow_ + 1, layout_.height);
  }
  void Delta(int dx, int dy) {
    x_ = std::min(x_ + dx, layout_.width);
    fileRow_ = std::min(fileRow_ + dy, layout_.height);
  }

 private:
  std::uint32_t* Row() {
    if (fileRow_ != cachedRow_) {
      row_ = bitmap_.ScanLine(layout_.TargetRow(fileRow_));
      cachedRow_ = fileRow_;
    }
    return row_;
  }

  const PixelLayout& layout_;
  TBitmap& bitmap_;
  int x_ = 0;
  int fileRow_ = 0;
  int cachedRow_ = -1;
  std::uint32_t* row_ = nullptr;
};

bool IsRle4(const PixelLayout& layout) { return layout.bitCount == 4; }

// An encoded run: RLE8 repeats one index; RLE4 alternates the two nibbles of value.
void PutRun(const PixelLayout& layout, int count, std::uint8_t value, RleTarget& target) {
  for (int index = 0; index < count; ++index) {
    if (!IsRle4(layout)) target.Put(value);
    else target.Put(index % 2 == 0 ? value >> 4 : value & 0x0F);
  }
}

// An absolute run of count pixels, stored in whole 16-bit words. Returns false when the data ends
// inside it (what is there is still drawn).
bool PutAbsolute(const PixelLayout& layout, int count, ByteCursor& data, RleTarget& target) {
  const bool rle4 = IsRle4(layout);
  const std::size_t byteCount = rle4 ? (count + 1) / 2 : count;
  const std::size_t available = std::min(byteCount, data.Remaining());
  const int present = static_cast<int>(std::min<std::size_t>(count, rle4 ? available * 2 : available));
  const std::uint8_t* bytes = data.Here();
  for (int index = 0; index < present; ++index) {
    if (!rle4) target.Put(bytes[index]);
    else target.Put(index % 2 == 0 ? bytes[index / 2] >> 4 : bytes[index / 2] & 0x0F);
  }
  const std::size_t padded = byteCount + (byteCount % 2);
  if (!data.Has(padded)) return false;
  data.Skip(padded);
  return true;
}

}  // namespace

namespace bmp {

void DecodeRle(const PixelLayout& layout, ByteCursor data, TBitmap& bitmap) {
  for (int y = 0; y < layout.height; ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    std::fill(row, row + layout.width, kWhite);
  }
  RleTarget target(layout, bitmap);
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

}  // namespace bmp
