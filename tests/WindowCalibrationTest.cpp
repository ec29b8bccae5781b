// The window prints on a queue with the calibration kept for it, read afresh for each print: one
// kept since the window opened (as the tool keeps it) moves and scales its next sheet and test page
// on that queue and on no other, and once removed the sheet is as it was, byte for byte.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "Calibration.h"
#include "FakeDialogs.h"
#include "PcxForm.h"
#include "TestSupport.h"
#include "VignelApplication.h"
#include "graphics/Bitmap.h"
#include "printing/CapturePrinter.h"
#include "writers/BmpWriter.h"

namespace {

const PageGeometry kPrinter150 = {150, 150, 1200, 1590, 1275, 1650, 37, 30};
constexpr TColor kPictureColor = RGB(0, 120, 200);

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

class WindowCalibrationTest : public testing::Test {
 protected:
  void SetUp() override { Application().SetDialogs(&dialogs_); }
  void TearDown() override { Application().SetDialogs(nullptr); }

  // The device sheet the window prints on a capture printer named queue.
  std::unique_ptr<TBitmap> PrintedSheet(const std::string& queue) {
    auto log = std::make_shared<CaptureLog>();
    TpcxForm form(dialogs_, std::make_unique<CapturePrinter>(kPrinter150, log, queue));
    form.FormActivate();
    const std::filesystem::path picture = dir_.Path() / "picture.bmp";
    TBitmap bitmap;
    FillBitmap(bitmap, 40, 30, kPictureColor);
    WriteBmpFile(picture.string(), bitmap);
    dialogs_.OpenOk = true;
    dialogs_.OpenFile = picture.string();
    form.OpenButtonClick();
    EXPECT_EQ(form.State().PrintReady, 'y');
    QTest::mouseClick(form.PrintSheetButton, Qt::LeftButton);
    EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front().Text;
    EXPECT_EQ(log->Jobs.size(), 2u);
    auto page = std::make_unique<TBitmap>();
    if (log->Jobs.size() == 2u) page->Assign(log->Jobs[1].Page);
    return page;
  }

  // The first column with a pixel that is not white: the first vignel's left edge.
  static int FirstInkColumn(const TBitmap& page) {
    for (int x = 0; x < page.Width(); ++x) {
      if (CountPixels(page, clWhite, x, 0, x + 1, page.Height()) < page.Height()) return x;
    }
    return -1;
  }

  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.Path()};
  FakeDialogs dialogs_;
};

TEST_F(WindowCalibrationTest, KeptCalibrationServesItsQueueUntilRemoved) {
  const std::unique_ptr<TBitmap> today = PrintedSheet("Photo");
  const PrinterCalibration kept{PrinterOffset{2 * PrinterOffset::kUnitsPerMillimetre, 0},
                                PrinterScale{0.98, 1.02}};
  KeepCalibration("Photo", kept);

  const std::unique_ptr<TBitmap> calibrated = PrintedSheet("Photo");
  // 2 mm at 150 dpi is 12 pixels; the first cell's left edge, at 0, stays where the scale puts 0.
  EXPECT_EQ(FirstInkColumn(*calibrated), 12);
  EXPECT_EQ(FirstInkColumn(*today), 0);
  EXPECT_FALSE(SamePixels(*calibrated, *today));
  EXPECT_TRUE(SamePixels(*PrintedSheet("Office"), *today)) << "another queue took Photo's";

  KeepCalibration("Photo", PrinterCalibration{});
  EXPECT_TRUE(KeptCalibration("Photo").IsNone());
  EXPECT_TRUE(SamePixels(*PrintedSheet("Photo"), *today));
}

}  // namespace
