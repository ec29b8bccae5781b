// The vignel view on the Vignel Image tab at the screen's device pixel ratio. At ratio 1 it shows
// the 100-pixel-per-inch picture the composition drew, pixel for pixel; at ratio 2
// (QT_SCALE_FACTOR=2) it shows the printer-resolution vignel shrunk straight to twice those pixels,
// so it stays sharp. CTest runs this program once at each ratio, each run filtered to the suites of
// its ratio.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "FakeDialogs.h"
#include "ImageControl.h"
#include "OpenPictureDialog.h"
#include "PcxForm.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "VignelApplication.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "printing/CapturePrinter.h"
#include "writers/BmpWriter.h"

namespace {

constexpr int kDesignedSide = 450;  // the view's picture is made this size and never resized

const PageGeometry kPrinter300 = {300, 300, 2400, 3180, 2550, 3300, 75, 60};
const PageGeometry kPrinter360 = {360, 360, 2880, 3816, 3060, 3960, 90, 72};
const PageGeometry kPrinter600 = {600, 600, 4800, 6360, 5100, 6600, 150, 120};

enum class Picture { Placeholder, Stripes, Tall };

struct ViewCase {
  const char* name;
  PageGeometry printer;
  Picture picture;
  int across;
  int border;
  QSize displaySize;  // the vignel at 100 pixels per inch; the view shows at most 450 x 450 of it
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

// Thin stripes of three colours: detail that survives a shrink to 200 pixels per inch but not to
// 100.
void WriteStripes(const std::string& fileName, int width, int height) {
  TBitmap stripes;
  FillBitmap(stripes, width, height, clWhite);
  const TColor colours[] = {clRed, clBlue, clGreen};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x % 4 == 0 || y % 5 == 0) stripes.SetPixel(x, y, colours[(x / 4 + y / 5) % 3]);
  WriteBmpFile(fileName, stripes);
}

// Empty when the two images have the same size and pixels; otherwise what differs, for the failure.
std::string Difference(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) {
    std::ostringstream out;
    out << "size " << actual.width() << " x " << actual.height() << ", expected "
        << expected.width() << " x " << expected.height();
    return out.str();
  }
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  const QImage b = expected.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  std::ostringstream first;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
        first << " first at (" << x << ", " << y << "): " << std::hex << (a.pixel(x, y) & 0xFFFFFF)
              << ", expected " << (b.pixel(x, y) & 0xFFFFFF);
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ," + first.str();
}

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

class ViewTest : public testing::Test {
 protected:
  void SetUp() override { Application().SetDialogs(&dialogs); }
  void TearDown() override {
    form.reset();
    Application().SetDialogs(nullptr);
  }

  void Open(const PageGeometry& printer) {
    form = std::make_unique<TpcxForm>(dialogs, std::make_unique<CapturePrinter>(printer));
  }

  std::string PictureFile(Picture picture) {
    switch (picture) {
      case Picture::Placeholder:
        return {};
      case Picture::Stripes: {
        const std::string name = (dir.Path() / "stripes.bmp").string();
        WriteStripes(name, 160, 120);
        return name;
      }
      case Picture::Tall: {
        const std::string name = (dir.Path() / "tall.bmp").string();
        WriteStripes(name, 40, 160);
        return name;
      }
    }
    return {};
  }

  void Compose(const ViewCase& c) {
    Open(c.printer);
    form->OpenPictureDialog1->FileName = PictureFile(c.picture);
    form->NumberOfUpDown->SetPosition(c.across);
    form->BorderRadioGroup->SetItemIndex(c.border);
    form->ComposeVignel();
  }

  ImageControl& View() { return *form->MainImage; }

