// The arithmetic behind the printed pages: printer metrics, the two sheet grids and the test page's
// strokes, from the printer and cell sizes alone.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "MetricsPrintTo.h"
#include "PrintLayout.h"
#include "SheetScale.h"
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

// The scale rule: a box keeps its nominal size divided by the scale, rounded, and is centred on
// where the scale puts its middle; so each edge lands within three quarters of a device pixel of
// its exact place, however far along the page, and nothing adds up. Scale 1 changes nothing.
TEST(ScaledSpanTest, EveryEdgeWithinThreeQuartersOfAPixel) {
  for (const double scale : {0.9, 0.95, 0.99, 0.996, 1.0, 1.003, 1.0125, 1.1}) {
    for (int start = -40; start < 12000; start += 37) {
      for (const int length : {1, 2, 3, 74, 75, 525, 1125}) {
        const ScaledPlace place = ScaledSpan(start, length, scale);
        ASSERT_EQ(place.Length, static_cast<int>(std::floor(length / scale + 0.5)));
        ASSERT_LE(std::abs(place.Start - start / scale), 0.75)
            << "scale " << scale << ", box " << start << " + " << length;
        ASSERT_LE(std::abs(place.Start + place.Length - (start + length) / scale), 0.75)
            << "scale " << scale << ", box " << start << " + " << length;
        if (scale == 1.0) {
          ASSERT_EQ(place, (ScaledPlace{start, length}));
        }
      }
    }
  }
}

// Named places: a box on a printer that prints 0.4 % small is drawn 0.4 % larger about its middle;
// the nominal page a device page covers is the device page times the scale, whole pixels only.
TEST(ScaledSpanTest, NamedPlaces) {
  EXPECT_EQ(ScaledSpan(1800, 525, 0.996), (ScaledPlace{1807, 527}));
  EXPECT_EQ(ScaledSpan(0, 2400, 1.003), (ScaledPlace{0, 2393}));
  EXPECT_EQ(ScaledRect(Rect(600, 468, 1125, 861), PrinterScale{0.996, 1.003}),
            Rect(602, 467, 1129, 859));
  EXPECT_EQ(ScaledRect(Rect(600, 468, 1125, 861), PrinterScale{}), Rect(600, 468, 1125, 861));
  EXPECT_EQ(NominalLength(3000, 0.9), 2700);
  EXPECT_EQ(NominalLength(2400, 0.996), 2390);
  EXPECT_EQ(NominalLength(2400, 1.003), 2407);
}

}  // namespace
