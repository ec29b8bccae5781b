#include "PrintSheet.h"

#include <string>
#include <utility>

#include "graphics/Bitmap.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "PrintLayout.h"
#include "PrintSupport.h"
#include "printing/Printer.h"
#include "Compose.h"
#include "PrintBitmap.h"
#include "codecs/BmpWriter.h"

namespace {

// The page image file, relative: it lands in whatever directory the program runs in.
constexpr const char* kPageImageFile = "$$$.bmp";

void TitleNextJob(TPrinter& printer, ComposerHost& host, PrintJobKind job) {
  std::string title = host.JobTitle(job);
  if (!title.empty()) printer.Title = std::move(title);
}

const TBitmap& CurrentVignel(const ComposerState& state) {
  if (!state.VignelBitmap) throw Exception("There is no vignel to print");
  return *state.VignelBitmap;
}

// Job 1: the whole printable area at 200 dpi, saved to "$$$.bmp" before it is printed.
void PrintPageImage(const ComposerState& state, TPrinter& printer, int across) {
  const TBitmap& vignel = CurrentVignel(state);
  const SheetGeometry geometry = SheetGeometryOf(state);
  const GridSize pageSize = PageImageSize(geometry);
  const SheetGrid grid = PageImageGrid(geometry, across);

  TBitmap pageBitmap;
  pageBitmap.SetHandleType(bmDIB);
  RequirePixelBytes(BitmapBytes(pageSize.Width, pageSize.Height),
                    "The page image (" + std::to_string(pageSize.Width) + " x " + std::to_string(pageSize.Height) +
                        " pixels at " + std::to_string(kPageImageDpi) + " dpi)");
  pageBitmap.SetSize(pageSize.Width, pageSize.Height);
  TCanvas& canvas = pageBitmap.Canvas();
  for (const int y : grid.Rows) {
    for (const int x : grid.Columns)
      canvas.StretchDraw(Rect(x, y, x + grid.VignelWidth, y + grid.VignelHeight), vignel);
  }
  WriteBmpFile(kPageImageFile, pageBitmap);

  DocumentScope document(printer);
  PrintBitmap(printer, PageImagePrintRect(geometry), pageBitmap);
  document.End();
}

}  // namespace

// Job 2: every vignel pixel for pixel at its place in the grid. The state is read afresh, since the
// message box before this job lets window events run.
void PrintDeviceSheet(const ComposerState& state, TPrinter& printer, int across) {
  const TBitmap& vignel = CurrentVignel(state);
  const SheetGrid grid = DeviceSheetGrid(SheetGeometryOf(state), across);

  DocumentScope document(printer);
  for (const int y : grid.Rows) {
    for (const int x : grid.Columns)
      PrintBitmap(printer, Rect(x, y, x + grid.VignelWidth, y + grid.VignelHeight), vignel);
  }
  document.End();
}

void PrintSheet(ComposerState& state, TPrinter& printer, ComposerHost& host, int across) {
  if (state.PrintReady != 'y') return;
  // Both grids step by the cell of this composition, so a picture changed on disk since the last
  // one cannot make the vignels overlap on paper.
  ComposeVignel(state, printer, host);
  host.ShowPrintingIndicator();
  TitleNextJob(printer, host, PrintJobKind::PageImage);
  PrintPageImage(state, printer, across);
  host.ShowMessage("save");
  TitleNextJob(printer, host, PrintJobKind::Sheet);
  PrintDeviceSheet(state, printer, across);
}
