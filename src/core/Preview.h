#pragma once
// The page preview: the sheet of vignels drawn small.

struct ComposerState;
struct TRect;
class TBitmap;
class TImage;

// Draws the page preview into preview, for `across` columns.
void DrawPreview(const ComposerState& state, TImage& preview, int across, const TRect& cellRect,
                 int cellWidth, int cellHeight, const TBitmap& vignel);
