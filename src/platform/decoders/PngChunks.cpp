/*
 * Steps through a PNG by chunk headers, computing each chunk's offset from the one before.
 */
#include "decoders/PngChunks.h"

#include <cstring>

#include "decoders/PictureFile.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

void WalkPngChunks(PictureFile& file, const std::function<bool(const PngChunk&)>& visit) {
  std::uint8_t header[8];
  if (!file.SeekTo(0) || file.Read(header, sizeof header) != sizeof header ||
      std::memcmp(header, kSignature, sizeof kSignature) != 0)
    return;
  std::uint64_t at = sizeof kSignature;
  for (;;) {
    // Seeking afresh each round lets visit read as much of the data as it likes.
    if (!file.SeekTo(at) || file.Read(header, sizeof header) != sizeof header) return;
    PngChunk chunk;
    std::memcpy(chunk.Type, header + 4, 4);
    chunk.Length = BigEndian32(header);
    chunk.DataAt = at + sizeof header;
    if (chunk.Is("IEND") || !visit(chunk)) return;
    // Past data and CRC, in 64 bits: a 13-byte chunk at 8 puts the next at 33.
    at = chunk.DataAt + chunk.Length + 4;
  }
}
