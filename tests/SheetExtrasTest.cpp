// Cut guides and the printer offset on the capture device: the guides lie in the middle of every
// gap of both printed jobs and never on a vignel; an offset moves the sheet, the page image and the
// test page by whole device pixels, and one that would push the sheet off the printable area stops
// the print before any job opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PrintLayout.h"
#include "PrintSheet.h"
#include "SheetExtras.h"
#include "TestPage.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "decoders/BmpReader.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr TColor kPictureColor = RGB(200, 40, 90);

// A Letter sheet with quarter-inch margins, at dpi.
PageGeometry LetterAt(int dpi) {
  PageGeometry geometry;
  geometry.DpiX = geometry.DpiY = dpi;
  geometry.PhysicalWidth = dpi * 85 / 10;
  geometry.PhysicalHeight = dpi * 11;
  geometry.OffsetX = geometry.OffsetY = dpi / 4;
  geometry.PageWidth = geometry.PhysicalWidth - dpi / 2;
  geometry.PageHeight = geometry.PhysicalHeight - dpi / 2;
  return geometry;
}

PrinterOffset Millimetres(int across, int down) {
  return PrinterOffset{across * PrinterOffset::kUnitsPerMillimetre,
                       down * PrinterOffset::kUnitsPerMillimetre};
}

// Where one guide lies across its gap: the gap's first pixel plus half the gap, less half the
// width.
struct GuideLine {
  int Start;  // first pixel across the line
  int Width;
  int Dash;  // dash length along the line; the space after each dash is as long
};

GuideLine GuideIn(int gapStart, int gap, int dpiAcross, int dpiAlong) {
  const int width = std::max(1, dpiAcross * 5 / 1000);
  return GuideLine{gapStart + gap / 2 - width / 2, width, std::max(1, dpiAlong * 5 / 100)};
}

class SheetExtrasFixture : public testing::Test {
 protected:
  void ComposeOn(const PageGeometry& geometry, int across) {
    TBitmap picture;
    FillBitmap(picture, 800, 600, kPictureColor);
    WriteBmpFile(picture_.string(), picture);
    auto backend = std::make_unique<CapturePrinter>(geometry);
    log_ = backend->Log();
    printer_ = std::make_unique<TPrinter>(std::move(backend));
    host_.FileName = picture_.string();
    host_.Border = bkNone;
    host_.Across = across;
    ComposeVignel(state_, *printer_, host_);
    ASSERT_EQ(state_.PrintReady, 'y');
  }

  std::unique_ptr<TBitmap> SavedPageImage() const {
    auto image = std::make_unique<TBitmap>();
    ReadBmpFile((dir_.Path() / "$$$.bmp").string(), *image);
    return image;
  }

  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.Path()};
  fs::path picture_ = dir_.Path() / "picture.bmp";
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TPrinter> printer_;
  ComposerState state_;
  WindowFilesHost host_;
};

// Every pixel of page that is not white lies inside one of the cells (and is the picture's colour)
// or is a guide's grey outside every cell. The cells make a grid, so a pixel is in one exactly when
// its column and its row both are.
void ExpectGuidesOnlyInGaps(const TBitmap& page, const SheetGrid& grid, TPoint shift) {
  std::vector<bool> inColumn(page.Width(), false);
  std::vector<bool> inRow(page.Height(), false);
  for (const int left : grid.Columns) {
    for (int x = left + shift.X; x < left + shift.X + grid.VignelWidth && x < page.Width(); ++x)
      inColumn[x] = true;
  }
  for (const int top : grid.Rows) {
    for (int y = top + shift.Y; y < top + shift.Y + grid.VignelHeight && y < page.Height(); ++y)
      inRow[y] = true;
  }
  long cellPixels = 0;
  long greyPixels = 0;
  long strayPixels = 0;
  for (int y = 0; y < page.Height(); ++y) {
    const std::uint32_t* row = page.ScanLine(y);
    for (int x = 0; x < page.Width(); ++x) {
      const TColor pixel = PixelToColor(row[x]);
      if (pixel == clWhite) continue;
      const bool inCell = inColumn[x] && inRow[y];
      if (inCell && pixel == kPictureColor) {
        ++cellPixels;
      } else if (!inCell && pixel == kCutGuideColor) {
        ++greyPixels;
      } else {
        ++strayPixels;
      }
    }
  }
  EXPECT_EQ(cellPixels, static_cast<long>(grid.VignelWidth) * grid.VignelHeight *
                            static_cast<long>(grid.Columns.size() * grid.Rows.size()))
      << "a cell is not wholly the picture";
  EXPECT_GT(greyPixels, 0) << "no guides";
  EXPECT_EQ(strayPixels, 0) << "a guide on a vignel, or something else on the page";
}

