#include "printing/Dib.h"

#include <bit>
#include <climits>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "graphics/PixelMemory.h"

namespace {

constexpr std::uint32_t kHeaderSize = sizeof(BITMAPINFOHEADER);
// Our bitmaps go out as 32 bits per pixel: the layout of the pixels we hold, no colour table.
constexpr std::uint16_t kOwnBitCount = 32;

std::uint64_t Stride(std::int64_t width, unsigned bitCount) {
  return (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
}

}  // namespace

void GetDIBSizes(HBITMAP bitmap, std::uint32_t& infoHeaderSize, std::uint32_t& imageSize) {
  infoHeaderSize = kHeaderSize;
  imageSize = 0;
  if (bitmap == nullptr || bitmap->Empty()) return;
  // TBitmap caps its pixels at 1 GiB, so the product fits.
  imageSize = static_cast<std::uint32_t>(Stride(bitmap->Width(), kOwnBitCount) *
                                         static_cast<std::uint64_t>(bitmap->Height()));
}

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
  std::memcpy(info, &header, sizeof header);

  const int width = bitmap->Width();
  const int height = bitmap->Height();
  auto* out = static_cast<unsigned char*>(bits);
  for (int row = 0; row < height; ++row) {
    // Bottom-up: the first row in the block is the picture's last.
    const std::uint32_t* source = bitmap->ScanLine(height - 1 - row);
    auto* target = out + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
    // BI_RGB 32: blue, green, red, then a reserved byte that stays 0. Our 0xAARRGGBB words hold
    // them in that order in memory on a little-endian machine, so whole words go across at once.
    if constexpr (std::endian::native == std::endian::little) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t word = source[x] & 0x00FFFFFFu;
        std::memcpy(target + static_cast<std::size_t>(x) * 4, &word, 4);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = source[x];
        target[x * 4 + 0] = static_cast<unsigned char>(pixel & 0xFF);
        target[x * 4 + 1] = static_cast<unsigned char>((pixel >> 8) & 0xFF);
        target[x * 4 + 2] = static_cast<unsigned char>((pixel >> 16) & 0xFF);
        target[x * 4 + 3] = 0;
      }
    }
  }
  return true;
}

std::uint64_t DibImageSize(const BITMAPINFOHEADER& info) {
  if (info.biSize < kHeaderSize || info.biPlanes != 1 || info.biCompression != BI_RGB) return 0;
  if (info.biBitCount != 24 && info.biBitCount != 32) return 0;
  if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT_MIN) return 0;
  const std::int64_t height = info.biHeight < 0 ? -std::int64_t{info.biHeight} : info.biHeight;
  try {
    TBitmap::CheckPictureSize(info.biWidth, height);
  } catch (const std::exception&) {
    return 0;
  }
  return Stride(info.biWidth, info.biBitCount) * static_cast<std::uint64_t>(height);
}

namespace {

// Where the rows of a DIB that DibImageSize accepts lie, and how to turn one into our pixels.
struct DibRows {
  explicit DibRows(const BITMAPINFOHEADER& info, const void* bits)
      : width(info.biWidth),
        height(info.biHeight > 0 ? info.biHeight : -info.biHeight),
        bottomUp(info.biHeight > 0),
        stride(static_cast<std::size_t>(Stride(info.biWidth, info.biBitCount))),
        bytesPerPixel(info.biBitCount / 8u),
        data(static_cast<const unsigned char*>(bits)) {}

  // Picture row y (0 at the top) as 0xFFRRGGBB words.
  void Convert(int y, std::uint32_t* __restrict target) const {
    const unsigned char* source =
        data + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
    if (bytesPerPixel == 4) {
      // Already the word layout, with a byte to spare where we keep 0xFF.
      std::memcpy(target, source, static_cast<std::size_t>(width) * 4);
      for (int x = 0; x < width; ++x) target[x] |= 0xFF000000u;
      return;
    }
    for (int x = 0; x < width; ++x, source += bytesPerPixel) {
      target[x] = 0xFF000000u | (std::uint32_t{source[2]} << 16) | (std::uint32_t{source[1]} << 8) |
                  std::uint32_t{source[0]};
    }
  }

  int width;
  int height;
  bool bottomUp;
  std::size_t stride;
  unsigned bytesPerPixel;
  const unsigned char* data;
};

}  // namespace

bool DibToImage(const BITMAPINFOHEADER& info, const void* bits, std::size_t bitsSize,
                QImage& image) {
  const std::uint64_t needed = DibImageSize(info);
  if (needed == 0 || bits == nullptr || bitsSize < needed) return false;
  const DibRows rows(info, bits);
  QImage decoded = AllocateRgb32(rows.width, rows.height);
  if (decoded.isNull()) return false;
  for (int y = 0; y < rows.height; ++y)
    rows.Convert(y, reinterpret_cast<std::uint32_t*>(decoded.scanLine(y)));
  image = std::move(decoded);
  return true;
}

bool DibEqualsImage(const BITMAPINFOHEADER& info, const void* bits, const QImage& image) {
  const DibRows rows(info, bits);
  if (image.width() != rows.width || image.height() != rows.height) return false;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(rows.width));
  for (int y = 0; y < rows.height; ++y) {
    rows.Convert(y, row.data());
    if (std::memcmp(row.data(), image.constScanLine(y), row.size() * 4) != 0) return false;
  }
  return true;
}
