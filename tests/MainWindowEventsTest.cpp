// The main window's handlers and its two flags: start-up, the option events, the dialogs' OK and
// cancel, the print commands and the printing indicator, and errors reaching the error box.

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDoubleSpinBox>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "ColorDialog.h"
#include "ComposerHost.h"
#include "FakeDialogs.h"
#include "Geometries.h"
#include "ImageControl.h"
#include "OpenPictureDialog.h"
#include "PcxForm.h"
#include "PrintLayout.h"
#include "PrinterSetupWindow.h"
#include "RadioGroup.h"
#include "Calibration.h"
#include "SheetExtras.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "VignelApplication.h"
#include "WindowTexts.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "writers/BmpWriter.h"

namespace {

// The error box is titled with the program file's name: this test's executable.
const char* const kProgramName = "main_window_events_test";
const char* const kNoPrinter = "There is no default printer currently selected.";

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

class WindowTest : public testing::Test {
 public:
  void SetUp() override { Application().SetDialogs(&dialogs); }
  void TearDown() override {
    form.reset();
    Application().SetDialogs(nullptr);
  }

  // A new window on a capture printer, or on none.
  void Open(bool withPrinter) {
    form.reset();
    log = std::make_shared<CaptureLog>();
    form = std::make_unique<TpcxForm>(
        dialogs, withPrinter ? std::make_unique<CapturePrinter>(kLetter300, log) : nullptr);
  }

  void Activate() {
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(form.get(), &activation);
  }

  // Runs an action and tells whether it recomposed: every composition sets the caption again.
  bool Recomposes(const std::function<void()>& action) {
    form->setWindowTitle(QStringLiteral("stale"));
    action();
    return form->windowTitle().toStdString() == ApplicationTitle;
  }

  ComposerState& State() { return form->State(); }

  TempDir dir;
  ScopedCurrentDir inDir{dir.Path()};
  FakeDialogs dialogs;
  std::shared_ptr<CaptureLog> log;
  std::unique_ptr<TpcxForm> form;
};

// The first activation composes the placeholder, four across with a box; later ones compose
// nothing.
TEST_F(WindowTest, FirstActivationComposesOnce) {
  Open(true);
  EXPECT_EQ(State().FirstActivate, 'y');
  EXPECT_EQ(State().PrintReady, '\0');

  EXPECT_TRUE(Recomposes([&] { Activate(); }));
  EXPECT_EQ(State().FirstActivate, 'n');
  EXPECT_EQ(State().PrintReady, 'y');
  EXPECT_EQ(State().SourceWidth, 400);
  EXPECT_EQ(State().CellWidth, 525);
  EXPECT_EQ(form->MainImage->size(), QSize(175, 175));
  EXPECT_TRUE(dialogs.Errors.empty());

  EXPECT_FALSE(Recomposes([&] { Activate(); }));
  EXPECT_EQ(State().FirstActivate, 'n');
}

// Showing the window activates it, and that activation composes: the program's start-up.
TEST_F(WindowTest, ShowingTheWindowComposes) {
  Open(true);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  ASSERT_NE(form->screen(), nullptr);
  const QPoint offCentre = form->frameGeometry().center() - form->screen()->geometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2);
  EXPECT_EQ(State().FirstActivate, 'n');
  EXPECT_EQ(State().PrintReady, 'y');
  ASSERT_NE(form->MainImage->Image().Picture(), nullptr);
  EXPECT_EQ(form->MainImage->Image().Picture()->Width(), 450);
}

