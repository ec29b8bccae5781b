#include "PrintSheet.h"

#include <string>
#include <utility>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PrintBitmap.h"
#include "PrintLayout.h"
#include "PrintSupport.h"
#include "SheetExtras.h"
#include "SheetPlaces.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "printing/Printer.h"

namespace {

void TitleNextJob(TPrinter& printer, ComposerHost& host, PrintJobKind job) {
  std::string title = host.JobTitle(job);
  if (!title.empty()) printer.Title = std::move(title);
}

const TBitmap& CurrentVignel(const ComposerState& state) {
  if (!state.VignelBitmap) throw Exception("There is no vignel to print");
  return *state.VignelBitmap;
}

// One grid as it goes onto the page: its vignels, its cut guides and how far the offset moves them.
struct PlacedGrid {
  SheetGrid Grid;
  std::vector<TRect> Dashes;
  TPoint Shift;
};

PlacedGrid PlaceDeviceSheet(const ComposerState& state, int across, const PrintExtras& extras) {
  const SheetGeometry geometry = SheetGeometryOf(state);
  PlacedGrid placed{DeviceSheetGrid(geometry, across),
                    {},
                    OffsetInDevicePixels(extras.Offset, state.DpiX, state.DpiY)};
  RefuseStartPastSheet(placed.Grid, extras.StartPlace);
  if (extras.CutGuides) {
    placed.Dashes =
        DashesBesideFilledPlaces(placed.Grid,
                                 CutGuideDashes(placed.Grid, geometry.PageWidth,
                                                geometry.PageHeight, geometry.DpiX, geometry.DpiY),
                                 extras.StartPlace);
  }
  RefuseOffsetOffPage(SheetExtent(placed.Grid, placed.Dashes), placed.Shift, geometry.PageWidth,
                      geometry.PageHeight);
  return placed;
}

// The page image's grid in its own pixels; the offset moves the whole image on the page, so the
// check maps what is drawn on it to the device pixels it is stretched onto.
PlacedGrid PlacePageImage(const ComposerState& state, int across, const PrintExtras& extras) {
  const SheetGeometry geometry = SheetGeometryOf(state);
  const GridSize size = PageImageSize(geometry);
  PlacedGrid placed{PageImageGrid(geometry, across),
                    {},
                    OffsetInDevicePixels(extras.Offset, state.DpiX, state.DpiY)};
  if (extras.CutGuides) {
    placed.Dashes = DashesBesideFilledPlaces(
        placed.Grid,
        CutGuideDashes(placed.Grid, size.Width, size.Height, kPageImageDpi, kPageImageDpi),
        extras.StartPlace);
  }
  const TRect extent = SheetExtent(placed.Grid, placed.Dashes);
  const TRect onPage = PageImagePrintRect(geometry);
  const auto toDevice = [](long long position, int deviceLength, int imageLength, bool roundUp) {
    const long long scaled = position * deviceLength + (roundUp ? imageLength - 1 : 0);
    return Div(scaled, imageLength);
  };
  const TRect onDevice = Rect(toDevice(extent.Left, onPage.Width(), size.Width, false),
                              toDevice(extent.Top, onPage.Height(), size.Height, false),
                              toDevice(extent.Right, onPage.Width(), size.Width, true),
                              toDevice(extent.Bottom, onPage.Height(), size.Height, true));
  RefuseOffsetOffPage(onDevice, placed.Shift, geometry.PageWidth, geometry.PageHeight);
  return placed;
}

// The canvas keeps its brush for whoever draws next, as the printer's canvas lives through every
// job.
void DrawDashes(TCanvas& canvas, const std::vector<TRect>& dashes, TPoint shift) {
  if (dashes.empty()) return;
  const TBrush kept = canvas.Brush;
  canvas.Brush.Color = kCutGuideColor;
  for (const TRect& dash : dashes) canvas.FillRect(Shifted(dash, shift));
  canvas.Brush = kept;
}

// Job 1: the whole printable area at 200 dpi, handed to the host to save before it is printed.
void PrintPageImage(const ComposerState& state, TPrinter& printer, ComposerHost& host, int across,
                    const PrintExtras& extras) {
  const TBitmap& vignel = CurrentVignel(state);
  const SheetGeometry geometry = SheetGeometryOf(state);
  const GridSize pageSize = PageImageSize(geometry);
  const PlacedGrid placed = PlacePageImage(state, across, extras);
  const SheetGrid& grid = placed.Grid;

  TBitmap pageBitmap;
  pageBitmap.SetHandleType(bmDIB);
  RequirePixelBytes(BitmapBytes(pageSize.Width, pageSize.Height),
                    "The page image (" + std::to_string(pageSize.Width) + " x " +
                        std::to_string(pageSize.Height) + " pixels at " +
                        std::to_string(kPageImageDpi) + " dpi)");
  pageBitmap.SetSize(pageSize.Width, pageSize.Height);
  TCanvas& canvas = pageBitmap.Canvas();
  for (std::size_t row = 0; row < grid.Rows.size(); ++row) {
    for (std::size_t column = 0; column < grid.Columns.size(); ++column) {
      if (!PlaceIsFilled(grid, static_cast<int>(row), static_cast<int>(column), extras.StartPlace))
        continue;
      const int x = grid.Columns[column];
      const int y = grid.Rows[row];
      canvas.StretchDraw(Rect(x, y, x + grid.VignelWidth, y + grid.VignelHeight), vignel);
    }
  }
  DrawDashes(canvas, placed.Dashes, TPoint{});
  host.SavePageImage(pageBitmap);

  DocumentScope document(printer);
  PrintBitmap(printer, Shifted(PageImagePrintRect(geometry), placed.Shift), pageBitmap);
  document.End();
}

}  // namespace

