/*
 * Builds test inputs in memory from a few numbers: a page geometry handed to a capturing backend,
 * and single-colour pictures passed to the BMP writer or JPEG encoder.
 */
#include "CompositionFixtures.h"

#include "JpegEncoder.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

std::unique_ptr<TPrinter> MakeCapturePrinter(int dpi, int pageWidth, int pageHeight) {
  PageGeometry geometry;
  geometry.DpiX = dpi;
  geometry.DpiY = dpi;
  geometry.PageWidth = pageWidth;
  geometry.PageHeight = pageHeight;
  // Half an inch more paper than printable area leaves a quarter-inch margin per side: at 300 dpi,
  // 2400 printable pixels give 2550 physical and an offset of 75.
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
  // The callback ignores its coordinates, so every pixel gets the same colour.
  WriteBytes(path, EncodeJpeg(width, height, JpegSettings{.quality = 95},
                              [color](int, int) { return color; }));
}
