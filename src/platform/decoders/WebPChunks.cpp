/*
 * Walks a WebP file chunk by chunk, reading only headers and leaving the data to the visitor.
 * WebPIccProfile is such a visitor: it stops at the profile or at the first picture data.
 */
#include "decoders/WebPChunks.h"

#include <cstring>

#include "decoders/PictureFile.h"

namespace {

constexpr std::uint32_t kMostProfileBytes = std::uint32_t{16} << 20;

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[1]} << 8 | bytes[0];
}

}  // namespace

bool IsWebPPictureData(const WebPChunk& chunk) {
  return chunk.Is("ANIM") || chunk.Is("ALPH") || chunk.Is("VP8 ") || chunk.Is("VP8L");
}

void WalkWebPChunks(PictureFile& file, const std::function<bool(const WebPChunk&)>& visit) {
  std::uint8_t head[12];
  if (!file.SeekTo(0) || file.Read(head, sizeof head) != sizeof head ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
    return;
  std::uint64_t at = sizeof head;
  for (;;) {
    std::uint8_t header[8];
    // Seeking anew each round lets visit read or move the file freely. A short header read ends
    // the walk.
    if (!file.SeekTo(at) || file.Read(header, sizeof header) != sizeof header) return;
    WebPChunk chunk;
    std::memcpy(chunk.Type, header, 4);
    chunk.Length = LittleEndian32(header + 4);
    chunk.DataAt = at + sizeof header;
    if (!visit(chunk)) return;
    // An odd length is followed by one padding byte: data at 20 with length 5 puts the next header
    // at 26.
    at = chunk.DataAt + chunk.Length + (chunk.Length & 1);
  }
}

std::vector<std::uint8_t> WebPIccProfile(PictureFile& file) {
  std::vector<std::uint8_t> profile;
  WalkWebPChunks(file, [&](const WebPChunk& chunk) {
    if (IsWebPPictureData(chunk)) return false;
    if (!chunk.Is("ICCP")) return true;
    // The length is checked before resize, so a false one cannot cause a huge allocation.
    if (chunk.Length <= kMostProfileBytes && chunk.FitsIn(file.Size())) {
      profile.resize(chunk.Length);
      if (file.Read(profile.data(), chunk.Length) != chunk.Length) profile.clear();
    }
    return false;
  });
  return profile;
}
