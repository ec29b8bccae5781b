#include "decoders/PictureExif.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders/PictureFile.h"
#include "decoders/PngChunks.h"
#include "decoders/WebPChunks.h"

namespace {

// A JPEG's APP1 segment holds at most this much, and no Exif block of a PNG or WebP needs more to
// reach its IFD0.
constexpr std::uint32_t kMostExifBytesRead = 64 * 1024;

constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

// The chunk's payload as an APP1 payload: "Exif\0\0" and the TIFF block. Writers differ on whether
// the chunk starts with the signature.
ExifOrientation OrientationOfChunk(PictureFile& file, std::uint32_t length) {
  std::vector<std::uint8_t> block(sizeof kExifSignature + std::min(length, kMostExifBytesRead));
  std::memcpy(block.data(), kExifSignature, sizeof kExifSignature);
  std::uint8_t* payload = block.data() + sizeof kExifSignature;
  const std::size_t got = file.Read(payload, block.size() - sizeof kExifSignature);
  if (got >= sizeof kExifSignature &&
      std::memcmp(payload, kExifSignature, sizeof kExifSignature) == 0)
    return OrientationFromApp1(payload, got);
  return OrientationFromApp1(block.data(), sizeof kExifSignature + got);
}

// The orientation in the first chunk named name that walk (the format's chunk walk) comes to.
template <typename Walk>
ExifOrientation OrientationOfChunkNamed(PictureFile& file, Walk walk, const char* name) {
  ExifOrientation orientation = ExifOrientation::kUpright;
  walk(file, [&](const auto& chunk) {
    if (!chunk.Is(name)) return true;
    orientation = OrientationOfChunk(file, chunk.Length);
    return false;
  });
  return orientation;
}

}  // namespace

ExifOrientation ExifOrientationOf(PictureFile& file, PictureFormat format) {
  if (format != PictureFormat::Png && format != PictureFormat::WebP)
    return ExifOrientation::kUpright;
  return format == PictureFormat::Png ? OrientationOfChunkNamed(file, WalkPngChunks, "eXIf")
                                      : OrientationOfChunkNamed(file, WalkWebPChunks, "EXIF");
}
