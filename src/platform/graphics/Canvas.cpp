#include "graphics/Canvas.h"

// Lines and arcs are rasterised here, one device pixel wide, and every path pixel is stamped with a
// Pen.Width x Pen.Width square from (x - Width / 2, y - Width / 2): centred for odd widths, half a
// pixel up and left of centre for even ones. Neighbouring stamps on one row or one column go out as
// one rectangle, so an axis-aligned line (or each of its dashes) is a single FillRect.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

int PenWidth(const TPen& pen) { return std::max(pen.Width, 1); }

// psDash: 18 pixels on, 6 off; psDot: 3 on, 3 off; both counted along the line's longer axis and
// stretched by the pen width for wide pens, so a wide dashed line keeps its proportions.
struct DashPattern {
  std::int64_t on = 0;
  std::int64_t period = 0;  // 0: solid

  bool Lit(std::int64_t position) const { return period == 0 || position % period < on; }
};

DashPattern PatternOf(const TPen& pen) {
  const std::int64_t scale = PenWidth(pen);
  switch (pen.Style) {
    case psDash:
      return {18 * scale, 24 * scale};
    case psDot:
      return {3 * scale, 6 * scale};
    case psSolid:
      break;
  }
  return {};
}

// Collects path pixels and sends them to the target as pen-sized rectangles, merging runs of
// adjacent pixels on one row or one column.
class PenStroke {
 public:
  PenStroke(CanvasTarget& target, const TPen& pen)
      : target_(target), color_(pen.Color), width_(PenWidth(pen)), lead_(width_ / 2) {}
  PenStroke(const PenStroke&) = delete;
  PenStroke& operator=(const PenStroke&) = delete;
  ~PenStroke() = default;

  void Plot(std::int64_t x, std::int64_t y) {
    if (open_) {
      if (y == top_ && y == bottom_ && (x == left_ - 1 || x == right_ + 1)) {
        left_ = std::min(left_, x);
        right_ = std::max(right_, x);
        return;
      }
      if (x == left_ && x == right_ && (y == top_ - 1 || y == bottom_ + 1)) {
        top_ = std::min(top_, y);
        bottom_ = std::max(bottom_, y);
        return;
      }
      Flush();
    }
    open_ = true;
    left_ = right_ = x;
    top_ = bottom_ = y;
  }

  void Flush() {
    if (!open_) return;
    open_ = false;
    target_.FillRect(
        Clamp(left_ - lead_, top_ - lead_, right_ - lead_ + width_, bottom_ - lead_ + width_),
        color_);
  }

 private:
  static TRect Clamp(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    const auto fit = [](std::int64_t v) {
      return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return TRect{fit(left), fit(top), fit(right), fit(bottom)};
  }

  CanvasTarget& target_;
  TColor color_;
  std::int64_t width_;
  std::int64_t lead_;
  bool open_ = false;
  std::int64_t left_ = 0;
  std::int64_t top_ = 0;
  std::int64_t right_ = 0;
  std::int64_t bottom_ = 0;
};

// A step range [first, last) of a line's longer axis whose pixels can touch [low, high) on it.
struct StepRange {
  std::int64_t first;
  std::int64_t last;
};

StepRange VisibleSteps(std::int64_t start, int direction, std::int64_t steps, std::int64_t low,
                       std::int64_t high) {
  std::int64_t first = 0;
  std::int64_t last = steps;
  if (direction > 0) {
    first = std::max<std::int64_t>(first, low - start);
    last = std::min<std::int64_t>(last, high - start);
  } else {
    first = std::max<std::int64_t>(first, start - (high - 1));
    last = std::min<std::int64_t>(last, start - low + 1);
  }
  return {first, std::max(first, last)};
}

// ---- Ellipses ----------------------------------------------------------------------------------
//
// The ellipse of box (left, top)-(right, bottom), right and bottom excluded, passes through the
// centres of its outermost pixels: centre ((left + right - 1) / 2, (top + bottom - 1) / 2), radii
// (right - left - 1) / 2 and (bottom - top - 1) / 2. Coordinates are kept doubled so that the
// half-pixel centres of even-sized boxes stay integers.
//
// One quadrant is sampled and mirrored into the other three, so the outline is exactly symmetric:
// where the curve is flatter than 45 degrees each pixel column gets the pixel nearest the curve,
// where it is steeper each pixel row does, and the one place the two runs meet is bridged so the
// outline is 8-connected.
//
// An arc keeps the outline pixels whose centres lie in the sector swept counter-clockwise, as seen
// on the screen, from the start radial to the end radial, both radials included; the test is
// exact integer arithmetic on the doubled coordinates. Equal radials keep the whole outline.

struct Doubled {
  std::int64_t x;
  std::int64_t y;
};

class EllipseOutline {
 public:
  EllipseOutline(int left, int top, int right, int bottom)
      : centreX2_(std::int64_t{left} + right - 1),
        centreY2_(std::int64_t{top} + bottom - 1),
        radiusX_((static_cast<double>(right) - left - 1) / 2),
        radiusY_((static_cast<double>(bottom) - top - 1) / 2) {}

