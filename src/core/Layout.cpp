#include "Layout.h"

#include <cstdio>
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

  // A printer that scales its page covers more or less of the paper than its pixels say: the cells
  // share out what it covers, so that the scaled sheet fits its printable area.
  const int cellWidth =
      CellWidthFor(NominalLength(state.PageWidth, state.Scale.Across), state.DpiX, across);
  // A width of 0 keeps the previous cell: the composition then fails at the aspect step if there is
  // none.
  if (cellWidth == 0) return;
  if (cellWidth < 0) {
    // Pixels alone mean little to whoever chose the paper and margins; inches say how short it is.
    char inches[64] = "";
    if (state.DpiX > 0)
      std::snprintf(inches, sizeof inches, " (%.2f in at %d dpi)",
                    static_cast<double>(state.PageWidth) / state.DpiX, state.DpiX);
    throw Exception("The printable width of " + std::to_string(state.PageWidth) + " pixels" +
                    inches + " is too small for " + std::to_string(across) + " vignels across");
  }
  state.CellWidth = cellWidth;
  state.CellHeight = CellHeightFor(cellWidth, state.SourceWidth, state.SourceHeight);
  state.VignelWidth = state.CellWidth;
  state.VignelHeight = state.CellHeight;
}
