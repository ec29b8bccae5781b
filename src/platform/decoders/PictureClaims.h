#pragma once
// What a PNG, TIFF, WebP or GIF file claims before Qt decodes it, weighed against what its bytes
// can hold. Qt's readers allocate the whole picture from the header's word, so a few bytes
// claiming a gigabyte would be taken at that word.

#include <cstdint>

#include "decoders/PictureFormat.h"

class PictureFile;

// Whether fileBytes of format can hold a width x height picture: at least one byte of file for
// every so many pixels its format can pack into a byte.
bool ClaimIsBacked(PictureFormat format, std::uint64_t fileBytes, std::int64_t width,
                   std::int64_t height);

// The logical screen a GIF claims (0 x 0 when the file is too short to say). Qt's reader reports
// the size of the first picture, but paints it onto a picture of the whole screen.
void GifScreenSize(PictureFile& file, std::int64_t& width, std::int64_t& height);

// Whether the WebP file is as long as its RIFF header says: libwebp, handed a file cut short,
// fails without saying why.
bool WebPIsWhole(PictureFile& file);

// Whether every chunk of the PNG before its first IDAT ends, with its CRC, inside the file. libpng
// allocates a chunk's data at the length its header declares before it reads a byte of it, so a
// few bytes of file could otherwise ask for gigabytes.
bool PngChunksBeforePixelsAreWhole(PictureFile& file);

// Whether the GIF's first picture is whole: its data blocks end, with their terminator, before the
// file does. Qt's reader paints a cut-off picture as far as it goes and calls that a success.
bool GifFirstPictureIsWhole(PictureFile& file);
