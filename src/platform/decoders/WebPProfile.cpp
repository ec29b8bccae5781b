#include "decoders/WebPProfile.h"

// WebP's extended format: "RIFF", its size, "WEBP", then chunks of a type, a length
// (little-endian) and data padded to an even length. VP8X comes first, ICCP next when the picture
// has a profile, and then the picture itself (ANIM, ALPH, VP8 or VP8L).

#include <cstring>

#include "decoders/PictureFile.h"

namespace {

constexpr std::uint32_t kMostProfileBytes = std::uint32_t{16} << 20;

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[1]} << 8 | bytes[0];
}

bool IsPictureData(const std::uint8_t* type) {
  for (const char* data : {"ANIM", "ALPH", "VP8 ", "VP8L"}) {
    if (std::memcmp(type, data, 4) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> WebPIccProfile(const std::string& fileName) {
  PictureFile file(fileName);
  std::uint8_t head[12];
  if (file.Read(head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WEBP", 4) != 0)
    return {};
  std::uint64_t at = sizeof head;
  for (;;) {
    std::uint8_t header[8];
    if (!file.SeekTo(at) || file.Read(header, sizeof header) != sizeof header) return {};
    if (IsPictureData(header)) return {};
    const std::uint32_t length = LittleEndian32(header + 4);
    if (std::memcmp(header, "ICCP", 4) == 0) {
      if (length > kMostProfileBytes || at + 8 + length > file.Size()) return {};
      std::vector<std::uint8_t> profile(length);
      if (file.Read(profile.data(), length) != length) return {};
      return profile;
    }
    at += 8 + std::uint64_t{length} + (length & 1);
  }
}
