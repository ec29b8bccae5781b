#pragma once
// The state the composition and the sheet print share: one instance per program (the window owns
// it), or one per test. All sizes are 32-bit pixels; flags are single characters, 0 until first
// set.

#include <memory>

#include "SheetScale.h"
#include "graphics/Bitmap.h"

struct ComposerState {
  char PrintReady =
      0;  // 0, then 'n' while a composition runs (and after one failed), 'y' when done
  char FirstActivate = 0;  // 'y' from window creation until its first activation, then 'n'

  std::unique_ptr<TBitmap> SourceBitmap;  // the loaded picture or the placeholder
  std::unique_ptr<TBitmap> VignelBitmap;  // one composed vignel, device-independent
  // The printer scale the next composition also draws the vignel for (set before composing), and
  // that vignel, ScaledLength of the vignel's size each way; empty while Scale is none.
  PrinterScale Scale;
  std::unique_ptr<TBitmap> ScaledVignelBitmap;

  int SourceWidth = 0;
  int SourceHeight = 0;
  int CellWidth = 0;  // printer device pixels
  int CellHeight = 0;
  int VignelWidth = 0;
  int VignelHeight = 0;
  int DpiX = 0;
  int DpiY = 0;
  int PageWidth = 0;  // printable area, device pixels
  int PageHeight = 0;
};

// The current printer's page geometry, for the alignment test page.
struct PrinterMetrics {
  int PageWidth = 0;
  int PageHeight = 0;
  int PhysicalWidth = 0;
  int PhysicalHeight = 0;
  int OffsetX = 0;
  int OffsetY = 0;
  int RightMargin = 0;
  int BottomMargin = 0;
  int CenterX = 0;
  int CenterY = 0;
  bool operator==(const PrinterMetrics&) const = default;
};
