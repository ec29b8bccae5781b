#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "Vignel.h"

namespace {

// Border lengths are fixed fractions of an inch: hundredths times the resolution, divided last.
int Hundredths(int hundredths, int dpi) { return Div(static_cast<long long>(hundredths) * dpi, 100); }

// A vignel smaller than twice the inset leaves no room for the picture; it is then left out rather
// than drawn mirrored or inside out.
void StretchDrawIfRoom(TCanvas& canvas, const TRect& rect, const TBitmap& picture) {
  if (rect.Right > rect.Left && rect.Bottom > rect.Top) canvas.StretchDraw(rect, picture);
}

struct StampLengths {
  int inset;       // m: picture inset
  int pen;         // w: pen width; the bottom and right lines lie this far inside
  int endRoom;     // e: end allowance of the left and right notch rows
  int depth;       // d: notch depth, and the x of the first top and bottom notch
  int firstY;      // s: the y of the first left and right notch
  int notchWidth;  // n
  int pitch;       // p
};

StampLengths StampLengthsFor(int dpi) {
  const StampLengths lengths{Hundredths(8, dpi), Hundredths(1, dpi), Hundredths(3, dpi), Hundredths(4, dpi),
                             Hundredths(5, dpi), Hundredths(6, dpi), Hundredths(10, dpi)};
  if (lengths.pitch <= 0) {
    throw Exception("The printer resolution of " + std::to_string(dpi) +
                    " dots per inch is too low for the stamp border");
  }
  return lengths;
}

void DrawStamp(TCanvas& canvas, TColor color, int dpi, int w, int h, const TBitmap& source) {
  const StampLengths stamp = StampLengthsFor(dpi);
  StretchDrawIfRoom(canvas, Rect(stamp.inset, stamp.inset, w - stamp.inset, h - stamp.inset), source);
  canvas.Pen.Width = stamp.pen;
  canvas.Pen.Color = color;

  const int bottomY = h - stamp.pen;
  const int rightX = w - stamp.pen;

  canvas.MoveTo(0, 0);
  int x = stamp.depth;
  do {
    canvas.LineTo(x, 0);
    canvas.Arc(x, -stamp.depth, x + stamp.notchWidth, stamp.depth, x, 0, x + stamp.notchWidth, 0);
    canvas.MoveTo(x + stamp.notchWidth, 0);
    x += stamp.pitch;
  } while (x <= w - stamp.pitch);
  canvas.LineTo(rightX, 0);

  canvas.MoveTo(0, bottomY);
  x = stamp.depth;
  do {
    canvas.LineTo(x, bottomY);
    canvas.Arc(x, bottomY - stamp.depth, x + stamp.notchWidth, bottomY + stamp.depth, x + stamp.notchWidth,
               bottomY, x, bottomY);
    canvas.MoveTo(x + stamp.notchWidth, bottomY);
    x += stamp.pitch;
  } while (x <= w - stamp.pitch);
  canvas.LineTo(rightX, bottomY);

  canvas.MoveTo(0, 0);
  int y = stamp.firstY;
  do {
    canvas.LineTo(0, y);
    canvas.Arc(-stamp.depth, y, stamp.depth, y + stamp.notchWidth, 0, y + stamp.notchWidth, 0, y);
    canvas.MoveTo(0, y + stamp.notchWidth);
    y += stamp.pitch;
  } while (y <= h - stamp.endRoom);
  canvas.LineTo(0, bottomY);

  canvas.MoveTo(rightX, 0);
  y = stamp.firstY;
  do {
    canvas.LineTo(rightX, y);
    canvas.Arc(rightX - stamp.depth, y, rightX + stamp.depth, y + stamp.notchWidth, rightX, y, rightX,
               y + stamp.notchWidth);
    canvas.MoveTo(rightX, y + stamp.notchWidth);
    y += stamp.pitch;
  } while (y <= h - stamp.endRoom);
  canvas.LineTo(rightX, bottomY);
}

}  // namespace

void DrawBorder(int kind, TColor color, int dpi, int w, int h, const TBitmap& source, TBitmap& dest) {
  TCanvas& canvas = dest.Canvas();
  switch (kind) {
    case bkNone:
      StretchDrawIfRoom(canvas, Rect(0, 0, w, h), source);
      break;
    case bkBox: {
      const int frame = Hundredths(3, dpi);
      const TRect inside = Rect(frame, frame, w - frame, h - frame);
      canvas.Brush.Color = color;
      if (inside.Right > inside.Left && inside.Bottom > inside.Top && !source.Empty()) {
        // The picture covers the inside, so only the frame needs the colour.
        canvas.FillRect(Rect(0, 0, w, frame));
        canvas.FillRect(Rect(0, h - frame, w, h));
        canvas.FillRect(Rect(0, frame, frame, h - frame));
        canvas.FillRect(Rect(w - frame, frame, w, h - frame));
      } else {
        canvas.FillRect(Rect(0, 0, w, h));
      }
      StretchDrawIfRoom(canvas, inside, source);
      break;
    }
    default:
      DrawStamp(canvas, color, dpi, w, h, source);
      break;
  }
}
