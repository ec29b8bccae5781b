// The drawing surface: pen lines and arcs as exact device pixels, fills, brush copy, scaling and
// text cells, on a bitmap's canvas.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include <cstdlib>
#include <functional>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "graphics/TextCell.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet NonWhite(const TBitmap& bitmap) {
  PixelSet lit;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (bitmap.Pixel(x, y) != clWhite) lit.emplace(x, y);
  return lit;
}

PixelSet RectsToSet(const std::vector<TRect>& rects) {
  PixelSet pixels;
  for (const TRect& r : rects)
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) pixels.emplace(x, y);
  return pixels;
}

std::string Describe(const PixelSet& pixels) {
  std::string text;
  for (const auto& [x, y] : pixels)
    text += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  return text;
}

// The pixels of `pixels` reachable from `from` through 8-neighbours inside the set.
PixelSet Reach(const PixelSet& pixels, std::pair<int, int> from) {
  if (!pixels.count(from)) return {};
  PixelSet seen{from};
  std::queue<std::pair<int, int>> queue;
  queue.push(from);
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::pair<int, int> next{x + dx, y + dy};
        if (pixels.count(next) && seen.insert(next).second) queue.push(next);
      }
    }
  }
  return seen;
}

bool Connected(const PixelSet& pixels, std::pair<int, int> from, std::pair<int, int> to) {
  return Reach(pixels, from).count(to) > 0;
}

class CanvasTest : public testing::Test {
 protected:
  void SetUp() override { bitmap_.SetSize(80, 80); }
  TCanvas& Canvas() { return bitmap_.Canvas(); }
  TBitmap bitmap_;
};

// A bitmap sized before its canvas is used is white, and resizing keeps the pixels that stay.
TEST_F(CanvasTest, NewBitmapIsWhiteAndResizeKeepsPixels) {
  EXPECT_TRUE(NonWhite(bitmap_).empty());
  Canvas().Brush.Color = clRed;
  Canvas().FillRect(Rect(0, 0, 80, 80));
  bitmap_.SetSize(100, 50);
  EXPECT_EQ(bitmap_.Pixel(79, 49), clRed);
  EXPECT_EQ(bitmap_.Pixel(80, 0), clWhite);
  EXPECT_EQ(CountPixels(bitmap_, clRed, 0, 0, 100, 50), 80 * 50);
}

struct LineCase {
  const char* name;
  int penWidth;
  TPoint from;
  TPoint to;
  std::vector<TRect> lit;  // exactly these pixels, nothing else
};

class LineToTest : public testing::TestWithParam<LineCase> {};

