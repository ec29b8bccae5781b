#pragma once
// The sheet grid: N columns, each followed by a gap, and rows added one at a time while the next
// row's bottom edge stays within the page. The preview, the 200-dpi page image and the printed
// sheet each scale their lengths first and then lay out with these functions.

#include <vector>

// The number of rows of a grid whose first row ends at firstBottom and whose rows repeat every
// rowStep: row 0 always, and row r while firstBottom + r * rowStep <= limit. A step that does not
// advance gives one row rather than an endless sheet.
int GridRowCount(long long firstBottom, long long rowStep, long long limit);

// origin, origin + step, ... : count positions.
std::vector<int> GridPositions(int origin, int step, int count);

// Cell width for `across` columns with a quarter-inch gap after each: (pageWidth - (dpiX div 4) *
// across) div across. Raises EDivByZero for across = 0.
int CellWidthFor(int pageWidth, int dpiX, int across);

// Cell height for a picture of pictureWidth x pictureHeight in a cell cellWidth wide, in 64-bit
// arithmetic, truncated. Raises EDivByZero for a picture 0 pixels wide.
int CellHeightFor(int cellWidth, int pictureWidth, int pictureHeight);
