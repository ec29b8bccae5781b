#include "decoders/HeifItems.h"

#include <cstring>
#include <optional>

namespace {

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

struct Box {
  const std::uint8_t* Body;  // after the size and type (and a 64-bit size)
  std::size_t BodySize;
};

// The first box of type among those from data to data + size (ISO/IEC 14496-12 4.2: a 32-bit size
// with the type, 1 for a 64-bit size after it, 0 for "to the end").
std::optional<Box> FindBox(const std::uint8_t* data, std::size_t size, const char* type) {
  std::size_t at = 0;
  while (size - at >= 8) {
    std::uint64_t boxSize = BigEndian32(data + at);
    std::size_t header = 8;
    if (boxSize == 1) {
      if (size - at < 16) return std::nullopt;
      boxSize = std::uint64_t{BigEndian32(data + at + 8)} << 32 | BigEndian32(data + at + 12);
      header = 16;
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    if (boxSize < header || boxSize > size - at) return std::nullopt;
    if (std::memcmp(data + at + 4, type, 4) == 0)
      return Box{data + at + header, static_cast<std::size_t>(boxSize) - header};
    at += static_cast<std::size_t>(boxSize);
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t HeifItemCount(const std::uint8_t* data, std::size_t size) {
  // Both are full boxes: a version byte and three bytes of flags open their bodies.
  const std::optional<Box> meta = FindBox(data, size, "meta");
  if (!meta || meta->BodySize < 4) return 0;
  const std::optional<Box> items = FindBox(meta->Body + 4, meta->BodySize - 4, "iinf");
  if (!items || items->BodySize < 4) return 0;
  const std::uint8_t version = items->Body[0];
  const std::uint8_t* count = items->Body + 4;
  if (version == 0)
    return items->BodySize >= 6 ? static_cast<std::uint32_t>(count[0] << 8 | count[1]) : 0;
  return items->BodySize >= 8 ? BigEndian32(count) : 0;
}