// LineTo lights the path from the current position up to, not including, its end point, each path
// pixel stamped with a pen-wide square (offset -(width / 2)).
TEST_P(LineToTest, LightsExactlyThePath) {
  const LineCase& c = GetParam();
  TBitmap bitmap;
  bitmap.SetSize(40, 40);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Pen.Width = c.penWidth;
  canvas.MoveTo(c.from.X, c.from.Y);
  canvas.LineTo(c.to.X, c.to.Y);
  const PixelSet expected = RectsToSet(c.lit);
  const PixelSet lit = NonWhite(bitmap);
  EXPECT_EQ(lit, expected) << "lit: " << Describe(lit);
  EXPECT_EQ(canvas.PenPos().X, c.to.X);
  EXPECT_EQ(canvas.PenPos().Y, c.to.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineToTest,
    testing::Values(
        LineCase{"HorizontalRight", 1, {2, 5}, {8, 5}, {Rect(2, 5, 8, 6)}},
        LineCase{"HorizontalLeft", 1, {8, 5}, {2, 5}, {Rect(3, 5, 9, 6)}},
        LineCase{"VerticalDown", 1, {4, 1}, {4, 7}, {Rect(4, 1, 5, 7)}},
        LineCase{"VerticalUp", 1, {4, 7}, {4, 1}, {Rect(4, 2, 5, 8)}},
        LineCase{"Diagonal",
                 1,
                 {1, 1},
                 {5, 5},
                 {Rect(1, 1, 2, 2), Rect(2, 2, 3, 3), Rect(3, 3, 4, 4), Rect(4, 4, 5, 5)}},
        LineCase{"DiagonalUpLeft",
                 1,
                 {5, 5},
                 {1, 1},
                 {Rect(5, 5, 6, 6), Rect(4, 4, 5, 5), Rect(3, 3, 4, 4), Rect(2, 2, 3, 3)}},
        LineCase{"ShallowSlope",
                 1,
                 {0, 0},
                 {4, 2},
                 {Rect(0, 0, 1, 1), Rect(1, 1, 3, 2), Rect(3, 2, 4, 3)}},
        LineCase{"ZeroLength", 1, {3, 3}, {3, 3}, {}},
        LineCase{"WidthZeroDrawsAsOne", 0, {2, 5}, {8, 5}, {Rect(2, 5, 8, 6)}},
        LineCase{"WidthThreeCentred", 3, {10, 10}, {20, 10}, {Rect(9, 9, 21, 12)}},
        LineCase{"WidthThreeVertical", 3, {10, 10}, {10, 20}, {Rect(9, 9, 12, 21)}},
        LineCase{"WidthSixHalfUpLeft", 6, {10, 10}, {20, 10}, {Rect(7, 7, 22, 13)}},
        LineCase{"WidthThreeAtEdgeClipped", 3, {0, 0}, {5, 0}, {Rect(0, 0, 6, 2)}}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// Consecutive LineTo calls continue from the previous end point, which the first one left out.
TEST_F(CanvasTest, LineToChainsFromCurrentPosition) {
  Canvas().MoveTo(2, 2);
  Canvas().LineTo(6, 2);
  Canvas().LineTo(6, 6);
  EXPECT_EQ(NonWhite(bitmap_), RectsToSet({Rect(2, 2, 6, 3), Rect(6, 2, 7, 6)}));
}

// FillRect fills with the brush, excludes right and bottom, clips to the bitmap and ignores empty
// or inverted rectangles.
TEST_F(CanvasTest, FillRectIsExclusiveAndClipped) {
  const struct {
    const char* name;
    TRect rect;
    std::vector<TRect> lit;
  } cases[] = {
      {"inside", Rect(2, 2, 5, 5), {Rect(2, 2, 5, 5)}},
      {"off the top left", Rect(-3, -3, 2, 2), {Rect(0, 0, 2, 2)}},
      {"off the bottom right", Rect(75, 75, 90, 90), {Rect(75, 75, 80, 80)}},
      {"empty", Rect(5, 5, 5, 9), {}},
      {"inverted", Rect(8, 8, 4, 4), {}},
      {"wholly outside", Rect(-20, 0, -1, 10), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_.SetSize(0, 0);
    bitmap_.SetSize(80, 80);
    Canvas().Brush.Color = clBlue;
    Canvas().FillRect(c.rect);
    EXPECT_EQ(NonWhite(bitmap_), RectsToSet(c.lit));
    EXPECT_EQ(CountPixels(bitmap_, clBlue, 0, 0, 80, 80),
              static_cast<long>(RectsToSet(c.lit).size()));
  }
}

struct DashCase {
  const char* name;
  TPenStyle style;
  int penWidth;
  std::vector<std::pair<int, int>>
      moves;  // first a MoveTo, then LineTo unless x < 0 (MoveTo to -x)
  std::vector<std::pair<int, int>> litRuns;  // lit [begin, end) along row 10
};

class DashTest : public testing::TestWithParam<DashCase> {};

// Dashes are 18 on and 6 off, dots 3 on and 3 off, scaled by the pen width; the pattern runs on
// across consecutive LineTo calls and starts afresh at MoveTo.
TEST_P(DashTest, PatternAlongRow) {
  const DashCase& c = GetParam();
  TBitmap bitmap;
  bitmap.SetSize(80, 20);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Pen.Style = c.style;
  canvas.Pen.Width = c.penWidth;
  canvas.MoveTo(c.moves.front().first, 10);
  for (std::size_t i = 1; i < c.moves.size(); ++i) {
    if (c.moves[i].first < 0) {
      canvas.MoveTo(-c.moves[i].first, 10);
    } else {
      canvas.LineTo(c.moves[i].first, 10);
    }
  }
  std::vector<bool> expected(80, false);
  for (const auto& [begin, end] : c.litRuns)
    for (int x = begin; x < end; ++x) expected[static_cast<std::size_t>(x)] = true;
  for (int x = 0; x < 80; ++x) {
    EXPECT_EQ(bitmap.Pixel(x, 10) != clWhite, expected[static_cast<std::size_t>(x)]) << "x = " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DashTest,
    testing::Values(
        DashCase{"Dash", psDash, 1, {{0, 0}, {70, 0}}, {{0, 18}, {24, 42}, {48, 66}}},
        DashCase{"Dot", psDot, 1, {{0, 0}, {14, 0}}, {{0, 3}, {6, 9}, {12, 14}}},
        DashCase{"DashContinuesAcrossLineTo",
                 psDash,
                 1,
                 {{0, 0}, {10, 0}, {30, 0}},
                 {{0, 18}, {24, 30}}},
        DashCase{
            "DashRestartsAtMoveTo", psDash, 1, {{0, 0}, {10, 0}, {-10, 0}, {30, 0}}, {{0, 28}}},
        DashCase{"DashScaledByWidth", psDash, 2, {{0, 0}, {70, 0}}, {{0, 36}, {47, 70}}},
        DashCase{"DotScaledByWidth", psDot, 3, {{10, 0}, {40, 0}}, {{9, 20}, {27, 38}}}),
    [](const testing::TestParamInfo<DashCase>& row) { return std::string(row.param.name); });

struct NotchCase {
  const char* name;
  // Draws one border side with one notch of width 10 and depth 6 cut into it at 20 along it.
  std::function<void(TCanvas&)> draw;
  TRect farSide;   // beyond the line, away from the bulge: must stay white
  TPoint deepest;  // the bulge's far end: must be lit
  TPoint lineStart;
  TPoint lineEnd;
};

constexpr int kLine = 40;  // where the sides run
constexpr int kNotch = 20;
constexpr int kWidth = 10;
constexpr int kDepth = 6;

class NotchTest : public testing::TestWithParam<NotchCase> {};

// Each notch call of the stamp border draws the half-ellipse that bulges into the picture, and the
// line, the notch and the line after it form one unbroken 8-connected stroke.
TEST_P(NotchTest, DrawsTheInnerHalfWithoutGaps) {
  const NotchCase& c = GetParam();
  TBitmap bitmap;
  bitmap.SetSize(80, 80);
  TCanvas& canvas = bitmap.Canvas();
  c.draw(canvas);
  const PixelSet lit = NonWhite(bitmap);
  EXPECT_EQ(CountPixels(bitmap, clWhite, c.farSide.Left, c.farSide.Top, c.farSide.Right,
                        c.farSide.Bottom),
            static_cast<long>(c.farSide.Width()) * c.farSide.Height())
      << "lit: " << Describe(lit);
  EXPECT_NE(bitmap.Pixel(c.deepest.X, c.deepest.Y), clWhite) << "lit: " << Describe(lit);
  EXPECT_TRUE(Connected(lit, {c.lineStart.X, c.lineStart.Y}, {c.lineEnd.X, c.lineEnd.Y}))
      << "lit: " << Describe(lit);
}

INSTANTIATE_TEST_SUITE_P(
    StampBorder, NotchTest,
    testing::Values(
        NotchCase{"Top",
                  [](TCanvas& canvas) {
                    canvas.MoveTo(0, kLine);
                    canvas.LineTo(kNotch, kLine);
                    canvas.Arc(kNotch, kLine - kDepth, kNotch + kWidth, kLine + kDepth, kNotch,
                               kLine, kNotch + kWidth, kLine);
                    canvas.MoveTo(kNotch + kWidth, kLine);
                    canvas.LineTo(60, kLine);
                  },
                  Rect(0, 0, 80, kLine), TPoint{kNotch + kWidth / 2, kLine + kDepth - 1},
                  TPoint{0, kLine}, TPoint{59, kLine}},
        NotchCase{"Bottom",
                  [](TCanvas& canvas) {
                    canvas.MoveTo(0, kLine);
                    canvas.LineTo(kNotch, kLine);
                    canvas.Arc(kNotch, kLine - kDepth, kNotch + kWidth, kLine + kDepth,
                               kNotch + kWidth, kLine, kNotch, kLine);
                    canvas.MoveTo(kNotch + kWidth, kLine);
                    canvas.LineTo(60, kLine);
                  },
                  Rect(0, kLine + 1, 80, 80), TPoint{kNotch + kWidth / 2, kLine - kDepth},
                  TPoint{0, kLine}, TPoint{59, kLine}},
        NotchCase{"Left",
                  [](TCanvas& canvas) {
                    canvas.MoveTo(kLine, 0);
                    canvas.LineTo(kLine, kNotch);
                    canvas.Arc(kLine - kDepth, kNotch, kLine + kDepth, kNotch + kWidth, kLine,
                               kNotch + kWidth, kLine, kNotch);
                    canvas.MoveTo(kLine, kNotch + kWidth);
                    canvas.LineTo(kLine, 60);
                  },
                  Rect(0, 0, kLine, 80), TPoint{kLine + kDepth - 1, kNotch + kWidth / 2},
                  TPoint{kLine, 0}, TPoint{kLine, 59}},
        NotchCase{"Right",
                  [](TCanvas& canvas) {
                    canvas.MoveTo(kLine, 0);
                    canvas.LineTo(kLine, kNotch);
                    canvas.Arc(kLine - kDepth, kNotch, kLine + kDepth, kNotch + kWidth, kLine,
                               kNotch, kLine, kNotch + kWidth);
                    canvas.MoveTo(kLine, kNotch + kWidth);
                    canvas.LineTo(kLine, 60);
                  },
                  Rect(kLine + 1, 0, 80, 80), TPoint{kLine - kDepth, kNotch + kWidth / 2},
                  TPoint{kLine, 0}, TPoint{kLine, 59}}),
    [](const testing::TestParamInfo<NotchCase>& row) { return std::string(row.param.name); });

// The top notch's two ends sit on the line's own row, right where the line stops and restarts.
TEST_F(CanvasTest, TopNotchEndsOnTheLineRow) {
  Canvas().Arc(kNotch, kLine - kDepth, kNotch + kWidth, kLine + kDepth, kNotch, kLine,
               kNotch + kWidth, kLine);
  EXPECT_NE(bitmap_.Pixel(kNotch, kLine), clWhite);
  EXPECT_NE(bitmap_.Pixel(kNotch + kWidth - 1, kLine), clWhite);
  EXPECT_EQ(bitmap_.Pixel(kNotch, kLine - 1), clWhite);
  EXPECT_EQ(bitmap_.Pixel(kNotch + kWidth - 1, kLine - 1), clWhite);
}

// Arc draws with the pen only and leaves the current position where it was.
TEST_F(CanvasTest, ArcLeavesPenPosition) {
  Canvas().MoveTo(7, 9);
  Canvas().Arc(10, 10, 30, 30, 30, 20, 10, 20);
  EXPECT_EQ(Canvas().PenPos().X, 7);
  EXPECT_EQ(Canvas().PenPos().Y, 9);
  EXPECT_EQ(bitmap_.Pixel(20, 20), clWhite);
  EXPECT_FALSE(NonWhite(bitmap_).empty());
}

// With equal start and end radials Arc draws the whole ellipse: a closed 8-connected outline that
// touches all four sides of its box, stays inside it and is mirror-symmetric.
TEST(EllipseTest, WholeEllipseIsClosedSymmetricAndInsideItsBox) {
  for (int width = 1; width <= 24; ++width) {
    for (int height = 1; height <= 24; ++height) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      TBitmap bitmap;
      bitmap.SetSize(40, 40);
      const int left = 5;
      const int top = 7;
      bitmap.Canvas().Arc(left, top, left + width, top + height, 0, 0, 0, 0);
      const PixelSet lit = NonWhite(bitmap);
      ASSERT_FALSE(lit.empty());
      bool touchesLeft = false, touchesRight = false, touchesTop = false, touchesBottom = false;
      for (const auto& [x, y] : lit) {
        ASSERT_TRUE(x >= left && x < left + width && y >= top && y < top + height) << x << "," << y;
        touchesLeft |= x == left;
        touchesRight |= x == left + width - 1;
        touchesTop |= y == top;
        touchesBottom |= y == top + height - 1;
        EXPECT_TRUE(lit.count({2 * left + width - 1 - x, y})) << "no mirror of " << x << "," << y;
        EXPECT_TRUE(lit.count({x, 2 * top + height - 1 - y})) << "no mirror of " << x << "," << y;
      }
      EXPECT_TRUE(touchesLeft && touchesRight && touchesTop && touchesBottom);
      EXPECT_EQ(Reach(lit, *lit.begin()).size(), lit.size()) << Describe(lit);
    }
  }
}

// BrushCopy copies the source rectangle and turns exactly-matching pixels into the brush colour;
// near matches stay as they are.
TEST_F(CanvasTest, BrushCopyReplacesOnlyExactMatches) {
  TBitmap source;
  source.SetSize(4, 1);
  source.SetPixel(0, 0, 0x000000);
  source.SetPixel(1, 0, 0x010101);
  source.SetPixel(2, 0, clBlue);
  source.SetPixel(3, 0, 0x000000);
  Canvas().Brush.Color = clRed;
  Canvas().BrushCopy(Rect(1, 1, 5, 2), source, Rect(0, 0, 4, 1), clBlack);
  EXPECT_EQ(bitmap_.Pixel(1, 1), clRed);
  EXPECT_EQ(bitmap_.Pixel(2, 1), 0x010101u);
  EXPECT_EQ(bitmap_.Pixel(3, 1), clBlue);
  EXPECT_EQ(bitmap_.Pixel(4, 1), clRed);
  EXPECT_EQ(NonWhite(bitmap_).size(), 4u);
}

// BrushCopy of a bitmap onto its own canvas recolours it in place.
TEST(BrushCopyTest, OntoItself) {
  TBitmap picture;
  FillBitmap(picture, 3, 2, clBlack);
  picture.SetPixel(1, 1, 0x010101);
  picture.Canvas().Brush.Color = clGreen;
  picture.Canvas().BrushCopy(Rect(0, 0, 3, 2), picture, Rect(0, 0, 3, 2), clBlack);
  EXPECT_EQ(CountPixels(picture, clGreen, 0, 0, 3, 2), 5);
  EXPECT_EQ(picture.Pixel(1, 1), 0x010101u);
}

TColor Gradient(int x, int y) { return RGB(x * 6 % 256, y * 8 % 256, (x + y) * 3 % 256); }

void FillGradient(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, Gradient(x, y));
}

// Drawing at the picture's own size is an exact copy; Draw is that at an offset.
TEST_F(CanvasTest, SameSizeIsExactCopy) {
  TBitmap picture;
  FillGradient(picture, 7, 5);
  Canvas().StretchDraw(Rect(3, 2, 10, 7), picture);
  Canvas().Draw(40, 50, picture);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(bitmap_.Pixel(3 + x, 2 + y), Gradient(x, y));
      EXPECT_EQ(bitmap_.Pixel(40 + x, 50 + y), Gradient(x, y));
    }
  }
  EXPECT_EQ(NonWhite(bitmap_).size(), 2u * 7 * 5);
}

// Halving a checkerboard gives its exact average colour everywhere: no aliasing.
TEST(StretchDrawTest, HalvingCheckerboardGivesExactAverage) {
  const struct {
    TColor first;
    TColor second;
    TColor average;
  } cases[] = {
      {clBlack, 0xFEFEFE, 0x7F7F7F},
      {0x0000FE, 0xFE0000, 0x7F007F},
      {0x204060, 0x406080, 0x305070},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " / " << c.second);
    TBitmap board;
    board.SetSize(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) board.SetPixel(x, y, (x + y) % 2 == 0 ? c.first : c.second);
    TBitmap half;
    half.SetSize(20, 15);
    half.Canvas().StretchDraw(Rect(0, 0, 20, 15), board);
    EXPECT_EQ(CountPixels(half, c.average, 0, 0, 20, 15), 20 * 15);
  }
}

