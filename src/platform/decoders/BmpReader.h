#pragma once
// Windows BMP files: our own reader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoders/PictureDecoder.h"

class PictureFile;
class TBitmap;

// Decodes a BMP held in memory into bitmap. A zero-length buffer gives an empty 0 x 0 picture.
// Errors: EReadError ("Stream read error") when the data ends inside the headers or the colour
// table, EInvalidGraphic ("Bitmap image is not valid") for anything outside the supported formats,
// EInvalidGraphic with a size message for pictures over TBitmap::kMaxPixelBytes.
void DecodeBmp(const std::uint8_t* data, std::size_t size, TBitmap& bitmap);

// The BMP decoder over file: the headers read whole before any pixel, the pixels straight from the
// file (run-length data held, at most as much as the largest picture can need).
std::unique_ptr<PictureDecoder> MakeBmpDecoder(PictureFile& file);
