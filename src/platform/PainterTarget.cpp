/*
 * Draws filled rectangles, pictures and text cells through a painter that it borrows and that must
 * outlive it. Rectangles without a positive width and height, and null images, draw nothing. The
 * render hints set at construction stay on the painter afterwards.
 */
#include "PainterTarget.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "Bitmap.h"
#include "TextCell.h"

PainterTarget::PainterTarget(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {
  // Without this hint Qt may store pictures in a PDF as lossy JPEG.
  painter_.setRenderHint(QPainter::LosslessImageRendering, true);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  // Enlarged pictures keep hard pixel edges instead of being blended.
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void PainterTarget::FillRect(const TRect& rect, TColor color) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                    QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

void PainterTarget::StretchDraw(const TRect& dest, const TBitmap& source) {
  DrawImage(dest, source.Image());
}

void PainterTarget::DrawImage(const TRect& dest, const QImage& image) {
  if (image.isNull() || dest.Width() <= 0 || dest.Height() <= 0) return;
  painter_.drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), image);
}

void PainterTarget::TextOut(int x, int y, const std::string& text, const TFont& font,
                            TColor background) {
  DrawTextCell(painter_, x, y, text, font, background);
}