// One-pixel stripes shrunk by a non-integer factor come out an even grey: area averaging keeps
// every pixel within 127.5 / factor of the mean, where sampling would give black and white bands.
TEST(StretchDrawTest, FineStripesShrinkWithoutMoire) {
  TBitmap stripes;
  stripes.SetSize(400, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 400; ++x) stripes.SetPixel(x, y, x % 2 == 0 ? clBlack : clWhite);
  TBitmap small;
  small.SetSize(53, 3);
  small.Canvas().StretchDraw(Rect(0, 0, 53, 3), stripes);
  const double bound = 127.5 / (400.0 / 53) + 0.5;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 53; ++x) {
      const TColor pixel = small.Pixel(x, y);
      EXPECT_NEAR(GetRValue(pixel), 127.5, bound) << x << "," << y;
      EXPECT_EQ(GetRValue(pixel), GetGValue(pixel));
      EXPECT_EQ(GetRValue(pixel), GetBValue(pixel));
    }
  }
}

// A flat colour stays exactly that colour at any scale, shrinking or growing.
TEST(StretchDrawTest, FlatColourStaysExact) {
  const std::pair<int, int> sizes[] = {{1, 1}, {7, 3}, {33, 50}, {100, 100}, {250, 190}, {13, 300}};
  TBitmap flat;
  FillBitmap(flat, 100, 100, 0x3C7FE1);
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TBitmap dest;
    dest.SetSize(width, height);
    dest.Canvas().StretchDraw(Rect(0, 0, width, height), flat);
    EXPECT_EQ(CountPixels(dest, 0x3C7FE1, 0, 0, width, height), static_cast<long>(width) * height);
  }
}

