#include "SoftPrint.h"

#include <cstdint>
#include <cstdio>

namespace {

// picturePixels over printed device pixels at dpi, in picture pixels per inch, truncated.
std::int64_t PixelsPerInch(int picturePixels, int printedPixels, int dpi) {
  return std::int64_t{picturePixels} * dpi / printedPixels;
}

}  // namespace

std::optional<std::string> SoftPrintWarning(const std::string& pictureName, int pictureWidth,
                                            int pictureHeight, int vignelWidth, int vignelHeight,
                                            int dpiX, int dpiY) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || vignelWidth <= 0 || vignelHeight <= 0 ||
      dpiX <= 0 || dpiY <= 0)
    return std::nullopt;
  const std::int64_t across = PixelsPerInch(pictureWidth, vignelWidth, dpiX);
  const std::int64_t down = PixelsPerInch(pictureHeight, vignelHeight, dpiY);
  const bool softAcross = across < kSoftPrintPixelsPerInch;
  const bool softDown = down < kSoftPrintPixelsPerInch;
  if (!softAcross && !softDown) return std::nullopt;

  const char* which = softAcross && softDown ? "across and down" : softAcross ? "across" : "down";
  char text[512];
  std::snprintf(
      text, sizeof text,
      " (%d x %d) prints at %.2f x %.2f in, %lld x %lld pixels per inch, fewer than %d %s: "
      "the print will look soft",
      pictureWidth, pictureHeight, static_cast<double>(vignelWidth) / dpiX,
      static_cast<double>(vignelHeight) / dpiY, static_cast<long long>(across),
      static_cast<long long>(down), kSoftPrintPixelsPerInch, which);
  return pictureName + text;
}