  std::int64_t CentreX2() const { return centreX2_; }
  std::int64_t CentreY2() const { return centreY2_; }

  // Outline pixels whose column lies in [xLow, xHigh) and row in [yLow, yHigh), sorted by row then
  // column, without repeats.
  std::vector<TPoint> Pixels(std::int64_t xLow, std::int64_t xHigh, std::int64_t yLow,
                             std::int64_t yHigh) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> quadrant;
    SampleQuadrant(quadrant, xLow, xHigh, yLow, yHigh);
    std::vector<TPoint> pixels;
    for (const auto& [x, y] : quadrant) {
      const std::int64_t mirrorX = centreX2_ - x;
      const std::int64_t mirrorY = centreY2_ - y;
      for (const std::int64_t px : {x, mirrorX}) {
        for (const std::int64_t py : {y, mirrorY}) {
          if (px >= xLow && px < xHigh && py >= yLow && py < yHigh)
            pixels.push_back(TPoint{static_cast<int>(px), static_cast<int>(py)});
        }
      }
    }
    std::sort(pixels.begin(), pixels.end(),
              [](const TPoint& a, const TPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    pixels.erase(
        std::unique(pixels.begin(), pixels.end(),
                    [](const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }),
        pixels.end());
    return pixels;
  }

 private:
  static std::int64_t Nearest(double value) {
    return static_cast<std::int64_t>(std::floor(value + 0.5));
  }
  static std::int64_t CeilHalf(std::int64_t doubled) {
    return doubled >= 0 ? (doubled + 1) / 2 : -(-doubled / 2);
  }

  // Whether pixel coordinate v, or its mirror image centre2 - v, lies in [low, high).
  static bool Seen(std::int64_t v, std::int64_t centre2, std::int64_t low, std::int64_t high) {
    return (v >= low && v < high) || (centre2 - v >= low && centre2 - v < high);
  }

  // The quadrant right of and below the centre, in pixels, walked from the bottom of the outline to
  // its right end.
  void SampleQuadrant(std::vector<std::pair<std::int64_t, std::int64_t>>& out, std::int64_t xLow,
                      std::int64_t xHigh, std::int64_t yLow, std::int64_t yHigh) const {
    const double centreX = static_cast<double>(centreX2_) / 2;
    const double centreY = static_cast<double>(centreY2_) / 2;
    const std::int64_t firstColumn = CeilHalf(centreX2_);
    const std::int64_t firstRow = CeilHalf(centreY2_);
    const double a = radiusX_;
    const double b = radiusY_;
    if (a <= 0 && b <= 0) {
      out.emplace_back(firstColumn, firstRow);
      return;
    }
    const double diagonal = std::sqrt(a * a + b * b);
    double flatEnd = b <= 0 ? a : a * a / diagonal;
    double steepEnd = a <= 0 ? b : b * b / diagonal;
    // A run with no pixel centre in its part of the curve (a slim ellipse whose centre lies between
    // two columns or rows) hands the whole quadrant to the other run.
    const bool useColumns = a > 0 && static_cast<double>(firstColumn) - centreX <= flatEnd;
    const bool useRows =
        b > 0 && (!useColumns || static_cast<double>(firstRow) - centreY <= steepEnd);
    if (!useColumns) steepEnd = b;
    if (!useRows) flatEnd = a;

    // Only columns and rows with a mirror image in view are sampled, with one pixel to spare on
    // each side for the bridge; a run cut short by the view is not bridged.
    bool columnsComplete = false;
    std::pair<std::int64_t, std::int64_t> lastColumn;
    if (useColumns) {
      const std::int64_t start = std::max(firstColumn, std::min(xLow, centreX2_ - xHigh + 1) - 1);
      const std::int64_t stop = std::max(xHigh, centreX2_ - xLow + 1) + 1;
      for (std::int64_t x = start;; ++x) {
        const double dx = static_cast<double>(x) - centreX;
        if (dx > flatEnd) {
          columnsComplete = x > start;
          break;
        }
        if (x >= stop) break;
        const double ratio = dx / a;
        const std::int64_t y = Nearest(centreY + b * std::sqrt(std::max(0.0, 1 - ratio * ratio)));
        lastColumn = {x, y};
        if (Seen(x, centreX2_, xLow, xHigh)) out.emplace_back(x, y);
      }
    }
    bool rowsComplete = false;
    std::pair<std::int64_t, std::int64_t> lastRow;
    if (useRows) {
      const std::int64_t start = std::max(firstRow, std::min(yLow, centreY2_ - yHigh + 1) - 1);
      const std::int64_t stop = std::max(yHigh, centreY2_ - yLow + 1) + 1;
      for (std::int64_t y = start;; ++y) {
        const double dy = static_cast<double>(y) - centreY;
        if (dy > steepEnd) {
          rowsComplete = y > start;
          break;
        }
        if (y >= stop) break;
        const double ratio = dy / b;
        const std::int64_t x = Nearest(centreX + a * std::sqrt(std::max(0.0, 1 - ratio * ratio)));
        lastRow = {x, y};
        if (Seen(y, centreY2_, yLow, yHigh)) out.emplace_back(x, y);
      }
    }
    if (columnsComplete && rowsComplete) Bridge(out, lastColumn, lastRow);
  }

  // Fills the gap, if any, between the last column sample and the last row sample.
  static void Bridge(std::vector<std::pair<std::int64_t, std::int64_t>>& out,
                     std::pair<std::int64_t, std::int64_t> from,
                     std::pair<std::int64_t, std::int64_t> to) {
    auto [x, y] = from;
    while (std::max(std::llabs(to.first - x), std::llabs(to.second - y)) > 1) {
      if (x < to.first) ++x;
      if (y > to.second) --y;
      if (y < to.second) ++y;
      out.emplace_back(x, y);
    }
  }

  std::int64_t centreX2_;
  std::int64_t centreY2_;
  double radiusX_;
  double radiusY_;
};

// Angle order, counter-clockwise as seen on the screen, of directions given in doubled coordinates
// with y pointing up. Directions in the half-turn that starts at `from` come first.
class SweepOrder {
 public:
  explicit SweepOrder(Doubled from) : from_(IsZero(from) ? Doubled{1, 0} : from) {}

