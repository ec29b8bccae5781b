// The arithmetic behind the printed pages: printer metrics, the two sheet grids and the test page's
// strokes, from the printer and cell sizes alone.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MetricsPrintTo.h"
#include "PrintLayout.h"
#include "graphics/Errors.h"

namespace {

struct MetricsCase {
  std::string name;
  int pageWidth, pageHeight, physicalWidth, physicalHeight, offsetX, offsetY;
  int rightMargin, bottomMargin, centerX, centerY;
};
void PrintTo(const MetricsCase& c, std::ostream* os) { *os << c.name; }

class MetricsFromDeviceTest : public testing::TestWithParam<MetricsCase> {};

// Margins and centre follow from what the driver reports, halved toward zero and never clamped.
TEST_P(MetricsFromDeviceTest, DerivesMarginsAndCentre) {
  const MetricsCase& c = GetParam();
  const PrinterMetrics m = MetricsFromDevice(c.pageWidth, c.pageHeight, c.physicalWidth,
                                             c.physicalHeight, c.offsetX, c.offsetY);
  EXPECT_EQ(m,
            (PrinterMetrics{c.pageWidth, c.pageHeight, c.physicalWidth, c.physicalHeight, c.offsetX,
                            c.offsetY, c.rightMargin, c.bottomMargin, c.centerX, c.centerY}));
  EXPECT_EQ(m.OffsetX + m.PageWidth + m.RightMargin, m.PhysicalWidth);
  EXPECT_EQ(m.OffsetY + m.PageHeight + m.BottomMargin, m.PhysicalHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, MetricsFromDeviceTest,
    testing::Values(
        MetricsCase{"Letter300", 2400, 3150, 2550, 3300, 75, 30, 75, 120, 1200, 1620},
        MetricsCase{"OddWidthTakesLowerHalf", 2400, 3150, 2551, 3300, 75, 30, 76, 120, 1200, 1620},
        MetricsCase{"ZeroReportedAsIs", 2400, 3150, 0, 0, 0, 0, -2400, -3150, 0, 0},
        // Offsets larger than half the sheet: the centre is negative and halves toward zero.
        MetricsCase{"NegativeCentreTruncatesTowardZero", 100, 100, 101, 101, 51, 1, -50, 0, 0, 49},
        MetricsCase{"NegativeOddCentre", 100, 100, 97, 99, 50, 0, -53, -1, -1, 49}),
    [](const testing::TestParamInfo<MetricsCase>& row) { return row.param.name; });

struct GridCase {
  std::string name;
  SheetGeometry geometry;
  int across;
  GridSize pageImage;
  int imageVignelWidth, imageVignelHeight;
  std::vector<int> imageColumns, imageRows;
  int deviceVignelWidth, deviceVignelHeight;
  std::vector<int> deviceColumns, deviceRows;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class SheetGridTest : public testing::TestWithParam<GridCase> {};

// Both grids have the sizes and positions worked out by hand for these printers.
TEST_P(SheetGridTest, MatchesWorkedValues) {
  const GridCase& c = GetParam();
  EXPECT_EQ(PageImageSize(c.geometry), c.pageImage);

  const SheetGrid image = PageImageGrid(c.geometry, c.across);
  EXPECT_EQ(image.VignelWidth, c.imageVignelWidth);
  EXPECT_EQ(image.VignelHeight, c.imageVignelHeight);
  EXPECT_EQ(image.Columns, c.imageColumns);
  EXPECT_EQ(image.Rows, c.imageRows);

  const SheetGrid device = DeviceSheetGrid(c.geometry, c.across);
  EXPECT_EQ(device.VignelWidth, c.deviceVignelWidth);
  EXPECT_EQ(device.VignelHeight, c.deviceVignelHeight);
  EXPECT_EQ(device.Columns, c.deviceColumns);
  EXPECT_EQ(device.Rows, c.deviceRows);

  EXPECT_EQ(PageImagePrintRect(c.geometry),
            Rect(0, 0, c.geometry.PageWidth - 1, c.geometry.PageHeight - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Printers, SheetGridTest,
    testing::Values(GridCase{"Portrait300Dpi4Across",
                             {300, 300, 2400, 3180, 525, 393, 525, 393},
                             4,
                             {1600, 2120},
                             350,
                             262,
                             {0, 400, 800, 1200},
                             {0, 312, 624, 936, 1248, 1560},
                             525,
                             393,
                             {0, 600, 1200, 1800},
                             {0, 468, 936, 1404, 1872, 2340}},
                    // The page image adds truncated steps and ends a fifth row exactly on its
                    // bottom edge; the device sheet's fifth row would end at 4805, past the page.
                    GridCase{"Landscape600Dpi5Across",
                             {600, 600, 6360, 4800, 1122, 841, 1122, 841},
                             5,
                             {2120, 1600},
                             374,
                             280,
                             {0, 424, 848, 1272, 1696},
                             {0, 330, 660, 990, 1320},
                             1122,
                             841,
                             {0, 1272, 2544, 3816, 5088},
                             {0, 991, 1982, 2973}},
                    // A cell taller than the page still gives its one row.
                    GridCase{"TallCellOneRow",
                             {300, 300, 2400, 3180, 1125, 3750, 1125, 3750},
                             2,
                             {1600, 2120},
                             750,
                             2500,
                             {0, 800},
                             {0},
                             1125,
                             3750,
                             {0, 1200},
                             {0}}),
    [](const testing::TestParamInfo<GridCase>& row) { return row.param.name; });

// A resolution of 0 is reported as a division by zero, not left to the hardware.
TEST(PageImageTest, ZeroResolutionRaisesDivisionByZero) {
  const SheetGeometry geometry{0, 0, 2400, 3180, 525, 393, 525, 393};
  EXPECT_THROW(PageImageSize(geometry), EDivByZero);
  EXPECT_THROW(PageImageGrid(geometry, 4), EDivByZero);
}

// The test page draws the cross with the default pen and closes both outlines at the corner worked
// out from the centre and the margins.
TEST(TestPageStrokesTest, CrossAndOutlinesOfLetterPrinter) {
  const PrinterMetrics metrics = MetricsFromDevice(2400, 3150, 2550, 3300, 75, 30);
  const std::vector<TestPageStroke> strokes = TestPageStrokes(metrics);
  ASSERT_EQ(strokes.size(), 4u);

  struct Expected {
    const char* name;
    TColor color;
    TPenStyle style;
    std::vector<std::pair<int, int>> points;
  };
  const Expected expected[] = {
      {"vertical cross line", clBlack, psSolid, {{1200, 0}, {1200, 3150}}},
      {"horizontal cross line", clBlack, psSolid, {{0, 1620}, {2400, 1620}}},
      {"green outline",
       clGreen,
       psDash,
       {{0, 1740}, {2399, 1740}, {2399, 3149}, {0, 3149}, {0, 1740}}},
      {"red outline",
       clRed,
       psDot,
       {{1275, 1740}, {2398, 1740}, {2398, 3148}, {1275, 3148}, {1275, 1740}}},
  };
  for (std::size_t k = 0; k < strokes.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_EQ(strokes[k].Pen.Color, expected[k].color);
    EXPECT_EQ(strokes[k].Pen.Style, expected[k].style);
    EXPECT_EQ(strokes[k].Pen.Width, 1);
    std::vector<std::pair<int, int>> points;
    for (const TPoint& p : strokes[k].Points) points.emplace_back(p.X, p.Y);
    EXPECT_EQ(points, expected[k].points);
  }
}

}  // namespace
