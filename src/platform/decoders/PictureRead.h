#pragma once
// A picture file read through its format's decoder: header, the one budget decision, rows into
// the one sink that turns them upright and converts their colours.

#include <memory>
#include <string>

#include "decoders/DecodeSize.h"
#include "decoders/PictureFormat.h"

class PictureDecoder;
class PictureFile;
class TBitmap;

// The decoder for format (not Unknown), reading from file, which must outlive it.
std::unique_ptr<PictureDecoder> DecoderFor(PictureFormat format, PictureFile& file);

// Replaces bitmap with the upright, sRGB picture decoder reads (fileName names it in warnings).
// Returns the picture's own upright size, which the bitmap has unless least let it be decoded
// smaller. On any failure bitmap is left empty.
DecodeSize ReadPicture(PictureDecoder& decoder, const std::string& fileName, TBitmap& bitmap,
                       const LeastDecodeSize& least = {});
// The same, through format's decoder.
DecodeSize ReadPicture(PictureFile& file, PictureFormat format, TBitmap& bitmap,
                       const LeastDecodeSize& least = {});
// The same for the file fileName, opened as PictureFile opens it ("Cannot open file %s" when it
// cannot be opened or is not a regular file).
DecodeSize ReadPictureFile(const std::string& fileName, PictureFormat format, TBitmap& bitmap);