  // Whether direction lies in the counter-clockwise sweep from `from` to `to`, both included.
  bool Within(Doubled direction, Doubled to) const {
    if (IsZero(direction)) return true;
    if (IsZero(to)) to = Doubled{1, 0};
    if (SameDirection(from_, to)) return true;
    return !Before(to, direction);
  }

 private:
  static bool IsZero(Doubled d) { return d.x == 0 && d.y == 0; }
  static std::int64_t Cross(Doubled a, Doubled b) { return a.x * b.y - a.y * b.x; }
  static std::int64_t Dot(Doubled a, Doubled b) { return a.x * b.x + a.y * b.y; }
  static bool SameDirection(Doubled a, Doubled b) { return Cross(a, b) == 0 && Dot(a, b) > 0; }

  // 0 for directions in [from, from + 180 degrees), 1 for the rest.
  int Half(Doubled d) const {
    const std::int64_t cross = Cross(from_, d);
    return cross > 0 || (cross == 0 && Dot(from_, d) > 0) ? 0 : 1;
  }

  // Whether a comes strictly before b in the sweep starting at from.
  bool Before(Doubled a, Doubled b) const {
    const int halfA = Half(a);
    const int halfB = Half(b);
    if (halfA != halfB) return halfA < halfB;
    return Cross(a, b) > 0;
  }

