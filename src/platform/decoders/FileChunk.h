#pragma once
// A chunk of a file made of typed, length-prefixed chunks (PNG's, RIFF's for WebP), as a walk over
// their headers hands it on: where its data lies, never the data itself.

#include <cstdint>
#include <cstring>

struct FileChunk {
  char Type[4] = {};
  std::uint32_t Length = 0;  // of the data, as the header declares it
  std::uint64_t DataAt = 0;  // the file offset of the data

  bool Is(const char* type) const { return std::memcmp(Type, type, 4) == 0; }
  // Whether the data and trailing bytes after it end inside a file of fileBytes.
  bool FitsIn(std::uint64_t fileBytes, std::uint64_t trailingBytes = 0) const {
    return DataAt <= fileBytes && std::uint64_t{Length} + trailingBytes <= fileBytes - DataAt;
  }
};
