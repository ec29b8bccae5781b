#include "Border.h"

#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"

namespace {

// Border lengths are fixed fractions of an inch: hundredths times the resolution, divided last.
int Hundredths(int hundredths, int dpi) {
  return Div(static_cast<long long>(hundredths) * dpi, 100);
}

// A vignel smaller than twice the inset leaves no room for the picture; it is then left out rather
// than drawn mirrored or inside out.
void StretchDrawIfRoom(TCanvas& canvas, const TRect& rect, const TBitmap& picture) {
  if (rect.Right > rect.Left && rect.Bottom > rect.Top) canvas.StretchDraw(rect, picture);
}

// The stamp's lengths, each a fixed number of hundredths of an inch.
struct StampLengths {
  int pictureInset;    // between the vignel's edge and the picture, on every side
  int penWidth;        // also how far the bottom and right lines lie inside the last row and column
  int firstTopNotchX;  // where the first top and bottom notch starts
  int firstSideNotchY;  // where the first left and right notch starts
  int notchWidth;       // along the side
  int notchDepth;       // into the vignel
  int notchPitch;       // from one notch's start to the next one's
  // A left or right notch starts only while it is at least this far above the vignel's bottom edge,
  // so the last one may run past the bottom line.
  int sideNotchBottomClearance;
};

StampLengths StampLengthsFor(int dpi) {
  const StampLengths lengths{.pictureInset = Hundredths(8, dpi),
                             .penWidth = Hundredths(1, dpi),
                             .firstTopNotchX = Hundredths(4, dpi),
                             .firstSideNotchY = Hundredths(5, dpi),
                             .notchWidth = Hundredths(6, dpi),
                             .notchDepth = Hundredths(4, dpi),
                             .notchPitch = Hundredths(10, dpi),
                             .sideNotchBottomClearance = Hundredths(3, dpi)};
  if (lengths.notchPitch <= 0) {
    throw Exception("The printer resolution of " + std::to_string(dpi) +
                    " dots per inch is too low for the stamp border");
  }
  return lengths;
}

void DrawStamp(TCanvas& canvas, TColor color, int dpi, int vignelWidth, int vignelHeight,
               const TBitmap& source) {
  const StampLengths stamp = StampLengthsFor(dpi);
  const int inset = stamp.pictureInset;
  StretchDrawIfRoom(canvas, Rect(inset, inset, vignelWidth - inset, vignelHeight - inset), source);
  canvas.Pen.Width = stamp.penWidth;
  canvas.Pen.Color = color;

  const int bottomY = vignelHeight - stamp.penWidth;
  const int rightX = vignelWidth - stamp.penWidth;
  const int depth = stamp.notchDepth;
  const int notch = stamp.notchWidth;
  const int lastTopNotchX = vignelWidth - stamp.notchPitch;
  const int lastSideNotchY = vignelHeight - stamp.sideNotchBottomClearance;

  canvas.MoveTo(0, 0);
  int x = stamp.firstTopNotchX;
  do {
    canvas.LineTo(x, 0);
    canvas.Arc(x, -depth, x + notch, depth, x, 0, x + notch, 0);
    canvas.MoveTo(x + notch, 0);
    x += stamp.notchPitch;
  } while (x <= lastTopNotchX);
  canvas.LineTo(rightX, 0);

  canvas.MoveTo(0, bottomY);
  x = stamp.firstTopNotchX;
  do {
    canvas.LineTo(x, bottomY);
    canvas.Arc(x, bottomY - depth, x + notch, bottomY + depth, x + notch, bottomY, x, bottomY);
    canvas.MoveTo(x + notch, bottomY);
    x += stamp.notchPitch;
  } while (x <= lastTopNotchX);
  canvas.LineTo(rightX, bottomY);

  canvas.MoveTo(0, 0);
  int y = stamp.firstSideNotchY;
  do {
    canvas.LineTo(0, y);
    canvas.Arc(-depth, y, depth, y + notch, 0, y + notch, 0, y);
    canvas.MoveTo(0, y + notch);
    y += stamp.notchPitch;
  } while (y <= lastSideNotchY);
  canvas.LineTo(0, bottomY);

  canvas.MoveTo(rightX, 0);
  y = stamp.firstSideNotchY;
  do {
    canvas.LineTo(rightX, y);
    canvas.Arc(rightX - depth, y, rightX + depth, y + notch, rightX, y, rightX, y + notch);
    canvas.MoveTo(rightX, y + notch);
    y += stamp.notchPitch;
  } while (y <= lastSideNotchY);
  canvas.LineTo(rightX, bottomY);
}

}  // namespace

void DrawBorder(BorderKind kind, TColor color, int dpi, int vignelWidth, int vignelHeight,
                const TBitmap& source, TBitmap& dest) {
  TCanvas& canvas = dest.Canvas();
  switch (kind) {
    case bkNone:
      StretchDrawIfRoom(canvas, Rect(0, 0, vignelWidth, vignelHeight), source);
      break;
    case bkBox: {
      const int frame = Hundredths(3, dpi);
      const TRect inside = Rect(frame, frame, vignelWidth - frame, vignelHeight - frame);
      canvas.Brush.Color = color;
      if (inside.Right > inside.Left && inside.Bottom > inside.Top && !source.Empty()) {
        // The picture covers the inside, so only the frame needs the colour.
        canvas.FillRect(Rect(0, 0, vignelWidth, frame));
        canvas.FillRect(Rect(0, vignelHeight - frame, vignelWidth, vignelHeight));
        canvas.FillRect(Rect(0, frame, frame, vignelHeight - frame));
        canvas.FillRect(Rect(vignelWidth - frame, frame, vignelWidth, vignelHeight - frame));
      } else {
        canvas.FillRect(Rect(0, 0, vignelWidth, vignelHeight));
      }
      StretchDrawIfRoom(canvas, inside, source);
      break;
    }
    case bkStamp:
      DrawStamp(canvas, color, dpi, vignelWidth, vignelHeight, source);
      break;
  }
}

int PictureInset(BorderKind kind, int dpi) {
  switch (kind) {
    case bkNone:
      return 0;
    case bkBox:
      return Hundredths(3, dpi);
    case bkStamp:
      return Hundredths(8, dpi);
  }
  return 0;
}
