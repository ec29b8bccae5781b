// The colour profile path on arbitrary bytes: a profile as RGB, greyscale and CMYK pictures would
// hand it over, as an Exif block that may say Adobe RGB, and the first four bytes as the code
// points of an nclx colour box (HEIF, AVIF), whose profile is then made and used as an embedded
// one. Whatever the bytes, a conversion is either made and converts rows without touching memory
// outside them, or is refused; never a crash.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "colour/ColorProfile.h"
#include "colour/NclxProfile.h"
#include "exif/ExifColorSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the bytes given, so that AddressSanitizer sees a read one past them.
  const std::vector<std::uint8_t> profile(data, data + size);
  ExifSaysAdobeRgb(profile.data(), profile.size());
  constexpr int kWidth = 7;
  // Most code points are unknown, so the two bytes of each are taken modulo a little past the
  // largest H.273 gives.
  std::vector<std::uint8_t> nclx;
  if (size >= 2)
    nclx = NclxIccProfile(
        {static_cast<std::uint16_t>(data[0] % 32), static_cast<std::uint16_t>(data[1] % 32)},
        "fuzz");
  const std::pair<const std::vector<std::uint8_t>*, PixelLayout> rounds[] = {
      {&profile, PixelLayout::Rgb32},
      {&profile, PixelLayout::Grey32},
      {&profile, PixelLayout::AdobeCmyk},
      {&nclx, PixelLayout::Rgb32}};
  for (const auto& [bytes, layout] : rounds) {
    const auto transform = ColorTransform::FromIcc(*bytes, layout, "fuzz");
    if (!transform) continue;
    std::vector<std::uint32_t> row(kWidth);
    for (int x = 0; x < kWidth; ++x)
      row[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 0x252525);
    if (layout == PixelLayout::AdobeCmyk) {
      transform->ConvertCmykRow(reinterpret_cast<const std::uint8_t*>(row.data()), row.data(),
                                kWidth);
    } else {
      transform->ConvertRow(row.data(), kWidth);
    }
    for (const std::uint32_t pixel : row) {
      if ((pixel >> 24) != 0xFF) __builtin_trap();
    }
  }
  return 0;
}
