// The printer alignment test page on a capture device: every line on its device pixels, in its pen,
// and the marks of its two rulers where the printer's scale puts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ComposerState.h"
#include "Geometries.h"
#include "TestPage.h"
#include "TestPageRulers.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"

namespace {

// On kLetter300UnevenMargins: centre (1200, 1620), margins 75 right and 120 below, so the outlines'
// corner is (1275, 1740).
constexpr int kCenterX = 1200;
constexpr int kCenterY = 1620;
constexpr int kCornerX = 1275;
constexpr int kCornerY = 1740;
constexpr int kWidth = 2400;
constexpr int kHeight = 3150;

class TestPageTest : public testing::Test {
 protected:
  TestPageTest() {
    auto backend = std::make_unique<CapturePrinter>(kLetter300UnevenMargins);
    log_ = backend->Log();
    printer_ = std::make_unique<TPrinter>(std::move(backend));
  }

  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TPrinter> printer_;
  PrinterMetrics metrics_;
};

bool OnCross(int x, int y) { return x == kCenterX || y == kCenterY; }
bool OnGreenOutline(int x, int y) {
  if (y < kCornerY || y > kHeight - 1) return false;
  return y == kCornerY || y == kHeight - 1 || x == 0 || x == kWidth - 1;
}
bool OnRedOutline(int x, int y) {
  if (x < kCornerX || x > kWidth - 2 || y < kCornerY || y > kHeight - 2) return false;
  return y == kCornerY || y == kHeight - 2 || x == kCornerX || x == kWidth - 2;
}

// The longest run of color along a row from x0 to x1 (excluded).
int LongestRun(const TBitmap& page, TColor color, int y, int x0, int x1) {
  int longest = 0;
  int run = 0;
  for (int x = x0; x < x1; ++x) {
    run = page.Pixel(x, y) == color ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Where the rulers may draw: black on their marks, anything in their numbers' boxes.
struct RulerAreas {
  std::vector<bool> Marks;
  std::vector<bool> Labels;
};

RulerAreas RulerAreasOf(const TestPageRulers& rulers) {
  RulerAreas areas{std::vector<bool>(static_cast<std::size_t>(kWidth) * kHeight),
                   std::vector<bool>(static_cast<std::size_t>(kWidth) * kHeight)};
  const auto fill = [](std::vector<bool>& area, const TRect& box) {
    for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, kHeight); ++y)
      for (int x = std::max(box.Left, 0); x < std::min(box.Right, kWidth); ++x)
        area[static_cast<std::size_t>(y) * kWidth + x] = true;
  };
  for (const TRect& mark : rulers.Marks) fill(areas.Marks, mark);
  const int height = RulerLabelHeight(300);
  for (const RulerLabel& label : rulers.Labels)
    fill(areas.Labels, Rect(label.At.X, label.At.Y, label.At.X + 4 * height, label.At.Y + height));
  return areas;
}

// Checks one printed test page: every coloured pixel on its own line or ruler mark, the cross whole
// and black, the outlines broken into dashes and dots, each side present.
void ExpectTestPage(const TBitmap& page, const PrinterMetrics& metrics) {
  ASSERT_EQ(page.Width(), kWidth);
  ASSERT_EQ(page.Height(), kHeight);
  const RulerAreas rulers = RulerAreasOf(RulersFor(metrics, 300, 300));
  long strays = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const TColor c = page.Pixel(x, y);
      const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
      const bool ok = c == clWhite || (c == clBlack && OnCross(x, y)) ||
                      (c == clGreen && OnGreenOutline(x, y)) || (c == clRed && OnRedOutline(x, y)) ||
                      (c == clBlack && rulers.Marks[at]) || rulers.Labels[at];
      if (!ok && ++strays <= 5)
        ADD_FAILURE() << "stray pixel " << std::hex << c << " at " << std::dec << x << ", " << y;
    }
  }
  EXPECT_EQ(strays, 0);

  // The cross is solid and black where no outline is drawn over it, one pixel wide beside the
  // rulers' marks.
  EXPECT_EQ(CountPixels(page, clBlack, kCenterX, 0, kCenterX + 1, kCornerY), kCornerY);
  EXPECT_EQ(CountPixels(page, clBlack, 0, kCenterY, kWidth, kCenterY + 1), kWidth);
  const long markPixelsBesideVertical =
      std::count(rulers.Marks.begin(), rulers.Marks.end(), true) > 0
          ? CountPixels(page, clBlack, kCenterX + 1, 0, kCenterX + 2, kHeight) - 1
          : 0;
  EXPECT_LT(markPixelsBesideVertical, kHeight / 10) << "line wider than 1";

  // Each outline starts at its corner and has pixels on all four sides, but not solidly.
  EXPECT_EQ(page.Pixel(0, kCornerY), clGreen);
  EXPECT_EQ(page.Pixel(kCornerX, kCornerY), clRed);
  struct Side {
    const char* name;
    TColor color;
    int left, top, right, bottom;
  };
  const Side sides[] = {
      {"green top", clGreen, 0, kCornerY, kCenterX, kCornerY + 1},
      {"green right", clGreen, kWidth - 1, kCornerY, kWidth, kHeight},
      {"green bottom", clGreen, 0, kHeight - 1, kCenterX, kHeight},
      {"green left", clGreen, 0, kCornerY, 1, kHeight},
      {"red top", clRed, kCornerX, kCornerY, kWidth - 1, kCornerY + 1},
      {"red right", clRed, kWidth - 2, kCornerY, kWidth - 1, kHeight - 1},
      {"red bottom", clRed, kCornerX, kHeight - 2, kWidth - 1, kHeight - 1},
      {"red left", clRed, kCornerX, kCornerY, kCornerX + 1, kHeight - 1},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    const long length = static_cast<long>(side.right - side.left) * (side.bottom - side.top);
    const long drawn = CountPixels(page, side.color, side.left, side.top, side.right, side.bottom);
    EXPECT_GT(drawn, length / 10);
    EXPECT_LT(drawn, length) << "the pen is not broken into dashes or dots";
  }
  EXPECT_GT(LongestRun(page, clGreen, kHeight - 1, 0, kCenterX),
            LongestRun(page, clRed, kHeight - 2, kCornerX, kWidth - 2))
      << "dashes should be longer than dots";
}

