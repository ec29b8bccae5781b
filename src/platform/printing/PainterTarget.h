#pragma once
// Drawing onto a QPainter's device in its own pixels: the page of a real print job. The painter's
// origin is the top left of the printable area and one unit is one device pixel.

#include <QRectF>

#include <cstdint>

#include "graphics/Canvas.h"

class QImage;
class QPainter;

class PainterTarget : public CanvasTarget {
 public:
  // Turns on lossless image rendering on painter: otherwise Qt may store pictures as JPEG.
  // edgeInset, in device pixels, moves every edge of a fill or picture that far inwards.
  PainterTarget(QPainter& painter, int width, int height, double edgeInset = 0);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void FillRect(const TRect& rect, TColor color) override;
  // Draws the bitmap's own QImage, not a copy, so that a picture drawn several times is one
  // image in the document (the PDF engine shares images by QImage::cacheKey()).
  void StretchDraw(const TRect& dest, const TBitmap& source) override;
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override;

  // The same for a picture that is not a TBitmap (a decoded DIB).
  void DrawImage(const TRect& dest, const QImage& image);

 private:
  QRectF Inset(int left, int top, std::int64_t width, std::int64_t height) const;

  QPainter& painter_;
  int width_;
  int height_;
  double edgeInset_;
};
