#pragma once
// TIFF files: through Qt's TIFF reader where it reads them, through libtiff's own reading for the
// layouts Qt refuses (uncompressed tiles, floating-point samples) and for CMYK with a profile.
// Both read the one open file (libtiff through its client interface).

#include <memory>

#include "decoders/PictureDecoder.h"

class PictureFile;

// The decoder over file: the first picture, turned upright by its orientation tag, transparent
// parts laid on white. The colours are converted to sRGB through the picture's ICC profile; 8-bit
// CMYK in strips through a CMYK profile from its own inks, other CMYK by libtiff's plain
// conversion (with a warning when it has a profile). A file neither reads raises Exception "NAME
// cannot be read as TIFF: reason" with libtiff's own words.
std::unique_ptr<PictureDecoder> MakeTiffDecoder(PictureFile& file);
