#pragma once
// Device-independent bitmaps as the printer path carries them: a BITMAPINFOHEADER with its colour
// table, then the pixel rows bottom-up, each padded to a multiple of 4 bytes.

#include <cstddef>
#include <cstdint>

#include <QImage>

#include "graphics/Bitmap.h"

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr std::uint32_t BI_RGB = 0;
constexpr unsigned DIB_RGB_COLORS = 0;
constexpr std::uint32_t SRCCOPY = 0x00CC0020;

using HPALETTE = void*;

// Byte sizes of bitmap's packed DIB: header with colour table, and pixel rows.
void GetDIBSizes(HBITMAP bitmap, std::uint32_t& infoHeaderSize, std::uint32_t& imageSize);
// Fills info (infoHeaderSize bytes) and bits (imageSize bytes). Returns false when it cannot.
bool GetDIB(HBITMAP bitmap, HPALETTE palette, void* info, void* bits);

// Byte size of the pixel rows info describes: rows of 4-byte-aligned stride, |biHeight| of them.
// 0 when the header is not one DibToImage reads.
std::uint64_t DibImageSize(const BITMAPINFOHEADER& info);
// Decodes a packed DIB of 32 or 24 bits per pixel, BI_RGB, bottom-up or top-down, into a
// Format_RGB32 picture. bitsSize is how many bytes bits holds. False on any other format, a header
// that does not hold together, or too few bytes.
bool DibToImage(const BITMAPINFOHEADER& info, const void* bits, std::size_t bitsSize,
                QImage& image);

// Whether the DIB holds exactly image's pixels; compares row by row without decoding it whole.
// The header must be one DibImageSize accepts, with bits holding that many bytes.
bool DibEqualsImage(const BITMAPINFOHEADER& info, const void* bits, const QImage& image);