// Each dialog's OK stores the choice and cancel keeps the old one; open and colour recompose either
// way, the printer setup only on OK.
TEST_F(WindowTest, DialogsOkAndCancel) {
  const std::string picture = (dir.Path() / "wide.bmp").string();
  {
    TBitmap wide;
    FillBitmap(wide, 80, 40, clRed);
    WriteBmpFile(picture, wide);
  }
  const struct Row {
    const char* name;
    std::function<void(WindowTest&)> answer;
    void (TpcxForm::*handler)();
    bool recomposes;
    std::function<void(WindowTest&)> check;
  } rows[] = {
      {"open, cancel", [](WindowTest& t) { t.dialogs.OpenOk = false; }, &TpcxForm::OpenButtonClick,
       true,
       [](WindowTest& t) {
         EXPECT_EQ(t.form->OpenPictureDialog1->FileName, "");
         EXPECT_EQ(t.State().SourceWidth, 400);
       }},
      {"open, OK",
       [&picture](WindowTest& t) {
         t.dialogs.OpenOk = true;
         t.dialogs.OpenFile = picture;
       },
       &TpcxForm::OpenButtonClick, true,
       [&picture](WindowTest& t) {
         EXPECT_EQ(t.form->OpenPictureDialog1->FileName, picture);
         EXPECT_EQ(t.State().SourceWidth, 80);
         EXPECT_EQ(t.State().CellHeight, 262);
       }},
      {"colour, cancel", [](WindowTest& t) { t.dialogs.ColorOk = false; },
       &TpcxForm::BorderButtonClick, true,
       [](WindowTest& t) { EXPECT_EQ(t.form->BorderColorDialog->Color, clBlack); }},
      {"colour, OK",
       [](WindowTest& t) {
         t.dialogs.ColorOk = true;
         t.dialogs.ColorChoice = clRed;
       },
       &TpcxForm::BorderButtonClick, true,
       [](WindowTest& t) { EXPECT_EQ(t.form->BorderColorDialog->Color, clRed); }},
      {"printer setup, cancel", [](WindowTest& t) { t.dialogs.SetupChoice = nullptr; },
       &TpcxForm::PrintSetupButtonClick, false,
       [](WindowTest& t) {
         ASSERT_NE(t.form->Printer().Backend(), nullptr);
         EXPECT_EQ(t.form->Printer().Backend(), t.dialogs.SetupCurrent);
         EXPECT_EQ(t.State().DpiX, 300);
       }},
      {"printer setup, OK",
       [](WindowTest& t) { t.dialogs.SetupChoice = std::make_unique<CapturePrinter>(kLetter600); },
       &TpcxForm::PrintSetupButtonClick, true,
       [](WindowTest& t) {
         EXPECT_EQ(t.State().DpiX, 600);
         EXPECT_EQ(t.State().CellWidth, 1050);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Open(true);
    Activate();
    row.answer(*this);
    EXPECT_EQ(Recomposes([&] { (form.get()->*row.handler)(); }), row.recomposes);
    row.check(*this);
    EXPECT_EQ(State().PrintReady, 'y');
    EXPECT_TRUE(dialogs.Errors.empty());
  }
}

// The option controls recompose when the user changes them, except the recolour tick.
TEST_F(WindowTest, OptionChangesRecompose) {
  const struct Row {
    const char* name;
    std::function<void(TpcxForm&)> act;
    bool recomposes;
  } rows[] = {
      {"border style None",
       [](TpcxForm& f) { QTest::mouseClick(f.BorderRadioGroup->Button(0), Qt::LeftButton); }, true},
      {"same border style again",
       [](TpcxForm& f) { QTest::mouseClick(f.BorderRadioGroup->Button(0), Qt::LeftButton); },
       false},
      {"print blank ticked",
       [](TpcxForm& f) { QTest::mouseClick(f.PrintBlankCheckBox, Qt::LeftButton); }, true},
      {"recolour ticked",
       [](TpcxForm& f) { QTest::mouseClick(f.ColorBWImageCheckBox, Qt::LeftButton); }, false},
      {"up arrow", [](TpcxForm& f) { QTest::keyClick(f.NumberEdit, Qt::Key_Up); }, true},
  };
  Open(true);
  Activate();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Recomposes([&] { row.act(*form); }), row.recomposes);
  }
  EXPECT_EQ(form->BorderRadioGroup->ItemIndex(), bkNone);
  EXPECT_TRUE(form->PrintBlankCheckBox->isChecked());
  EXPECT_TRUE(form->ColorBWImageCheckBox->isChecked());
  EXPECT_EQ(form->NumberOfUpDown->Position(), 5);
  EXPECT_TRUE(dialogs.Errors.empty());
}

