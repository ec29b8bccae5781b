/*
 * Offers the canvas drawing calls on one existing bitmap, which the target refers to without
 * owning.
 */
#pragma once
// Drawing into a bitmap's own pixels.

#include "graphics/Canvas.h"

class TBitmap;

class RasterTarget : public CanvasTarget {
 public:
  explicit RasterTarget(TBitmap& bitmap) : bitmap_(bitmap) {}
  int Width() const override;
  int Height() const override;
  void FillRect(const TRect& rect, TColor color) override;
  void StretchDraw(const TRect& dest, const TBitmap& source) override;
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override;

 private:
  // Held by reference, so the bitmap must outlive this target.
  TBitmap& bitmap_;
};
