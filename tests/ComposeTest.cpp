// The whole composition: picture, layout, border, the vignel on screen, the preview and PrintReady.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Compose.h"
#include "CompositionFixtures.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/Image.h"
#include "printing/Printer.h"

namespace {

constexpr TColor kPictureColor = clRed;

class ComposeFixture : public testing::Test {
 protected:
  std::string PicturePath(const char* name) const { return (dir_.Path() / name).string(); }
  std::string WritePicture(const char* name, int width, int height,
                           TColor color = kPictureColor) const {
    WriteBmpPicture(dir_.Path() / name, width, height, color);
    return PicturePath(name);
  }
  const TBitmap& MainPicture() {
    const TBitmap* picture = host_.MainImage().Picture();
    if (picture == nullptr) throw std::logic_error("MainImage has no picture");
    return *picture;
  }

  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.Path()};
  WindowFilesHost host_;
  ComposerState state_;
};

struct SuccessCase {
  const char* name;
  int dpi;
  int pageWidth;
  int pageHeight;
  int across;
  int pictureWidth;  // 0: no file chosen, the placeholder
  int pictureHeight;
  int cellWidth;
  int cellHeight;
  int displayWidth;
  int displayHeight;
};

class ComposeSuccessTest : public ComposeFixture,
                           public testing::WithParamInterface<SuccessCase> {};

// A composition sizes the vignel to the cell, shows it at 100 pixels per inch in a picture that
// stays 450 x 450 (larger vignels are cut), draws the preview and ends with PrintReady 'y'.
TEST_P(ComposeSuccessTest, ComposesShowsAndPreviews) {
  const SuccessCase& c = GetParam();
  auto printer = MakeCapturePrinter(c.dpi, c.pageWidth, c.pageHeight);
  if (c.pictureWidth > 0)
    host_.FileName = WritePicture("picture.bmp", c.pictureWidth, c.pictureHeight);
  host_.Across = c.across;

  ComposeVignel(state_, *printer, host_);

  EXPECT_EQ(state_.PrintReady, 'y');
  EXPECT_EQ(host_.ProgramTitleShown, 1);
  EXPECT_EQ(state_.SourceWidth, c.pictureWidth > 0 ? c.pictureWidth : 400);
  EXPECT_EQ(state_.CellWidth, c.cellWidth);
  EXPECT_EQ(state_.CellHeight, c.cellHeight);
  EXPECT_EQ(state_.VignelWidth, c.cellWidth);
  EXPECT_EQ(state_.VignelHeight, c.cellHeight);
  ASSERT_NE(state_.VignelBitmap, nullptr);
  EXPECT_EQ(state_.VignelBitmap->HandleType(), bmDIB);
  EXPECT_EQ(state_.VignelBitmap->Width(), c.cellWidth);
  EXPECT_EQ(state_.VignelBitmap->Height(), c.cellHeight);

  EXPECT_EQ(host_.MainImage().Width(), c.displayWidth);
  EXPECT_EQ(host_.MainImage().Height(), c.displayHeight);
  const TBitmap& shown = MainPicture();
  ASSERT_EQ(shown.Width(), 450);
  ASSERT_EQ(shown.Height(), 450);
  const int visibleWidth = std::min(c.displayWidth, 450);
  const int visibleHeight = std::min(c.displayHeight, 450);
  EXPECT_EQ(shown.Pixel(0, 0), clBlack) << "the box frame";
  // The middle of the vignel, or the last row of the picture where the vignel is cut.
  if (c.pictureWidth > 0) {
    EXPECT_EQ(shown.Pixel(visibleWidth / 2, std::min(c.displayHeight / 2, 449)), kPictureColor);
  }
  if (visibleWidth < 450) {
    EXPECT_EQ(shown.Pixel(visibleWidth, 0), clWhite);
  }
  if (visibleHeight < 450) {
    EXPECT_EQ(shown.Pixel(0, visibleHeight), clWhite);
  }

  const TBitmap* preview = host_.PreviewImage().Picture();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Pixel(0, 0), clBlue);
  EXPECT_EQ(preview->Pixel(409, 499), clAqua);
}

