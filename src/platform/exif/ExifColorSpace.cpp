#include "exif/ExifColorSpace.h"

#include <cstring>
#include <optional>

#include "exif/ExifTiff.h"

// Exif 2.3: IFD0 points to the Exif IFD (tag 0x8769), which holds ColorSpace (0xA001, SHORT: 1
// sRGB, 0xFFFF uncalibrated; 2 is what some cameras write for Adobe RGB) and points to the
// interoperability IFD (0xA005), whose InteroperabilityIndex (0x0001, ASCII[4]) is "R98" for sRGB
// and "R03" for the DCF option file in Adobe RGB.

namespace {

constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kColorSpaceTag = 0xA001;
constexpr std::uint16_t kInteropIfdTag = 0xA005;
constexpr std::uint16_t kInteropIndexTag = 0x0001;

}  // namespace

bool ExifSaysAdobeRgb(const std::uint8_t* data, std::size_t size) {
  const std::optional<ExifTiff> view = ExifTiff::Open(data, size);
  if (!view) return false;
  const auto exifPointer = view->Find(view->FirstIfd(), kExifIfdTag);
  if (!exifPointer) return false;
  const std::size_t exifIfd = view->U32(*exifPointer + 8);
  const auto colorSpace = view->Find(exifIfd, kColorSpaceTag);
  if (!colorSpace) return false;
  const std::uint16_t value = view->U16(*colorSpace + 8);
  if (value == 2) return true;
  if (value != 0xFFFF) return false;
  const auto interopPointer = view->Find(exifIfd, kInteropIfdTag);
  if (!interopPointer) return false;
  const std::size_t interopIfd = view->U32(*interopPointer + 8);
  if (interopIfd == exifIfd) return false;
  const auto index = view->Find(interopIfd, kInteropIndexTag);
  // "R03\0" fits in the entry's own value field.
  return index && std::memcmp(view->At(*index + 8), "R03", 3) == 0;
}