// Enlarging blends smoothly from one source pixel to the next and keeps the end colours.
TEST(StretchDrawTest, EnlargingIsSmooth) {
  TBitmap pair;
  pair.SetSize(2, 1);
  pair.SetPixel(0, 0, clBlack);
  pair.SetPixel(1, 0, clWhite);
  TBitmap wide;
  wide.SetSize(8, 1);
  wide.Canvas().StretchDraw(Rect(0, 0, 8, 1), pair);
  EXPECT_EQ(wide.Pixel(0, 0), clBlack);
  EXPECT_EQ(wide.Pixel(7, 0), clWhite);
  for (int x = 1; x < 8; ++x)
    EXPECT_LE(GetRValue(wide.Pixel(x - 1, 0)), GetRValue(wide.Pixel(x, 0)));
  EXPECT_GT(GetRValue(wide.Pixel(3, 0)), 0);
  EXPECT_LT(GetRValue(wide.Pixel(4, 0)), 255);
}

// A destination partly off the bitmap gets the same pixels where it shows as when it is whole.
TEST(StretchDrawTest, ClippingKeepsThePixelsThatShow) {
  TBitmap picture;
  FillGradient(picture, 45, 31);
  const struct {
    const char* name;
    int width;
    int height;
  } scales[] = {{"shrink", 20, 14}, {"grow", 70, 50}, {"same", 45, 31}, {"mixed", 30, 60}};
  for (const auto& s : scales) {
    SCOPED_TRACE(s.name);
    TBitmap whole;
    whole.SetSize(s.width, s.height);
    whole.Canvas().StretchDraw(Rect(0, 0, s.width, s.height), picture);
    TBitmap clipped;
    clipped.SetSize(s.width - 9, s.height - 7);
    clipped.Canvas().StretchDraw(Rect(-4, -3, s.width - 4, s.height - 3), picture);
    for (int y = 0; y < clipped.Height(); ++y) {
      for (int x = 0; x < clipped.Width(); ++x) {
        const TColor expected =
            x + 4 < s.width && y + 3 < s.height ? whole.Pixel(x + 4, y + 3) : clWhite;
        ASSERT_EQ(clipped.Pixel(x, y), expected) << x << "," << y;
      }
    }
  }
}

