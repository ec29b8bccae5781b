// The page preview: the page scaled to 400 pixels on its longer side, with the grid of vignel
// tiles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compose.h"
#include "Preview.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "graphics/Image.h"

namespace {

// Draws previews into 410 x 500 images and checks them by counting pixels of one colour in a
// rectangle, with the right and bottom bounds left out. The parameterised test takes its expected
// positions from a table of cases worked out beforehand, so DrawPreview's arithmetic is not
// repeated here. The edge tests call DrawPreview with an empty vignel, a grid that stands still
// and a page without size. The last test goes through PreviewAction, which gets its input from the
// composer state and draws on the host's image.
constexpr TColor kVignelColor = clRed;

// Leaves the cell size, the vignel and PrintReady at their defaults: DrawPreview gets the first
// two as arguments, so only a test of PreviewAction has to fill them in.
ComposerState PageState(int pageWidth, int pageHeight, int dpi) {
  ComposerState state;
  state.PageWidth = pageWidth;
  state.PageHeight = pageHeight;
  state.DpiX = dpi;
  state.DpiY = dpi;
  return state;
}

// The cases fill this by position, so a field added or moved here has to be added or moved in each
// of them. Fields up to across are input, the rest is expected output in preview pixels.
struct PreviewCase {
  const char* name;
  int pageWidth;
  int pageHeight;
  int dpi;
  int cellWidth;
  int cellHeight;
  int across;
  // Without the outline, and cut down to whole pixels: 2400 * 400 / 3180 = 301.9 gives 301.
  int shownPageWidth;
  int shownPageHeight;
  // One more than the scaled cell: 525 * 400 / 3180 = 66.04 gives 66, so the tile is 67 wide.
  int tileWidth;
  int tileHeight;
  // Left edges of the tiles. The first is 1 because the outline takes column 0.
  std::vector<int> columns;
  int rowStep;
  int rows;
};

class PreviewTest : public testing::TestWithParam<PreviewCase> {};

// The page is drawn white with a blue outline on aqua, and the tiles land at the scaled columns and
// rows, as many rows as the scaled row test allows, each tile's vignel one pixel in from its
// corner.
TEST_P(PreviewTest, DrawsPageAndTiles) {
  const PreviewCase& c = GetParam();
  const ComposerState state = PageState(c.pageWidth, c.pageHeight, c.dpi);
  TBitmap vignel;
  FillBitmap(vignel, c.cellWidth, c.cellHeight, kVignelColor);
  TImage preview(410, 500);

  DrawPreview(state, preview, c.across, Rect(0, 0, c.cellWidth, c.cellHeight), c.cellWidth,
              c.cellHeight, vignel);

  const TBitmap* picture = preview.Picture();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->Width(), 410);
  ASSERT_EQ(picture->Height(), 500);
  const int pageRight = c.shownPageWidth + 2;  // the outline included
  const int pageBottom = c.shownPageHeight + 2;
  // For the 301 x 400 page the outlined area is 303 x 402, which leaves 205000 - 121806 = 83194
  // aqua pixels.
  EXPECT_EQ(CountPixels(*picture, clAqua, 0, 0, 410, 500),
            410L * 500 - static_cast<long>(pageRight) * pageBottom);
  // Top and bottom edges run the full outlined width and the sides only the page's height, so no
  // corner counts twice: 2 * 303 + 2 * 400 = 1406.
  EXPECT_EQ(CountPixels(*picture, clBlue, 0, 0, pageRight, pageBottom),
            2L * pageRight + 2L * c.shownPageHeight);
  EXPECT_EQ(picture->Pixel(pageRight - 1, pageBottom - 1), clBlue);
  EXPECT_EQ(picture->Pixel(1, 1), clWhite);

  const long vignelPixels = static_cast<long>(c.tileWidth - 1) * (c.tileHeight - 1);
  // The total over the whole picture catches red outside the tiles, which the count for each tile
  // below would miss.
  EXPECT_EQ(CountPixels(*picture, kVignelColor, 0, 0, 410, 500),
            vignelPixels * static_cast<long>(c.columns.size()) * c.rows);
  for (int row = 0; row < c.rows; ++row) {
    const int y = 1 + row * c.rowStep;
    for (const int x : c.columns) {
      SCOPED_TRACE("tile at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      EXPECT_EQ(
          CountPixels(*picture, kVignelColor, x + 1, y + 1, x + c.tileWidth, y + c.tileHeight),
          vignelPixels);
    }
  }
}

