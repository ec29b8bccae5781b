/*
 * Works out how many picture pixels fall on each printed inch, across and down separately, and
 * words a warning when either figure is below the limit. The verdict and the printed figures come
 * from the same truncated division, so they agree.
 */
#include "SoftPrint.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// picturePixels over printed device pixels at dpi, in picture pixels per inch, truncated.
std::int64_t PixelsPerInch(int picturePixels, int printedPixels, int dpi) {
  // Widened before multiplying, as the product can exceed an int. 640 pixels over 854 at 200 dpi
  // give 128000 / 854, truncated to 149. printedPixels must not be 0.
  return std::int64_t{picturePixels} * dpi / printedPixels;
}

// Whole pixels per inch as a number, or two decimals below ten, where a whole number would say 0
// for a picture of a few pixels.
std::string PixelsPerInchText(int picturePixels, int printedPixels, int dpi) {
  const std::int64_t whole = PixelsPerInch(picturePixels, printedPixels, dpi);
  if (whole >= 10) return std::to_string(whole);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(picturePixels) * dpi / printedPixels);
  return text;
}

}  // namespace

std::optional<std::string> SoftPrintWarning(const std::string& pictureName, int pictureWidth,
                                            int pictureHeight, int vignelWidth, int vignelHeight,
                                            int dpiX, int dpiY) {
  // The vignel sizes and resolutions are divisors below; a size that is not positive gives no
  // warning rather than an error.
  if (pictureWidth <= 0 || pictureHeight <= 0 || vignelWidth <= 0 || vignelHeight <= 0 ||
      dpiX <= 0 || dpiY <= 0)
    return std::nullopt;
  const std::int64_t across = PixelsPerInch(pictureWidth, vignelWidth, dpiX);
  const std::int64_t down = PixelsPerInch(pictureHeight, vignelHeight, dpiY);
  const bool softAcross = across < kSoftPrintPixelsPerInch;
  const bool softDown = down < kSoftPrintPixelsPerInch;
  if (!softAcross && !softDown) return std::nullopt;

  // At least one direction is soft by now, so the last case can only mean down.
  const char* which = softAcross && softDown ? "across and down" : softAcross ? "across" : "down";
  char text[512];
  std::snprintf(text, sizeof text,
                " (%d x %d) prints at %.2f x %.2f in, %s x %s pixels per inch, fewer than %d %s: "
                "the print will look soft",
                pictureWidth, pictureHeight, static_cast<double>(vignelWidth) / dpiX,
                static_cast<double>(vignelHeight) / dpiY,
                PixelsPerInchText(pictureWidth, vignelWidth, dpiX).c_str(),
                PixelsPerInchText(pictureHeight, vignelHeight, dpiY).c_str(),
                kSoftPrintPixelsPerInch, which);
  // The name is joined outside the fixed buffer, so a long file name cannot cut the message short.
  return pictureName + text;
}