// An empty picture, or an empty or inverted destination, draws nothing.
TEST_F(CanvasTest, NothingToStretchDrawsNothing) {
  TBitmap empty;
  TBitmap red;
  FillBitmap(red, 4, 4, clRed);
  Canvas().StretchDraw(Rect(0, 0, 10, 10), empty);
  Canvas().Draw(5, 5, empty);
  Canvas().StretchDraw(Rect(10, 10, 10, 20), red);
  Canvas().StretchDraw(Rect(20, 20, 10, 10), red);
  Canvas().StretchDraw(Rect(100, 100, 120, 120), red);
  EXPECT_TRUE(NonWhite(bitmap_).empty());
}

// A canvas without a target refuses every drawing verb with the platform's message.
TEST(DetachedCanvasTest, DrawingRaises) {
  TBitmap picture;
  FillBitmap(picture, 2, 2, clRed);
  const struct {
    const char* name;
    std::function<void(TCanvas&)> draw;
  } verbs[] = {
      {"FillRect", [](TCanvas& c) { c.FillRect(Rect(0, 0, 2, 2)); }},
      {"LineTo", [](TCanvas& c) { c.LineTo(3, 3); }},
      {"Arc", [](TCanvas& c) { c.Arc(0, 0, 4, 4, 0, 0, 0, 0); }},
      {"TextOut", [](TCanvas& c) { c.TextOut(0, 0, "x"); }},
      {"StretchDraw", [&](TCanvas& c) { c.StretchDraw(Rect(0, 0, 2, 2), picture); }},
      {"Draw", [&](TCanvas& c) { c.Draw(0, 0, picture); }},
      {"BrushCopy",
       [&](TCanvas& c) { c.BrushCopy(Rect(0, 0, 2, 2), picture, Rect(0, 0, 2, 2), clRed); }},
  };
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb.name);
    TCanvas canvas;
    try {
      verb.draw(canvas);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.what(), "Canvas does not allow drawing");
    }
  }
}

