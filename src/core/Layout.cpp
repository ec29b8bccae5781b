#include "Layout.h"

#include <string>

#include "ComposerState.h"
#include "SheetLayout.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

void ComputeLayout(ComposerState& state, TPrinter& printer, int across) {
  state.PageWidth = printer.PageWidth();
  state.PageHeight = printer.PageHeight();
  state.DpiX = GetDeviceCaps(printer.Handle(), LOGPIXELSX);
  state.DpiY = GetDeviceCaps(printer.Handle(), LOGPIXELSY);

  const int cellWidth = CellWidthFor(state.PageWidth, state.DpiX, across);
  // A width of 0 keeps the previous cell: the composition then fails at the aspect step if there is
  // none.
  if (cellWidth == 0) return;
  if (cellWidth < 0) {
    throw Exception("The printable width of " + std::to_string(state.PageWidth) +
                    " pixels is too small for " + std::to_string(across) + " vignels across");
  }
  state.CellWidth = cellWidth;
  state.CellHeight = CellHeightFor(cellWidth, state.SourceWidth, state.SourceHeight);
  state.VignelWidth = state.CellWidth;
  state.VignelHeight = state.CellHeight;
}
