/*
 * Row counting, positions and cell sizes for the sheet grid, in plain integer arithmetic widened
 * to 64 bits before any product or sum that could outgrow an int.
 */
#include "SheetLayout.h"

#include "graphics/Errors.h"

int GridRowCount(long long firstBottom, long long rowStep, long long limit) {
  if (rowStep <= 0) return 1;
  int rows = 1;
  // Row 0 is counted unchecked; with firstBottom 100, step 110 and limit 330, bottoms 210 and 320
  // fit, giving 3 rows.
  for (long long bottom = firstBottom + rowStep; bottom <= limit; bottom += rowStep) ++rows;
  return rows;
}

std::vector<int> GridPositions(int origin, int step, int count) {
  std::vector<int> positions;
  positions.reserve(count > 0 ? count : 0);
  long long position = origin;
  for (int k = 0; k < count; ++k, position += step) positions.push_back(static_cast<int>(position));
  return positions;
}

int CellWidthFor(int pageWidth, int dpiX, int across) {
  return Div(static_cast<long long>(pageWidth) - static_cast<long long>(dpiX / 4) * across, across);
}

int CellHeightFor(int cellWidth, int pictureWidth, int pictureHeight) {
  return Div(static_cast<long long>(cellWidth) * pictureHeight, pictureWidth);
}
