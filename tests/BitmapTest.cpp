#include <gtest/gtest.h>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

struct SizingCase {
  const char* name;
  std::vector<std::pair<char, int>> steps;  // 'w' SetWidth, 'h' SetHeight
  int width;
  int height;
  bool hasPixels;
};

class BitmapSizing : public testing::TestWithParam<SizingCase> {};

// Setting width and height one at a time, in either order, gives that size; one side 0 holds no
// pixels.
TEST_P(BitmapSizing, SidesSetOneAtATime) {
  TBitmap bitmap;
  for (const auto& [which, value] : GetParam().steps) {
    if (which == 'w') {
      bitmap.SetWidth(value);
    } else {
      bitmap.SetHeight(value);
    }
  }
  EXPECT_EQ(bitmap.Width(), GetParam().width);
  EXPECT_EQ(bitmap.Height(), GetParam().height);
  EXPECT_EQ(!bitmap.Empty(), GetParam().hasPixels);
  if (GetParam().hasPixels) {
    EXPECT_EQ(bitmap.Pixel(bitmap.Width() - 1, bitmap.Height() - 1), clWhite);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BitmapSizing,
    testing::Values(SizingCase{"WidthThenHeight", {{'w', 400}, {'h', 400}}, 400, 400, true},
                    SizingCase{"HeightThenWidth", {{'h', 30}, {'w', 20}}, 20, 30, true},
                    SizingCase{"WidthOnly", {{'w', 400}}, 400, 0, false},
                    SizingCase{"BackToZero", {{'w', 5}, {'h', 5}, {'h', 0}}, 5, 0, false},
                    SizingCase{"NegativeIsZero", {{'w', -3}, {'h', 7}}, 0, 7, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Growing keeps the old pixels and whitens the new ones; a copy is independent of its original.
TEST(Bitmap, ResizeKeepsPixelsAndAssignCopies) {
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.SetPixel(1, 1, clRed);
  bitmap.SetSize(3, 3);
  EXPECT_EQ(bitmap.Pixel(1, 1), clRed);
  EXPECT_EQ(bitmap.Pixel(2, 2), clWhite);

  TBitmap copy;
  copy.Assign(bitmap);
  bitmap.SetPixel(1, 1, clBlue);
  EXPECT_EQ(copy.Pixel(1, 1), clRed);
  EXPECT_EQ(copy.Width(), 3);
}

// A size whose pixels would exceed the cap is refused before anything is allocated.
TEST(Bitmap, RefusesHugeSizes) {
  TBitmap bitmap;
  EXPECT_THROW(bitmap.SetSize(60000, 60000), EInvalidGraphic);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_THROW(bitmap.Pixel(0, 0), std::out_of_range);
}

}  // namespace