// "Arial" resolves to Liberation Sans, and a positive height is the whole text cell: the pixel
// size is the largest whose ascent + descent fits it, which for the placeholder's 70 and 78 is
// exact.
TEST(TextCellTest, FontHeightIsTheCellHeight) {
  const struct {
    int height;
    bool exact;
  } cases[] = {{13, false}, {70, true}, {78, true}};
  for (const auto& c : cases) {
    for (const TFontStyles style : {TFontStyles{0}, fsBold}) {
      SCOPED_TRACE(testing::Message() << "height " << c.height << " style " << style);
      TFont font;
      font.Name = "Arial";
      font.Height = c.height;
      font.Style = style;
      const QFont qfont = CellFont(font);
      EXPECT_EQ(QFontInfo(qfont).family().toStdString(), "Liberation Sans");
      EXPECT_EQ(QFontInfo(qfont).bold(), style == fsBold);
      const QFontMetrics metrics(qfont);
      if (c.exact) {
        EXPECT_EQ(metrics.ascent() + metrics.descent(), c.height);
      }
      EXPECT_LE(metrics.ascent() + metrics.descent(), c.height);
      QFont larger(qfont);
      larger.setPixelSize(qfont.pixelSize() + 1);
      const QFontMetrics largerMetrics(larger);
      EXPECT_GT(largerMetrics.ascent() + largerMetrics.descent(), c.height);
      EXPECT_EQ(TextCellHeight(font), c.height);
    }
  }
}

