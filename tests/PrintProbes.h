#pragma once
// A test drawing for printers: shapes and a picture at known device pixels, printed through the
// printer's canvas, and the checks that find each of them on the rasterised sheet.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CupsKit.h"
#include "graphics/Bitmap.h"
#include "printing/Dib.h"
#include "printing/Printer.h"

inline QImage Rasterise(const std::filesystem::path& pdf, int dpi,
                        const std::filesystem::path& workDir) {
  return cupskit::Rasterise(pdf, dpi, false, workDir);
}

// Prints bitmap into rect the way the sheet does: its DIB through StretchDIBits.
inline void PrintDib(TPrinter& printer, const TRect& rect, const TBitmap& bitmap) {
  std::uint32_t headerSize = 0;
  std::uint32_t imageSize = 0;
  GetDIBSizes(bitmap.Handle(), headerSize, imageSize);
  std::vector<unsigned char> header(headerSize);
  std::vector<unsigned char> bits(imageSize);
  ASSERT_TRUE(GetDIB(bitmap.Handle(), nullptr, header.data(), bits.data()));
  const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
  EXPECT_EQ(
      StretchDIBits(printer.Canvas().Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), 0,
                    0, info->biWidth, info->biHeight, bits.data(), info, DIB_RGB_COLORS, SRCCOPY),
      info->biHeight);
}

// A 4 x 3 picture of distinct colours; drawn ten times larger each pixel is a 10 x 10 block.
inline constexpr TColor kPicture[3][4] = {
    {clRed, clGreen, clBlue, clYellow},
    {clAqua, RGB(128, 0, 128), RGB(255, 128, 0), clBlack},
    {RGB(0, 128, 128), RGB(200, 200, 200), RGB(60, 60, 60), RGB(10, 200, 90)}};

inline void MakePicture(TBitmap& bitmap) {
  bitmap.SetSize(4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, y, kPicture[y][x]);
  }
}

inline TColor At(const QImage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width() || y >= page.height()) return 0xFFFFFFFFu;
  return PixelToColor(page.pixel(x, y));
}

struct Probe {
  const char* what;
  int x;  // device pixels from the printable area's top left
  int y;
  TColor color;
};

// The pixels around what PrintTestShapes draws, on a page of width x height device pixels.
inline std::vector<Probe> ShapeProbes(int width, int height) {
  std::vector<Probe> probes = {
      {"origin corner", 0, 0, clRed},
      {"origin square's last pixel", 9, 9, clRed},
      {"right of the origin square", 10, 0, clWhite},
      {"below the origin square", 0, 10, clWhite},
      {"far corner", width - 1, height - 1, clBlue},
      {"far square's first pixel", width - 7, height - 5, clBlue},
      {"left of the far square", width - 8, height - 1, clWhite},
      {"above the far square", width - 1, height - 6, clWhite},
      {"green bar left", 1000, 1200, clGreen},
      {"green bar right", 1012, 1206, clGreen},
      {"after the green bar", 1013, 1206, clWhite},
      {"below the green bar", 1012, 1207, clWhite},
      {"left of the DIB", 199, 205, clWhite},
      {"above the DIB", 205, 199, clWhite},
      {"right of the DIB", 240, 205, clWhite},
      {"below the DIB", 205, 230, clWhite},
      {"left of the stretched bitmap", 299, 305, clWhite},
      {"right of the stretched bitmap", 340, 305, clWhite},
      {"below the stretched bitmap", 305, 330, clWhite},
  };
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      for (const auto& [left, what] :
           {std::pair{200, "DIB block"}, std::pair{300, "stretched block"}}) {
        // The two opposite corners of each 10 x 10 block.
        probes.push_back({what, left + column * 10, 200 + row * 10, kPicture[row][column]});
        probes.push_back({what, left + column * 10 + 9, 200 + row * 10 + 9, kPicture[row][column]});
      }
    }
  }
  return probes;
}

// Two filled squares at the printable area's corners, a bar inside, the picture through
// StretchDIBits at (200, 200) and through StretchDraw at (300, 200), each 40 x 30.
inline void PrintTestShapes(TPrinter& printer, const std::string& title) {
  const int width = printer.PageWidth();
  const int height = printer.PageHeight();
  printer.Title = title;
  printer.BeginDoc();
  TCanvas& canvas = printer.Canvas();
  canvas.Brush.Color = clRed;
  canvas.FillRect(Rect(0, 0, 10, 10));
  canvas.Brush.Color = clBlue;
  canvas.FillRect(Rect(width - 7, height - 5, width, height));
  canvas.Brush.Color = clGreen;
  canvas.FillRect(Rect(1000, 1200, 1013, 1207));
  TBitmap picture;
  MakePicture(picture);
  PrintDib(printer, Rect(200, 200, 240, 230), picture);
  canvas.StretchDraw(Rect(300, 200, 340, 230), picture);
  printer.EndDoc();
}

inline void ExpectProbes(const QImage& sheet, const PageGeometry& geometry) {
  ASSERT_FALSE(sheet.isNull());
  // A sheet of a fractional pixel count (A4 at 300 dpi is 3508.3 pixels wide) rasterises to the
  // next whole pixel.
  EXPECT_NEAR(sheet.width(), geometry.PhysicalWidth, 1);
  EXPECT_NEAR(sheet.height(), geometry.PhysicalHeight, 1);
  for (const Probe& probe : ShapeProbes(geometry.PageWidth, geometry.PageHeight)) {
    EXPECT_EQ(At(sheet, geometry.OffsetX + probe.x, geometry.OffsetY + probe.y), probe.color)
        << probe.what << " at (" << probe.x << ", " << probe.y << ")";
  }
}
