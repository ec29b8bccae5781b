#include "writers/BmpWriter.h"

// BMP writing: 24-bit, bottom-up, BI_RGB with a 40-byte BITMAPINFOHEADER, the form every reader
// takes. The file goes through PendingFile, so a failure never leaves a half-written picture in
// place of the old one.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/PixelRows.h"
#include "writers/PendingFile.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// 72 dots per inch, the density most programs assume for a picture that names none.
constexpr int kDefaultDpi = 72;
// Rows are gathered into buffers of about this size before each write.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

std::size_t RowStride(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

void PutU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* out, std::uint32_t value) {
  for (int index = 0; index < 4; ++index)
    out[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::array<std::uint8_t, kHeadersSize> MakeHeaders(int width, int height,
                                                   const PictureResolution& resolution) {
  const std::uint32_t biSizeImage = static_cast<std::uint32_t>(RowStride(width) * height);
  std::array<std::uint8_t, kHeadersSize> headers{};
  std::uint8_t* file = headers.data();
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file + 2, static_cast<std::uint32_t>(kHeadersSize) + biSizeImage);  // bfSize
  PutU32(file + 10, static_cast<std::uint32_t>(kHeadersSize));               // bfOffBits
  std::uint8_t* info = file + kFileHeaderSize;
  PutU32(info + 0, static_cast<std::uint32_t>(kInfoHeaderSize));  // biSize
  PutU32(info + 4, static_cast<std::uint32_t>(width));            // biWidth
  PutU32(info + 8, static_cast<std::uint32_t>(height));           // biHeight: bottom-up
  PutU16(info + 12, 1);                                           // biPlanes
  PutU16(info + 14, 24);                                          // biBitCount
  PutU32(info + 20, biSizeImage);                                 // biCompression 0 = BI_RGB
  PutU32(info + 24, PixelsPerMetre(resolution.Known() ? resolution.DpiX : kDefaultDpi));
  PutU32(info + 28, PixelsPerMetre(resolution.Known() ? resolution.DpiY : kDefaultDpi));
  return headers;
}

// One bitmap row as stored: B, G, R per pixel, then zero padding to the stride.
void EncodeRow(const std::uint32_t* pixels, int width, std::uint8_t* out) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time as twelve bytes: in memory, a word's low byte comes first, so
    // 0x00RRGGBB words shifted together lay down B, G, R, B, G, R, ... without a byte store each.
    for (; x + 4 <= width; x += 4, out += 12) {
      const std::uint64_t p0 = pixels[x] & 0xFFFFFFu;
      const std::uint64_t p1 = pixels[x + 1] & 0xFFFFFFu;
      const std::uint32_t p2 = pixels[x + 2] & 0xFFFFFFu;
      const std::uint32_t p3 = pixels[x + 3];
      const std::uint64_t first = p0 | p1 << 24 | std::uint64_t{p2} << 48;
      const std::uint32_t last = p2 >> 16 | p3 << 8;
      std::memcpy(out, &first, sizeof first);
      std::memcpy(out + sizeof first, &last, sizeof last);
    }
  }
  for (; x < width; ++x, out += 3) {
    out[0] = static_cast<std::uint8_t>(pixels[x]);
    out[1] = static_cast<std::uint8_t>(pixels[x] >> 8);
    out[2] = static_cast<std::uint8_t>(pixels[x] >> 16);
  }
}

void WritePixels(PendingFile& file, PixelRows& rows) {
  const int width = rows.Width();
  const std::size_t stride = RowStride(width);
  const int rowsPerChunk =
      static_cast<int>(std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(stride, 1)));
  std::vector<std::uint8_t> chunk(stride *
                                  static_cast<std::size_t>(std::min(rowsPerChunk, rows.Height())));
  for (int row = rows.Height() - 1; row >= 0;) {
    const int count = std::min(rowsPerChunk, row + 1);
    for (int index = 0; index < count; ++index)
      EncodeRow(rows.Row(row - index), width, chunk.data() + stride * index);
    file.Write(chunk.data(), stride * count);
    row -= count;
  }
}

}  // namespace

std::uint64_t BmpFileBytes(int width, int height) {
  return kHeadersSize +
         static_cast<std::uint64_t>(RowStride(width)) * static_cast<std::uint64_t>(height);
}

void WriteBmp(PendingFile& file, PixelRows& rows, const PictureResolution& resolution) {
  const std::uint64_t bytes = BmpFileBytes(rows.Width(), rows.Height());
  if (bytes > kMaxBmpFileBytes) {
    file.Fail("a BMP file holds at most 4 GiB (4294967295 bytes); this one would take " +
              std::to_string(bytes));
  }
  const auto headers = MakeHeaders(rows.Width(), rows.Height(), resolution);
  file.Write(headers.data(), headers.size());
  WritePixels(file, rows);
}

void WriteBmpFile(const std::string& fileName, PixelRows& rows,
                  const PictureResolution& resolution) {
  PendingFile file(fileName);
  WriteBmp(file, rows, resolution);
  file.Commit();
}

void WriteBmpFile(const std::string& fileName, const TBitmap& bitmap,
                  const PictureResolution& resolution) {
  BitmapRows rows(bitmap);
  WriteBmpFile(fileName, rows, resolution);
}