// The number of vignels stays within 2 to 9 without wrapping; only a step that changed it raises
// the event; the arrows and the Up and Down keys in the edit box step alike; typing changes
// nothing.
TEST_F(WindowTest, UpDownStepsWithinItsRange) {
  const struct Row {
    const char* name;
    int start;
    TUDBtnType button;
    bool byKey;
    int expected;
  } rows[] = {
      {"up arrow at 9", 9, TUDBtnType::btNext, false, 9},
      {"Up key at 9", 9, TUDBtnType::btNext, true, 9},
      {"down arrow at 2", 2, TUDBtnType::btPrev, false, 2},
      {"Down key at 2", 2, TUDBtnType::btPrev, true, 2},
      {"up arrow at 4", 4, TUDBtnType::btNext, false, 5},
      {"Down key at 4", 4, TUDBtnType::btPrev, true, 3},
  };
  Open(true);
  Activate();
  const QList<QToolButton*> arrows = form->NumberOfUpDown->findChildren<QToolButton*>();
  ASSERT_EQ(arrows.size(), 2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form->NumberOfUpDown->SetPosition(row.start);
    QSignalSpy clicks(form->NumberOfUpDown, &TUpDown::Click);
    const bool up = row.button == TUDBtnType::btNext;
    const bool recomposed = Recomposes([&] {
      if (row.byKey) {
        QTest::keyClick(form->NumberEdit, up ? Qt::Key_Up : Qt::Key_Down);
      } else {
        QTest::mouseClick(arrows[up ? 0 : 1], Qt::LeftButton);
      }
    });
    const bool changed = row.expected != row.start;
    EXPECT_EQ(form->NumberOfUpDown->Position(), row.expected);
    EXPECT_EQ(form->NumberEdit->text(), QString::number(row.expected));
    ASSERT_EQ(clicks.size(), changed ? 1 : 0);
    if (changed) {
      EXPECT_EQ(clicks.front().front().value<TUDBtnType>(), row.button);
    }
    EXPECT_EQ(recomposed, changed);
  }
  QTest::keyClicks(form->NumberEdit, QStringLiteral("7"));
  EXPECT_EQ(form->NumberEdit->text(), QString::number(form->NumberOfUpDown->Position()));
}

// Print does nothing while PrintReady is 'n'; Print Preview clears that without recomposing; then
// Print prints both jobs with the message between them and lights the indicator.
TEST_F(WindowTest, PrintWaitsForAGoodComposition) {
  Open(true);
  Activate();
  State().PrintReady = 'n';
  EXPECT_FALSE(Recomposes([&] { form->PrintSheetButtonClick(); }));
  EXPECT_TRUE(log->Jobs.empty());
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(State().PrintReady, 'n');

  EXPECT_FALSE(Recomposes([&] { form->PrintPreveiwButtonClick(); }));
  EXPECT_EQ(State().PrintReady, 'y');

  // A timer due before the print has ticked by the time of "save": the first job's abort check let
  // it run.
  bool ticked = false;
  bool tickedBeforeSave = false;
  QTimer::singleShot(0, [&ticked] { ticked = true; });
  dialogs.OnMessage = [&] { tickedBeforeSave = ticked; };
  EXPECT_TRUE(Recomposes([&] { form->PrintSheetButton->click(); }));
  EXPECT_TRUE(tickedBeforeSave);
  ASSERT_EQ(log->Jobs.size(), 2u);
  for (const CapturedJob& job : log->Jobs) EXPECT_EQ(job.State, CapturedJobState::Finished);
  EXPECT_GT(log->AbortChecks, 0);
  EXPECT_EQ(dialogs.Messages, std::vector<std::string>{"save"});
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "$$$.bmp"));
  EXPECT_EQ(State().PrintReady, 'y');
  EXPECT_FALSE(form->PrtWaitLabel->isHidden());
  EXPECT_TRUE(form->PrtWaitTimer->isActive());
  EXPECT_TRUE(dialogs.Errors.empty());
}

// A tick keeps the indicator while a job is open and puts it out at the first tick without one.
TEST_F(WindowTest, IndicatorGoesOutWhenNoJobIsOpen) {
  Open(true);
  form->ShowPrintingIndicator();
  ASSERT_TRUE(form->PrtWaitTimer->isActive());
  form->Printer().BeginDoc();
  form->PrtWaitTimerTimer();
  EXPECT_TRUE(form->PrtWaitTimer->isActive());
  EXPECT_FALSE(form->PrtWaitLabel->isHidden());
  form->Printer().EndDoc();
  form->PrtWaitTimerTimer();
  EXPECT_FALSE(form->PrtWaitTimer->isActive());
  EXPECT_TRUE(form->PrtWaitLabel->isHidden());
}

