#pragma once
// Windows BMP files: our own reader.

#include <cstddef>
#include <cstdint>
#include <string>

class TBitmap;

// Decodes a BMP held in memory into bitmap. A zero-length buffer gives an empty 0 x 0 picture.
// Errors: EReadError ("Stream read error") when the data ends inside the headers or the colour
// table, EInvalidGraphic ("Bitmap image is not valid") for anything outside the supported formats,
// EInvalidGraphic with a size message for pictures over TBitmap::kMaxPixelBytes.
void DecodeBmp(const std::uint8_t* data, std::size_t size, TBitmap& bitmap);

// Reads a BMP file ("Cannot open file %s" when it cannot be opened or is not a regular file) and
// decodes it. No more of the file is read than the largest picture we accept can need.
void ReadBmpFile(const std::string& fileName, TBitmap& bitmap);