// Neutral greys between black and white: the guides' grey, blended with white where the page image
// is stretched onto the page.
long GreyPixels(const TBitmap& page) {
  long count = 0;
  for (int y = 0; y < page.Height(); ++y) {
    const std::uint32_t* row = page.ScanLine(y);
    for (int x = 0; x < page.Width(); ++x) {
      const TColor pixel = PixelToColor(row[x]);
      const int red = GetRValue(pixel);
      count += red == GetGValue(pixel) && red == GetBValue(pixel) && red > 0 && red < 255;
    }
  }
  return count;
}

// The guides of one grid at the places worked out from the resolution: dash, space, dash along the
// first vertical and horizontal guide, white either side of each line.
void ExpectGuidesAt(const TBitmap& page, const SheetGrid& grid, int dpi, int gapX, int gapY,
                    TPoint shift) {
  for (const int left : grid.Columns) {
    SCOPED_TRACE("guide right of the column at x " + std::to_string(left));
    const GuideLine line = GuideIn(left + grid.VignelWidth, gapX, dpi, dpi);
    const int x = line.Start + shift.X;
    const int y = shift.Y;
    for (int k = 0; k < line.Width; ++k) {
      EXPECT_EQ(page.Pixel(x + k, y), kCutGuideColor);
      EXPECT_EQ(page.Pixel(x + k, y + line.Dash - 1), kCutGuideColor) << "end of the first dash";
      EXPECT_EQ(page.Pixel(x + k, y + line.Dash), clWhite) << "the first space";
      EXPECT_EQ(page.Pixel(x + k, y + 2 * line.Dash), kCutGuideColor) << "the second dash";
    }
    EXPECT_EQ(page.Pixel(x - 1, y), clWhite) << "wider than its width, to the left";
    EXPECT_EQ(page.Pixel(x + line.Width, y), clWhite) << "wider than its width, to the right";
  }
  for (const int top : grid.Rows) {
    const GuideLine line = GuideIn(top + grid.VignelHeight, gapY, dpi, dpi);
    const int y = line.Start + shift.Y;
    if (y + line.Width > page.Height()) continue;  // the gap below the last row may leave the page
    SCOPED_TRACE("guide below the row at y " + std::to_string(top));
    const int x = shift.X;
    for (int k = 0; k < line.Width; ++k) {
      EXPECT_EQ(page.Pixel(x, y + k), kCutGuideColor);
      EXPECT_EQ(page.Pixel(x + line.Dash, y + k), clWhite) << "the first space";
      EXPECT_EQ(page.Pixel(x + 2 * line.Dash, y + k), kCutGuideColor) << "the second dash";
    }
    EXPECT_EQ(page.Pixel(x, y - 1), clWhite);
    EXPECT_EQ(page.Pixel(x, y + line.Width), clWhite);
  }
}

struct GuideCase {
  std::string name;
  int dpi;
  int across;
};
void PrintTo(const GuideCase& c, std::ostream* os) { *os << c.name; }

class CutGuideTest : public SheetExtrasFixture, public testing::WithParamInterface<GuideCase> {};

