// The printer alignment test page on a capture device: every line on its device pixels, in its pen.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ComposerState.h"
#include "Geometries.h"
#include "TestPage.h"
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

// Checks one printed test page: every coloured pixel on its own line, the cross whole and black,
// the outlines broken into dashes and dots, each side present.
void ExpectTestPage(const TBitmap& page) {
  ASSERT_EQ(page.Width(), kWidth);
  ASSERT_EQ(page.Height(), kHeight);
  long strays = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const TColor c = page.Pixel(x, y);
      const bool ok = c == clWhite || (c == clBlack && OnCross(x, y)) ||
                      (c == clGreen && OnGreenOutline(x, y)) || (c == clRed && OnRedOutline(x, y));
      if (!ok && ++strays <= 5)
        ADD_FAILURE() << "stray pixel " << std::hex << c << " at " << std::dec << x << ", " << y;
    }
  }
  EXPECT_EQ(strays, 0);

  // The cross is solid and black where no outline is drawn over it, one pixel wide.
  EXPECT_EQ(CountPixels(page, clBlack, kCenterX, 0, kCenterX + 1, kCornerY), kCornerY);
  EXPECT_EQ(CountPixels(page, clBlack, 0, kCenterY, kWidth, kCenterY + 1), kWidth);
  EXPECT_EQ(CountPixels(page, clBlack, kCenterX + 1, 0, kCenterX + 2, kHeight), 1)
      << "line wider than 1";
  EXPECT_EQ(CountPixels(page, clBlack, 0, kCenterY + 1, kWidth, kCenterY + 2), 1)
      << "line wider than 1";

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
  ExpectTestPage(log_->Jobs[0].Page);
}

// A second test page draws its cross black and solid again, not in the pen the first page's last
// outline left on the printer canvas.
TEST_F(TestPageTest, SecondPageCrossIsBlackToo) {
  PrintTestPage(metrics_, *printer_);
  EXPECT_EQ(printer_->Canvas().Pen.Color, clRed) << "the last outline's pen stays on the canvas";
  EXPECT_EQ(printer_->Canvas().Pen.Style, psDot);
  PrintTestPage(metrics_, *printer_);
  ASSERT_EQ(log_->Jobs.size(), 2u);
  ExpectTestPage(log_->Jobs[1].Page);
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

}  // namespace
