/*
 * Decides which places of a sheet are filled and which cut guide dashes go with them. A start
 * place is turned into one flag per place, and DashesBesidePlaces then tests each dash against the
 * filled vignels, so both ways of choosing places share one geometric rule.
 */
#include "SheetPlaces.h"

#include <algorithm>
#include <string>
#include <utility>

#include "PrintLayout.h"
#include "graphics/Errors.h"

int PlaceCount(const SheetGrid& grid) {
  return static_cast<int>(grid.Columns.size() * grid.Rows.size());
}

bool PlaceIsFilled(const SheetGrid& grid, int row, int column, int startPlace) {
  // Places count from 1 while row and column count from 0: with 3 columns, row 1 and column 0 give
  // place 4.
  const int place = row * static_cast<int>(grid.Columns.size()) + column + 1;
  return place >= startPlace;
}

void RefuseStartPastSheet(const SheetGrid& grid, int startPlace) {
  const int places = PlaceCount(grid);
  if (startPlace >= 1 && startPlace <= places) return;
  throw Exception("The sheet has " + std::to_string(places) + " places; it cannot start at place " +
                  std::to_string(startPlace));
}

std::vector<TRect> DashesBesideFilledPlaces(const SheetGrid& grid, std::vector<TRect> dashes,
                                            int startPlace) {
  if (startPlace <= 1) return dashes;
  std::vector<bool> filled(static_cast<std::size_t>(PlaceCount(grid)));
  // The index runs from 0, hence the + 1; this must agree with PlaceIsFilled, or guides would
  // appear beside empty places.
  for (std::size_t place = 0; place < filled.size(); ++place)
    filled[place] = static_cast<int>(place) + 1 >= startPlace;
  return DashesBesidePlaces(grid, std::move(dashes), filled);
}

std::vector<TRect> DashesBesidePlaces(const SheetGrid& grid, std::vector<TRect> dashes,
                                      const std::vector<bool>& filled) {
  // With every place filled, every dash borders a vignel.
  if (filled.size() >= static_cast<std::size_t>(PlaceCount(grid)) &&
      std::all_of(filled.begin(), filled.end(), [](bool place) { return place; }))
    return dashes;
  // A dash reaches out by a whole gap on every side, so one in the gap beside a vignel, or at the
  // corner where gaps cross, meets it.
  const int reachX = std::max(grid.ColumnStep - grid.VignelWidth, 1);
  // At least 1, so that with no gap between vignels a dash touching an edge still passes the
  // strict comparisons below.
  const int reachY = std::max(grid.RowStep - grid.VignelHeight, 1);
  const std::size_t columns = grid.Columns.size();
  const auto bordersFilled = [&](const TRect& dash) {
    for (std::size_t row = 0; row < grid.Rows.size(); ++row) {
      for (std::size_t column = 0; column < columns; ++column) {
        const std::size_t place = row * columns + column;
        // Places past the end of filled count as empty, so a short list is never read out of
        // range.
        if (place >= filled.size() || !filled[place]) continue;
        const int left = grid.Columns[column];
        const int top = grid.Rows[row];
        // An overlap test on the dash widened by the reach. For a vignel from 100 to 300 and a
        // reach of 50, a dash starting at 320 is kept (270 < 300), while one starting at 350 is
        // not (300 < 300 fails).
        if (dash.Left - reachX < left + grid.VignelWidth && dash.Right + reachX > left &&
            dash.Top - reachY < top + grid.VignelHeight && dash.Bottom + reachY > top)
          return true;
      }
    }
    return false;
  };
  std::erase_if(dashes, [&](const TRect& dash) { return !bordersFilled(dash); });
  return dashes;
}