// Without a printer: the printer error at start-up with PrintReady left NUL, a division by zero
// from Print Preview, the printer error from Print; the window answers after each.
TEST_F(WindowTest, NoPrinterInstalled) {
  Open(false);
  Activate();
  EXPECT_EQ(State().FirstActivate, 'n');
  EXPECT_EQ(State().PrintReady, '\0');
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_EQ(dialogs.Errors[0].Title, kProgramName);
  EXPECT_EQ(dialogs.Errors[0].Text, kNoPrinter);

  form->PrintPreveiwButton->click();
  ASSERT_EQ(dialogs.Errors.size(), 2u);
  EXPECT_EQ(dialogs.Errors[1].Text, "Division by zero.");
  EXPECT_EQ(State().PrintReady, '\0');

  form->PrintSheetButton->click();
  ASSERT_EQ(dialogs.Errors.size(), 3u);
  EXPECT_EQ(dialogs.Errors[2].Text, kNoPrinter);
  EXPECT_EQ(State().PrintReady, 'y');
  EXPECT_TRUE(form->PrtWaitLabel->isHidden());

  QTest::mouseClick(form->BorderRadioGroup->Button(2), Qt::LeftButton);
  EXPECT_EQ(form->BorderRadioGroup->ItemIndex(), bkStamp);
  ASSERT_EQ(dialogs.Errors.size(), 4u);
  EXPECT_EQ(dialogs.Errors[3].Text, kNoPrinter);
}

// An object whose event handling throws, as a handler of ours would without the guard.
class ThrowingObject : public QObject {
 public:
  std::string message;
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw Exception(message);
    return QObject::event(event);
  }
};

// An exception escaping an event handler reaches the error box, titled with the program's name,
// with a full stop added when the message has none; the loop and the window go on.
TEST_F(WindowTest, EscapedExceptionsReachTheErrorBox) {
  const struct Row {
    const char* message;
    const char* shown;
  } rows[] = {
      {"Division by zero", "Division by zero."},
      {"Bitmap image is not valid.", "Bitmap image is not valid."},
      {"Cannot open file /tmp/x.bmp", "Cannot open file /tmp/x.bmp."},
  };
  Open(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    dialogs.Errors.clear();
    ThrowingObject thrower;
    thrower.message = row.message;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_EQ(dialogs.Errors[0].Title, kProgramName);
    EXPECT_EQ(dialogs.Errors[0].Text, row.shown);
  }
  QTimer::singleShot(0, [] { throw EDivByZero(); });
  dialogs.Errors.clear();
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_EQ(dialogs.Errors[0].Text, "Division by zero.");
  EXPECT_TRUE(Recomposes([&] { QTest::mouseClick(form->PrintBlankCheckBox, Qt::LeftButton); }));
}