// The first test page of a run: cross, green dashed and red dotted outlines where the metrics put
// them.
TEST_F(TestPageTest, DrawsCrossAndOutlines) {
  PrintTestPage(metrics_, *printer_);
  EXPECT_EQ(metrics_.CenterX, kCenterX);
  EXPECT_EQ(metrics_.CenterY, kCenterY);
  EXPECT_FALSE(printer_->Printing());
  ASSERT_EQ(log_->Jobs.size(), 1u);
  EXPECT_EQ(log_->Jobs[0].State, CapturedJobState::Finished);
  EXPECT_EQ(log_->Jobs[0].Title, "");
  ExpectTestPage(log_->Jobs[0].Page, metrics_);
}

// A second test page draws its cross black and solid again, not in the pen the first page's last
// outline left on the printer canvas.
TEST_F(TestPageTest, SecondPageCrossIsBlackToo) {
  PrintTestPage(metrics_, *printer_);
  EXPECT_EQ(printer_->Canvas().Pen.Color, clRed) << "the last outline's pen stays on the canvas";
  EXPECT_EQ(printer_->Canvas().Pen.Style, psDot);
  PrintTestPage(metrics_, *printer_);
  ASSERT_EQ(log_->Jobs.size(), 2u);
  ExpectTestPage(log_->Jobs[1].Page, metrics_);
}

// With a job already open the test page fails with "Printing in progress" after refreshing the
// metrics, and draws nothing on the open job's page.
TEST_F(TestPageTest, BusyPrinterRefreshesMetricsOnly) {
  printer_->BeginDoc();
  EXPECT_THROW(
      try { PrintTestPage(metrics_, *printer_); } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "Printing in progress");
        throw;
      },
      EPrinter);
  EXPECT_EQ(metrics_.CenterX, kCenterX);
  EXPECT_EQ(metrics_.BottomMargin, 120);
  EXPECT_TRUE(printer_->Printing());
  ASSERT_EQ(log_->Jobs.size(), 1u);
  EXPECT_EQ(CountPixels(log_->Jobs[0].Page, clWhite, 0, 0, kWidth, kHeight),
            static_cast<long>(kWidth) * kHeight);
  printer_->EndDoc();
}

