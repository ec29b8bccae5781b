// The window under load: the picture replaced on disk between compositions, options changed in
// quick succession, and Print pressed again while a print job is open. No crash, never two jobs
// open at once, and the window keeps answering. Run under the sanitizers, a bitmap left behind by
// any of this is reported as a leak.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ComposerState.h"
#include "FakeDialogs.h"
#include "Geometries.h"
#include "PcxForm.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "VignelApplication.h"
#include "graphics/Bitmap.h"
#include "printing/CapturePrinter.h"
#include "writers/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

void WritePicture(const fs::path& file, int width, int height, TColor color) {
  TBitmap picture;
  FillBitmap(picture, width, height, color);
  WriteBmpFile(file.string(), picture);
}

// A capture printer that notes the most jobs it ever had open at once.
class CountingLog {
 public:
  explicit CountingLog(std::shared_ptr<CaptureLog> log) : log_(std::move(log)) {}
  void Sample() {
    int open = 0;
    for (const CapturedJob& job : log_->Jobs) open += job.State == CapturedJobState::Open ? 1 : 0;
    mostOpen_ = std::max(mostOpen_, open);
  }
  int MostOpen() const { return mostOpen_; }

 private:
  std::shared_ptr<CaptureLog> log_;
  int mostOpen_ = 0;
};

class WindowLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    Application().SetDialogs(&dialogs_);
    picture_ = dir_.Path() / "picture.bmp";
    WritePicture(picture_, 800, 600, RGB(20, 160, 90));
    log_ = std::make_shared<CaptureLog>();
    form_ =
        std::make_unique<TpcxForm>(dialogs_, std::make_unique<CapturePrinter>(kLetter300, log_));
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    dialogs_.OpenOk = true;
    dialogs_.OpenFile = picture_.string();
    QTest::mouseClick(form_->OpenButton, Qt::LeftButton);
    ASSERT_EQ(form_->State().PrintReady, 'y');
  }
  void TearDown() override {
    form_.reset();
    Application().SetDialogs(nullptr);
  }

  ComposerState& State() { return form_->State(); }

  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.Path()};
  FakeDialogs dialogs_;
  fs::path picture_;
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TpcxForm> form_;
};

// Every composition reads the file as it is now: a new size, then garbage (an error box, Print
// refused), then a good picture again; the window follows each without a restart.
TEST_F(WindowLoadTest, PictureReplacedOnDisk) {
  WritePicture(picture_, 300, 900, RGB(200, 30, 30));
  form_->BorderRadioGroup->Button(bkNone)->click();
  ASSERT_EQ(State().PrintReady, 'y');
  ASSERT_TRUE(State().SourceBitmap);
  EXPECT_EQ(State().SourceWidth, 300);
  EXPECT_EQ(State().SourceHeight, 900);
  ASSERT_TRUE(State().VignelBitmap);
  EXPECT_GT(State().VignelBitmap->Height(), State().VignelBitmap->Width());

  std::ofstream(picture_, std::ios::binary | std::ios::trunc) << "BM and then nothing useful";
  form_->BorderRadioGroup->Button(bkBox)->click();
  EXPECT_EQ(State().PrintReady, 'n');
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  QTest::mouseClick(form_->PrintSheetButton, Qt::LeftButton);
  EXPECT_TRUE(log_->Jobs.empty()) << "printed after a failed composition";

  WritePicture(picture_, 640, 480, RGB(10, 10, 200));
  form_->BorderRadioGroup->Button(bkStamp)->click();
  EXPECT_EQ(State().PrintReady, 'y');
  EXPECT_EQ(State().SourceWidth, 640);
  QTest::mouseClick(form_->PrintSheetButton, Qt::LeftButton);
  EXPECT_EQ(log_->Jobs.size(), 2u);
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
}

// Forty option changes in a row, each recomposing: the last one wins, no error, no job.
TEST_F(WindowLoadTest, RapidOptionChanges) {
  for (int round = 0; round < 40; ++round) {
    switch (round % 4) {
      case 0:
        QTest::mouseClick(form_->BorderRadioGroup->Button(round / 4 % 3), Qt::LeftButton);
        break;
      case 1:
        QTest::keyClick(form_->NumberEdit, round / 4 % 2 ? Qt::Key_Up : Qt::Key_Down);
        break;
      case 2:
        QTest::mouseClick(form_->PrintBlankCheckBox, Qt::LeftButton);
        break;
      case 3:
        QTest::mouseClick(form_->ColorBWImageCheckBox, Qt::LeftButton);
        break;
    }
    ASSERT_EQ(State().PrintReady, 'y') << "round " << round;
  }
  QTest::mouseClick(form_->PrintPreveiwButton, Qt::LeftButton);
  EXPECT_TRUE(dialogs_.Errors.empty());
  EXPECT_TRUE(log_->Jobs.empty());
  // Ten ticks of each box leave both as they started; the blank option, off, shows the picture.
  EXPECT_FALSE(form_->PrintBlankCheckBox->isChecked());
  ASSERT_TRUE(State().VignelBitmap);
  EXPECT_EQ(State().VignelBitmap->Width(), State().VignelWidth);
}

// Print pressed again while a job is open, through the button's click (the user's own clicks are
// dropped while a print runs): refused with "Printing in progress", never two jobs open, and the
// print itself goes on to its end. A press after it prints again.
TEST_F(WindowLoadTest, PrintPressedTwice) {
  CountingLog counting(log_);
  int pressesDuringJobs = 0;
  // Runs inside the first job's abort check: the job is open there.
  QTimer::singleShot(0, [&] {
    counting.Sample();
    if (!form_->Printer().Printing()) return;
    ++pressesDuringJobs;
    form_->PrintSheetButton->click();
    counting.Sample();
  });
  dialogs_.OnMessage = [&] { counting.Sample(); };

  QTest::mouseClick(form_->PrintSheetButton, Qt::LeftButton);
  counting.Sample();

  EXPECT_EQ(pressesDuringJobs, 1) << "the timer did not run while a job was open";
  EXPECT_LE(counting.MostOpen(), 1);
  EXPECT_FALSE(form_->Printer().Printing());
  ASSERT_EQ(log_->Jobs.size(), 2u);
  for (const CapturedJob& job : log_->Jobs) EXPECT_EQ(job.State, CapturedJobState::Finished);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_EQ(dialogs_.Errors[0].Text.rfind("Printing in progress", 0), 0u)
      << dialogs_.Errors[0].Text;
  EXPECT_EQ(State().PrintReady, 'y');

  form_->PrintSheetButton->click();
  EXPECT_EQ(log_->Jobs.size(), 4u);
  EXPECT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_EQ(dialogs_.Messages.size(), 2u);
}

}  // namespace