// Exit closes the window without a question.
TEST_F(WindowTest, ExitClosesTheWindow) {
  Open(true);
  form->show();
  ASSERT_TRUE(form->isVisible());
  QTest::mouseClick(form->ExitButton, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_TRUE(dialogs.Errors.empty());
}

// The cut guides accepted in Printer Setup and the offset kept for the printer (as Printer Setup's OK
// keeps it) reach both print jobs and the test page; an offset that would push the sheet off the
// page reaches the error box with no job sent.
TEST_F(WindowTest, PrintExtrasFromPrinterSetup) {
  Open(true);
  Activate();
  const auto greyIn = [](const TBitmap& page) {
    return CountPixels(page, kCutGuideColor, 0, 0, page.Width(), page.Height());
  };
  dialogs.ExtrasChoice.CutGuides = true;
  KeepCalibration("Capture", {PrinterOffset{PrinterOffset::kUnitsPerMillimetre, 0}, {}});  // 12 px
  form->PrintSheetButton->click();
  ASSERT_EQ(log->Jobs.size(), 2u);
  EXPECT_GT(greyIn(log->Jobs[1].Page), 0);
  EXPECT_EQ(log->Jobs[1].Page.Pixel(11, 0), clWhite);
  EXPECT_NE(log->Jobs[1].Page.Pixel(12, 0), clWhite);

  form->PrtInfoButton->click();
  ASSERT_EQ(log->Jobs.size(), 3u);
  const PrinterMetrics& metrics = form->Metrics();
  EXPECT_EQ(log->Jobs[2].Page.Pixel(metrics.CenterX + 12, 10), clBlack);

  KeepCalibration("Capture", {PrinterOffset{-PrinterOffset::kUnitsPerMillimetre, 0}, {}});
  form->PrintSheetButton->click();
  EXPECT_EQ(log->Jobs.size(), 3u);
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_NE(dialogs.Errors[0].Text.find("past the left edge of the printable area"),
            std::string::npos)
      << dialogs.Errors[0].Text;
  KeepCalibration("Capture", {});
}

// The printer setup dialog's own group: off and zero by default, the queue's kept calibration when
// it has one, and what is set there is its choice.
TEST(PrinterSetupWindowTest, SheetGroupGivesTheExtras) {
  PrinterSetupWindow blank(nullptr, {"Office"}, PrinterSetupChoice{});
  EXPECT_FALSE(blank.Choice().Extras.CutGuides);
  EXPECT_EQ(blank.Choice().Extras.Offset, PrinterOffset{});
  EXPECT_EQ(blank.Choice().Extras.Scale, PrinterScale{});

  KeepCalibration("Office", {PrinterOffset{150000, -25000}, PrinterScale{0.996, 1.003}});
  PrinterSetupChoice initial;
  initial.Extras.CutGuides = true;
  PrinterSetupWindow dialog(nullptr, {"Office"}, initial);
  auto* cutGuides = dialog.findChild<QCheckBox*>(QStringLiteral("CutGuides"));
  auto* across = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("OffsetAcross"));
  auto* down = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("OffsetDown"));
  ASSERT_TRUE(cutGuides && across && down);
  EXPECT_EQ(cutGuides->text(), QStringLiteral("Cut guides"));
  EXPECT_TRUE(cutGuides->isChecked());
  EXPECT_DOUBLE_EQ(across->value(), 1.5);
  EXPECT_DOUBLE_EQ(down->value(), -0.25);
  auto* scaleAcross = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("ScaleAcross"));
  auto* scaleDown = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("ScaleDown"));
  ASSERT_TRUE(scaleAcross && scaleDown);
  EXPECT_DOUBLE_EQ(scaleAcross->value(), 0.996);
  EXPECT_DOUBLE_EQ(scaleDown->value(), 1.003);
  cutGuides->setChecked(false);
  across->setValue(-2.54);
  down->setValue(0.1);
  scaleDown->setValue(0.9875);
  const PrintExtras chosen = dialog.Choice().Extras;
  EXPECT_FALSE(chosen.CutGuides);
  EXPECT_EQ(chosen.Offset, (PrinterOffset{-254000, 10000}));
  EXPECT_EQ(chosen.Scale, (PrinterScale{0.996, 0.9875}));
  KeepCalibration("Office", {});
}

// Pixels of after that differ from before outside the places before startPlace, and pixels inside
// those places that are not white.
struct StartPlaceDifference {
  long Changed = 0;
  long InkedBeforeStart = 0;
};

StartPlaceDifference CompareStarted(const TBitmap& before, const TBitmap& after,
                                    const SheetGrid& grid, int startPlace) {
  StartPlaceDifference difference;
  for (int y = 0; y < after.Height(); ++y) {
    for (int x = 0; x < after.Width(); ++x) {
      bool empty = false;
      for (std::size_t row = 0; row < grid.Rows.size(); ++row) {
        for (std::size_t column = 0; column < grid.Columns.size(); ++column) {
          const int place = static_cast<int>(row * grid.Columns.size() + column) + 1;
          empty |= place < startPlace && x >= grid.Columns[column] &&
                   x < grid.Columns[column] + grid.VignelWidth && y >= grid.Rows[row] &&
                   y < grid.Rows[row] + grid.VignelHeight;
        }
      }
      if (empty)
        difference.InkedBeforeStart += after.Pixel(x, y) != clWhite ? 1 : 0;
      else
        difference.Changed += after.Pixel(x, y) != before.Pixel(x, y) ? 1 : 0;
    }
  }
  return difference;
}