// Cell and gap are scaled and cut down separately, then added. In the landscape case 720 gives 90
// and a gap of 75 gives 9, so columns are 99 apart; scaling the sum of 795 would give 100. Rows
// end where the next would pass the page's bottom: in the nine-across case a sixteenth would run
// from 391 to 409, beyond 401.
INSTANTIATE_TEST_SUITE_P(Pages, PreviewTest,
                         testing::Values(PreviewCase{"Portrait300FourAcross",
                                                     2400,
                                                     3180,
                                                     300,
                                                     525,
                                                     393,
                                                     4,
                                                     301,
                                                     400,
                                                     67,
                                                     50,
                                                     {1, 76, 151, 226},
                                                     58,
                                                     7},
                                         PreviewCase{"Landscape300FourAcross",
                                                     3180,
                                                     2400,
                                                     300,
                                                     720,
                                                     540,
                                                     4,
                                                     400,
                                                     301,
                                                     91,
                                                     68,
                                                     {1, 100, 199, 298},
                                                     76,
                                                     4},
                                         PreviewCase{"Portrait300NineAcross",
                                                     2400,
                                                     3180,
                                                     300,
                                                     191,
                                                     143,
                                                     9,
                                                     301,
                                                     400,
                                                     25,
                                                     18,
                                                     {1, 34, 67, 100, 133, 166, 199, 232, 265},
                                                     26,
                                                     15}),
                         [](const testing::TestParamInfo<PreviewCase>& row) {
                           // GoogleTest builds the test's name from this, so names must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(row.param.name);
                         });

// An empty vignel, as a failed composition leaves it, gives all-white tiles on the white page.
TEST(PreviewEdgeTest, EmptyVignelGivesWhiteTiles) {
  const ComposerState state = PageState(2400, 3180, 300);
  TImage preview(410, 500);
  DrawPreview(state, preview, 4, Rect(0, 0, 525, 393), 525, 393, TBitmap());
  ASSERT_NE(preview.Picture(), nullptr);
  // The rectangle is the page inside its outline, 301 x 400, so a single pixel of another colour
  // fails the test.
  EXPECT_EQ(CountPixels(*preview.Picture(), clWhite, 1, 1, 302, 401), 301L * 400);
}

// A grid step of 0 (tiny cells at a tiny resolution) draws one row instead of looping for ever.
TEST(PreviewEdgeTest, GridThatDoesNotAdvanceDrawsOneRow) {
  // 9 * 400 / 4000 and the quarter-inch gap of 3 / 4 both cut down to 0, hence the step of 0.
  const ComposerState state = PageState(4000, 4000, 3);
  TBitmap vignel;
  FillBitmap(vignel, 9, 9, kVignelColor);
  TImage preview(410, 500);
  DrawPreview(state, preview, 4, Rect(0, 0, 9, 9), 9, 9, vignel);
  ASSERT_NE(preview.Picture(), nullptr);
  // The scaled vignel is 0 pixels wide and high, so no red shows and the page stays white
  // throughout.
  EXPECT_EQ(CountPixels(*preview.Picture(), clWhite, 1, 1, 401, 401), 400L * 400);
}

// A page of size 0 fails with the division-by-zero error before anything is drawn.
TEST(PreviewEdgeTest, EmptyPageLeavesThePreviewUntouched) {
  const ComposerState empty;
  TBitmap vignel;
  FillBitmap(vignel, 5, 5, kVignelColor);

  TImage fresh(410, 500);
  EXPECT_THROW(DrawPreview(empty, fresh, 4, Rect(0, 0, 5, 5), 5, 5, vignel), EDivByZero);
  // The image has no picture until something is drawn, so null shows that the error came first.
  EXPECT_EQ(fresh.Picture(), nullptr);

  TImage drawn(410, 500);
  DrawPreview(PageState(2400, 3180, 300), drawn, 4, Rect(0, 0, 525, 393), 525, 393, vignel);
  ASSERT_NE(drawn.Picture(), nullptr);
  // A QImage copy keeps its pixels when the original is painted on later, so it can serve as the
  // reference after the failed call.
  const QImage before = drawn.Picture()->Image();
  try {
    DrawPreview(empty, drawn, 4, Rect(0, 0, 5, 5), 5, 5, vignel);
    ADD_FAILURE() << "no error";
  } catch (const EDivByZero& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
  EXPECT_TRUE(drawn.Picture()->Image() == before);
}

// The preview action draws from the state and then sets PrintReady 'y'; when drawing fails the flag
// stays as it was.
TEST(PreviewActionTest, SetsPrintReadyOnlyAfterDrawing) {
  PlainComposerHost host;
  ComposerState state;
  state.PrintReady = 'n';
  // The state still has its default page size of 0, which makes the drawing throw.
  EXPECT_THROW(PreviewAction(state, host), EDivByZero);
  EXPECT_EQ(state.PrintReady, 'n');

  state = PageState(2400, 3180, 300);
  // The assignment above replaced the whole state, so the flag has to be set to 'n' again for the
  // change to 'y' to prove anything.
  state.PrintReady = 'n';
  state.CellWidth = 525;
  state.CellHeight = 393;
  state.VignelBitmap = std::make_unique<TBitmap>();
  FillBitmap(*state.VignelBitmap, 525, 393, kVignelColor);
  PreviewAction(state, host);
  EXPECT_EQ(state.PrintReady, 'y');
  ASSERT_NE(host.PreviewImage().Picture(), nullptr);
  // The first tile starts at (1, 1) and its vignel one pixel further in, so this is the first red
  // pixel.
  EXPECT_EQ(host.PreviewImage().Picture()->Pixel(2, 2), kVignelColor);
}

}  // namespace
