#pragma once
// What a user may add to a printed page beyond the plain sheet, all off unless asked for: cut
// guides along the middle of the gaps, and the printer's calibration: an offset that moves
// everything on the page by whole device pixels, for a printer that places its page off, and a
// scale correction for one that prints it a little too small or too large.

#include <cstdint>
#include <string>
#include <vector>

#include "ComposerState.h"
#include "SheetScale.h"
#include "graphics/Canvas.h"

struct SheetGrid;

// Lengths in 1/2540000 inch, the unit the command line measures in, so that whole millimetres and
// ten-thousandths of an inch stay exact until they meet the printer's resolution. Positive moves
// right and down.
struct PrinterOffset {
  static constexpr std::int64_t kUnitsPerInch = 2540000;
  static constexpr std::int64_t kUnitsPerMillimetre = 100000;
  std::int64_t AcrossUnits = 0;
  std::int64_t DownUnits = 0;
  bool operator==(const PrinterOffset&) const = default;
};

struct PrintExtras {
  bool CutGuides = false;
  PrinterOffset Offset;
  PrinterScale Scale;
  // The first place of the sheet that gets a vignel, from 1 at the top left, across then down.
  int StartPlace = 1;
};

// Cut guides are mid-grey, 0.005 in wide (at least one pixel), dashes and spaces 0.05 in each.
inline constexpr TColor kCutGuideColor = 0x808080;

// The offset in whole device pixels, each length rounded to the nearest one (halves away from 0).
TPoint OffsetInDevicePixels(const PrinterOffset& offset, int dpiX, int dpiY);

// The dashes of the cut guides of grid, in the grid's own pixels at dpiX x dpiY: a vertical line
// along the middle of the gap after every column, over the height of the grid, and a horizontal one
// along the middle of the gap below every row, over its width; the lines start at the grid's top
// and left edges and end at the last line across them. Nothing lies on a vignel: a gap that the
// vignels fill gets no line. A line that does not fit on the page (pageWidth x pageHeight) is left
// out, and the others then end with the vignels.
std::vector<TRect> CutGuideDashes(const SheetGrid& grid, int pageWidth, int pageHeight, int dpiX,
                                  int dpiY);

// The smallest rectangle holding start and every one of boxes.
TRect BoundingBox(const std::vector<TRect>& boxes, const TRect& start);

// The smallest rectangle holding every vignel of grid and every dash.
TRect SheetExtent(const SheetGrid& grid, const std::vector<TRect>& dashes);

// r moved by shift.
TRect Shifted(const TRect& r, TPoint shift);

// Raises Exception when the part of extent on the printable area (0, 0, pageWidth, pageHeight),
// moved by shift, would leave it: an offset may not push any of the sheet off the paper.
void RefuseOffsetOffPage(const TRect& extent, TPoint shift, int pageWidth, int pageHeight);

// Where the test page's cross must land, from the paper's top-left corner: on the middle of the
// paper, which is where a printer that places its page right, or one corrected by its offset, puts
// it. "cross at 4.25 x 5.50 in from the paper's left and top edges".
std::string CrossPositionLine(const PrinterMetrics& metrics, int dpiX, int dpiY);