// The start place chosen in Printer Setup empties the places before it in the page preview and in
// both print jobs, and changes nothing else; the test page does not know it; a start past the
// sheet's places reaches the error box with no job sent.
TEST_F(WindowTest, StartPlaceFromPrinterSetup) {
  Open(true);
  Activate();
  form->PrintSheetButton->click();
  ASSERT_EQ(log->Jobs.size(), 2u);
  ASSERT_NE(form->PreviewImage->Image().Picture(), nullptr);
  TBitmap previewBefore;
  previewBefore.Assign(*form->PreviewImage->Image().Picture());

  dialogs.ExtrasChoice.StartPlace = 3;
  form->PrintPreveiwButton->click();
  const TBitmap& preview = *form->PreviewImage->Image().Picture();
  const ComposerState& state = form->State();
  const int longer = std::max(state.PageWidth, state.PageHeight);
  const auto scaled = [&](int length) { return length * 400 / longer; };
  const int stepX = scaled(state.CellWidth) + scaled(state.DpiX / 4);
  const int middleY = 1 + scaled(state.CellHeight) / 2;
  for (int place = 0; place < 3; ++place) {
    const int middleX = 1 + place * stepX + scaled(state.CellWidth) / 2;
    ASSERT_NE(previewBefore.Pixel(middleX, middleY), clWhite) << "place " << place + 1;
    if (place < 2)
      EXPECT_EQ(preview.Pixel(middleX, middleY), clWhite) << "place " << place + 1;
    else
      EXPECT_EQ(preview.Pixel(middleX, middleY), previewBefore.Pixel(middleX, middleY));
  }

  form->PrintSheetButton->click();
  ASSERT_EQ(log->Jobs.size(), 4u);
  const int across = form->NumberOfUpDown->Position();
  const SheetGeometry geometry = SheetGeometryOf(state);
  // The page image's places as it is stretched onto the page, each with a margin of two device
  // pixels for the resampling at its edges.
  const SheetGrid imageGrid = PageImageGrid(geometry, across);
  const GridSize imageSize = PageImageSize(geometry);
  const TRect onPage = PageImagePrintRect(geometry);
  const auto toDevice = [](int at, int deviceLength, int imageLength) {
    return static_cast<int>(static_cast<long long>(at) * deviceLength / imageLength);
  };
  SheetGrid stretched = imageGrid;
  for (int& x : stretched.Columns)
    x = onPage.Left + toDevice(x, onPage.Width(), imageSize.Width) - 2;
  for (int& y : stretched.Rows) y = onPage.Top + toDevice(y, onPage.Height(), imageSize.Height) - 2;
  stretched.VignelWidth = toDevice(imageGrid.VignelWidth, onPage.Width(), imageSize.Width) + 5;
  stretched.VignelHeight = toDevice(imageGrid.VignelHeight, onPage.Height(), imageSize.Height) + 5;
  const StartPlaceDifference pageImage =
      CompareStarted(log->Jobs[0].Page, log->Jobs[2].Page, stretched, 3);
  EXPECT_EQ(pageImage.Changed, 0);
  EXPECT_EQ(pageImage.InkedBeforeStart, 0);
  const StartPlaceDifference sheet =
      CompareStarted(log->Jobs[1].Page, log->Jobs[3].Page, DeviceSheetGrid(geometry, across), 3);
  EXPECT_EQ(sheet.Changed, 0);
  EXPECT_EQ(sheet.InkedBeforeStart, 0);
  // The jobs did change: their first places were printed before.
  EXPECT_GT(
      CompareStarted(log->Jobs[3].Page, log->Jobs[1].Page, DeviceSheetGrid(geometry, across), 3)
          .InkedBeforeStart,
      0);

  form->PrtInfoButton->click();
  ASSERT_EQ(log->Jobs.size(), 5u);
  const PrinterMetrics& metrics = form->Metrics();
  EXPECT_EQ(log->Jobs[4].Page.Pixel(metrics.CenterX, 10), clBlack);

  dialogs.ExtrasChoice.StartPlace = 999;
  form->PrintSheetButton->click();
  EXPECT_EQ(log->Jobs.size(), 5u);
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_NE(dialogs.Errors[0].Text.find("cannot start at place 999"), std::string::npos)
      << dialogs.Errors[0].Text;
}

// The dialog's start place: 1 by default, and what is set there is its choice.
TEST(PrinterSetupWindowTest, SheetGroupGivesTheStartPlace) {
  PrinterSetupWindow blank(nullptr, {"Office"}, PrinterSetupChoice{});
  EXPECT_EQ(blank.Choice().Extras.StartPlace, 1);
  PrinterSetupChoice initial;
  initial.Extras.StartPlace = 7;
  PrinterSetupWindow dialog(nullptr, {"Office"}, initial);
  auto* start = dialog.findChild<QSpinBox*>(QStringLiteral("StartPlace"));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->value(), 7);
  EXPECT_EQ(start->minimum(), 1);
  start->setValue(12);
  EXPECT_EQ(dialog.Choice().Extras.StartPlace, 12);
}

}  // namespace