// TextOut paints the cell with the brush colour, draws the glyphs in the font colour inside it and
// touches nothing outside it.
TEST(TextCellTest, TextOutPaintsCellAndGlyphs) {
  TBitmap bitmap;
  FillBitmap(bitmap, 420, 100, clYellow);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Color = clWhite;
  canvas.Font.Name = "Arial";
  canvas.Font.Color = clBlue;
  canvas.Font.Style = fsBold;
  canvas.Font.Height = 78;
  canvas.TextOut(6, 4, "Your Image");
  const int width = TextCellWidth("Your Image", canvas.Font);
  ASSERT_GT(width, 100);
  ASSERT_LT(6 + width, 420);
  const TRect cell = Rect(6, 4, 6 + width, 4 + 78);
  EXPECT_EQ(CountPixels(bitmap, clYellow, 0, 0, 420, 100),
            420L * 100 - static_cast<long>(cell.Width()) * cell.Height());
  EXPECT_EQ(CountPixels(bitmap, clWhite, cell.Left, cell.Top, cell.Right, cell.Top + 1),
            cell.Width());
  EXPECT_GT(CountPixels(bitmap, clBlue, cell.Left, cell.Top, cell.Right, cell.Bottom), 500);
  EXPECT_GT(CountPixels(bitmap, clWhite, cell.Left, cell.Top, cell.Right, cell.Bottom), 500);
}

}  // namespace
