// The window's print jobs are listed in the queue under the picture file's name and the job's kind,
// not under the printer system's default name.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FakeDialogs.h"
#include "PcxForm.h"
#include "TestSupport.h"
#include "VignelApplication.h"
#include "graphics/Bitmap.h"
#include "printing/CapturePrinter.h"
#include "writers/BmpWriter.h"

namespace {

const PageGeometry kPrinter100 = {100, 100, 800, 1060, 850, 1100, 25, 20};

// The cast is unchecked, so the running application object must be a VignelApplication.
VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

enum class Command { Print, PrtInfo };

struct TitleCase {
  const char* name;
  const char* picture;  // created in the test's folder; empty: none chosen
  Command command;
  // Expected titles in the order the jobs start; the whole list is compared, so an extra or
  // missing job fails too.
  std::vector<std::string> titles;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in its
// messages instead of raw bytes.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }

class WindowJobTitleTest : public testing::TestWithParam<TitleCase> {
 protected:
  void SetUp() override { Application().SetDialogs(&dialogs_); }
  void TearDown() override {
    // The form was built on a reference to dialogs_, so it goes before the dialogs are withdrawn
    // from the application.
    form_.reset();
    Application().SetDialogs(nullptr);
  }

  TempDir dir_;
  // Takes its path from dir_ and so must stay declared after it; reverse destruction also ends it
  // first.
  ScopedCurrentDir inDir_{dir_.Path()};
  FakeDialogs dialogs_;
  std::shared_ptr<CaptureLog> log_ = std::make_shared<CaptureLog>();
  std::unique_ptr<TpcxForm> form_;
};

TEST_P(WindowJobTitleTest, JobsAreNamedAfterPictureAndKind) {
  const TitleCase& c = GetParam();
  form_ = std::make_unique<TpcxForm>(dialogs_, std::make_unique<CapturePrinter>(kPrinter100, log_));
  // The window is never shown here, so activation is called directly.
  form_->FormActivate();
  if (*c.picture != '\0') {
    const std::filesystem::path picture = dir_.Path() / c.picture;
    TBitmap bitmap;
    FillBitmap(bitmap, 40, 30, RGB(0, 120, 200));
    WriteBmpFile(picture.string(), bitmap);
    // The fake's answer must be set before the click handler runs, since that asks for the file.
    dialogs_.OpenOk = true;
    dialogs_.OpenFile = picture.string();
    form_->OpenButtonClick();
  }
  ASSERT_EQ(form_->State().PrintReady, 'y');
  if (c.command == Command::Print)
    QTest::mouseClick(form_->PrintSheetButton, Qt::LeftButton);
  else
    QTest::mouseClick(form_->PrtInfoButton, Qt::LeftButton);

  // The text after << is evaluated only on failure, so front() is never called on an empty list.
  ASSERT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front().Text;
  // Nothing waits here: the jobs must already be logged when mouseClick returns.
  std::vector<std::string> titles;
  for (const CapturedJob& job : log_->Jobs) titles.push_back(job.Title);
  EXPECT_EQ(titles, c.titles);
}

// The dialog hands over a full path, yet the titles hold only its last part: a path ending in
// photo.bmp gives "photo.bmp - page image", then "photo.bmp - sheet". Each name becomes part of a
// test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Titles, WindowJobTitleTest,
    testing::Values(TitleCase{"SheetOfAPicture",
                              "photo.bmp",
                              Command::Print,
                              {"photo.bmp - page image", "photo.bmp - sheet"}},
                    TitleCase{"SheetOfThePlaceholder",
                              "",
                              Command::Print,
                              {"vignel - page image", "vignel - sheet"}},
                    TitleCase{"TestPage", "photo.bmp", Command::PrtInfo, {"photo.bmp - test page"}},
                    TitleCase{"NameWithBlanksAndAccents",
                              "café au lait.bmp",
                              Command::Print,
                              {"café au lait.bmp - page image", "café au lait.bmp - sheet"}}),
    [](const testing::TestParamInfo<TitleCase>& row) { return row.param.name; });

}  // namespace
