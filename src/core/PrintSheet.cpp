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
#include "SheetPlacement.h"
#include "SheetPlaces.h"
#include "ScaledVignel.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "printing/Printer.h"

namespace {

void TitleNextJob(TPrinter& printer, ComposerHost& host, PrintJobKind job) {
  std::string title = host.JobTitle(job);
  if (!title.empty()) printer.Title = std::move(title);
}

// The page image's sheet in its own pixels; the offset moves the whole image on the page, so the
// check maps what is drawn on it to the device pixels it is stretched onto.
PlacedSheet PlacePageImage(const ComposerState& state, int across, const PrintExtras& extras) {
  const SheetGeometry geometry = SheetGeometryOf(state);
  const SheetGeometry nominal = NominalGeometry(geometry, extras.Scale);
  const GridSize size = PageImageSize(geometry);
  const GridSize nominalSize = PageImageSize(nominal);
  SheetGrid grid = PageImageGrid(nominal, across);
  std::vector<TRect> dashes;
  if (extras.CutGuides) {
    dashes = DashesBesideFilledPlaces(
        grid,
        CutGuideDashes(grid, nominalSize.Width, nominalSize.Height, kPageImageDpi, kPageImageDpi),
        extras.StartPlace);
  }
  PlacedSheet placed =
      PlaceSheet(std::move(grid), dashes, extras.Scale, TPoint{}, size.Width, size.Height);
  placed.Shift = OffsetInDevicePixels(extras.Offset, state.DpiX, state.DpiY);
  const TRect extent = PlacedExtent(placed);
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

// Job 1: the whole printable area at 200 dpi, handed to the host to save before it is printed.
void PrintPageImage(const ComposerState& state, TPrinter& printer, ComposerHost& host, int across,
                    const PrintExtras& extras) {
  const TBitmap& vignel = VignelFor(state, extras.Scale);
  const SheetGeometry geometry = SheetGeometryOf(state);
  const GridSize pageSize = PageImageSize(geometry);
  const PlacedSheet placed = PlacePageImage(state, across, extras);

  TBitmap pageBitmap;
  pageBitmap.SetHandleType(bmDIB);
  RequirePixelBytes(BitmapBytes(pageSize.Width, pageSize.Height),
                    "The page image (" + std::to_string(pageSize.Width) + " x " +
                        std::to_string(pageSize.Height) + " pixels at " +
                        std::to_string(kPageImageDpi) + " dpi)");
  pageBitmap.SetSize(pageSize.Width, pageSize.Height);
  TCanvas& canvas = pageBitmap.Canvas();
  for (std::size_t place = 0; place < placed.Cells.size(); ++place) {
    if (static_cast<int>(place) + 1 < extras.StartPlace) continue;
    canvas.StretchDraw(placed.Cells[place], vignel);
  }
  DrawCutGuides(canvas, placed.Dashes);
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
  const TBitmap& vignel = VignelFor(state, extras.Scale);
  const PlacedSheet placed = PlaceDeviceSheet(SheetGeometryOf(state), across, extras, {});
  const auto filled = [&](std::size_t place) {
    return static_cast<int>(place) + 1 >= extras.StartPlace;
  };
  std::int64_t vignels = 0;
  for (std::size_t place = 0; place < placed.Cells.size(); ++place) vignels += filled(place);

  DocumentScope document(printer);
  std::int64_t drawn = 0;
  std::vector<TRect> cut;
  for (std::size_t place = 0; place < placed.Cells.size(); ++place) {
    if (!filled(place)) continue;
    PrintBitmap(printer, placed.Cells[place], vignel);
    cut.push_back(placed.Cells[place]);
    if (progress) progress(++drawn, vignels);
  }
  DrawCutGuides(printer.Canvas(), placed.Dashes);
  if (!cut.empty()) printer.MarkTrim(BoundingBox(cut, cut.front()));
  document.End();
}

void PrintSheet(ComposerState& state, TPrinter& printer, ComposerHost& host, int across,
                const PrintExtras& extras) {
  if (state.PrintReady != 'y') return;
  // Both grids step by the cell of this composition, so a picture changed on disk since the last
  // one cannot make the vignels overlap on paper.
  state.Scale = extras.Scale;
  ComposeVignel(state, printer, host);
  // An offset that pushes either job off the printable area stops the print before the first job.
  PlacePageImage(state, across, extras);
  PlaceDeviceSheet(SheetGeometryOf(state), across, extras, {});
  host.ShowPrintingIndicator();
  TitleNextJob(printer, host, PrintJobKind::PageImage);
  PrintPageImage(state, printer, host, across, extras);
  host.PageImagePrinted();
  TitleNextJob(printer, host, PrintJobKind::Sheet);
  PrintDeviceSheet(state, printer, across, extras);
}