  // What the view paints, in screen pixels.
  QImage Shown() { return View().grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The part of the view its picture covers, in window units.
  QRect PictureArea() {
    return QRect(0, 0, std::min(View().width(), kDesignedSide),
                 std::min(View().height(), kDesignedSide));
  }

  // The composed vignel shrunk in one step to the view's size times ratio.
  QImage DirectShrink(int ratio) {
    const TBitmap& vignel = *form->State().VignelBitmap;
    TBitmap shrunk;
    shrunk.SetSize(View().width() * ratio, View().height() * ratio);
    shrunk.Canvas().StretchDraw(Rect(0, 0, shrunk.Width(), shrunk.Height()), vignel);
    return shrunk.Image();
  }

  TempDir dir;
  ScopedCurrentDir inDir{dir.Path()};
  FakeDialogs dialogs;
  std::unique_ptr<TpcxForm> form;
};

const ViewCase kViewCases[] = {
    {"PlaceholderFourAcrossAt300Dpi", kPrinter300, Picture::Placeholder, 4, bkBox, {175, 175}},
    {"StripesTwoAcrossStampAt600Dpi", kPrinter600, Picture::Stripes, 2, bkStamp, {375, 281}},
    {"StripesFiveAcrossNoneAt360Dpi", kPrinter360, Picture::Stripes, 5, bkNone, {135, 101}},
    {"TallPictureCutAt450", kPrinter300, Picture::Tall, 2, bkBox, {375, 1500}},
};

class ViewAtRatio1 : public ViewTest, public testing::WithParamInterface<ViewCase> {};
class ViewAtRatio2 : public ViewTest, public testing::WithParamInterface<ViewCase> {};

// At ratio 1 the view paints the composition's 100-pixel-per-inch picture unchanged.
TEST_P(ViewAtRatio1, ShowsThePictureUnchanged) {
  const ViewCase& c = GetParam();
  Compose(c);
  ASSERT_EQ(View().devicePixelRatio(), 1.0) << "run this suite without QT_SCALE_FACTOR";
  ASSERT_EQ(View().size(), c.displaySize);
  const QRect area = PictureArea();

  const QImage shown = Shown();
  ASSERT_EQ(shown.size(), c.displaySize);
  const TBitmap* picture = View().Image().Picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Difference(shown.copy(area), picture->Image().copy(area)), "");
  EXPECT_EQ(Difference(shown.copy(area), DirectShrink(1).copy(area)), "");
}

// At ratio 2 the view paints twice the pixels, the vignel shrunk straight to them.
TEST_P(ViewAtRatio2, ShowsTheVignelAtTwiceThePixels) {
  const ViewCase& c = GetParam();
  Compose(c);
  ASSERT_EQ(View().devicePixelRatio(), 2.0) << "run this suite with QT_SCALE_FACTOR=2";
  ASSERT_EQ(View().size(), c.displaySize);
  const QRect area = PictureArea();
  const QRect screenArea(0, 0, area.width() * 2, area.height() * 2);

  const QImage shown = Shown();
  ASSERT_EQ(shown.size(), c.displaySize * 2);
  EXPECT_EQ(shown.devicePixelRatio(), 2.0);
  EXPECT_EQ(Difference(shown.copy(screenArea), DirectShrink(2).copy(screenArea)), "");
  // The 100-pixel-per-inch picture enlarged, which this replaces, is not what is shown.
  const TBitmap* picture = View().Image().Picture();
  ASSERT_NE(picture, nullptr);
  const QImage enlarged = picture->Image().copy(area).scaled(screenArea.size());
  EXPECT_NE(Difference(shown.copy(screenArea), enlarged), "");
}

INSTANTIATE_TEST_SUITE_P(View, ViewAtRatio1, testing::ValuesIn(kViewCases),
                         [](const testing::TestParamInfo<ViewCase>& row) {
                           return row.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(View, ViewAtRatio2, testing::ValuesIn(kViewCases),
                         [](const testing::TestParamInfo<ViewCase>& row) {
                           return row.param.name;
                         });

// What a failed composition leaves on screen, at whichever ratio the run has: the vignel shown
// before when the picture could not be read, white when the layout failed after the view was
// cleared.
struct FailureCase {
  const char* name;
  int width;  // of the picture the failing composition reads; 0: a file that is not a picture
  int height;
  bool keepsVignel;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ViewAfterFailure : public ViewTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ViewAfterFailure, ShowsWhatRatio1Shows) {
  const FailureCase& c = GetParam();
  Compose(kViewCases[1]);
  const QImage before = Shown();

  const std::string failing = (dir.Path() / "failing.bmp").string();
  if (c.width == 0) {
    std::FILE* file = std::fopen(failing.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a picture", file);
    std::fclose(file);
  } else {
    TBitmap picture;
    FillBitmap(picture, c.width, c.height, clRed);
    WriteBmpFile(failing, picture);
  }
  form->OpenPictureDialog1->FileName = failing;
  EXPECT_ANY_THROW(form->ComposeVignel());

  const QImage after = Shown();
  ASSERT_EQ(after.size(), before.size());
  if (c.keepsVignel) {
    EXPECT_EQ(Difference(after, before), "");
  } else {
    QImage white(after.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(Difference(after, white), "");
  }
}

INSTANTIATE_TEST_SUITE_P(View, ViewAfterFailure,
                         testing::Values(FailureCase{"UnreadablePictureKeepsTheVignel", 0, 0, true},
                                         FailureCase{"TooWidePictureLeavesWhite", 3000, 1, false}),
                         [](const testing::TestParamInfo<FailureCase>& row) {
                           return row.param.name;
                         });

}  // namespace
