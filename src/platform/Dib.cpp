/*
 * Converts between the program's 32-bit bitmaps and DIB blocks, a BITMAPINFOHEADER with its rows
 * of pixels, and turns such blocks into QImages. To write a block, a caller takes the sizes from
 * GetDIBSizes, provides the buffers and has GetDIB fill them. In the other direction DibImageSize
 * is the gate: it checks the header and gives the byte count that DibToImage and the cache work
 * with. DibImageCache puts a hash on top, so that equal blocks share one decoded image.
 */
#include "Dib.h"

#include <climits>
#include <cstring>
#include <exception>
#include <utility>

namespace {

constexpr std::uint32_t kHeaderSize = sizeof(BITMAPINFOHEADER);
// Our bitmaps go out as 32 bits per pixel: the layout of the pixels we hold, no colour table.
constexpr std::uint16_t kOwnBitCount = 32;

// Rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits: (120 + 31) / 32
// gives 4 words, so 16 bytes for 15 bytes of pixels.
std::uint64_t Stride(std::int64_t width, unsigned bitCount) {
  return (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
}

}  // namespace

void GetDIBSizes(HBITMAP bitmap, std::uint32_t& infoHeaderSize, std::uint32_t& imageSize) {
  infoHeaderSize = kHeaderSize;
  imageSize = 0;
  // A null or empty bitmap still reports the header size; its image size of 0 tells GetDIB that no
  // pixel buffer is needed.
  if (bitmap == nullptr || bitmap->Empty()) return;
  // TBitmap caps its pixels at 1 GiB, so the product fits.
  imageSize = static_cast<std::uint32_t>(Stride(bitmap->Width(), kOwnBitCount) *
                                         static_cast<std::uint64_t>(bitmap->Height()));
}

// The palette is ignored, since 32-bit pixels carry their own colours. info must have room for the
// header and bits for the image size that GetDIBSizes reports; neither length can be checked here.
bool GetDIB(HBITMAP bitmap, HPALETTE, void* info, void* bits) {
  if (bitmap == nullptr || info == nullptr) return false;
  std::uint32_t headerSize = 0;
  std::uint32_t imageSize = 0;
  GetDIBSizes(bitmap, headerSize, imageSize);
  if (imageSize != 0 && bits == nullptr) return false;

  BITMAPINFOHEADER header{};
  header.biSize = kHeaderSize;
  header.biWidth = bitmap->Width();
  header.biHeight = bitmap->Height();
  header.biPlanes = 1;
  header.biBitCount = kOwnBitCount;
  header.biCompression = BI_RGB;
  header.biSizeImage = imageSize;
  // Copied as bytes because info is a raw buffer, which need not be aligned for the header type.
  std::memcpy(info, &header, sizeof header);

  const int width = bitmap->Width();
  const int height = bitmap->Height();
  auto* out = static_cast<unsigned char*>(bits);
  for (int row = 0; row < height; ++row) {
    // Bottom-up: the first row in the block is the picture's last.
    const std::uint32_t* source = bitmap->ScanLine(height - 1 - row);
    // At 32 bits a row is a whole number of words, so width * 4 equals the stride and there is no
    // padding to write.
    auto* target = out + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      // BI_RGB 32: blue, green, red, then a reserved byte that stays 0.
      const std::uint32_t pixel = source[x] & 0x00FFFFFFu;
      target[x * 4 + 0] = static_cast<unsigned char>(pixel & 0xFF);
      target[x * 4 + 1] = static_cast<unsigned char>((pixel >> 8) & 0xFF);
      target[x * 4 + 2] = static_cast<unsigned char>((pixel >> 16) & 0xFF);
      target[x * 4 + 3] = 0;
    }
  }
  return true;
}

