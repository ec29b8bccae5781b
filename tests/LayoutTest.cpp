// Cell and vignel sizes from the printer's page, its resolution, the column count and the picture.

#include <gtest/gtest.h>

#include <string>

#include "ComposerState.h"
#include "CompositionFixtures.h"
#include "Layout.h"
#include "SheetLayout.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

namespace {

struct LayoutCase {
  const char* name;
  int dpi;
  int pageWidth;
  int pageHeight;
  int across;
  int pictureWidth;
  int pictureHeight;
  int cellWidth;
  int cellHeight;
  int sheetRows;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// The cell follows the printable width and the column count, its height the picture's proportions,
// and the printed sheet holds as many rows as fit the page.
TEST_P(LayoutTest, SizesTheCellFromPageAndPicture) {
  const LayoutCase& c = GetParam();
  auto printer = MakeCapturePrinter(c.dpi, c.pageWidth, c.pageHeight);
  ComposerState state;
  state.SourceWidth = c.pictureWidth;
  state.SourceHeight = c.pictureHeight;

  ComputeLayout(state, *printer, c.across);

  EXPECT_EQ(state.PageWidth, c.pageWidth);
  EXPECT_EQ(state.PageHeight, c.pageHeight);
  EXPECT_EQ(state.DpiX, c.dpi);
  EXPECT_EQ(state.DpiY, c.dpi);
  EXPECT_EQ(state.CellWidth, c.cellWidth);
  EXPECT_EQ(state.CellHeight, c.cellHeight);
  EXPECT_EQ(state.VignelWidth, c.cellWidth);
  EXPECT_EQ(state.VignelHeight, c.cellHeight);
  EXPECT_EQ(GridRowCount(state.CellHeight, state.CellHeight + state.DpiY / 4, state.PageHeight),
            c.sheetRows);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    testing::Values(
        LayoutCase{"Letter300TwoAcross", 300, 2400, 3180, 2, 800, 600, 1125, 843, 3},
        LayoutCase{"Letter300FourAcross", 300, 2400, 3180, 4, 800, 600, 525, 393, 6},
        LayoutCase{"Letter300NineAcross", 300, 2400, 3180, 9, 800, 600, 191, 143, 14},
        LayoutCase{"Letter600FourAcross", 600, 4800, 6360, 4, 800, 600, 1050, 787, 6},
        LayoutCase{"PortraitInWideCell", 300, 2450, 3180, 2, 1500, 2000, 1150, 1533, 2},
        LayoutCase{"PortraitTallerThanPage", 300, 2400, 3180, 2, 600, 2000, 1125, 3750, 1},
        LayoutCase{"VeryWidePictureGivesZeroHeight", 300, 2400, 3180, 4, 2000, 1, 525, 0, 43},
        LayoutCase{"ProductBeyond32Bits", 300, 2400, 3180, 4, 5000000, 10000000, 525, 1050, 2}),
    [](const testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

struct UnsettledCase {
  const char* name;
  int pageWidth;
  const char* error;  // nullptr: no error
};

class UnsettledLayoutTest : public testing::TestWithParam<UnsettledCase> {};

// A cell width of 0, a negative one and a picture 0 pixels wide leave the previous cell and vignel
// sizes in place; the last two fail with a message saying why.
TEST_P(UnsettledLayoutTest, KeepsThePreviousCell) {
  const UnsettledCase& c = GetParam();
  auto printer = MakeCapturePrinter(300, c.pageWidth, 3180);
  ComposerState state;
  state.SourceWidth = 800;
  state.SourceHeight = 600;
  state.CellWidth = 11;
  state.CellHeight = 22;
  state.VignelWidth = 33;
  state.VignelHeight = 44;

  if (c.error == nullptr) {
    ComputeLayout(state, *printer, 4);
  } else {
    try {
      ComputeLayout(state, *printer, 4);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }

  EXPECT_EQ(state.PageWidth, c.pageWidth);
  EXPECT_EQ(state.DpiX, 300);
  EXPECT_EQ(state.CellHeight, 22);
  EXPECT_EQ(state.VignelWidth, 33);
  EXPECT_EQ(state.VignelHeight, 44);
}

INSTANTIATE_TEST_SUITE_P(
    Unsettled, UnsettledLayoutTest,
    testing::Values(
        UnsettledCase{"ExactlyFourQuarterInches", 300, nullptr},
        UnsettledCase{"ThreePixelsMoreStillZero", 303, nullptr},
        UnsettledCase{
            "NegativeCellWidth", 296,
            "The printable width of 296 pixels (0.99 in at 300 dpi) is too small for 4 vignels "
            "across"},
        UnsettledCase{
            "NoPrintablePage", 0,
            "The printable width of 0 pixels (0.00 in at 300 dpi) is too small for 4 vignels "
            "across"}),
    [](const testing::TestParamInfo<UnsettledCase>& row) { return std::string(row.param.name); });

// A picture 0 pixels wide fails with the division-by-zero error once the new cell width is set.
TEST(LayoutFailureTest, EmptyPictureDividesByZero) {
  auto printer = MakeCapturePrinter(300, 2400, 3180);
  ComposerState state;
  state.CellHeight = 22;

  EXPECT_THROW(
      {
        try {
          ComputeLayout(state, *printer, 4);
        } catch (const EDivByZero& e) {
          EXPECT_STREQ(e.what(), "Division by zero");
          throw;
        }
      },
      EDivByZero);
  EXPECT_EQ(state.CellWidth, 525);
  EXPECT_EQ(state.CellHeight, 22);
}

// Without a printer the layout fails with the printer's error.
TEST(LayoutFailureTest, NoPrinter) {
  TPrinter printer;
  ComposerState state;
  EXPECT_THROW(ComputeLayout(state, printer, 4), EPrinter);
}

}  // namespace
