#include "codecs/ExifOrientation.h"

#include <cstring>

// Exif 2.3, section 4.6: the APP1 payload is "Exif\0\0" and a TIFF file: a byte-order mark ("II"
// little-endian, "MM" big-endian), 42, and the offset of IFD0 from the start of the TIFF header.
// An IFD is a 16-bit entry count and 12-byte entries: tag, type, count, then the value itself when
// it fits in 4 bytes. Orientation is one SHORT (type 3), left-justified in that field.

namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntrySize = 12;

class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size, bool littleEndian)
      : data_(data), size_(size), littleEndian_(littleEndian) {}

  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  std::uint16_t U16(std::size_t offset) const {
    const unsigned first = data_[offset];
    const unsigned second = data_[offset + 1];
    return static_cast<std::uint16_t>(littleEndian_ ? first | second << 8 : first << 8 | second);
  }
  std::uint32_t U32(std::size_t offset) const {
    const std::uint32_t first = U16(offset);
    const std::uint32_t second = U16(offset + 2);
    return littleEndian_ ? first | second << 16 : first << 16 | second;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool littleEndian_;
};

}  // namespace

ExifOrientation OrientationFromApp1(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSignatureSize = sizeof kExifSignature;
  if (data == nullptr || size < kSignatureSize + 8 ||
      std::memcmp(data, kExifSignature, kSignatureSize) != 0)
    return ExifOrientation::kUpright;
  const std::uint8_t* tiff = data + kSignatureSize;
  const std::size_t tiffSize = size - kSignatureSize;
  bool littleEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    littleEndian = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    littleEndian = false;
  } else {
    return ExifOrientation::kUpright;
  }
  const TiffReader reader(tiff, tiffSize, littleEndian);
  if (reader.U16(2) != 42) return ExifOrientation::kUpright;
  const std::size_t ifd = reader.U32(4);
  if (!reader.Has(ifd, 2)) return ExifOrientation::kUpright;
  const std::size_t entries = reader.U16(ifd);
  for (std::size_t index = 0; index < entries; ++index) {
    const std::size_t entry = ifd + 2 + index * kEntrySize;
    if (!reader.Has(entry, kEntrySize)) break;
    if (reader.U16(entry) != kOrientationTag) continue;
    // The first Orientation entry decides, right or wrong.
    if (reader.U16(entry + 2) != kTypeShort || reader.U32(entry + 4) != 1)
      return ExifOrientation::kUpright;
    const int value = reader.U16(entry + 8);
    if (value < 1 || value > 8) return ExifOrientation::kUpright;
    return static_cast<ExifOrientation>(value);
  }
  return ExifOrientation::kUpright;
}

UprightRow UprightRowOf(ExifOrientation orientation, std::int64_t y, std::int64_t storedWidth,
                        std::int64_t storedHeight) {
  const std::int64_t lastX = storedWidth - 1;
  const std::int64_t lastY = storedHeight - 1;
  switch (orientation) {
    case ExifOrientation::kUpright:
      return {0, y, 1, 0};
    case ExifOrientation::kMirrored:
      return {lastX, y, -1, 0};
    case ExifOrientation::kUpsideDown:
      return {lastX, lastY - y, -1, 0};
    case ExifOrientation::kFlipped:
      return {0, lastY - y, 1, 0};
    case ExifOrientation::kTransposed:
      return {y, 0, 0, 1};
    case ExifOrientation::kTurnedLeft:
      return {lastY - y, 0, 0, 1};
    case ExifOrientation::kTransverse:
      return {lastY - y, lastX, 0, -1};
    case ExifOrientation::kTurnedRight:
      return {y, lastX, 0, -1};
  }
  return {0, y, 1, 0};
}