// Both jobs of a print with cut guides carry a dashed grey line in the middle of every gap, at the
// widths and dash lengths the resolution gives, and nothing of them inside a cell.
TEST_P(CutGuideTest, GuidesLieInTheMiddleOfEveryGap) {
  const GuideCase& c = GetParam();
  ComposeOn(LetterAt(c.dpi), c.across);
  PrintExtras extras;
  extras.CutGuides = true;
  PrintSheet(state_, *printer_, host_, c.across, extras);
  ASSERT_EQ(log_->Jobs.size(), 2u);

  const SheetGeometry geometry = SheetGeometryOf(state_);
  {
    SCOPED_TRACE("device sheet");
    const SheetGrid grid = DeviceSheetGrid(geometry, c.across);
    const TBitmap& page = log_->Jobs[1].Page;
    ExpectGuidesAt(page, grid, c.dpi, c.dpi / 4, c.dpi / 4, TPoint{});
    ExpectGuidesOnlyInGaps(page, grid, TPoint{});
  }
  {
    SCOPED_TRACE("page image");
    const SheetGrid grid = PageImageGrid(geometry, c.across);
    const std::unique_ptr<TBitmap> image = SavedPageImage();
    ExpectGuidesAt(*image, grid, kPageImageDpi, grid.ColumnStep - grid.VignelWidth,
                   grid.RowStep - grid.VignelHeight, TPoint{});
    // The page image is stretched onto the page: the printed job carries its grey, too.
    EXPECT_GT(GreyPixels(log_->Jobs[0].Page), 0);
  }
  EXPECT_EQ(CountPixels(*state_.VignelBitmap, kCutGuideColor, 0, 0, state_.VignelBitmap->Width(),
                        state_.VignelBitmap->Height()),
            0)
      << "a guide on the vignel itself";
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, CutGuideTest,
    testing::Values(GuideCase{"Dpi300Across2", 300, 2}, GuideCase{"Dpi300Across4", 300, 4},
                    GuideCase{"Dpi300Across9", 300, 9}, GuideCase{"Dpi600Across2", 600, 2},
                    GuideCase{"Dpi600Across4", 600, 4}, GuideCase{"Dpi600Across9", 600, 9}),
    [](const testing::TestParamInfo<GuideCase>& row) { return row.param.name; });

// Guides are off unless asked for: the same print without them has no grey at all.
TEST_F(SheetExtrasFixture, NoGuidesUnlessAskedFor) {
  ComposeOn(LetterAt(300), 4);
  PrintSheet(state_, *printer_, host_, 4);
  ASSERT_EQ(log_->Jobs.size(), 2u);
  for (const CapturedJob& job : log_->Jobs) EXPECT_EQ(GreyPixels(job.Page), 0);
}

// A gap the vignels fill (the picture changed size since the cells were laid out) gets no guide.
TEST(CutGuideDashes, NoneWhereTheVignelsFillTheGap) {
  SheetGrid grid;
  grid.VignelWidth = 100;
  grid.VignelHeight = 100;
  grid.ColumnStep = 100;
  grid.RowStep = 100;
  grid.Columns = {0, 100};
  grid.Rows = {0};
  EXPECT_TRUE(CutGuideDashes(grid, 1000, 1000, 300, 300).empty());
}

