#pragma once
// Pieces of the BMP reader shared between its files: the byte cursor, the pixel layout the headers
// describe, and the two pixel decoders (uncompressed and run-length).

#include <array>
#include <cstddef>
#include <cstdint>

class TBitmap;

namespace bmp {

// Little-endian reads over a byte buffer. Reading past the end raises EReadError, which is what a
// file that ends inside its headers or colour table must report; pixel decoders test Has() first.
class ByteCursor {
 public:
  ByteCursor(const std::uint8_t* data, std::size_t size, std::size_t offset = 0)
      : data_(data), size_(size), offset_(offset < size ? offset : size) {}

  bool Has(std::size_t count) const { return count <= size_ - offset_; }
  std::size_t Remaining() const { return size_ - offset_; }
  std::size_t Offset() const { return offset_; }
  const std::uint8_t* Here() const { return data_ + offset_; }

  void Skip(std::size_t count);
  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

 private:
  void Require(std::size_t count) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_;
};

// One colour channel of a bit-field pixel: where its bits are and how to widen them to 8 bits.
class ChannelMask {
 public:
  ChannelMask() = default;
  explicit ChannelMask(std::uint32_t mask);

  std::uint32_t Mask() const { return mask_; }
  // Bits set in the mask form one unbroken run (an empty mask counts as contiguous).
  bool Contiguous() const;
  // value * 255 / max, rounded, so that a channel's full value is 255 whatever its width.
  std::uint32_t Extract(std::uint32_t pixel) const {
    const std::uint32_t value = (pixel & mask_) >> shift_;
    if (max_ == 255 || max_ == 0) return value;
    return static_cast<std::uint32_t>((std::uint64_t{value} * 255 + max_ / 2) / max_);
  }

 private:
  std::uint32_t mask_ = 0;
  int shift_ = 0;
  std::uint32_t max_ = 0;
};

enum class Compression { kNone, kRle8, kRle4, kBitFields };

constexpr std::array<std::uint32_t, 256> BlackPalette() {
  std::array<std::uint32_t, 256> palette{};
  palette.fill(0xFF000000u);
  return palette;
}

// Everything the pixel decoders need, taken from checked header fields.
struct PixelLayout {
  int width = 0;
  int height = 0;        // always positive
  bool topDown = false;  // rows stored top row first (negative biHeight)
  int bitCount = 0;
  Compression compression = Compression::kNone;
  // Colour table as 0xFFRRGGBB; entries the file does not give stay black.
  std::array<std::uint32_t, 256> palette = BlackPalette();
  ChannelMask red, green, blue;

  // The bitmap row that the file's row number fileRow (in storage order) lands on.
  int TargetRow(int fileRow) const { return topDown ? fileRow : height - 1 - fileRow; }
};

// The bitmap must already be layout.width x layout.height. Rows the data does not reach are white.
void DecodeUncompressed(const PixelLayout& layout, ByteCursor pixels, TBitmap& bitmap);
void DecodeRle(const PixelLayout& layout, ByteCursor pixels, TBitmap& bitmap);
// One uncompressed row of size bytes (fewer than a row's stride when the file ends inside it) into
// row, layout.width pixels; the pixels the bytes do not reach are white.
void DecodeUncompressedRow(const PixelLayout& layout, const std::uint8_t* data, std::size_t size,
                           std::uint32_t* row);

// Whether run-length data gives at least count pixels inside the picture, found without decoding
// into a bitmap (the walk stops as soon as it has seen enough).
bool RleGivesPixels(const PixelLayout& layout, ByteCursor pixels, std::int64_t count);

}  // namespace bmp
