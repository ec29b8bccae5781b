/*
 * Computes a synthetic photo, writes it as a JPEG, and decodes a JPEG from disk into a 32-bit
 * image through bare libjpeg calls. The picture is never held whole while it is made: a callback
 * handed to the encoder computes one row at a time. The decoder writes straight into the image's
 * own rows, with no buffer between.
 */
#include "PhotoJpeg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "JpegEncoder.h"
#include "graphics/PixelMemory.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenOrThrow(const std::string& fileName, const char* mode) {
  File file(std::fopen(fileName.c_str(), mode));
  if (!file) throw std::runtime_error("cannot open " + fileName);
  return file;
}

// The range test comes before the cast because converting an out-of-range double to unsigned char
// is undefined. Fractions are cut, not rounded: 254.9 gives 254, 300 gives 255.
unsigned char Clamp(double value) {
  return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void WritePhotoJpeg(const std::string& fileName, int width, int height) {
  std::uint32_t noise = 12345;
  const double cx = width * 0.6, cy = height * 0.4, radius = height * 0.25;
  const auto fillRow = [&](int row, std::uint8_t* samples) {
    const double y = row;
    for (int x = 0; x < width; ++x) {
      // The state carries on from pixel to pixel and row to row, so the fixed seed gives the same
      // picture only if rows are asked for in the same order. Unsigned overflow wraps, as the
      // generator needs.
      noise = noise * 1664525u + 1013904223u;
      // The top five bits give 0 to 31, so the grain runs from -16 to 15.
      const double grain = static_cast<double>(noise >> 27) - 16.0;
      const double sky = 255.0 * y / height;
      const double ripple = 40.0 * std::sin(x / 57.0 + y / 91.0) * std::cos(y / 73.0);
      const double dx = x - cx, dy = y - cy;
      const double sun = std::exp(-(dx * dx + dy * dy) / (2 * radius * radius)) * 120.0;
      std::uint8_t* pixel = &samples[static_cast<std::size_t>(x) * 3];
      pixel[0] = Clamp(60 + 0.5 * sky + sun + ripple + grain);
      pixel[1] = Clamp(90 + 0.3 * sky + 0.6 * sun - ripple + grain);
      pixel[2] = Clamp(200 - 0.6 * sky + 0.2 * sun + 0.5 * ripple + grain);
    }
  };
  WriteBytes(fileName, EncodeJpegRows(width, height, JpegSettings{.quality = 90}, fillRow));
}

QImage DecodeJpegPlain(const std::string& fileName) {
  File file = OpenOrThrow(fileName, "rb");
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr errors{};
  decompressor.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompressor);
  jpeg_stdio_src(&decompressor, file.get());
  jpeg_read_header(&decompressor, TRUE);
  // Must come after jpeg_read_header, which sets the default output format, and before
  // jpeg_start_decompress, which fixes it along with the output size used below.
  decompressor.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&decompressor);
  // Left uninitialised, as a decoder's own buffer would be.
  QImage pixels = AllocateRgb32(static_cast<int>(decompressor.output_width),
                                static_cast<int>(decompressor.output_height));
  if (pixels.isNull()) throw std::bad_alloc();
  // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter and each
  // call is aimed at the next image row.
  while (decompressor.output_scanline < decompressor.output_height) {
    JSAMPROW rows[1] = {pixels.scanLine(static_cast<int>(decompressor.output_scanline))};
    jpeg_read_scanlines(&decompressor, rows, 1);
  }
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return pixels;
}
