#pragma once
// TIFF files through libtiff's RGBA interface, for the layouts Qt's TIFF reader refuses
// (uncompressed tiles, floating-point samples): libtiff reads every layout it knows into 8-bit
// RGBA.

#include <string>

class TBitmap;

// Decodes the first picture of the TIFF fileName into bitmap, turned upright by its orientation
// tag, transparent parts laid on white. The size is checked as ReadQtPicture checks it (the cap,
// the bytes behind it, the memory budget) before anything is decoded. A file libtiff cannot read
// raises Exception "NAME cannot be read as TIFF: reason" with libtiff's own words.
void ReadTiffPicture(const std::string& fileName, TBitmap& bitmap);
