/*
 * Draws on a bitmap: rectangles are clipped and filled row by row here, while scaling goes to
 * StretchImage and text to DrawTextCell through a QPainter made for the one call.
 */
#include "graphics/RasterTarget.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/Resample.h"
#include "graphics/TextCell.h"

int RasterTarget::Width() const { return bitmap_.Width(); }
int RasterTarget::Height() const { return bitmap_.Height(); }

void RasterTarget::FillRect(const TRect& rect, TColor color) {
  // Clipping keeps the writes below inside the rows: on a bitmap 100 pixels wide, Left -5 and
  // Right 20 fill columns 0 to 19.
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, bitmap_.Width());
  const int bottom = std::min(rect.Bottom, bitmap_.Height());
  // Covers empty and inverted rectangles as well as those wholly outside the bitmap.
  if (left >= right || top >= bottom) return;
  const std::uint32_t pixel = ColorToPixel(color);
  for (int y = top; y < bottom; ++y) std::fill_n(bitmap_.ScanLine(y) + left, right - left, pixel);
}

void RasterTarget::StretchDraw(const TRect& dest, const TBitmap& source) {
  if (source.Empty() || bitmap_.Empty()) return;
  // Drawing a bitmap onto itself reads from a snapshot: writing detaches the target's pixels.
  const QImage snapshot = source.Image();
  StretchImage(snapshot, bitmap_.Image(), dest);
}

void RasterTarget::TextOut(int x, int y, const std::string& text, const TFont& font,
                           TColor background) {
  if (bitmap_.Empty()) return;
  QPainter painter(&bitmap_.Image());
  DrawTextCell(painter, x, y, text, font, background);
}
