/*
 * Spreads the copies of a batch over sheets and draws one such sheet. BatchSheets yields, per
 * sheet, a list of vignel indices by place; PrintBatchSheet takes one of these lists, works out
 * which grid places are filled, has the sheet placed on that basis, then draws the vignels and
 * last the cut guides.
 */
#include "BatchSheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "PrintBitmap.h"
#include "SheetPlacement.h"
#include "SheetPlaces.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

std::vector<std::vector<int>> BatchSheets(int placesPerSheet, int startPlace, int vignelCount,
                                          int copies) {
  // This also refuses a sheet without places, since no start from 1 up can then fit, and so keeps
  // the indexing below in range.
  if (startPlace < 1 || startPlace > placesPerSheet) {
    throw Exception("The sheet has " + std::to_string(std::max(placesPerSheet, 0)) +
                    " places; it cannot start at place " + std::to_string(startPlace));
  }
  std::vector<std::vector<int>> sheets;
  // Negative counts are taken as zero, which gives no sheets; the product is formed in long long
  // so that it cannot overflow int.
  const long long total = static_cast<long long>(std::max(vignelCount, 0)) * std::max(copies, 0);
  long long placed = 0;
  int place = startPlace - 1;
  while (placed < total) {
    // A sheet is opened only when a vignel is waiting, so none is left wholly empty. With 4
    // places, start place 3, 2 vignels and 3 copies, the sheets are -1 -1 0 0 and 0 1 1 1.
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
  // The grid alone, to learn which places are filled; the placement lays it out again on the
  // nominal page.
  const SheetGrid grid = DeviceSheetGrid(NominalGeometry(geometry, extras.Scale), across);
  const std::size_t columns = grid.Columns.size();
  // A place past the end of the list counts as empty, but an index beyond vignels makes at()
  // throw.
  const auto vignelAt = [&](std::size_t place) -> const TBitmap* {
    if (place >= places.size() || places[place] == kEmptyPlace) return nullptr;
    return vignels.at(static_cast<std::size_t>(places[place])).get();
  };
  std::vector<bool> filled(grid.Rows.size() * columns, false);
  std::int64_t vignelCount = 0;
  // Counted ahead of drawing because the placement needs the filled places and progress needs the
  // total.
  for (std::size_t place = 0; place < filled.size(); ++place) {
    filled[place] = vignelAt(place) != nullptr;
    vignelCount += filled[place] ? 1 : 0;
  }
  const PlacedSheet placed = PlaceDeviceSheet(geometry, across, extras, filled);

  std::int64_t drawn = 0;
  std::vector<TRect> cut;
  for (std::size_t place = 0; place < placed.Cells.size(); ++place) {
    const TBitmap* vignel = vignelAt(place);
    if (vignel == nullptr) continue;
    PrintBitmap(printer, placed.Cells[place], *vignel);
    cut.push_back(placed.Cells[place]);
    if (progress) progress(++drawn, vignelCount);
  }
  // The trim box spans only the cells drawn; the check also protects cut.front(), which needs an
  // element.
  if (!cut.empty()) printer.MarkTrim(BoundingBox(cut, cut.front()));
  DrawCutGuides(printer.Canvas(), placed.Dashes);
}
