#pragma once
// Windows BMP files: our own reader and writer.

#include <cstddef>
#include <cstdint>
#include <string>

class PixelRows;
class TBitmap;

// Decodes a BMP held in memory into bitmap. A zero-length buffer gives an empty 0 x 0 picture.
// Errors: EReadError ("Stream read error") when the data ends inside the headers or the colour
// table, EInvalidGraphic ("Bitmap image is not valid") for anything outside the supported formats,
// EInvalidGraphic with a size message for pictures over TBitmap::kMaxPixelBytes.
void DecodeBmp(const std::uint8_t* data, std::size_t size, TBitmap& bitmap);

// Reads a BMP file ("Cannot open file %s" when it cannot be opened) and decodes it.
void ReadBmpFile(const std::string& fileName, TBitmap& bitmap);

// Writes bitmap as a 24-bit bottom-up BMP: to a temporary file in the same directory, then
// renamed over fileName. Raises EFCreateError ("Cannot create file %s") when that fails;
// an existing file of that name is then left as it was.
void WriteBmpFile(const std::string& fileName, const TBitmap& bitmap);
// The same, for rows that are produced as they are written (bottom row first).
void WriteBmpFile(const std::string& fileName, PixelRows& rows);
