// Cut guides and the printer calibration on the capture device: the guides lie in the middle of
// every gap of both printed jobs and never on a vignel; an offset moves the sheet, the page image
// and the test page by whole device pixels, and one that would push the sheet off the printable
// area stops the print before any job opens; a scale places every vignel and guide where the scaled
// sheet puts it, to the pixel, across the whole page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "SheetPlacement.h"
#include "TestPage.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "decoders/PictureRead.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr TColor kPictureColor = RGB(200, 40, 90);
constexpr TColor kFrameColor = RGB(20, 60, 200);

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

// A4 with quarter-inch margins, at dpi.
PageGeometry A4At(int dpi) {
  PageGeometry geometry;
  geometry.DpiX = geometry.DpiY = dpi;
  geometry.PhysicalWidth = static_cast<int>(std::lround(210 * dpi / 25.4));
  geometry.PhysicalHeight = static_cast<int>(std::lround(297 * dpi / 25.4));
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
  void ComposeOn(const PageGeometry& geometry, int across, int border = bkNone) {
    TBitmap picture;
    FillBitmap(picture, 800, 600, kPictureColor);
    WriteBmpFile(picture_.string(), picture);
    auto backend = std::make_unique<CapturePrinter>(geometry);
    log_ = backend->Log();
    printer_ = std::make_unique<TPrinter>(std::move(backend));
    host_.FileName = picture_.string();
    host_.Border = border;
    host_.Color = kFrameColor;
    host_.Across = across;
    ComposeVignel(state_, *printer_, host_);
    ASSERT_EQ(state_.PrintReady, 'y');
  }

  std::unique_ptr<TBitmap> SavedPageImage() const {
    auto image = std::make_unique<TBitmap>();
    ReadPictureFile((dir_.Path() / "$$$.bmp").string(), PictureFormat::Bmp, *image);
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

// Where the scaled sheet puts a box nominalLength long from nominalStart, worked out here from the
// rule itself: its length divided by the scale, rounded, centred on where the scale puts its
// middle.
struct Span {
  int Start;
  int Length;
  int End() const { return Start + Length; }
};

Span ScaledBox(double nominalStart, double nominalLength, double scale) {
  const int length = static_cast<int>(std::floor(nominalLength / scale + 0.5));
  const double middle = (nominalStart + nominalLength / 2) / scale;
  return Span{static_cast<int>(std::floor(middle - length / 2.0 + 0.5)), length};
}

struct ScaleCase {
  std::string name;
  int dpi;
  PageGeometry (*paper)(int dpi);
  PrinterScale scale;
  PrinterOffset offset;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ScaledPlacementTest : public SheetExtrasFixture,
                            public testing::WithParamInterface<ScaleCase> {
 protected:
  // Every cell of the nominal grid (its left and top edges every step, its vignel's size) lies on
  // page exactly where the scaled sheet puts it, moved by shift: the picture's colour to its first
  // and last pixel each way, white just outside; and no other pixel has the picture's colour.
  void ExpectScaledCellsAt(const TBitmap& page, int columns, int rows, int columnStep, int rowStep,
                           int vignelWidth, int vignelHeight, TPoint shift) {
    const PrinterScale& scale = GetParam().scale;
    long expected = 0;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const int nominalLeft = column * columnStep;
        const int nominalTop = row * rowStep;
        const Span across = ScaledBox(nominalLeft, vignelWidth, scale.Across);
        const Span down = ScaledBox(nominalTop, vignelHeight, scale.Down);
        // The rule itself: no edge strays a pixel from its exact place, however far along.
        ASSERT_LT(std::abs(across.End() - (nominalLeft + vignelWidth) / scale.Across), 1.0);
        ASSERT_LT(std::abs(down.End() - (nominalTop + vignelHeight) / scale.Down), 1.0);
        const int left = across.Start + shift.X;
        const int top = down.Start + shift.Y;
        const int right = std::min(across.End() + shift.X, page.Width());
        const int bottom = std::min(down.End() + shift.Y, page.Height());
        SCOPED_TRACE("cell in row " + std::to_string(row) + ", column " + std::to_string(column) +
                     " at " + std::to_string(left) + ", " + std::to_string(top));
        const int middleX = (left + right) / 2;
        const int middleY = (top + bottom) / 2;
        EXPECT_EQ(page.Pixel(left, top), kPictureColor);
        EXPECT_EQ(page.Pixel(right - 1, bottom - 1), kPictureColor);
        if (left > 0) {
          EXPECT_EQ(page.Pixel(left - 1, middleY), clWhite);
        }
        if (top > 0) {
          EXPECT_EQ(page.Pixel(middleX, top - 1), clWhite);
        }
        if (right < page.Width()) {
          EXPECT_EQ(page.Pixel(right, middleY), clWhite);
        }
        if (bottom < page.Height()) {
          EXPECT_EQ(page.Pixel(middleX, bottom), clWhite);
        }
        expected += static_cast<long>(right - left) * (bottom - top);
      }
    }
    EXPECT_EQ(CountPixels(page, kPictureColor, 0, 0, page.Width(), page.Height()), expected)
        << "picture outside the scaled cells, or cells not wholly the picture";
  }

  // The first dash of the guide after every column and below every row, where the scaled sheet
  // puts it: grey across its whole width and to its last pixel along, white either side and after.
  void ExpectScaledGuidesAt(const TBitmap& page, int columns, int rows, int columnStep, int rowStep,
                            int vignelWidth, int vignelHeight, int dpi, int nominalPageWidth,
                            int nominalPageHeight, TPoint shift) {
    const PrinterScale& scale = GetParam().scale;
    for (int column = 0; column < columns; ++column) {
      const GuideLine line =
          GuideIn(column * columnStep + vignelWidth, columnStep - vignelWidth, dpi, dpi);
      if (line.Start + line.Width > nominalPageWidth) continue;
      const Span across = ScaledBox(line.Start, line.Width, scale.Across);
      const Span dash = ScaledBox(0, line.Dash, scale.Down);
      SCOPED_TRACE("guide after column " + std::to_string(column));
      const int y = dash.Start + shift.Y;
      for (int x = across.Start; x < across.End(); ++x) {
        EXPECT_EQ(page.Pixel(x + shift.X, y), kCutGuideColor);
        EXPECT_EQ(page.Pixel(x + shift.X, dash.End() - 1 + shift.Y), kCutGuideColor);
        EXPECT_EQ(page.Pixel(x + shift.X, dash.End() + shift.Y), clWhite) << "the first space";
      }
      EXPECT_EQ(page.Pixel(across.Start - 1 + shift.X, y), clWhite);
      EXPECT_EQ(page.Pixel(across.End() + shift.X, y), clWhite);
    }
    for (int row = 0; row < rows; ++row) {
      const GuideLine line =
          GuideIn(row * rowStep + vignelHeight, rowStep - vignelHeight, dpi, dpi);
      if (line.Start + line.Width > nominalPageHeight) continue;
      const Span down = ScaledBox(line.Start, line.Width, scale.Down);
      const Span dash = ScaledBox(0, line.Dash, scale.Across);
      SCOPED_TRACE("guide below row " + std::to_string(row));
      const int x = dash.Start + shift.X;
      for (int y = down.Start; y < down.End(); ++y) {
        EXPECT_EQ(page.Pixel(x, y + shift.Y), kCutGuideColor);
        EXPECT_EQ(page.Pixel(dash.End() - 1 + shift.X, y + shift.Y), kCutGuideColor);
        EXPECT_EQ(page.Pixel(dash.End() + shift.X, y + shift.Y), clWhite) << "the first space";
      }
      EXPECT_EQ(page.Pixel(x, down.Start - 1 + shift.Y), clWhite);
      EXPECT_EQ(page.Pixel(x, down.End() + shift.Y), clWhite);
    }
  }
};

// With a printer scale, the device job draws every vignel and every dash of the cut guides at the
// place the scaled sheet gives it in whole device pixels, 0 px off from the first to the last row
// and column; the page image does the same in its own 200-dpi pixels; the vignel is drawn once at
// its scaled size, not stretched.
TEST_P(ScaledPlacementTest, EveryVignelAndGuideAtItsScaledPlace) {
  const ScaleCase& c = GetParam();
  constexpr int kAcross = 3;
  ComposeOn(c.paper(c.dpi), kAcross);
  PrintExtras extras;
  extras.CutGuides = true;
  extras.Scale = c.scale;
  extras.Offset = c.offset;
  PrintSheet(state_, *printer_, host_, kAcross, extras);
  ASSERT_EQ(log_->Jobs.size(), 2u);
  ASSERT_TRUE(state_.ScaledVignelBitmap);
  const int vignelWidth = state_.VignelBitmap->Width();
  const int vignelHeight = state_.VignelBitmap->Height();
  EXPECT_EQ(state_.ScaledVignelBitmap->Width(), ScaledBox(0, vignelWidth, c.scale.Across).Length);
  EXPECT_EQ(state_.ScaledVignelBitmap->Height(), ScaledBox(0, vignelHeight, c.scale.Down).Length);

  const SheetGeometry geometry = SheetGeometryOf(state_);
  const int nominalWidth = static_cast<int>(std::floor(geometry.PageWidth * c.scale.Across + 1e-9));
  const int nominalHeight = static_cast<int>(std::floor(geometry.PageHeight * c.scale.Down + 1e-9));
  {
    SCOPED_TRACE("device sheet");
    const int columnStep = geometry.CellWidth + c.dpi / 4;
    const int rowStep = geometry.CellHeight + c.dpi / 4;
    const int rows =
        static_cast<int>(DeviceSheetGrid(NominalGeometry(geometry, c.scale), kAcross).Rows.size());
    ASSERT_GE(rows, 2);
    const TPoint shift = OffsetInDevicePixels(c.offset, c.dpi, c.dpi);
    const TBitmap& page = log_->Jobs[1].Page;
    ExpectScaledCellsAt(page, kAcross, rows, columnStep, rowStep, vignelWidth, vignelHeight, shift);
    ExpectScaledGuidesAt(page, kAcross, rows, columnStep, rowStep, vignelWidth, vignelHeight, c.dpi,
                         nominalWidth, nominalHeight, shift);
  }
  {
    SCOPED_TRACE("page image");
    const auto at200 = [&](long long length) { return static_cast<int>(length * 200 / c.dpi); };
    const int columnStep = at200(geometry.CellWidth + c.dpi / 4);
    const int rowStep = at200(geometry.CellHeight + c.dpi / 4);
    const int rows =
        static_cast<int>(PageImageGrid(NominalGeometry(geometry, c.scale), kAcross).Rows.size());
    const std::unique_ptr<TBitmap> image = SavedPageImage();
    ExpectScaledCellsAt(*image, kAcross, rows, columnStep, rowStep, at200(vignelWidth),
                        at200(vignelHeight), TPoint{});
    ExpectScaledGuidesAt(*image, kAcross, rows, columnStep, rowStep, at200(vignelWidth),
                         at200(vignelHeight), kPageImageDpi, at200(nominalWidth),
                         at200(nominalHeight), TPoint{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, ScaledPlacementTest,
    testing::Values(
        ScaleCase{"Dpi300LetterSmallAcrossAndDown", 300, LetterAt, {0.996, 0.99}, {}},
        ScaleCase{"Dpi300LetterLargeWithOffset", 300, LetterAt, {1.004, 1.012}, Millimetres(1, 2)},
        ScaleCase{"Dpi300A4SmallAcrossLargeDown", 300, A4At, {0.97, 1.03}, {}},
        ScaleCase{"Dpi300A4AtTheLimits", 300, A4At, {0.9, 1.1}, {}},
        ScaleCase{
            "Dpi600LetterLargeAcrossSmallDown", 600, LetterAt, {1.0125, 0.993}, Millimetres(0, 1)},
        ScaleCase{"Dpi600A4Small", 600, A4At, {0.9975, 0.996}, {}}),
    [](const testing::TestParamInfo<ScaleCase>& row) { return row.param.name; });

// A framed vignel on a scaled printer is drawn at its scaled size from the picture, not stretched
// from the composed one: each printed cell holds only the frame's and the picture's colours (a
// stretched frame would blur into the picture), and its frame is whole pixels as wide on every
// side.
TEST_F(SheetExtrasFixture, ScaledFrameStaysWholePixels) {
  ComposeOn(LetterAt(300), 3, bkBox);
  PrintExtras extras;
  extras.Scale = PrinterScale{0.993, 1.013};
  PrintSheet(state_, *printer_, host_, 3, extras);
  ASSERT_EQ(log_->Jobs.size(), 2u);
  const TBitmap& page = log_->Jobs[1].Page;
  const PlacedSheet placed = PlaceDeviceSheet(SheetGeometryOf(state_), 3, extras, {});
  for (const TRect& cell : placed.Cells) {
    const long area = static_cast<long>(cell.Width()) * cell.Height();
    const long frame = CountPixels(page, kFrameColor, cell.Left, cell.Top, cell.Right, cell.Bottom);
    const long picture =
        CountPixels(page, kPictureColor, cell.Left, cell.Top, cell.Right, cell.Bottom);
    EXPECT_GT(frame, 0);
    EXPECT_EQ(frame + picture, area)
        << "a blended pixel in the cell at " << cell.Left << ", " << cell.Top;
    int left = 0;
    while (page.Pixel(cell.Left + left, cell.Top + cell.Height() / 2) == kFrameColor) ++left;
    int right = 0;
    while (page.Pixel(cell.Right - 1 - right, cell.Top + cell.Height() / 2) == kFrameColor) ++right;
    EXPECT_EQ(left, right);
  }
}

}  // namespace
