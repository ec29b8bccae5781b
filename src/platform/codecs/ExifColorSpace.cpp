#include "codecs/ExifColorSpace.h"

#include <cstring>
#include <optional>

// Exif 2.3: IFD0 points to the Exif IFD (tag 0x8769), which holds ColorSpace (0xA001, SHORT: 1
// sRGB, 0xFFFF uncalibrated; 2 is what some cameras write for Adobe RGB) and points to the
// interoperability IFD (0xA005), whose InteroperabilityIndex (0x0001, ASCII[4]) is "R98" for sRGB
// and "R03" for the DCF option file in Adobe RGB.

namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kEntrySize = 12;
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kColorSpaceTag = 0xA001;
constexpr std::uint16_t kInteropIfdTag = 0xA005;
constexpr std::uint16_t kInteropIndexTag = 0x0001;

class TiffView {
 public:
  TiffView(const std::uint8_t* data, std::size_t size, bool littleEndian)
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
  const std::uint8_t* At(std::size_t offset) const { return data_ + offset; }

  // The offset of tag's 12-byte entry in the IFD at ifd, if it is there.
  std::optional<std::size_t> Find(std::size_t ifd, std::uint16_t tag) const {
    if (!Has(ifd, 2)) return std::nullopt;
    const std::size_t entries = U16(ifd);
    for (std::size_t index = 0; index < entries; ++index) {
      const std::size_t entry = ifd + 2 + index * kEntrySize;
      if (!Has(entry, kEntrySize)) break;
      if (U16(entry) == tag) return entry;
    }
    return std::nullopt;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool littleEndian_;
};

}  // namespace

bool ExifSaysAdobeRgb(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSignatureSize = sizeof kExifSignature;
  if (data == nullptr || size < kSignatureSize + 8 ||
      std::memcmp(data, kExifSignature, kSignatureSize) != 0)
    return false;
  const std::uint8_t* tiff = data + kSignatureSize;
  const bool littleEndian = tiff[0] == 'I' && tiff[1] == 'I';
  if (!littleEndian && !(tiff[0] == 'M' && tiff[1] == 'M')) return false;
  const TiffView view(tiff, size - kSignatureSize, littleEndian);
  if (view.U16(2) != 42) return false;
  const auto exifPointer = view.Find(view.U32(4), kExifIfdTag);
  if (!exifPointer) return false;
  const std::size_t exifIfd = view.U32(*exifPointer + 8);
  const auto colorSpace = view.Find(exifIfd, kColorSpaceTag);
  if (!colorSpace) return false;
  const std::uint16_t value = view.U16(*colorSpace + 8);
  if (value == 2) return true;
  if (value != 0xFFFF) return false;
  const auto interopPointer = view.Find(exifIfd, kInteropIfdTag);
  if (!interopPointer) return false;
  const std::size_t interopIfd = view.U32(*interopPointer + 8);
  if (interopIfd == exifIfd) return false;
  const auto index = view.Find(interopIfd, kInteropIndexTag);
  // "R03\0" fits in the entry's own value field.
  return index && std::memcmp(view.At(*index + 8), "R03", 3) == 0;
}
