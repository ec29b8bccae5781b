/*
 * Fills a fixed-size square first, then writes four text lines over it at set positions.
 */
#include "Placeholder.h"

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"

void DrawPlaceholder(TBitmap& bitmap) {
  constexpr int kSide = 400;
  bitmap.SetSize(kSide, kSide);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Color = clYellow;
  canvas.FillRect(Rect(0, 0, kSide, kSide));

  canvas.Font.Color = clBlue;
  canvas.Font.Name = "Arial";
  canvas.Font.Style = fsBold;
  canvas.Font.Height = 78;
  canvas.TextOut(6, 4, "Your Image");
  canvas.TextOut(6, 90, "   Here");

  // Style 0 drops the bold; the blue and the typeface set above carry over to both remaining
  // lines.
  canvas.Font.Style = 0;
  canvas.Font.Height = 70;
  canvas.TextOut(6, 170, "Use your own");
  canvas.TextOut(6, 250, "  bitmap/jpeg.");
}
