#pragma once
// Pictures decoded as stored, turned upright afterwards by their orientation (Exif's numbering,
// which TIFF's orientation tag shares).

#include "exif/ExifOrientation.h"

class TBitmap;

// Makes upright the stored picture turned as orientation asks; stored is left as it was.
void TurnUpright(const TBitmap& stored, ExifOrientation orientation, TBitmap& upright);
