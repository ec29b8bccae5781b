/*
 * Pulls the embedded ICC profile out of a PNG by walking its chunks from the signature on, without
 * decoding pixels. The walk stops at the first iCCP chunk, whose payload goes through Inflate, or
 * at IDAT or IEND. An empty vector stands for every failure as well as for a missing profile.
 */
#include "codecs/PngProfile.h"

// PNG 1.2, 4.2.2.4: iCCP is a profile name (1 to 79 bytes), a zero byte, the compression method
// (0, zlib), and the zlib-compressed profile; it comes before the first IDAT.

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kMostChunkBytes = std::size_t{64} << 20;
constexpr std::size_t kMostProfileBytes = std::size_t{16} << 20;

std::uint32_t BigEndian(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& compressed, std::size_t from) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  std::vector<std::uint8_t> profile;
  std::uint8_t buffer[16384];
  stream.next_in = const_cast<std::uint8_t*>(compressed.data() + from);
  stream.avail_in = static_cast<uInt>(compressed.size() - from);
  int status = Z_OK;
  // The size is tested before each round, so the output can pass the limit by at most one buffer;
  // the check after the loop then drops it.
  while (status == Z_OK && profile.size() <= kMostProfileBytes) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    profile.insert(profile.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    // Input used up with buffer room left means a stream cut short; status stays Z_OK, so the
    // result is empty.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || profile.size() > kMostProfileBytes) return {};
  return profile;
}

}  // namespace

std::vector<std::uint8_t> PngIccProfile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::uint8_t head[8];
  if (!in.read(reinterpret_cast<char*>(head), 8) || std::memcmp(head, kSignature, 8) != 0)
    return {};
  for (;;) {
    if (!in.read(reinterpret_cast<char*>(head), 8)) return {};
    const std::size_t length = BigEndian(head);
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IDAT" || type == "IEND") return {};
    if (type != "iCCP") {
      // The length counts only the payload, so the 4 CRC bytes are added: a 13-byte chunk skips
      // 17.
      in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
      continue;
    }
    if (length > kMostChunkBytes) return {};
    std::vector<std::uint8_t> data(length);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(length)))
      return {};
    // 80 bytes cover the longest name, 79, plus its zero.
    const void* end = std::memchr(data.data(), 0, std::min<std::size_t>(length, 80));
    if (end == nullptr) return {};
    const std::size_t method = static_cast<const std::uint8_t*>(end) - data.data() + 1;
    if (method >= length || data[method] != 0) return {};
    return Inflate(data, method + 1);
  }
}
