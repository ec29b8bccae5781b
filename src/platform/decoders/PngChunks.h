#pragma once
// The chunks of a PNG file, walked by their headers alone: PNG 1.2, 3.2 has the 8-byte signature,
// then chunks of a 4-byte big-endian data length, a 4-byte type, the data and a 4-byte CRC.

#include <cstdint>
#include <functional>

class PictureFile;

struct PngChunk {
  char Type[4] = {};
  std::uint32_t Length = 0;  // of the data, as the header declares it
  std::uint64_t DataAt = 0;  // the file offset of the data

  bool Is(const char* type) const;
  // Whether the data and the CRC after it end inside a file of fileBytes.
  bool FitsIn(std::uint64_t fileBytes) const;
};

// Hands visit each chunk in file order, the file positioned at the chunk's data, until visit
// returns false. The walk also ends at IEND (not handed on), at the end of the file, and at once
// when the file does not start with the PNG signature. Only the headers are read; the data is
// sought over, so a chunk declaring more than the file holds costs nothing.
void WalkPngChunks(PictureFile& file, const std::function<bool(const PngChunk&)>& visit);
