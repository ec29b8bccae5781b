#include "BatchSheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "PrintBitmap.h"
#include "SheetPlaces.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

std::vector<std::vector<int>> BatchSheets(int placesPerSheet, int startPlace, int vignelCount,
                                          int copies) {
  if (startPlace < 1 || startPlace > placesPerSheet) {
    throw Exception("The sheet has " + std::to_string(std::max(placesPerSheet, 0)) +
                    " places; it cannot start at place " + std::to_string(startPlace));
  }
  std::vector<std::vector<int>> sheets;
  const long long total = static_cast<long long>(std::max(vignelCount, 0)) * std::max(copies, 0);
  long long placed = 0;
  int place = startPlace - 1;
  while (placed < total) {
    if (sheets.empty() || place == placesPerSheet) {
      sheets.emplace_back(static_cast<std::size_t>(placesPerSheet), kEmptyPlace);
      if (sheets.size() > 1) place = 0;
    }
    sheets.back()[static_cast<std::size_t>(place)] = static_cast<int>(placed / copies);
    ++place;
    ++placed;
  }
  return sheets;
}

void PrintBatchSheet(const SheetGeometry& geometry, TPrinter& printer, int across,
                     const PrintExtras& extras, const std::vector<int>& places,
                     const std::vector<std::unique_ptr<TBitmap>>& vignels,
                     const ProgressSteps& progress) {
  const SheetGrid grid = DeviceSheetGrid(geometry, across);
  const std::size_t columns = grid.Columns.size();
  const auto vignelAt = [&](std::size_t row, std::size_t column) -> const TBitmap* {
    const std::size_t place = row * columns + column;
    if (place >= places.size() || places[place] == kEmptyPlace) return nullptr;
    return vignels.at(static_cast<std::size_t>(places[place])).get();
  };
  std::vector<bool> filled(grid.Rows.size() * columns, false);
  std::int64_t vignelCount = 0;
  for (std::size_t place = 0; place < filled.size(); ++place) {
    filled[place] = vignelAt(place / columns, place % columns) != nullptr;
    vignelCount += filled[place] ? 1 : 0;
  }

  std::vector<TRect> dashes;
  if (extras.CutGuides) {
    dashes = DashesBesidePlaces(
        grid,
        CutGuideDashes(grid, geometry.PageWidth, geometry.PageHeight, geometry.DpiX, geometry.DpiY),
        filled);
  }
  const TPoint shift = OffsetInDevicePixels(extras.Offset, geometry.DpiX, geometry.DpiY);
  RefuseOffsetOffPage(SheetExtent(grid, dashes), shift, geometry.PageWidth, geometry.PageHeight);

  std::int64_t drawn = 0;
  for (std::size_t row = 0; row < grid.Rows.size(); ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      const TBitmap* vignel = vignelAt(row, column);
      if (vignel == nullptr) continue;
      const int x = grid.Columns[column];
      const int y = grid.Rows[row];
      PrintBitmap(printer, Shifted(Rect(x, y, x + grid.VignelWidth, y + grid.VignelHeight), shift),
                  *vignel);
      if (progress) progress(++drawn, vignelCount);
    }
  }
  if (dashes.empty()) return;
  TCanvas& canvas = printer.Canvas();
  const TBrush kept = canvas.Brush;
  canvas.Brush.Color = kCutGuideColor;
  for (const TRect& dash : dashes) canvas.FillRect(Shifted(dash, shift));
  canvas.Brush = kept;
}
