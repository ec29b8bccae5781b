#include "SheetExtras.h"

#include <algorithm>
#include <cstdio>

#include "PrintLayout.h"
#include "graphics/Errors.h"

namespace {

int RoundToPixels(std::int64_t units, int dpi) {
  const std::int64_t scaled = units * dpi;
  const std::int64_t half = PrinterOffset::kUnitsPerInch / 2;
  const std::int64_t rounded = scaled >= 0 ? (scaled + half) / PrinterOffset::kUnitsPerInch
                                           : -((-scaled + half) / PrinterOffset::kUnitsPerInch);
  return Div(rounded, 1);
}

// Lengths of the guides, from the resolution across the line (its width) and along it (its dashes).
int GuideWidth(int dpi) { return std::max(1, dpi * 5 / 1000); }
int GuideDash(int dpi) { return std::max(1, dpi * 5 / 100); }

// Where a line of width `width` sits in the middle of the gap from gapStart to gapEnd.
int LineStart(int gapStart, int gapEnd, int width) {
  return gapStart + (gapEnd - gapStart) / 2 - width / 2;
}

void AddVerticalDashes(std::vector<TRect>& dashes, int left, int width, int length, int dash) {
  for (int top = 0; top < length; top += 2 * dash)
    dashes.push_back(Rect(left, top, left + width, std::min(top + dash, length)));
}

void AddHorizontalDashes(std::vector<TRect>& dashes, int top, int width, int length, int dash) {
  for (int left = 0; left < length; left += 2 * dash)
    dashes.push_back(Rect(left, top, std::min(left + dash, length), top + width));
}

std::string Inches(int pixels, int dpi) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(pixels) / dpi);
  return text;
}

}  // namespace

TPoint OffsetInDevicePixels(const PrinterOffset& offset, int dpiX, int dpiY) {
  return TPoint{RoundToPixels(offset.AcrossUnits, dpiX), RoundToPixels(offset.DownUnits, dpiY)};
}

std::vector<TRect> CutGuideDashes(const SheetGrid& grid, int pageWidth, int pageHeight, int dpiX,
                                  int dpiY) {
  if (grid.Columns.empty() || grid.Rows.empty()) return {};
  const int verticalWidth = GuideWidth(dpiX);
  std::vector<int> verticals;
  if (grid.ColumnStep > grid.VignelWidth) {
    for (const int x : grid.Columns) {
      const int left = LineStart(x + grid.VignelWidth, x + grid.ColumnStep, verticalWidth);
      if (left + verticalWidth <= pageWidth) verticals.push_back(left);
    }
  }
  const int horizontalWidth = GuideWidth(dpiY);
  std::vector<int> horizontals;
  if (grid.RowStep > grid.VignelHeight) {
    for (const int y : grid.Rows) {
      const int top = LineStart(y + grid.VignelHeight, y + grid.RowStep, horizontalWidth);
      if (top + horizontalWidth <= pageHeight) horizontals.push_back(top);
    }
  }
  // The lines end where the line after the last row or column ends, or with the vignels where that
  // one is left out (no gap, or its gap falls off the page), so that the guides add nothing beyond
  // the cuts and still run beside every vignel.
  const bool lastVertical = verticals.size() == grid.Columns.size();
  const bool lastHorizontal = horizontals.size() == grid.Rows.size();
  const int across = std::min(pageWidth, lastVertical ? verticals.back() + verticalWidth
                                                      : grid.Columns.back() + grid.VignelWidth);
  const int down = std::min(pageHeight, lastHorizontal ? horizontals.back() + horizontalWidth
                                                       : grid.Rows.back() + grid.VignelHeight);

  std::vector<TRect> dashes;
  for (const int left : verticals)
    AddVerticalDashes(dashes, left, verticalWidth, down, GuideDash(dpiY));
  for (const int top : horizontals)
    AddHorizontalDashes(dashes, top, horizontalWidth, across, GuideDash(dpiX));
  return dashes;
}

TRect BoundingBox(const std::vector<TRect>& boxes, const TRect& start) {
  TRect extent = start;
  for (const TRect& box : boxes) {
    extent.Left = std::min(extent.Left, box.Left);
    extent.Top = std::min(extent.Top, box.Top);
    extent.Right = std::max(extent.Right, box.Right);
    extent.Bottom = std::max(extent.Bottom, box.Bottom);
  }
  return extent;
}

TRect SheetExtent(const SheetGrid& grid, const std::vector<TRect>& dashes) {
  TRect extent{0, 0, 0, 0};
  if (!grid.Columns.empty() && !grid.Rows.empty()) {
    extent = Rect(grid.Columns.front(), grid.Rows.front(), grid.Columns.back() + grid.VignelWidth,
                  grid.Rows.back() + grid.VignelHeight);
  }
  return BoundingBox(dashes, extent);
}

TRect Shifted(const TRect& r, TPoint shift) {
  return Rect(r.Left + shift.X, r.Top + shift.Y, r.Right + shift.X, r.Bottom + shift.Y);
}

void RefuseOffsetOffPage(const TRect& extent, TPoint shift, int pageWidth, int pageHeight) {
  // A sheet the page already cuts off (vignels taller or wider than the page print as one row or
  // column cut at the edge) is judged by the part that lands on the page; only the offset may not
  // push that part off.
  const TRect onPage = Rect(std::max(extent.Left, 0), std::max(extent.Top, 0),
                            std::min(extent.Right, pageWidth), std::min(extent.Bottom, pageHeight));
  const TRect moved = Shifted(onPage, shift);
  const char* edge = nullptr;
  if (moved.Left < 0) {
    edge = "left";
  } else if (moved.Top < 0) {
    edge = "top";
  } else if (moved.Right > pageWidth) {
    edge = "right";
  } else if (moved.Bottom > pageHeight) {
    edge = "bottom";
  }
  if (edge == nullptr) return;
  throw Exception("The printer offset of " + std::to_string(shift.X) + " x " +
                  std::to_string(shift.Y) + " device pixels would push the sheet past the " + edge +
                  " edge of the printable area; nothing was printed");
}

std::string CrossPositionLine(const PrinterMetrics& metrics, int dpiX, int dpiY) {
  const int x = metrics.OffsetX + metrics.CenterX;
  const int y = metrics.OffsetY + metrics.CenterY;
  return "cross at " + Inches(x, dpiX) + " x " + Inches(y, dpiY) +
         " in from the paper's left and top edges";
}
