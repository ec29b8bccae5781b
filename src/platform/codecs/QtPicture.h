#pragma once
// PNG, TIFF, WebP and GIF files, read through Qt's image readers (TIFF and WebP come from the
// qt6-image-formats-plugins package). BMP and JPEG never come this way: our own readers and their
// messages stay in charge of those.

#include <string>

#include "codecs/PictureFormat.h"

class TBitmap;

// Decodes fileName as format (one of Png, Tiff, WebP, Gif) into bitmap: the first frame of an
// animation, turned upright by its Exif orientation, transparent parts laid on white. The size the
// file claims is checked against TBitmap::kMaxPixelBytes before anything is decoded
// (EInvalidGraphic "Picture too large: W x H pixels"), and a large PNG must be long enough to hold
// what it claims (EInvalidGraphic "Picture claims ..."); a file Qt cannot decode raises Exception
// "NAME cannot be read as FORMAT: reason".
void ReadQtPicture(const std::string& fileName, PictureFormat format, TBitmap& bitmap);
