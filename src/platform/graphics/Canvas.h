#pragma once
// TCanvas: the drawing verbs the program uses, on a bitmap or on a printer page.
// Pixel (0, 0) is the top left; rectangles exclude their right and bottom edges. Lines and arcs are
// rasterised here, without anti-aliasing, and reach the target as filled rectangles, so a bitmap
// and a printer page get exactly the same device pixels.

#include <cstdint>
#include <string>

#include "graphics/Color.h"

class TBitmap;
class DeviceContext;
using HDC = DeviceContext*;

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int left, int top, int right, int bottom) {
  return TRect{left, top, right, bottom};
}

enum TPenStyle { psSolid, psDash, psDot };

using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1u;

struct TPen {
  TColor Color = clBlack;
  int Width = 1;  // 0 draws as 1
  TPenStyle Style = psSolid;
};

struct TBrush {
  TColor Color = clWhite;  // always a solid brush
};

struct TFont {
  TColor Color = clBlack;
  std::string Name = "Arial";
  TFontStyles Style = 0;
  int Height = 13;  // positive: the text cell height in pixels, internal leading included
};

// Where a canvas's drawing lands: a bitmap, or the page of an open print job.
class CanvasTarget {
 public:
  virtual ~CanvasTarget() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Fills rect (already in target coordinates, not necessarily inside the target) with color.
  virtual void FillRect(const TRect& rect, TColor color) = 0;
  // Scales the whole of source to fill dest.
  virtual void StretchDraw(const TRect& dest, const TBitmap& source) = 0;
  // Draws text with its cell's top left at (x, y), the cell painted with background.
  virtual void TextOut(int x, int y, const std::string& text, const TFont& font,
                       TColor background) = 0;
  // The device for GDI-style calls (GetDeviceCaps, StretchDIBits); none for a plain bitmap.
  virtual HDC DeviceContext() { return nullptr; }
};

class TCanvas {
 public:
  TCanvas() = default;
  explicit TCanvas(CanvasTarget* target) : target_(target) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  // The printer swaps the target at the start and end of each job; pen, brush and font stay.
  void SetTarget(CanvasTarget* target) { target_ = target; }
  CanvasTarget* Target() const { return target_; }
  HDC Handle() const;

  void FillRect(const TRect& rect);
  void StretchDraw(const TRect& rect, const TBitmap& bitmap);
  void Draw(int x, int y, const TBitmap& bitmap);

  void MoveTo(int x, int y);
  // A line with the pen from the current position up to, not including, (x, y); (x, y) becomes
  // current.
  void LineTo(int x, int y);
  TPoint PenPos() const { return penPos_; }

  // The arc of the ellipse bounded by (x1, y1)-(x2, y2), counter-clockwise as seen on the screen
  // from its radial through (x3, y3) to its radial through (x4, y4). Pen only; the current position
  // stays.
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

  void TextOut(int x, int y, const std::string& text);

  // Copies rectangle source of bitmap to dest; source pixels exactly equal to color become
  // Brush.Color.
  void BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source, TColor color);

 private:
  CanvasTarget& RequireTarget() const;

  CanvasTarget* target_ = nullptr;
  TPoint penPos_;
  std::int64_t dashPhase_ = 0;  // where the dash pattern stands along a polyline
};
