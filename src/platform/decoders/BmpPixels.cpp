// Uncompressed BMP pixel rows: colour-table indices (1, 4, 8 bits), 24-bit BGR, and 16- or 32-bit
// pixels whose channels are given by bit-field masks (BI_RGB 16 and 32 use the default masks).

#include <algorithm>
#include <bit>

#include "decoders/BmpDecode.h"
#include "graphics/Bitmap.h"

namespace bmp {

ChannelMask::ChannelMask(std::uint32_t mask) : mask_(mask) {
  // An empty mask keeps shift and maximum at 0, so Extract gives 0; countr_zero would return 32
  // here, too far to shift a 32-bit value.
  if (mask == 0) return;
  shift_ = std::countr_zero(mask);
  // For 0x07E0 the shift is 5 and the maximum 63.
  max_ = mask >> shift_;
}

// An unbroken run shifted down is one less than a power of two, so adding 1 clears all its bits: 7
// & 8 is 0, but 5 & 6 is 4. A full 32-bit mask wraps to 0 and passes too.
bool ChannelMask::Contiguous() const { return (max_ & (max_ + 1)) == 0; }

}  // namespace bmp

namespace {

using bmp::PixelLayout;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Each DecodeRow... turns the first pixelCount pixels of one stored row into bitmap pixels.
void DecodeIndexedRow(const PixelLayout& layout, const std::uint8_t* bytes, int pixelCount,
                      std::uint32_t* row) {
  const int bits = layout.bitCount;
  const int perByte = 8 / bits;
  const unsigned valueMask = (1u << bits) - 1;
  for (int x = 0; x < pixelCount; ++x) {
    // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
    const int shift = 8 - bits * (x % perByte + 1);
    row[x] = layout.palette[(bytes[x / perByte] >> shift) & valueMask];
  }
}

void DecodeBgrRow(const std::uint8_t* bytes, int pixelCount, std::uint32_t* row) {
  for (int x = 0; x < pixelCount; ++x, bytes += 3) {
    row[x] =
        0xFF000000u | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
  }
}

void DecodeMaskedRow(const PixelLayout& layout, const std::uint8_t* bytes, int pixelCount,
                     std::uint32_t* row) {
  const int bytesPerPixel = layout.bitCount / 8;
  for (int x = 0; x < pixelCount; ++x, bytes += bytesPerPixel) {
    // A 16-bit pixel must not touch bytes 2 and 3, which belong to the next pixel or lie past the
    // end of the data.
    std::uint32_t pixel = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8);
    if (bytesPerPixel == 4)
      pixel |= (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    row[x] = 0xFF000000u | (layout.red.Extract(pixel) << 16) | (layout.green.Extract(pixel) << 8) |
             layout.blue.Extract(pixel);
  }
}

void DecodeRow(const PixelLayout& layout, const std::uint8_t* bytes, int pixelCount,
               std::uint32_t* row) {
  switch (layout.bitCount) {
    case 1:
    case 4:
    case 8:
      DecodeIndexedRow(layout, bytes, pixelCount, row);
      break;
    case 24:
      DecodeBgrRow(bytes, pixelCount, row);
      break;
    default:
      DecodeMaskedRow(layout, bytes, pixelCount, row);
      break;
  }
}

}  // namespace

namespace bmp {

// A file that ends inside its pixel data keeps what it has; the pixels it lacks are white.
void DecodeUncompressed(const PixelLayout& layout, ByteCursor pixels, TBitmap& bitmap) {
  // Counted in 64 bits, since width times bit count can exceed an int.
  const std::int64_t rowBits = std::int64_t{layout.width} * layout.bitCount;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving a stride of 16.
  const std::size_t stride = static_cast<std::size_t>((rowBits + 31) / 32 * 4);
  for (int fileRow = 0; fileRow < layout.height; ++fileRow) {
    std::uint32_t* row = bitmap.ScanLine(layout.TargetRow(fileRow));
    if (pixels.Has(stride)) {
      DecodeRow(layout, pixels.Here(), layout.width, row);
      pixels.Skip(stride);
      continue;
    }
    // Only whole pixels count: 10 bytes left at 24 bits hold 80 / 24 = 3.
    const std::int64_t complete =
        static_cast<std::int64_t>(pixels.Remaining()) * 8 / layout.bitCount;
    // The cap matters when only padding is missing: 15 of those 16 bytes still give all 5 pixels.
    const int pixelCount = static_cast<int>(std::min<std::int64_t>(complete, layout.width));
    DecodeRow(layout, pixels.Here(), pixelCount, row);
    std::fill(row + pixelCount, row + layout.width, kWhite);
    // The rows still to come go through TargetRow as well, so in a bottom-up picture the white
    // lands at the top.
    for (int rest = fileRow + 1; rest < layout.height; ++rest) {
      std::uint32_t* blank = bitmap.ScanLine(layout.TargetRow(rest));
      std::fill(blank, blank + layout.width, kWhite);
    }
    return;
  }
}

void DecodeUncompressedRow(const PixelLayout& layout, const std::uint8_t* data, std::size_t size,
                           std::uint32_t* row) {
  const std::int64_t complete = static_cast<std::int64_t>(size) * 8 / layout.bitCount;
  // A size that includes row padding may count more pixels than the width, hence the cap; a size
  // of 0 leaves the whole row white.
  const int pixelCount = static_cast<int>(std::min<std::int64_t>(complete, layout.width));
  DecodeRow(layout, data, pixelCount, row);
  std::fill(row + pixelCount, row + layout.width, kWhite);
}

}  // namespace bmp
