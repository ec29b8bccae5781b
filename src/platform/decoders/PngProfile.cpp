/*
 * Walks the PNG's chunks as far as the first IDAT, checks the layout of the first iCCP chunk it
 * meets and inflates the rest within a size cap. The helpers answer malformed data with an empty
 * vector, which PngIccProfile reports as unreadable, so that a caller can tell a bad profile from
 * none.
 */
#include "decoders/PngProfile.h"

// PNG 1.2, 4.2.2.4: iCCP is a profile name (1 to 79 bytes), a zero byte, the compression method
// (0, zlib), and the zlib-compressed profile; it comes before the first IDAT.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "decoders/PictureFile.h"
#include "decoders/PngChunks.h"
#include "graphics/Errors.h"

namespace {

constexpr std::size_t kMostChunkBytes = std::size_t{64} << 20;
constexpr std::size_t kMostProfileBytes = std::size_t{16} << 20;

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& compressed, std::size_t from) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  std::vector<std::uint8_t> profile;
  std::uint8_t buffer[16384];
  stream.next_in = const_cast<std::uint8_t*>(compressed.data() + from);
  stream.avail_in = static_cast<uInt>(compressed.size() - from);
  int status = Z_OK;
  // Output is checked after each buffer, so a small chunk that inflates enormously overshoots the
  // cap by 16 KiB at most.
  while (status == Z_OK && profile.size() <= kMostProfileBytes) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    profile.insert(profile.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    // Input used up with room left in the buffer means a stream cut short; status is still Z_OK,
    // so it is refused below.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || profile.size() > kMostProfileBytes) return {};
  return profile;
}

// The profile of an iCCP chunk whose data the file is positioned at; empty when it is malformed.
std::vector<std::uint8_t> ProfileOfChunk(PictureFile& file, const PngChunk& chunk) {
  // Checked before the buffer is allocated at the declared length.
  if (chunk.Length == 0 || chunk.Length > kMostChunkBytes ||
      !chunk.FitsIn(file.Size(), kPngCrcBytes))
    return {};
  std::vector<std::uint8_t> data(chunk.Length);
  if (file.Read(data.data(), data.size()) != data.size()) return {};
  // 80 bytes hold the longest name, 79, and its zero.
  const void* end = std::memchr(data.data(), 0, std::min<std::size_t>(data.size(), 80));
  if (end == nullptr) return {};
  // For the name "ICC" the zero is at 3, the method at 4 and the stream starts at 5.
  const std::size_t method = static_cast<const std::uint8_t*>(end) - data.data() + 1;
  if (method >= data.size() || data[method] != 0) return {};
  return Inflate(data, method + 1);
}

}  // namespace

std::vector<std::uint8_t> PngIccProfile(PictureFile& file, bool& unreadable) {
  std::vector<std::uint8_t> profile;
  unreadable = false;
  try {
    WalkPngChunks(file, [&](const PngChunk& chunk) {
      if (chunk.Is("IDAT")) return false;
      if (!chunk.Is("iCCP")) return true;
      profile = ProfileOfChunk(file, chunk);
      unreadable = profile.empty();
      return false;
    });
  } catch (const Exception&) {
    unreadable = true;
    return {};
  }
  return profile;
}