// Returns 0 for any header that is not supported, which callers take as refusal. A negative height
// is valid and means that the rows run from the top down.
std::uint64_t DibImageSize(const BITMAPINFOHEADER& info) {
  if (info.biSize < kHeaderSize || info.biPlanes != 1 || info.biCompression != BI_RGB) return 0;
  if (info.biBitCount != 24 && info.biBitCount != 32) return 0;
  // INT_MIN has no positive counterpart in an int, and DibToImage negates biHeight as an int, so
  // it is refused here.
  if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT_MIN) return 0;
  const std::int64_t height = info.biHeight < 0 ? -std::int64_t{info.biHeight} : info.biHeight;
  try {
    TBitmap::CheckPictureSize(info.biWidth, height);
  } catch (const std::exception&) {
    // A size rejected by an exception becomes the same 0 as any other refusal.
    return 0;
  }
  return Stride(info.biWidth, info.biBitCount) * static_cast<std::uint64_t>(height);
}

// image is assigned only at the very end, so a refused block or a failed allocation leaves the
// caller's picture as it was.
bool DibToImage(const BITMAPINFOHEADER& info, const void* bits, std::size_t bitsSize, QImage& image) {
  const std::uint64_t needed = DibImageSize(info);
  if (needed == 0 || bits == nullptr || bitsSize < needed) return false;
  const int width = info.biWidth;
  const bool bottomUp = info.biHeight > 0;
  const int height = bottomUp ? info.biHeight : -info.biHeight;
  const std::size_t stride = static_cast<std::size_t>(Stride(width, info.biBitCount));
  const unsigned bytesPerPixel = info.biBitCount / 8u;

  QImage decoded(width, height, QImage::Format_RGB32);
  if (decoded.isNull()) return false;
  const auto* in = static_cast<const unsigned char*>(bits);
  for (int y = 0; y < height; ++y) {
    // In a bottom-up block of three rows, picture row 0 is read from stored row 2; a top-down
    // block is read in order.
    const unsigned char* source = in + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
    auto* target = reinterpret_cast<std::uint32_t*>(decoded.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const unsigned char* pixel = source + static_cast<std::size_t>(x) * bytesPerPixel;
      // Bytes are stored blue, green, red: 0x10, 0x20, 0x30 become 0xFF302010. The fourth byte of
      // a 32-bit pixel is not read; alpha is always opaque.
      target[x] = 0xFF000000u | (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) |
                  std::uint32_t{pixel[0]};
    }
  }
  image = std::move(decoded);
  return true;
}

namespace {

// A fast hash over a pixel block, 8 bytes at a time (the mixing step of splitmix64).
std::uint64_t HashBytes(const unsigned char* data, std::size_t size, std::uint64_t seed) {
  auto mix = [](std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
  };
  // The size goes into the starting value because the tail is filled up with zeros: blocks that
  // differ only in trailing zero bytes would otherwise start alike.
  std::uint64_t hash = mix(seed ^ size);
  std::size_t offset = 0;
  for (; offset + 8 <= size; offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + offset, 8);
    hash = mix(hash ^ word) + 0x9E3779B97F4A7C15ull;
  }
  // The last 0 to 7 bytes form one zero-filled word: 20 bytes are two full words and a tail of 4.
  std::uint64_t tail = 0;
  std::memcpy(&tail, data + offset, size - offset);
  return mix(hash ^ tail);
}

}  // namespace

// Returns an image that the cache owns, or null when the block is refused. No buffer length comes
// in, so bits must hold as many bytes as the header calls for. The block is decoded before the
// lookup: a hit saves a second copy of the picture, not the decoding.
const QImage* DibImageCache::Decode(const BITMAPINFOHEADER& info, const void* bits) {
  const std::uint64_t size = DibImageSize(info);
  QImage decoded;
  if (!DibToImage(info, bits, size, decoded)) return nullptr;
  // The shape is part of the key because the same bytes can be a 2 x 3 or a 3 x 2 picture.
  const std::uint64_t seed = (std::uint64_t(std::uint32_t(info.biWidth)) << 32) ^
                             std::uint32_t(info.biHeight) ^ (std::uint64_t{info.biBitCount} << 56);
  const std::uint64_t key = HashBytes(static_cast<const unsigned char*>(bits), size, seed);
  auto [first, last] = images_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    // Equal hashes do not prove equal pictures, so the pixels decide; different pictures with one
    // key are kept side by side.
    if (it->second == decoded) return &it->second;
  }
  return &images_.emplace(key, std::move(decoded))->second;
}
