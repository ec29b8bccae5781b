/*
 * Turns the driver's figures and the composition's sizes into coordinates, without touching a
 * printer itself. MetricsFromDevice derives the margins and centre that TestPageStrokes later
 * draws from. For a sheet, SheetGeometryOf first takes a snapshot of the state, and the page
 * image's size and both grids are worked out from that snapshot alone. Both grids go through
 * LayGrid, so they differ in their units and rounding but not in their layout rule.
 */
#include "PrintLayout.h"

#include <cstdint>

#include "SheetLayout.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

// A device length at 200 dpi: multiplied first, divided last, in 64 bits.
int ToPageImage(long long deviceLength, int dpi) { return Div(deviceLength * kPageImageDpi, dpi); }

// The column count follows across as given, with no look at the page width; only the rows are
// limited, by rowLimit, which must be in the same pixels as the other lengths.
SheetGrid LayGrid(int vignelWidth, int vignelHeight, int columnStep, int rowStep, int rowLimit,
                  int across) {
  SheetGrid grid;
  grid.VignelWidth = vignelWidth;
  grid.VignelHeight = vignelHeight;
  grid.ColumnStep = columnStep;
  grid.RowStep = rowStep;
  grid.Columns = GridPositions(0, columnStep, across);
  grid.Rows = GridPositions(0, rowStep, GridRowCount(vignelHeight, rowStep, rowLimit));
  return grid;
}

}  // namespace

PrinterMetrics MetricsFromDevice(int pageWidth, int pageHeight, int physicalWidth,
                                 int physicalHeight, int offsetX, int offsetY) {
  PrinterMetrics metrics;
  metrics.PageWidth = pageWidth;
  metrics.PageHeight = pageHeight;
  metrics.PhysicalWidth = physicalWidth;
  metrics.PhysicalHeight = physicalHeight;
  metrics.OffsetX = offsetX;
  metrics.OffsetY = offsetY;
  metrics.RightMargin = static_cast<int>(std::int64_t{physicalWidth} - pageWidth - offsetX);
  metrics.BottomMargin = static_cast<int>(std::int64_t{physicalHeight} - pageHeight - offsetY);
  // Equals half the sheet less the left offset: a sheet 5100 wide with 4900 printable and an
  // offset of 90 has a right margin of 110, so (4900 + 110 - 90) / 2 = 2460, which is 2550 - 90.
  metrics.CenterX = Div(std::int64_t{pageWidth} + metrics.RightMargin - offsetX, 2);
  metrics.CenterY = Div(std::int64_t{pageHeight} + metrics.BottomMargin - offsetY, 2);
  return metrics;
}

SheetGeometry SheetGeometryOf(const ComposerState& state) {
  SheetGeometry geometry;
  geometry.DpiX = state.DpiX;
  geometry.DpiY = state.DpiY;
  geometry.PageWidth = state.PageWidth;
  geometry.PageHeight = state.PageHeight;
  geometry.CellWidth = state.CellWidth;
  geometry.CellHeight = state.CellHeight;
  // After a composition the bitmap is VignelWidth x VignelHeight; the bitmap is what gets drawn.
  geometry.VignelWidth = state.VignelBitmap ? state.VignelBitmap->Width() : state.VignelWidth;
  geometry.VignelHeight = state.VignelBitmap ? state.VignelBitmap->Height() : state.VignelHeight;
  return geometry;
}

// Each axis uses its own resolution, so a printer with unequal ones still gets an image of 200 dpi
// both ways. A width of 4900 at 600 dpi gives 980000 / 600, cut to 1633.
GridSize PageImageSize(const SheetGeometry& geometry) {
  return GridSize{ToPageImage(geometry.PageWidth, geometry.DpiX),
                  ToPageImage(geometry.PageHeight, geometry.DpiY)};
}

SheetGrid PageImageGrid(const SheetGeometry& geometry, int across) {
  // A quarter inch in device pixels, added to the cell before scaling so that the step is
  // truncated once: a 600 pixel cell at 600 dpi steps 750, which becomes 250.
  const int gapX = geometry.DpiX / 4;
  const int gapY = geometry.DpiY / 4;
  return LayGrid(ToPageImage(geometry.VignelWidth, geometry.DpiX),
                 ToPageImage(geometry.VignelHeight, geometry.DpiY),
                 ToPageImage(std::int64_t{geometry.CellWidth} + gapX, geometry.DpiX),
                 ToPageImage(std::int64_t{geometry.CellHeight} + gapY, geometry.DpiY),
                 ToPageImage(geometry.PageHeight, geometry.DpiY), across);
}

SheetGrid DeviceSheetGrid(const SheetGeometry& geometry, int across) {
  const int gapX = geometry.DpiX / 4;
  const int gapY = geometry.DpiY / 4;
  return LayGrid(geometry.VignelWidth, geometry.VignelHeight, geometry.CellWidth + gapX,
                 geometry.CellHeight + gapY, geometry.PageHeight, across);
}

TRect PageImagePrintRect(const SheetGeometry& geometry) {
  return Rect(0, 0, geometry.PageWidth - 1, geometry.PageHeight - 1);
}

std::vector<TestPageStroke> TestPageStrokes(const PrinterMetrics& metrics) {
  const int width = metrics.PageWidth;
  const int height = metrics.PageHeight;
  const int centerX = metrics.CenterX;
  const int centerY = metrics.CenterY;
  // Moving right of the centre by the right margin leaves equal space on both sides of the red
  // outline within the right half of the paper; cornerY does the same for both outlines in the
  // lower half.
  const int cornerX = static_cast<int>(std::int64_t{centerX} + metrics.RightMargin);
  const int cornerY = static_cast<int>(std::int64_t{centerY} + metrics.BottomMargin);

  // The cross takes the default pen every time: the printer canvas keeps the last outline's red
  // dotted pen from one test page to the next.
  const TPen crossPen;
  const TPen greenDashed{clGreen, 1, psDash};
  const TPen redDotted{clRed, 1, psDot};
  // Each outline repeats its first point to close itself. The red one stops a pixel short of the
  // green at the right and bottom, so those edges don't overprint.
  return {
      {crossPen, {{centerX, 0}, {centerX, height}}},
      {crossPen, {{0, centerY}, {width, centerY}}},
      {greenDashed,
       {{0, cornerY},
        {width - 1, cornerY},
        {width - 1, height - 1},
        {0, height - 1},
        {0, cornerY}}},
      {redDotted,
       {{cornerX, cornerY},
        {width - 2, cornerY},
        {width - 2, height - 2},
        {cornerX, height - 2},
        {cornerX, cornerY}}},
  };
}
