#include "CompositionFixtures.h"

#include <jpeglib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "graphics/Bitmap.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "TestSupport.h"
#include "codecs/BmpWriter.h"

std::unique_ptr<TPrinter> MakeCapturePrinter(int dpi, int pageWidth, int pageHeight) {
  PageGeometry geometry;
  geometry.DpiX = dpi;
  geometry.DpiY = dpi;
  geometry.PageWidth = pageWidth;
  geometry.PageHeight = pageHeight;
  geometry.PhysicalWidth = pageWidth + dpi / 2;
  geometry.PhysicalHeight = pageHeight + dpi / 2;
  geometry.OffsetX = dpi / 4;
  geometry.OffsetY = dpi / 4;
  return std::make_unique<TPrinter>(std::make_unique<CapturePrinter>(geometry));
}

void WriteBmpPicture(const std::filesystem::path& path, int width, int height, TColor color) {
  TBitmap picture;
  FillBitmap(picture, width, height, color);
  WriteBmpFile(path.string(), picture);
}

void WriteJpegPicture(const std::filesystem::path& path, int width, int height, TColor color) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[3 * x] = static_cast<JSAMPLE>(GetRValue(color));
    row[3 * x + 1] = static_cast<JSAMPLE>(GetGValue(color));
    row[3 * x + 2] = static_cast<JSAMPLE>(GetBValue(color));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}