// Job 2: every vignel pixel for pixel at its place in the grid. The state is read afresh, since the
// message box before this job lets window events run.
void PrintDeviceSheet(const ComposerState& state, TPrinter& printer, int across,
                      const PrintExtras& extras, const ProgressSteps& progress) {
  const TBitmap& vignel = CurrentVignel(state);
  const PlacedGrid placed = PlaceDeviceSheet(state, across, extras);
  const SheetGrid& grid = placed.Grid;
  const auto filled = [&](std::size_t row, std::size_t column) {
    return PlaceIsFilled(grid, static_cast<int>(row), static_cast<int>(column), extras.StartPlace);
  };
  std::int64_t vignels = 0;
  for (std::size_t row = 0; row < grid.Rows.size(); ++row)
    for (std::size_t column = 0; column < grid.Columns.size(); ++column)
      vignels += filled(row, column) ? 1 : 0;

  DocumentScope document(printer);
  std::int64_t drawn = 0;
  for (std::size_t row = 0; row < grid.Rows.size(); ++row) {
    for (std::size_t column = 0; column < grid.Columns.size(); ++column) {
      if (!filled(row, column)) continue;
      const int x = grid.Columns[column];
      const int y = grid.Rows[row];
      const TRect cell = Rect(x, y, x + grid.VignelWidth, y + grid.VignelHeight);
      PrintBitmap(printer, Shifted(cell, placed.Shift), vignel);
      if (progress) progress(++drawn, vignels);
    }
  }
  DrawDashes(printer.Canvas(), placed.Dashes, placed.Shift);
  document.End();
}

void PrintSheet(ComposerState& state, TPrinter& printer, ComposerHost& host, int across,
                const PrintExtras& extras) {
  if (state.PrintReady != 'y') return;
  // Both grids step by the cell of this composition, so a picture changed on disk since the last
  // one cannot make the vignels overlap on paper.
  ComposeVignel(state, printer, host);
  // An offset that pushes either job off the printable area stops the print before the first job.
  PlacePageImage(state, across, extras);
  PlaceDeviceSheet(state, across, extras);
  host.ShowPrintingIndicator();
  TitleNextJob(printer, host, PrintJobKind::PageImage);
  PrintPageImage(state, printer, host, across, extras);
  host.PageImagePrinted();
  TitleNextJob(printer, host, PrintJobKind::Sheet);
  PrintDeviceSheet(state, printer, across, extras);
}
