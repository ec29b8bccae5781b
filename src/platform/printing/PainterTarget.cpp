#include "printing/PainterTarget.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "graphics/Bitmap.h"
#include "graphics/TextCell.h"

PainterTarget::PainterTarget(QPainter& painter, int width, int height, double edgeInset)
    : painter_(painter), width_(width), height_(height), edgeInset_(edgeInset) {
  painter_.setRenderHint(QPainter::LosslessImageRendering, true);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QRectF PainterTarget::Inset(int left, int top, std::int64_t width, std::int64_t height) const {
  return QRectF(left + edgeInset_, top + edgeInset_, static_cast<double>(width) - 2 * edgeInset_,
                static_cast<double>(height) - 2 * edgeInset_);
}

void PainterTarget::FillRect(const TRect& rect, TColor color) {
  // Cut to the page first: the page is clipped anyway, and a rectangle reaching far outside would
  // overflow QRect's right edge.
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, width_);
  const int bottom = std::min(rect.Bottom, height_);
  if (left >= right || top >= bottom) return;
  painter_.fillRect(Inset(left, top, right - left, bottom - top),
                    QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

void PainterTarget::StretchDraw(const TRect& dest, const TBitmap& source) {
  DrawImage(dest, source.Image());
}

void PainterTarget::DrawImage(const TRect& dest, const QImage& image) {
  if (image.isNull() || dest.Right <= dest.Left || dest.Bottom <= dest.Top) return;
  const std::int64_t width = std::int64_t{dest.Right} - dest.Left;
  const std::int64_t height = std::int64_t{dest.Bottom} - dest.Top;
  if (width > INT_MAX / 2 || height > INT_MAX / 2) return;
  painter_.drawImage(Inset(dest.Left, dest.Top, width, height), image);
}

void PainterTarget::TextOut(int x, int y, const std::string& text, const TFont& font,
                            TColor background) {
  DrawTextCell(painter_, x, y, text, font, background);
}
