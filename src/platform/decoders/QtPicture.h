#pragma once
// PNG, TIFF, WebP and GIF files, read through Qt's image readers (TIFF and WebP come from the
// qt6-image-formats-plugins package). BMP and JPEG never come this way: our own readers and their
// messages stay in charge of those.

#include <string>

#include "decoders/PictureFormat.h"

class TBitmap;

// Decodes fileName as format (one of Png, Tiff, WebP, Gif) into bitmap: the first frame of an
// animation, turned upright by its Exif orientation (a PNG's eXIf, a WebP's EXIF, a TIFF's own
// tag), transparent parts laid on white. Before anything is decoded, the size the file claims is
// checked against TBitmap::kMaxPixelBytes (EInvalidGraphic "Picture too large: W x H pixels"), a
// large picture must be backed by enough bytes (EInvalidGraphic "Picture claims ..."), and what
// the reading will hold at its peak must fit the memory budget (EOverBudget). A PNG with a chunk
// before its pixels that runs past the end of the file raises EReadError. A file Qt cannot
// decode, or a GIF cut off inside its picture, raises Exception "NAME cannot be read as FORMAT:
// reason", with what the image libraries said folded in.
void ReadQtPicture(const std::string& fileName, PictureFormat format, TBitmap& bitmap);
