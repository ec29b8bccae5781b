#pragma once
// The chunks of a PNG file, walked by their headers alone: PNG 1.2, 3.2 has the 8-byte signature,
// then chunks of a 4-byte big-endian data length, a 4-byte type, the data and a 4-byte CRC.

#include <cstdint>
#include <functional>

#include "decoders/FileChunk.h"

class PictureFile;

using PngChunk = FileChunk;

// Each chunk's data is followed by its CRC.
inline constexpr std::uint64_t kPngCrcBytes = 4;

// Hands visit each chunk in file order, the file positioned at the chunk's data, until visit
// returns false. The walk also ends at IEND (not handed on), at the end of the file, and at once
// when the file does not start with the PNG signature. Only the headers are read; the data is
// sought over, so a chunk declaring more than the file holds costs nothing.
void WalkPngChunks(PictureFile& file, const std::function<bool(const PngChunk&)>& visit);
