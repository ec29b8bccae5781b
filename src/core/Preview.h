#pragma once
// The page preview: the sheet of vignels drawn small.

struct ComposerState;
struct TRect;
class TBitmap;
class TImage;

// Draws the page preview into preview, for `across` columns; the places before startPlace (from 1,
// across then down) stay empty.
void DrawPreview(const ComposerState& state, TImage& preview, int across, const TRect& cellRect,
                 int cellWidth, int cellHeight, const TBitmap& vignel, int startPlace = 1);

// The number of rows DrawPreview draws for a cell whose bottom edge is cellBottom and whose rows
// repeat every cellHeight plus the gap, all in printer pixels.
int PreviewRowCount(const ComposerState& state, int cellBottom, int cellHeight);