struct OffsetCase {
  std::string name;
  int dpi;
  PrinterOffset offset;
  TPoint pixels;  // the offset in device pixels
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class OffsetPlacementTest : public SheetExtrasFixture,
                            public testing::WithParamInterface<OffsetCase> {};

// Both jobs and their guides move by the offset in whole device pixels.
TEST_P(OffsetPlacementTest, SheetAndPageImageMove) {
  const OffsetCase& c = GetParam();
  ComposeOn(LetterAt(c.dpi), 4);
  ASSERT_EQ(OffsetInDevicePixels(c.offset, c.dpi, c.dpi).X, c.pixels.X);
  ASSERT_EQ(OffsetInDevicePixels(c.offset, c.dpi, c.dpi).Y, c.pixels.Y);
  PrintExtras extras;
  extras.CutGuides = true;
  extras.Offset = c.offset;
  PrintSheet(state_, *printer_, host_, 4, extras);
  ASSERT_EQ(log_->Jobs.size(), 2u);

  const SheetGeometry geometry = SheetGeometryOf(state_);
  const SheetGrid grid = DeviceSheetGrid(geometry, 4);
  ExpectGuidesAt(log_->Jobs[1].Page, grid, c.dpi, c.dpi / 4, c.dpi / 4, c.pixels);
  ExpectGuidesOnlyInGaps(log_->Jobs[1].Page, grid, c.pixels);

  // The page image's first cell starts at the offset, its left and top edges white before it.
  const TBitmap& image = log_->Jobs[0].Page;
  EXPECT_EQ(image.Pixel(c.pixels.X + 2, c.pixels.Y + 2), kPictureColor);
  if (c.pixels.X > 0) {
    EXPECT_EQ(image.Pixel(c.pixels.X - 1, c.pixels.Y + 2), clWhite);
  }
  if (c.pixels.Y > 0) {
    EXPECT_EQ(image.Pixel(c.pixels.X + 2, c.pixels.Y - 1), clWhite);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, OffsetPlacementTest,
    testing::Values(
        OffsetCase{"None", 300, {}, {0, 0}},
        OffsetCase{"OneAndTwoMillimetres", 300, Millimetres(1, 2), {12, 24}},
        OffsetCase{"TenthInchAcross", 300, {PrinterOffset::kUnitsPerInch / 10, 0}, {30, 0}},
        OffsetCase{
            "HalfMillimetreDownAt600", 600, {0, PrinterOffset::kUnitsPerMillimetre / 2}, {0, 12}}),
    [](const testing::TestParamInfo<OffsetCase>& row) { return row.param.name; });

struct RefusalCase {
  std::string name;
  PrinterOffset offset;
  std::string edge;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class OffsetRefusalTest : public SheetExtrasFixture,
                          public testing::WithParamInterface<RefusalCase> {};

// An offset that pushes any part of the sheet (or of its guides) off the printable area is refused
// with the edge it crosses, before the indicator shows and before any job opens.
TEST_P(OffsetRefusalTest, NothingIsPrinted) {
  const RefusalCase& c = GetParam();
  ComposeOn(LetterAt(300), 4);
  PrintExtras extras;
  extras.CutGuides = true;
  extras.Offset = c.offset;
  const std::string expected = "past the " + c.edge + " edge of the printable area";
  try {
    PrintSheet(state_, *printer_, host_, 4, extras);
    ADD_FAILURE() << "printed";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
  }
  try {
    PrintDeviceSheet(state_, *printer_, 4, extras);
    ADD_FAILURE() << "printed";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
  }
  EXPECT_TRUE(log_->Jobs.empty());
  EXPECT_EQ(host_.IndicatorShown, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, OffsetRefusalTest,
    testing::Values(RefusalCase{"OneMillimetreLeft", Millimetres(-1, 0), "left"},
                    RefusalCase{"OneMillimetreUp", Millimetres(0, -1), "top"},
                    RefusalCase{"PastTheRightEdge", Millimetres(10, 0), "right"},
                    RefusalCase{"PastTheBottomEdge", Millimetres(0, 60), "bottom"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// The guide below the last row counts as part of the sheet: an offset down that keeps every vignel
// on the page but pushes that guide off it is refused; without guides it prints.
TEST_F(SheetExtrasFixture, GuidesCountAsPartOfTheSheet) {
  ComposeOn(LetterAt(300), 4);
  const SheetGeometry geometry = SheetGeometryOf(state_);
  const SheetGrid grid = DeviceSheetGrid(geometry, 4);
  const int vignelsBottom = grid.Rows.back() + grid.VignelHeight;
  const int guidesBottom =
      SheetExtent(grid, CutGuideDashes(grid, geometry.PageWidth, geometry.PageHeight, 300, 300))
          .Bottom;
  ASSERT_GT(guidesBottom, vignelsBottom);
  const int down =
      geometry.PageHeight - vignelsBottom;  // in pixels; 300 dpi makes them inches / 300
  ASSERT_GT(guidesBottom + down, geometry.PageHeight);
  PrintExtras extras;
  extras.Offset = PrinterOffset{0, down * PrinterOffset::kUnitsPerInch / 300};
  PrintDeviceSheet(state_, *printer_, 4, extras);
  EXPECT_EQ(log_->Jobs.size(), 1u);
  extras.CutGuides = true;
  EXPECT_THROW(PrintDeviceSheet(state_, *printer_, 4, extras), Exception);
  EXPECT_EQ(log_->Jobs.size(), 1u);
}

// The test page moves by the offset, negative ones included: its cross lands on the shifted centre.
TEST_F(SheetExtrasFixture, TestPageMoves) {
  ComposeOn(LetterAt(300), 4);
  PrintExtras extras;
  extras.Offset = Millimetres(-2, 3);  // -24, 35 pixels
  PrinterMetrics metrics;
  PrintTestPage(metrics, *printer_, extras);
  ASSERT_EQ(log_->Jobs.size(), 1u);
  const TBitmap& page = log_->Jobs[0].Page;
  const int x = metrics.CenterX - 24;
  const int y = metrics.CenterY + 35;
  EXPECT_EQ(page.Pixel(x, 100), clBlack);
  EXPECT_EQ(page.Pixel(metrics.CenterX, 100), clWhite);
  EXPECT_EQ(page.Pixel(100, y), clBlack);
  EXPECT_EQ(page.Pixel(100, metrics.CenterY), clWhite);
  // Where it must land stays the paper's middle: the offset is there to bring it there.
  EXPECT_EQ(CrossPositionLine(metrics, 300, 300),
            "cross at 4.25 x 5.50 in from the paper's left and top edges");
}

struct RoundingCase {
  std::string name;
  std::int64_t units;
  int dpi;
  int pixels;
};
void PrintTo(const RoundingCase& c, std::ostream* os) { *os << c.name; }

class OffsetRoundingTest : public testing::TestWithParam<RoundingCase> {};

// Offsets become whole device pixels by rounding to the nearest, halves away from zero both ways.
TEST_P(OffsetRoundingTest, RoundsToTheNearestPixel) {
  const RoundingCase& c = GetParam();
  EXPECT_EQ(OffsetInDevicePixels(PrinterOffset{c.units, c.units}, c.dpi, c.dpi).X, c.pixels);
  EXPECT_EQ(OffsetInDevicePixels(PrinterOffset{c.units, c.units}, c.dpi, c.dpi).Y, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, OffsetRoundingTest,
    testing::Values(RoundingCase{"Zero", 0, 300, 0},
                    RoundingCase{"OneMillimetreAt300", 100000, 300, 12},
                    RoundingCase{"MinusOneMillimetreAt300", -100000, 300, -12},
                    // At 254 dpi a pixel is exactly 10000 units.
                    RoundingCase{"HalfPixelUp", 5000, 254, 1},
                    RoundingCase{"HalfPixelDown", -5000, 254, -1},
                    RoundingCase{"JustUnderHalf", 4999, 254, 0},
                    RoundingCase{"JustOverHalfDown", -5001, 254, -1},
                    RoundingCase{"OneInchAt600", PrinterOffset::kUnitsPerInch, 600, 600}),
    [](const testing::TestParamInfo<RoundingCase>& row) { return row.param.name; });

struct CutOffCase {
  const char* name;
  TRect extent;  // the sheet on a 2400 x 3000 page; taller than it when the page cuts it off
  TPoint shift;
  const char* refusedEdge;  // nullptr: allowed
};
void PrintTo(const CutOffCase& c, std::ostream* os) { *os << c.name; }

class CutOffSheetTest : public testing::TestWithParam<CutOffCase> {};

// A sheet the page already cuts off is judged by the part on the page: without an offset it always
// prints, and an offset may still not push that part off.
TEST_P(CutOffSheetTest, OnlyThePartOnThePageIsJudged) {
  const CutOffCase& c = GetParam();
  if (c.refusedEdge == nullptr) {
    EXPECT_NO_THROW(RefuseOffsetOffPage(c.extent, c.shift, 2400, 3000));
    return;
  }
  try {
    RefuseOffsetOffPage(c.extent, c.shift, 2400, 3000);
    ADD_FAILURE() << "not refused";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find(std::string("past the ") + c.refusedEdge + " edge"),
              std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, CutOffSheetTest,
    testing::Values(CutOffCase{"TallSheetWithoutOffset", {0, 0, 1200, 90000}, {0, 0}, nullptr},
                    CutOffCase{"TallSheetMovedAcross", {0, 0, 1200, 90000}, {300, 0}, nullptr},
                    CutOffCase{"TallSheetPushedUp", {0, 0, 1200, 90000}, {0, -1}, "top"},
                    CutOffCase{"TallSheetPushedDown", {0, 0, 1200, 90000}, {0, 1}, "bottom"},
                    CutOffCase{"WideSheetPushedRight", {0, 0, 5000, 1000}, {1, 0}, "right"},
                    CutOffCase{"SheetThatFitsPushedOff", {0, 0, 2000, 2900}, {0, 101}, "bottom"}),
    [](const testing::TestParamInfo<CutOffCase>& row) { return row.param.name; });

}  // namespace
