/*
 * Turns a grid laid out in nominal pixels into boxes on the device page. PlaceDeviceSheet shrinks
 * or widens the page to its nominal size, lays out the grid, picks the dashes to keep and hands
 * both to PlaceSheet. There the order is scale, check against the page, then shift, so a refused
 * offset leaves nothing half placed.
 */
#include "SheetPlacement.h"

#include <algorithm>
#include <utility>

#include "SheetPlaces.h"

SheetGeometry NominalGeometry(const SheetGeometry& geometry, const PrinterScale& scale) {
  SheetGeometry nominal = geometry;
  // Only the page size changes: 3000 device pixels at scale 0.9 become 2700 nominal ones, and the
  // resolution stays as it was.
  nominal.PageWidth = NominalLength(geometry.PageWidth, scale.Across);
  nominal.PageHeight = NominalLength(geometry.PageHeight, scale.Down);
  return nominal;
}

TRect PlacedExtent(const PlacedSheet& placed) {
  // With no cells there is no front() to read, so a zero rectangle takes its place.
  const TRect cells =
      BoundingBox(placed.Cells, placed.Cells.empty() ? TRect{0, 0, 0, 0} : placed.Cells.front());
  return BoundingBox(placed.Dashes, cells);
}

PlacedSheet PlaceSheet(SheetGrid grid, const std::vector<TRect>& dashes, const PrinterScale& scale,
                       TPoint shift, int pageWidth, int pageHeight) {
  PlacedSheet placed;
  placed.Shift = shift;
  for (const int y : grid.Rows) {
    for (const int x : grid.Columns)
      placed.Cells.push_back(
          ScaledRect(Rect(x, y, x + grid.VignelWidth, y + grid.VignelHeight), scale));
  }
  placed.Dashes.reserve(dashes.size());
  for (const TRect& dash : dashes) placed.Dashes.push_back(ScaledRect(dash, scale));

  // The extent is taken before the shift is applied, and the shift is passed beside it; moving the
  // boxes first would count the offset twice.
  RefuseOffsetOffPage(PlacedExtent(placed), shift, pageWidth, pageHeight);
  for (TRect& cell : placed.Cells) cell = Shifted(cell, shift);
  for (TRect& dash : placed.Dashes) dash = Shifted(dash, shift);
  placed.Grid = std::move(grid);
  return placed;
}

void DrawCutGuides(TCanvas& canvas, const std::vector<TRect>& dashes) {
  if (dashes.empty()) return;
  const TBrush kept = canvas.Brush;
  canvas.Brush.Color = kCutGuideColor;
  for (const TRect& dash : dashes) canvas.FillRect(dash);
  canvas.Brush = kept;
}

PlacedSheet PlaceDeviceSheet(const SheetGeometry& geometry, int across, const PrintExtras& extras,
                             const std::vector<bool>& filled) {
  const SheetGeometry nominal = NominalGeometry(geometry, extras.Scale);
  SheetGrid grid = DeviceSheetGrid(nominal, across);
  // The start place matters only when filled is empty; otherwise filled alone decides which places
  // count.
  if (filled.empty()) RefuseStartPastSheet(grid, extras.StartPlace);
  std::vector<TRect> dashes;
  if (extras.CutGuides) {
    dashes = CutGuideDashes(grid, nominal.PageWidth, nominal.PageHeight, geometry.DpiX,
                            geometry.DpiY);
    dashes = filled.empty() ? DashesBesideFilledPlaces(grid, std::move(dashes), extras.StartPlace)
                            : DashesBesidePlaces(grid, std::move(dashes), filled);
  }
  // The page passed here is the device one, not the nominal one, because the boxes are checked
  // after scaling.
  return PlaceSheet(std::move(grid), dashes, extras.Scale,
                    OffsetInDevicePixels(extras.Offset, geometry.DpiX, geometry.DpiY),
                    geometry.PageWidth, geometry.PageHeight);
}