INSTANTIATE_TEST_SUITE_P(
    Compositions, ComposeSuccessTest,
    testing::Values(
        SuccessCase{"StartUpPlaceholder", 300, 2400, 3180, 4, 0, 0, 525, 525, 175, 175},
        SuccessCase{"Picture800x600", 300, 2400, 3180, 4, 800, 600, 525, 393, 175, 131},
        SuccessCase{"Picture800x600At600Dpi", 600, 4800, 6360, 4, 800, 600, 1050, 787, 175, 131},
        SuccessCase{"TallVignelCutAt450", 300, 2400, 3180, 2, 600, 2000, 1125, 3750, 375, 1250}),
    [](const testing::TestParamInfo<SuccessCase>& row) { return std::string(row.param.name); });

// Without a printer the composition fails at once with the printer's error and changes nothing,
// PrintReady included.
TEST_F(ComposeFixture, NoPrinterChangesNothing) {
  for (const char before : {'\0', 'y', 'n'}) {
    SCOPED_TRACE(std::string("PrintReady ") + (before ? before : '0'));
    TPrinter noPrinter;
    state_.PrintReady = before;
    const TBitmap* vignel = state_.VignelBitmap.get();
    try {
      ComposeVignel(state_, noPrinter, host_);
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
      EXPECT_STREQ(e.what(), "There is no default printer currently selected");
    }
    EXPECT_EQ(state_.PrintReady, before);
    EXPECT_EQ(state_.VignelBitmap.get(), vignel);
    EXPECT_EQ(state_.DpiX, 0);
    EXPECT_EQ(host_.MainImage().Picture(), nullptr);
    EXPECT_EQ(host_.PreviewImage().Picture(), nullptr);
  }
}

// An unreadable picture leaves empty bitmaps, the previous picture and cell sizes, the previous
// vignel on screen, and PrintReady 'n'.
TEST_F(ComposeFixture, UnreadablePictureKeepsTheLastVignelOnScreen) {
  auto printer = MakeCapturePrinter(300, 2400, 3180);
  host_.FileName = WritePicture("picture.bmp", 800, 600);
  ComposeVignel(state_, *printer, host_);
  ASSERT_EQ(state_.PrintReady, 'y');
  const QImage shownBefore = MainPicture().Image();

  host_.FileName = PicturePath("missing.bmp");
  try {
    ComposeVignel(state_, *printer, host_);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + host_.FileName);
  }

  EXPECT_EQ(state_.PrintReady, 'n');
  ASSERT_NE(state_.SourceBitmap, nullptr);
  EXPECT_TRUE(state_.SourceBitmap->Empty());
  ASSERT_NE(state_.VignelBitmap, nullptr);
  EXPECT_TRUE(state_.VignelBitmap->Empty());
  EXPECT_EQ(state_.VignelBitmap->HandleType(), bmDIB);
  EXPECT_EQ(state_.SourceWidth, 800);
  EXPECT_EQ(state_.SourceHeight, 600);
  EXPECT_EQ(state_.CellWidth, 525);
  EXPECT_EQ(state_.CellHeight, 393);
  EXPECT_EQ(state_.VignelWidth, 525);
  EXPECT_EQ(state_.VignelHeight, 393);
  EXPECT_EQ(host_.MainImage().Width(), 175);
  EXPECT_EQ(host_.MainImage().Height(), 131);
  EXPECT_TRUE(MainPicture().Image() == shownBefore);
}

struct FailureCase {
  const char* name;
  bool afterStartUp;  // run once with the placeholder first
  int pageWidth;
  int pictureWidth;  // -1: a zero-byte file
  int pictureHeight;
  const char* message;
};

class ComposeFailureTest : public ComposeFixture,
                           public testing::WithParamInterface<FailureCase> {};

