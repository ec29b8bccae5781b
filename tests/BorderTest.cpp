// The three border styles drawn into a vignel, checked on the drawn pixels.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Border.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"

namespace {

constexpr TColor kPictureColor = clGreen;
constexpr TColor kBorderColor = clRed;

// A white vignel of w x h with the border drawn around a one-colour picture. The picture is made
// the size of pictureRect so that scaling cannot blur the colour under test.
std::unique_ptr<TBitmap> DrawVignel(BorderKind kind, int dpi, int w, int h,
                                    const TRect& pictureRect) {
  TBitmap picture;
  FillBitmap(picture, pictureRect.Width() > 0 ? pictureRect.Width() : 7,
             pictureRect.Height() > 0 ? pictureRect.Height() : 5, kPictureColor);
  auto vignel = std::make_unique<TBitmap>();
  vignel->SetSize(w, h);
  DrawBorder(kind, kBorderColor, dpi, w, h, picture, *vignel);
  return vignel;
}

bool IsBorder(const TBitmap& b, int x, int y) { return b.Pixel(x, y) == kBorderColor; }

// Runs of non-border pixels along row y (or column x) from `from` up to `to`, excluded.
int GapsInRow(const TBitmap& b, int y, int from, int to) {
  int gaps = 0;
  for (int x = from; x < to; ++x)
    gaps += !IsBorder(b, x, y) && (x == from || IsBorder(b, x - 1, y));
  return gaps;
}
int GapsInColumn(const TBitmap& b, int x, int from, int to) {
  int gaps = 0;
  for (int y = from; y < to; ++y)
    gaps += !IsBorder(b, x, y) && (y == from || IsBorder(b, x, y - 1));
  return gaps;
}

struct StampCase {
  const char* name;
  int dpi;
  int width;
  int height;
  TRect picture;
  int pen;  // the bottom and right lines run this far inside the last row and column
  int notchWidth;
  int notchDepth;
  int pitch;
  int firstTopNotch;  // x of the first top and bottom notch
  int topNotches;
  int lastTopNotch;
  int firstSideNotch;  // y of the first left and right notch
  int sideNotches;
  int lastSideNotch;
};

class StampTest : public testing::TestWithParam<StampCase> {};

// The picture sits inset, the notches lie where the pitch puts them, as many as the side bounds
// allow, and each side closes with a line to the corner; the margin and the last column stay white.
TEST_P(StampTest, DrawsNotchesAndPicture) {
  const StampCase& c = GetParam();
  const auto drawn = DrawVignel(bkStamp, c.dpi, c.width, c.height, c.picture);
  const TBitmap& v = *drawn;
  ASSERT_EQ(v.Width(), c.width);
  ASSERT_EQ(v.Height(), c.height);
  const int right = c.width - c.pen;
  const int bottom = c.height - c.pen;
  const int half = c.notchWidth / 2;

  const long pictureArea = static_cast<long>(c.picture.Width()) * c.picture.Height();
  EXPECT_EQ(CountPixels(v, kPictureColor, c.picture.Left, c.picture.Top, c.picture.Right,
                        c.picture.Bottom),
            pictureArea);
  EXPECT_EQ(CountPixels(v, kPictureColor, 0, 0, c.width, c.height), pictureArea);
  EXPECT_EQ(v.Pixel(c.picture.Left - 1, c.height / 2), clWhite) << "margin left of the picture";
  EXPECT_EQ(v.Pixel(c.width / 2, c.picture.Bottom), clWhite) << "margin below the picture";
  EXPECT_EQ(CountPixels(v, clWhite, c.width - 1, 0, c.width, c.height), c.height) << "last column";

  EXPECT_EQ(c.firstTopNotch + (c.topNotches - 1) * c.pitch, c.lastTopNotch);
  EXPECT_EQ(c.firstSideNotch + (c.sideNotches - 1) * c.pitch, c.lastSideNotch);
  EXPECT_EQ(GapsInRow(v, 0, 0, right), c.topNotches) << "top";
  EXPECT_EQ(GapsInRow(v, bottom, 0, right), c.topNotches) << "bottom";
  EXPECT_EQ(GapsInColumn(v, 0, 0, c.height), c.sideNotches) << "left";
  EXPECT_EQ(GapsInColumn(v, right, 0, c.height), c.sideNotches) << "right";

  for (int x = c.firstTopNotch; x <= c.lastTopNotch; x += c.pitch) {
    SCOPED_TRACE("notch at x = " + std::to_string(x));
    EXPECT_FALSE(IsBorder(v, x + half, 0));
    EXPECT_TRUE(IsBorder(v, x + half, c.notchDepth - 1));
    EXPECT_FALSE(IsBorder(v, x + half, bottom));
    EXPECT_TRUE(IsBorder(v, x + half, bottom - c.notchDepth + 1));
  }
  for (int y = c.firstSideNotch; y <= c.lastSideNotch && y + half < bottom - c.pen; y += c.pitch) {
    SCOPED_TRACE("notch at y = " + std::to_string(y));
    EXPECT_FALSE(IsBorder(v, 0, y + half));
    EXPECT_TRUE(IsBorder(v, c.notchDepth - 1, y + half));
    EXPECT_FALSE(IsBorder(v, right, y + half));
    EXPECT_TRUE(IsBorder(v, right - c.notchDepth + 1, y + half));
  }

  // Between two notches the bottom and right lines are one pen wide, all of it inside the vignel.
  const int betweenX = c.firstTopNotch + (c.notchWidth + c.pitch) / 2;
  const int betweenY = c.firstSideNotch + (c.notchWidth + c.pitch) / 2;
  EXPECT_EQ(CountPixels(v, kBorderColor, betweenX, c.height - 2 * c.pen, betweenX + 1, c.height),
            c.pen);
  EXPECT_EQ(CountPixels(v, kBorderColor, c.width - 2 * c.pen, betweenY, c.width, betweenY + 1),
            c.pen);

  const int closingStart = c.lastTopNotch + c.notchWidth;
  EXPECT_EQ(CountPixels(v, kBorderColor, closingStart, 0, right, 1), right - closingStart)
      << "top closing";
  EXPECT_EQ(CountPixels(v, kBorderColor, closingStart, bottom, right, bottom + 1),
            right - closingStart)
      << "bottom closing";
  EXPECT_EQ(CountPixels(v, kBorderColor, 0, bottom, 1, c.height), c.height - bottom)
      << "left closing";
  EXPECT_EQ(CountPixels(v, kBorderColor, right, bottom, right + 1, c.height), c.height - bottom)
      << "right closing";
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, StampTest,
    testing::Values(StampCase{"Dpi300Landscape", 300, 525, 393, Rect(24, 24, 501, 369), 3, 18, 12,
                              30, 12, 17, 492, 15, 13, 375},
                    StampCase{"Dpi300SideNotchPastBottom", 300, 535, 535, Rect(24, 24, 511, 511), 3,
                              18, 12, 30, 12, 17, 492, 15, 18, 525},
                    StampCase{"Dpi300LastNotchesOnTheBounds", 300, 522, 384, Rect(24, 24, 498, 360),
                              3, 18, 12, 30, 12, 17, 492, 15, 13, 375},
                    StampCase{"Dpi600Landscape", 600, 1050, 787, Rect(48, 48, 1002, 739), 6, 36, 24,
                              60, 24, 17, 984, 30, 13, 750},
                    StampCase{"Dpi360Truncated", 360, 500, 400, Rect(28, 28, 472, 372), 3, 21, 14,
                              36, 14, 13, 446, 18, 11, 378}),
    [](const testing::TestParamInfo<StampCase>& row) { return std::string(row.param.name); });

struct CoverCase {
  const char* name;
  BorderKind kind;
  int dpi;
  int width;
  int height;
  TRect picture;
};

class CoverTest : public testing::TestWithParam<CoverCase> {};

// None and Box leave no pixel unpainted: the picture fills its rectangle, the frame colour the
// rest.
TEST_P(CoverTest, CoversEveryPixel) {
  const CoverCase& c = GetParam();
  const auto drawn = DrawVignel(c.kind, c.dpi, c.width, c.height, c.picture);
  const TBitmap& v = *drawn;
  const long area = static_cast<long>(c.picture.Width()) * c.picture.Height();
  EXPECT_EQ(CountPixels(v, kPictureColor, c.picture.Left, c.picture.Top, c.picture.Right,
                        c.picture.Bottom),
            area);
  EXPECT_EQ(CountPixels(v, kBorderColor, 0, 0, c.width, c.height),
            static_cast<long>(c.width) * c.height - area);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, CoverTest,
    testing::Values(CoverCase{"None", bkNone, 300, 525, 393, Rect(0, 0, 525, 393)},
                    CoverCase{"BoxDpi300", bkBox, 300, 525, 393, Rect(9, 9, 516, 384)},
                    CoverCase{"BoxDpi360", bkBox, 360, 500, 400, Rect(10, 10, 490, 390)},
                    CoverCase{"BoxDpi600", bkBox, 600, 1050, 787, Rect(18, 18, 1032, 769)},
                    CoverCase{"BoxNarrowerThanFrame", bkBox, 300, 15, 40, Rect(0, 0, 0, 0)}),
    [](const testing::TestParamInfo<CoverCase>& row) { return std::string(row.param.name); });

// The radio group's indices name their own kinds.
TEST(BorderKindTest, StyleIndicesNameTheirKinds) {
  EXPECT_EQ(BorderKindOf(0), bkNone);
  EXPECT_EQ(BorderKindOf(1), bkBox);
  EXPECT_EQ(BorderKindOf(2), bkStamp);
}

// Any style other than None and Box draws exactly the stamp.
TEST(BorderKindTest, OtherKindsDrawTheStamp) {
  const auto stamp = DrawVignel(bkStamp, 300, 525, 393, Rect(24, 24, 501, 369));
  for (const int style : {3, -1, 1000}) {
    SCOPED_TRACE("style " + std::to_string(style));
    const auto other = DrawVignel(BorderKindOf(style), 300, 525, 393, Rect(24, 24, 501, 369));
    EXPECT_TRUE(other->Image() == stamp->Image());
  }
}

// A stamp vignel smaller than twice the inset gets its perforated edge and no picture, and no
// crash.
TEST(BorderKindTest, StampSmallerThanTwiceTheInset) {
  const auto v = DrawVignel(bkStamp, 300, 40, 30, Rect(24, 24, 16, 6));
  EXPECT_EQ(CountPixels(*v, kPictureColor, 0, 0, 40, 30), 0);
  EXPECT_GT(CountPixels(*v, kBorderColor, 0, 0, 40, 30), 0);
}

// Below 10 dpi the notch pitch is 0: the stamp refuses with a reason instead of looping for ever.
TEST(BorderKindTest, StampRefusesResolutionsBelowTenDpi) {
  for (const int dpi : {9, 0, -300}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    try {
      DrawVignel(bkStamp, dpi, 100, 100, Rect(0, 0, 100, 100));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "The printer resolution of " + std::to_string(dpi) +
                                           " dots per inch is too low for the stamp border");
    }
  }
}

}  // namespace
