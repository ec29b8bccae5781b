#pragma once
// The page preview: the sheet of vignels drawn small.

struct ComposerState;
struct TRect;
class TBitmap;
class TImage;

// Draws the page preview into preview, for `across` columns.
void DrawPreview(const ComposerState& state, TImage& preview, int across, const TRect& cellRect,
                 int cellWidth, int cellHeight, const TBitmap& vignel);

// The number of rows DrawPreview draws for a cell whose bottom edge is cellBottom and whose rows
// repeat every cellHeight plus the gap, all in printer pixels.
int PreviewRowCount(const ComposerState& state, int cellBottom, int cellHeight);
