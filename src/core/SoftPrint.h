#pragma once
// The warning before a soft print: a picture spread over a vignel with too few of its pixels per
// inch prints blurred or blocky, and photo paper is dear.

#include <optional>
#include <string>

// Below this many picture pixels per printed inch, either way, the print is soft.
inline constexpr int kSoftPrintPixelsPerInch = 150;

// "photo.jpg (640 x 480) prints at 4.27 x 3.20 in, 149 x 149 pixels per inch, fewer than 150 across
// and down: the print will look soft" when the picture (pictureWidth x pictureHeight pixels) drawn
// over the vignel (vignelWidth x vignelHeight device pixels at dpiX x dpiY) gives fewer than
// kSoftPrintPixelsPerInch either way; nothing otherwise. The figures are truncated, so a figure
// shown as 150 is never one that warned.
std::optional<std::string> SoftPrintWarning(const std::string& pictureName, int pictureWidth,
                                            int pictureHeight, int vignelWidth, int vignelHeight,
                                            int dpiX, int dpiY);