// A composition that fails after loading the picture leaves PrintReady 'n', an empty vignel and a
// white image area.
TEST_P(ComposeFailureTest, FailsWithWhiteImageArea) {
  const FailureCase& c = GetParam();
  auto printer = MakeCapturePrinter(300, c.pageWidth, 3180);
  if (c.afterStartUp) {
    auto startUpPrinter = MakeCapturePrinter(300, 2400, 3180);
    ComposeVignel(state_, *startUpPrinter, host_);
    ASSERT_EQ(state_.PrintReady, 'y');
  }
  if (c.pictureWidth < 0) {
    std::ofstream(PicturePath("empty.bmp"));
    host_.FileName = PicturePath("empty.bmp");
  } else {
    host_.FileName = WritePicture("picture.bmp", c.pictureWidth, c.pictureHeight);
  }

  try {
    ComposeVignel(state_, *printer, host_);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), c.message);
  }

  EXPECT_EQ(state_.PrintReady, 'n');
  ASSERT_NE(state_.VignelBitmap, nullptr);
  EXPECT_TRUE(state_.VignelBitmap->Empty());
  EXPECT_EQ(CountPixels(MainPicture(), clWhite, 0, 0, 450, 450), 450 * 450);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ComposeFailureTest,
    testing::Values(
        FailureCase{"ZeroByteBmp", true, 2400, -1, 0, "Division by zero"},
        FailureCase{"PictureWiderThanCellTimesHeight", true, 2400, 2000, 1, "Division by zero"},
        FailureCase{"FirstCellWidthZero", false, 300, 800, 600, "Division by zero"},
        FailureCase{"PageNarrowerThanTheGaps", true, 296, 800, 600,
                    "The printable width of 296 pixels (0.99 in at 300 dpi) is too small for 4 "
                    "vignels across"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// The recolour option runs between layout and border: the black picture takes the border colour in
// the vignel, and "a.bmp" is written in the current folder.
TEST_F(ComposeFixture, RecolourReachesTheVignel) {
  auto printer = MakeCapturePrinter(300, 2400, 3180);
  host_.FileName = WritePicture("black.bmp", 80, 60, clBlack);
  host_.RecolourBlack = true;
  host_.Color = clGreen;
  host_.Border = bkNone;

  ComposeVignel(state_, *printer, host_);

  ASSERT_NE(state_.VignelBitmap, nullptr);
  EXPECT_EQ(CountPixels(*state_.VignelBitmap, clGreen, 0, 0, 525, 393), 525L * 393);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.Path() / "a.bmp"));
}

// With "Print Blank Vignels" the vignel keeps its size and frame, and the picture area is white.
TEST_F(ComposeFixture, BlankVignelKeepsFrameAndSize) {
  auto printer = MakeCapturePrinter(300, 2400, 3180);
  host_.FileName = WritePicture("picture.bmp", 800, 600);
  host_.PrintBlank = true;

  ComposeVignel(state_, *printer, host_);

  ASSERT_NE(state_.VignelBitmap, nullptr);
  EXPECT_EQ(state_.VignelBitmap->Width(), 525);
  EXPECT_EQ(state_.VignelBitmap->Height(), 393);
  EXPECT_EQ(CountPixels(*state_.VignelBitmap, clWhite, 9, 9, 516, 384), 507L * 375);
  EXPECT_EQ(CountPixels(*state_.VignelBitmap, clBlack, 0, 0, 525, 393), 525L * 393 - 507L * 375);
}

// A host that shows nothing (the tool) gets the same vignel, ready to print, and its two images are
// left as they were.
TEST_F(ComposeFixture, HostWithoutImagesComposesAlike) {
  struct Headless : WindowFilesHost {
    bool ShowsImages() override { return false; }
  };
  auto printer = MakeCapturePrinter(300, 2400, 3180);
  const std::string picture = WritePicture("picture.bmp", 800, 600);
  host_.FileName = picture;
  ComposeVignel(state_, *printer, host_);
  ASSERT_NE(state_.VignelBitmap, nullptr);

  Headless headless;
  headless.FileName = picture;
  ComposerState alone;
  ComposeVignel(alone, *printer, headless);

  EXPECT_EQ(alone.PrintReady, 'y');
  ASSERT_NE(alone.VignelBitmap, nullptr);
  ASSERT_EQ(alone.VignelBitmap->Width(), state_.VignelBitmap->Width());
  ASSERT_EQ(alone.VignelBitmap->Height(), state_.VignelBitmap->Height());
  for (int y = 0; y < alone.VignelBitmap->Height(); ++y) {
    ASSERT_TRUE(std::equal(alone.VignelBitmap->ScanLine(y),
                           alone.VignelBitmap->ScanLine(y) + alone.VignelBitmap->Width(),
                           state_.VignelBitmap->ScanLine(y)))
        << "row " << y;
  }
  EXPECT_EQ(headless.MainImage().Picture(), nullptr);
  EXPECT_EQ(headless.PreviewImage().Picture(), nullptr);
  EXPECT_NE(host_.MainImage().Picture(), nullptr);
}

}  // namespace
