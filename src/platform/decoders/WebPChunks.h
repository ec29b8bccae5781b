#pragma once
// The chunks of a WebP file, walked by their headers alone. WebP's extended format: "RIFF", its
// size, "WEBP", then chunks of a type, a length (little-endian) and data padded to an even length.
// VP8X comes first, ICCP next when the picture has a profile, then the picture itself (ANIM, ALPH,
// VP8 or VP8L), and EXIF after it.

#include <cstdint>
#include <functional>
#include <vector>

#include "decoders/FileChunk.h"

class PictureFile;

using WebPChunk = FileChunk;

// ANIM, ALPH, VP8 or VP8L: the picture itself.
bool IsWebPPictureData(const WebPChunk& chunk);

// Hands visit each chunk in file order, the file positioned at the chunk's data, until visit
// returns false or the file ends. Nothing is handed when the file is no RIFF WebP.
void WalkWebPChunks(PictureFile& file, const std::function<bool(const WebPChunk&)>& visit);

// Qt's reader keeps only profiles it can use itself (RGB ones) and drops the rest without a word:
// the bytes of the ICCP chunk, empty when there is none before the picture data, it runs past the
// end of the file, or it holds over 16 MiB.
std::vector<std::uint8_t> WebPIccProfile(PictureFile& file);
