#pragma once
// TIFF files through libtiff's RGBA interface, for the layouts Qt's TIFF reader refuses
// (uncompressed tiles, floating-point samples): libtiff reads every layout it knows into 8-bit
// RGBA.

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// What a TIFF's first picture says of its colours: the ICC profile it carries (empty when none, or
// over 16 MiB), and whether its samples are CMYK inks.
struct TiffColour {
  std::vector<std::uint8_t> Profile;
  bool Cmyk = false;
};
// Nothing when libtiff cannot open fileName.
TiffColour TiffColourOf(const std::string& fileName);

// Decodes the first picture of the TIFF fileName into bitmap, turned upright by its orientation
// tag, transparent parts laid on white. The size is checked as ReadQtPicture checks it (the cap,
// the bytes behind it, the memory budget) before anything is decoded. The colours are converted to
// sRGB through the picture's ICC profile; 8-bit CMYK in strips through a CMYK profile from its own
// inks, other CMYK by libtiff's plain conversion. A file libtiff cannot read raises Exception
// "NAME cannot be read as TIFF: reason" with libtiff's own words.
void ReadTiffPicture(const std::string& fileName, TBitmap& bitmap);
