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

PainterTarget::PainterTarget(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {
  painter_.setRenderHint(QPainter::LosslessImageRendering, true);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

namespace {

// Rasterisers of PDF and PostScript paint every pixel a shape touches, and their arithmetic is in
// single precision: an edge meant for a pixel boundary can come out a hair outside it and take a
// whole extra row. A 1/256-pixel inset keeps every edge on its own side of the boundary without
// changing what an exact rasteriser paints.
constexpr double kEdgeInset = 1.0 / 256;

QRectF Inset(int left, int top, std::int64_t width, std::int64_t height) {
  return QRectF(left + kEdgeInset, top + kEdgeInset, static_cast<double>(width) - 2 * kEdgeInset,
                static_cast<double>(height) - 2 * kEdgeInset);
}

}  // namespace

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