  Doubled from_;
};

}  // namespace

CanvasTarget& TCanvas::RequireTarget() const {
  if (target_ == nullptr) throw Exception("Canvas does not allow drawing");
  return *target_;
}

HDC TCanvas::Handle() const { return target_ != nullptr ? target_->DeviceContext() : nullptr; }

void TCanvas::FillRect(const TRect& rect) { RequireTarget().FillRect(rect, Brush.Color); }

void TCanvas::StretchDraw(const TRect& rect, const TBitmap& bitmap) {
  RequireTarget().StretchDraw(rect, bitmap);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  StretchDraw(Rect(x, y, x + bitmap.Width(), y + bitmap.Height()), bitmap);
}

void TCanvas::MoveTo(int x, int y) {
  penPos_ = TPoint{x, y};
  dashPhase_ = 0;
}

// Pixels are those of Bresenham's walk: step i of the longer axis is at minor offset
// round(i * minor / major), halves rounded away from the start.
void TCanvas::LineTo(int x, int y) {
  CanvasTarget& target = RequireTarget();
  const std::int64_t fromX = penPos_.X;
  const std::int64_t fromY = penPos_.Y;
  const std::int64_t spanX = std::llabs(std::int64_t{x} - fromX);
  const std::int64_t spanY = std::llabs(std::int64_t{y} - fromY);
  const int stepX = x >= fromX ? 1 : -1;
  const int stepY = y >= fromY ? 1 : -1;
  const bool alongX = spanX >= spanY;
  const std::int64_t major = alongX ? spanX : spanY;
  const std::int64_t minor = alongX ? spanY : spanX;
  const DashPattern pattern = PatternOf(Pen);
  const std::int64_t margin = PenWidth(Pen) + 1;

  const StepRange visible =
      alongX ? VisibleSteps(fromX, stepX, major, -margin, target.Width() + margin)
             : VisibleSteps(fromY, stepY, major, -margin, target.Height() + margin);
  const std::int64_t minorLow = -margin;
  const std::int64_t minorHigh = (alongX ? target.Height() : target.Width()) + margin;
  PenStroke stroke(target, Pen);
  for (std::int64_t step = visible.first; step < visible.last; ++step) {
    if (!pattern.Lit(dashPhase_ + step)) continue;
    const std::int64_t offset =
        major == 0 ? 0
                   : static_cast<std::int64_t>((static_cast<__int128>(2 * step) * minor + major) /
                                               (2 * major));
    const std::int64_t px = alongX ? fromX + stepX * step : fromX + stepX * offset;
    const std::int64_t py = alongX ? fromY + stepY * offset : fromY + stepY * step;
    const std::int64_t across = alongX ? py : px;
    if (across < minorLow || across >= minorHigh) continue;
    stroke.Plot(px, py);
  }
  stroke.Flush();
  dashPhase_ += major;
  if (pattern.period > 0) dashPhase_ %= pattern.period;
  penPos_ = TPoint{x, y};
}

// Arcs are drawn solid whatever Pen.Style: the dash pattern belongs to the polyline of MoveTo and
// LineTo.
void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  CanvasTarget& target = RequireTarget();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return;
  const EllipseOutline outline(x1, y1, x2, y2);
  const std::int64_t margin = PenWidth(Pen) + 1;
  const std::vector<TPoint> pixels =
      outline.Pixels(-margin, target.Width() + margin, -margin, target.Height() + margin);
  const auto direction = [&](std::int64_t px, std::int64_t py) {
    return Doubled{2 * px - outline.CentreX2(), outline.CentreY2() - 2 * py};
  };
  const SweepOrder sweep(direction(x3, y3));
  const Doubled end = direction(x4, y4);
  PenStroke stroke(target, Pen);
  for (const TPoint& pixel : pixels) {
    if (sweep.Within(direction(pixel.X, pixel.Y), end)) stroke.Plot(pixel.X, pixel.Y);
  }
  stroke.Flush();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  RequireTarget().TextOut(x, y, text, Font, Brush.Color);
}

// Sizes that differ are scaled nearest-neighbour; destination pixels whose source falls outside the
// bitmap are left alone. The copy goes through a bitmap of its own, so a bitmap can be copied onto
// its own canvas.
void TCanvas::BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source,
                        TColor color) {
  CanvasTarget& target = RequireTarget();
  if (dest.Width() <= 0 || dest.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0)
    return;
  if (bitmap.Empty()) return;
  const auto sourceIndex = [](int d, int destSize, int sourceStart, int sourceSize) {
    return sourceStart + static_cast<int>(std::int64_t{d} * sourceSize / destSize);
  };
  const auto insideRange = [&](int destSize, int sourceStart, int sourceSize, int limit) {
    int first = 0;
    while (first < destSize && sourceIndex(first, destSize, sourceStart, sourceSize) < 0) ++first;
    int last = destSize;
    while (last > first && sourceIndex(last - 1, destSize, sourceStart, sourceSize) >= limit)
      --last;
    return std::pair{first, last};
  };
  auto [firstX, lastX] = insideRange(dest.Width(), source.Left, source.Width(), bitmap.Width());
  auto [firstY, lastY] = insideRange(dest.Height(), source.Top, source.Height(), bitmap.Height());
  firstX = std::max(firstX, -dest.Left);
  lastX = std::min(lastX, target.Width() - dest.Left);
  firstY = std::max(firstY, -dest.Top);
  lastY = std::min(lastY, target.Height() - dest.Top);
  if (firstX >= lastX || firstY >= lastY) return;

  TBitmap copy;
  copy.SetSize(lastX - firstX, lastY - firstY);
  const std::uint32_t match = ColorToPixel(color);
  const std::uint32_t replacement = ColorToPixel(Brush.Color);
  for (int y = firstY; y < lastY; ++y) {
    const std::uint32_t* from =
        bitmap.ScanLine(sourceIndex(y, dest.Height(), source.Top, source.Height()));
    std::uint32_t* to = copy.ScanLine(y - firstY);
    for (int x = firstX; x < lastX; ++x) {
      const std::uint32_t pixel =
          from[sourceIndex(x, dest.Width(), source.Left, source.Width())] | 0xFF000000u;
      to[x - firstX] = pixel == match ? replacement : pixel;
    }
  }
  target.StretchDraw(
      Rect(dest.Left + firstX, dest.Top + firstY, dest.Left + lastX, dest.Top + lastY), copy);
}
