/*
 * Tells a picture's format by comparing its first bytes with one signature after another and
 * returning at the first match. The file overload only fetches those bytes and leaves the decision
 * to the buffer overload.
 */
#include "decoders/PictureFormat.h"

#include <cstring>

#include "decoders/HeifPicture.h"
#include "decoders/PictureFile.h"

namespace {

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* signature,
                std::size_t length, std::size_t at = 0) {
  return size >= at + length && std::memcmp(data + at, signature, length) == 0;
}

// Enough for the longest signature: a HEIF "ftyp" box with its first few compatible brands.
constexpr std::size_t kSignatureBytes = 32;

}  // namespace

PictureFormat PictureFormatOf(const std::uint8_t* data, std::size_t size) {
  if (StartsWith(data, size, "BM", 2)) return PictureFormat::Bmp;
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
  // The lengths are spelled out because these signatures contain a zero byte, at which a string
  // comparison would stop.
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4))
    return PictureFormat::Tiff;
  if (StartsWith(data, size, "RIFF", 4) && StartsWith(data, size, "WEBP", 4, 8))
    return PictureFormat::WebP;
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
    return PictureFormat::Gif;
  if (IsHeifSignature(data, size)) return PictureFormat::Heif;
  return PictureFormat::Unknown;
}

PictureFormat PictureFormatOf(const PictureFile& file) {
  std::uint8_t head[kSignatureBytes] = {};
  // Only the bytes really read count: a 3-byte file "II*" would otherwise pass for a TIFF on the
  // buffer's zero filling.
  return PictureFormatOf(head, file.ReadAt(0, head, sizeof head));
}
