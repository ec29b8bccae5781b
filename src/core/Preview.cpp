#include "Preview.h"

#include "ComposerState.h"
#include "SheetLayout.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "graphics/Image.h"

namespace {

constexpr int kLongerPageSide = 400;  // the longer side of the printable page, in preview pixels

// Each printer length is scaled and truncated on its own, as the page image does; the preview can
// therefore show one row more or fewer than the printed sheet.
class PreviewScale {
 public:
  PreviewScale(int pageWidth, int pageHeight)
      : longerSide_(pageHeight > pageWidth ? pageHeight : pageWidth) {}
  int operator()(int printerLength) const {
    return Div(static_cast<long long>(printerLength) * kLongerPageSide, longerSide_);
  }

 private:
  int longerSide_;
};

// The whole control in the background colour, then the page.
void DrawPage(TImage& preview, int pageWidth, int pageHeight) {
  TCanvas& canvas = preview.Canvas();
  canvas.Brush.Color = clAqua;
  canvas.Pen.Color = clBlue;
  canvas.Pen.Width = 1;
  canvas.Pen.Style = psSolid;
  canvas.FillRect(Rect(0, 0, preview.Width(), preview.Height()));
  canvas.Brush.Color = clWhite;
  canvas.FillRect(Rect(1, 1, pageWidth + 2, pageHeight + 2));
  canvas.MoveTo(0, 0);
  canvas.LineTo(0, pageHeight + 1);
  canvas.LineTo(pageWidth + 1, pageHeight + 1);
  canvas.LineTo(pageWidth + 1, 0);
  canvas.LineTo(0, 0);
}

int RowStep(const PreviewScale& scale, const ComposerState& state, int cellHeight) {
  return scale(cellHeight) + scale(state.DpiY / 4);
}

}  // namespace

int PreviewRowCount(const ComposerState& state, int cellBottom, int cellHeight) {
  const PreviewScale scale(state.PageWidth, state.PageHeight);
  return GridRowCount(scale(cellBottom) + 1, RowStep(scale, state, cellHeight),
                      scale(state.PageHeight));
}

void DrawPreview(const ComposerState& state, TImage& preview, int across, const TRect& cellRect,
                 int cellWidth, int cellHeight, const TBitmap& vignel, int startPlace) {
  // All scaling comes before the first pixel, so a page of size 0 leaves the preview as it was.
  const PreviewScale scale(state.PageWidth, state.PageHeight);
  const int pageHeight = scale(state.PageHeight);
  const int pageWidth = scale(state.PageWidth);
  const TRect scaledCell = Rect(scale(cellRect.Left) + 1, scale(cellRect.Top) + 1,
                                scale(cellRect.Right) + 1, scale(cellRect.Bottom) + 1);
  const int tileStepX = scale(cellWidth) + scale(state.DpiX / 4);
  const int tileStepY = RowStep(scale, state, cellHeight);

  DrawPage(preview, pageWidth, pageHeight);
  TCanvas& canvas = preview.Canvas();

  // The tile's first row and column stay white: the vignel starts one pixel in, as the cell does.
  TBitmap tile;
  tile.SetSize(scaledCell.Right, scaledCell.Bottom);
  if (!vignel.Empty()) tile.Canvas().StretchDraw(scaledCell, vignel);

  const int rows = PreviewRowCount(state, cellRect.Bottom, cellHeight);
  const auto columnX = GridPositions(scaledCell.Left, tileStepX, across > 1 ? across : 1);
  const auto rowY = GridPositions(scaledCell.Top, tileStepY, rows);
  int place = 1;
  for (const int y : rowY) {
    for (const int x : columnX) {
      if (place++ >= startPlace) canvas.Draw(x, y, tile);
    }
  }
  preview.Changed();
}