// Without a printer nothing is started and the metrics stay as they were.
TEST_F(TestPageTest, NoPrinterStartsNothing) {
  TPrinter none;
  metrics_.CenterX = 42;
  EXPECT_THROW(PrintTestPage(metrics_, none), EPrinter);
  EXPECT_EQ(metrics_.CenterX, 42);
  EXPECT_FALSE(none.Printing());
}

// Where the scaled sheet puts a box from nominalStart nominalLength long (the rule, worked out
// here): its length over the scale, rounded, centred where the scale puts its middle.
int ScaledStart(double nominalStart, double nominalLength, double scale) {
  const int length = static_cast<int>(std::floor(nominalLength / scale + 0.5));
  return static_cast<int>(std::floor((nominalStart + nominalLength / 2) / scale - length / 2.0 + 0.5));
}

struct RulerCase {
  const char* name;
  PrinterScale scale;
};
void PrintTo(const RulerCase& c, std::ostream* os) { *os << c.name; }

class TestPageRulerTest : public TestPageTest, public testing::WithParamInterface<RulerCase> {};

// The rulers' whole-inch and centimetre marks at the device pixels their lengths give on this
// 300-dpi page: the across ruler's 0 a quarter inch in, its line half an inch down, inch marks a
// quarter inch above it and centimetre marks 0.2 in below; the down ruler's 0 an inch down, its
// line half an inch in. Each mark is black to its edges and white beside them; with a scale, each
// lies where the scale puts it.
TEST_P(TestPageRulerTest, MarksAtTheirDevicePixels) {
  const PrinterScale& scale = GetParam().scale;
  PrintExtras extras;
  extras.Scale = scale;
  PrintTestPage(metrics_, *printer_, extras);
  ASSERT_EQ(log_->Jobs.size(), 1u);
  const TBitmap& page = log_->Jobs[0].Page;
  struct Mark {
    double along;   // nominal pixels from the page's edge along the ruler
    int from, to;   // nominal pixels across it
  };
  const auto expectMarks = [&](bool down, const std::vector<Mark>& marks) {
    const double alongScale = down ? scale.Down : scale.Across;
    const double acrossScale = down ? scale.Across : scale.Down;
    for (const Mark& mark : marks) {
      const int along = ScaledStart(mark.along, 1, alongScale);
      const int from = ScaledStart(mark.from, mark.to - mark.from, acrossScale);
      const int to = from + static_cast<int>(std::floor((mark.to - mark.from) / acrossScale + 0.5));
      SCOPED_TRACE(std::string(down ? "down" : "across") + " mark at " + std::to_string(along));
      const auto pixel = [&](int a, int c) { return down ? page.Pixel(c, a) : page.Pixel(a, c); };
      EXPECT_EQ(pixel(along, from), clBlack);
      EXPECT_EQ(pixel(along, to - 1), clBlack);
      EXPECT_EQ(pixel(along, (from + to) / 2), clBlack);
      EXPECT_EQ(pixel(along - 1, (from + to) / 2), clWhite);
      EXPECT_EQ(pixel(along + 1, (from + to) / 2), clWhite);
    }
  };
  std::vector<Mark> across;
  std::vector<Mark> down;
  for (int inch = 0; inch <= 7; ++inch) across.push_back({75.0 + 300 * inch, 75, 150});
  for (int cm = 0; cm <= 19; ++cm)
    across.push_back({75 + std::floor(cm * 3000 / 25.4 + 0.5), 150, 210});
  for (int inch = 0; inch <= 9; ++inch) down.push_back({300.0 + 300 * inch, 75, 150});
  for (int cm = 0; cm <= 23; ++cm) down.push_back({300 + std::floor(cm * 3000 / 25.4 + 0.5), 150, 210});
  expectMarks(false, across);
  expectMarks(true, down);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TestPageRulerTest,
    testing::Values(RulerCase{"Unscaled", {}}, RulerCase{"SmallAcrossLargeDown", {0.97, 1.02}},
                    RulerCase{"LargeAcrossSmallDown", {1.015, 0.992}}),
    [](const testing::TestParamInfo<RulerCase>& row) { return std::string(row.param.name); });

}  // namespace
