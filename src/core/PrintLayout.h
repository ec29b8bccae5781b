#pragma once
// Where things go on paper, as pure arithmetic: the printer's page geometry, the two sheet grids
// (the 200-dpi page image and the sheet at device resolution) and the lines of the alignment test
// page. The printing routines only loop over these results.

#include <vector>

#include "ComposerState.h"
#include "graphics/Canvas.h"

// The page image is made at this resolution whatever the printer's.
constexpr int kPageImageDpi = 200;

// Page geometry from what the driver reports, taken as it comes: nothing is clamped. The centre is
// half the physical sheet from its edge, moved into printable-area coordinates, halved toward zero.
PrinterMetrics MetricsFromDevice(int pageWidth, int pageHeight, int physicalWidth,
                                 int physicalHeight, int offsetX, int offsetY);

// What the two grids are built from, in device pixels: the printer, the cell of the current
// composition and the vignel bitmap as it will be drawn.
struct SheetGeometry {
  int DpiX = 0;
  int DpiY = 0;
  int PageWidth = 0;  // printable area
  int PageHeight = 0;
  int CellWidth = 0;  // the grid steps by the cell plus a quarter inch
  int CellHeight = 0;
  int VignelWidth = 0;  // the vignel as drawn into each cell
  int VignelHeight = 0;
};

// The geometry of the composition state holds now; the drawn size is the vignel bitmap's own.
SheetGeometry SheetGeometryOf(const ComposerState& state);

struct GridSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const GridSize&) const = default;
};

// One grid: every vignel is drawn VignelWidth x VignelHeight with its top left at each
// (Columns[k], Rows[r]).
struct SheetGrid {
  int VignelWidth = 0;
  int VignelHeight = 0;
  int ColumnStep = 0;  // from one column's left edge to the next's: the cell and its gap
  int RowStep = 0;
  std::vector<int> Columns;
  std::vector<int> Rows;
};

// The printable area at 200 dpi. EDivByZero for a resolution of 0.
GridSize PageImageSize(const SheetGeometry& geometry);

// The grid of the page image, in page-image pixels: every step is scaled to 200 dpi as one length
// (cell plus gap) and truncated, so its row count can differ by one from the device sheet's.
SheetGrid PageImageGrid(const SheetGeometry& geometry, int across);

// The grid of the sheet at device resolution, each vignel pixel for pixel.
SheetGrid DeviceSheetGrid(const SheetGeometry& geometry, int across);

// Where the page image goes on the printed page: the printable area less its last column and row.
TRect PageImagePrintRect(const SheetGeometry& geometry);

// One stroke of the test page: a move to the first point, then lines through the others.
struct TestPageStroke {
  TPen Pen;
  std::vector<TPoint> Points;
};

// The test page's centre cross and its two outlines, in drawing order.
std::vector<TestPageStroke> TestPageStrokes(const PrinterMetrics& metrics);
