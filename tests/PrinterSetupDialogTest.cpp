// The printer setup dialog on the CUPS sandbox's queues: its lists are the queue's own choices with
// the queue's defaults selected, and what is chosen in it is the geometry of the next composition.
// Also renders the dialog into the build tree's screenshots/ for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QMarginsF>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSizeF>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Calibration.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "CupsKit.h"
#include "PcxForm.h"
#include "PrinterSetupLists.h"
#include "PrinterSetupWindow.h"
#include "QtDialogProvider.h"
#include "TestSupport.h"
#include "VignelApplication.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace fs = std::filesystem;

namespace {

#define SKIP_WITHOUT_SANDBOX()                             \
  do {                                                     \
    const std::string problem = cupskit::SandboxProblem(); \
    if (!problem.empty()) GTEST_SKIP() << problem;         \
  } while (false)

// Skips when the queue is missing from the sandbox, or the sandbox is; the file printer needs
// the sandbox for the list of printers only.
#define SKIP_WITHOUT_QUEUE(queue)                             \
  do {                                                        \
    const std::string problem = cupskit::QueueProblem(queue); \
    if (!problem.empty()) GTEST_SKIP() << problem;            \
  } while (false)

std::vector<std::string> ItemData(const QComboBox* list) {
  std::vector<std::string> data;
  for (int i = 0; i < list->count(); ++i)
    data.push_back(list->itemData(i).toString().toStdString());
  return data;
}

const PrinterOption* FindOption(const PrinterOptions& options, const std::string& name) {
  for (const PrinterOption& option : options.Options)
    if (option.Name == name) return &option;
  return nullptr;
}

PrinterSetupWindow OpenOn(const std::string& queue) {
  PrinterSetupChoice initial;
  initial.PrinterName = queue;
  return PrinterSetupWindow(nullptr, SystemPrinterNames(), initial);
}

struct QueueCase {
  const char* name;
  const char* queue;
  std::vector<std::string> papers;  // some of the driver's papers, as CUPS names them for the queue
  const char* defaultMedia;         // what the sandbox made the queue's default paper
  const char* defaultResolution;    // its PPD's DefaultResolution
  std::vector<std::string> resolutions;  // all of its PPD's resolutions, in order
  // Its PPD's tray and media type defaults, which CUPS does not report for a PPD queue: the
  // listing takes them from the PPD.
  std::map<std::string, std::string> ppdDefaults{};
};

void PrintTo(const QueueCase& row, std::ostream* out) { *out << row.name; }

class QueueListsTest : public testing::TestWithParam<QueueCase> {};

const std::vector<std::string> kCupsPdfResolutions{"150dpi", "300dpi", "600dpi", "1200dpi",
                                                   "2400dpi"};

// Papers and resolutions are the queue's own keywords, in its order, with its defaults selected;
// the options it does not offer are left at "Printer default" and disabled.
TEST_P(QueueListsTest, ListsAreTheQueuesWithItsDefaultsSelected) {
  SKIP_WITHOUT_QUEUE(GetParam().queue);
  const QueueCase& row = GetParam();
  const PrinterOptions options = QueryPrinterOptions(row.queue);
  const PrinterOption* media = FindOption(options, "media");
  const PrinterOption* resolution = FindOption(options, "printer-resolution");
  ASSERT_NE(media, nullptr);
  ASSERT_NE(resolution, nullptr);

  PrinterSetupWindow dialog = OpenOn(row.queue);
  ASSERT_TRUE(AnswersCame(dialog));
  QComboBox* papers = List(dialog, "Papers");
  QComboBox* resolutions = List(dialog, "Resolutions");
  ASSERT_NE(papers, nullptr);
  ASSERT_NE(resolutions, nullptr);

  std::vector<std::string> mediaKeywords;
  for (const PrinterChoice& choice : media->Choices) mediaKeywords.push_back(choice.Keyword);
  if (options.CustomSizes) mediaKeywords.push_back("");
  EXPECT_EQ(ItemData(papers), mediaKeywords);
  // The driver's own papers and resolutions, named as CUPS names them.
  for (const std::string& keyword : row.papers)
    EXPECT_GE(papers->findData(QString::fromStdString(keyword)), 0) << keyword;
  EXPECT_EQ(ItemData(resolutions), row.resolutions);

  // Every paper reads differently, so a borderless variant can be told from its paper with margins.
  for (int i = 0; i < papers->count(); ++i) {
    for (int j = i + 1; j < papers->count(); ++j)
      EXPECT_NE(papers->itemText(i), papers->itemText(j))
          << ItemData(papers)[i] << " and " << ItemData(papers)[j];
  }
  EXPECT_EQ(papers->currentData().toString().toStdString(), row.defaultMedia);
  EXPECT_EQ(resolutions->currentData().toString().toStdString(), row.defaultResolution);
  const PrinterSetupChoice choice = dialog.Choice();
  EXPECT_EQ(choice.Setup.Media, row.defaultMedia);
  EXPECT_EQ(choice.Setup.Resolution, row.defaultResolution);
  EXPECT_TRUE(choice.Setup.PaperSize.isValid());
  EXPECT_EQ(choice.Setup.PaperSize.id(), QPageSize::Letter)
      << choice.Setup.PaperSize.name().toStdString();

  const struct {
    const char* list;
    const char* option;
  } others[] = {{"Sources", "media-source"},
                {"MediaTypes", "media-type"},
                {"Qualities", "print-quality"},
                {"ColorModes", "print-color-mode"}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.option);
    const PrinterOption* offered = FindOption(options, other.option);
    QComboBox* list = List(dialog, other.list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->isEnabled(), offered != nullptr);
    if (offered == nullptr) continue;
    // With no default named, the selected entry is "Printer default", which chooses nothing.
    EXPECT_EQ(list->currentData().toString().toStdString(), offered->Default);
    EXPECT_EQ(list->itemData(0).toString().isEmpty(), offered->Default.empty());
    const auto ppdDefault = row.ppdDefaults.find(other.option);
    if (ppdDefault != row.ppdDefaults.end()) {
      EXPECT_EQ(offered->Default, ppdDefault->second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SandboxQueues, QueueListsTest,
    testing::Values(QueueCase{"PdfQueue",
                              "vignel-pdf",
                              {"na_letter_8.5x11in_borderless", "iso_a4_210x297mm_borderless",
                               "na_legal_8.5x14in_borderless",
                               "na_executive_7.25x10.5in_borderless"},
                              "na_letter_8.5x11in_borderless",
                              "300dpi",
                              kCupsPdfResolutions},
                    QueueCase{"MarginsQueue",
                              "vignel-margins",
                              {"na_letter_8.5x11in", "iso_a4_210x297mm",
                               "na_letter_8.5x11in_borderless", "na_legal_8.5x14in_borderless"},
                              "na_letter_8.5x11in",
                              "600dpi",
                              kCupsPdfResolutions},
                    // 4x6 in borderless beside 4x6 in with margins, and a resolution finer
                    // across than down as the default.
                    QueueCase{"PhotoQueue",
                              "vignel-photo",
                              {"na_index-4x6_4x6in", "na_index-4x6_4x6in_borderless",
                               "na_5x7_5x7in", "iso_a4_210x297mm"},
                              "na_letter_8.5x11in",
                              "1200x600dpi",
                              {"600dpi", "1200x600dpi"},
                              {{"media-source", "main"}, {"media-type", "stationery"}}},
                    // The queue CUPS makes for a driverless printer: the resolution of its draft
                    // quality after its default one.
                    QueueCase{"DriverlessQueue",
                              cupskit::kDriverlessQueue,
                              {"na_letter_8.5x11in", "iso_a4_210x297mm"},
                              "na_letter_8.5x11in",
                              "600dpi",
                              {"600dpi", "300dpi"},
                              {{"media-source", "main"}, {"media-type", "stationery"}}}),
    [](const testing::TestParamInfo<QueueCase>& row) { return std::string(row.param.name); });

struct ChosenCase {
  const char* name;
  const char* printer;     // a sandbox queue or "Print to File (PDF)"
  const char* paper;       // a queue's media keyword, or the label of a file paper
  const char* resolution;  // a queue's resolution keyword, or the file's dpi
  bool landscape;
  double marginInches;  // the file's margin on every side
  PageGeometry expected;
};

void PrintTo(const ChosenCase& row, std::ostream* out) { *out << row.name; }

class ChoiceGeometryTest : public testing::TestWithParam<ChosenCase> {};

// What OK hands back becomes the printer the next composition reads: its resolution on each axis
// and its sheet, printable area and offsets are those of the paper, orientation and resolution
// chosen.
TEST_P(ChoiceGeometryTest, NextCompositionHasTheChosenGeometry) {
  SKIP_WITHOUT_QUEUE(GetParam().printer);
  const ChosenCase& row = GetParam();
  TempDir dir;
  PrinterSetupChoice initial;
  initial.PrinterName = row.printer;
  initial.PdfFileName = (dir.Path() / "sheet.pdf").string();
  PrinterSetupWindow dialog(nullptr, SystemPrinterNames(), initial);
  ASSERT_TRUE(AnswersCame(dialog));
  ASSERT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("Printers"))->currentText().toStdString(),
            row.printer);

  QComboBox* papers = List(dialog, "Papers");
  const bool toFile = std::string(row.printer) == kPdfFilePrinterName;
  const int paper = toFile ? papers->findText(QString::fromLatin1(row.paper))
                           : papers->findData(QString::fromLatin1(row.paper));
  ASSERT_GE(paper, 0) << row.paper;
  papers->setCurrentIndex(paper);
  QComboBox* resolutions = List(dialog, "Resolutions");
  const int resolution = toFile ? resolutions->findData(std::atoi(row.resolution))
                                : resolutions->findData(QString::fromLatin1(row.resolution));
  ASSERT_GE(resolution, 0) << row.resolution;
  resolutions->setCurrentIndex(resolution);
  for (QRadioButton* button : dialog.findChildren<QRadioButton*>())
    if (button->text() == (row.landscape ? "Landscape" : "Portrait")) button->setChecked(true);
  for (const char* side : {"MarginLeft", "MarginTop", "MarginRight", "MarginBottom"})
    dialog.findChild<QDoubleSpinBox*>(QLatin1String(side))->setValue(row.marginInches);

  TPrinter printer(PrinterSetupWindow::MakeBackend(dialog.Choice()));
  ComposerState state;
  PlainComposerHost host;
  ComposeVignel(state, printer, host);
  EXPECT_EQ(state.DpiX, row.expected.DpiX);
  EXPECT_EQ(state.DpiY, row.expected.DpiY);
  EXPECT_EQ(state.PageWidth, row.expected.PageWidth);
  EXPECT_EQ(state.PageHeight, row.expected.PageHeight);
  const PageGeometry geometry = printer.Backend()->Geometry();
  EXPECT_EQ(geometry.PhysicalWidth, row.expected.PhysicalWidth);
  EXPECT_EQ(geometry.PhysicalHeight, row.expected.PhysicalHeight);
  EXPECT_EQ(geometry.OffsetX, row.expected.OffsetX);
  EXPECT_EQ(geometry.OffsetY, row.expected.OffsetY);
}

// The margins queue's Letter is printable from 1/4 in at the sides and 1/2 in at top and bottom;
// the file's 4x6 and 5x7 in papers keep their exact inches.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChoiceGeometryTest,
    testing::Values(ChosenCase{"PdfQueueLetterAt600",
                               "vignel-pdf",
                               "na_letter_8.5x11in_borderless",
                               "600dpi",
                               false,
                               0,
                               {600, 600, 5100, 6600, 5100, 6600, 0, 0}},
                    ChosenCase{"PdfQueueLegalLandscapeAt150",
                               "vignel-pdf",
                               "na_legal_8.5x14in_borderless",
                               "150dpi",
                               true,
                               0,
                               {150, 150, 2100, 1275, 2100, 1275, 0, 0}},
                    ChosenCase{"MarginsQueueLetterAt300",
                               "vignel-margins",
                               "na_letter_8.5x11in",
                               "300dpi",
                               false,
                               0,
                               {300, 300, 2400, 3000, 2550, 3300, 75, 150}},
                    ChosenCase{"MarginsQueueLetterLandscapeAt1200",
                               "vignel-margins",
                               "na_letter_8.5x11in",
                               "1200dpi",
                               true,
                               0,
                               {1200, 1200, 12000, 9600, 13200, 10200, 600, 300}},
                    ChosenCase{"MarginsQueueBorderlessLetterAt300",
                               "vignel-margins",
                               "na_letter_8.5x11in_borderless",
                               "300dpi",
                               false,
                               0,
                               {300, 300, 2550, 3300, 2550, 3300, 0, 0}},
                    // The photo printer's sheet is 1200 dpi across and 600 down; on a turned
                    // page, across the page is down the sheet. 3.4 mm margins are 160.6 pixels at
                    // 1200 dpi and 80.3 at 600.
                    ChosenCase{"PhotoQueue4x6BorderlessAt1200x600",
                               "vignel-photo",
                               "na_index-4x6_4x6in_borderless",
                               "1200x600dpi",
                               false,
                               0,
                               {1200, 600, 4800, 3600, 4800, 3600, 0, 0}},
                    ChosenCase{"PhotoQueue4x6LandscapeAt1200x600",
                               "vignel-photo",
                               "na_index-4x6_4x6in",
                               "1200x600dpi",
                               true,
                               0,
                               {600, 1200, 3439, 4479, 3600, 4800, 80, 161}},
                    ChosenCase{"File4x6At600",
                               kPdfFilePrinterName,
                               "4x6 in",
                               "600",
                               false,
                               0.25,
                               {600, 600, 2100, 3300, 2400, 3600, 150, 150}},
                    ChosenCase{"File5x7LandscapeAt300",
                               kPdfFilePrinterName,
                               "5x7 in",
                               "300",
                               true,
                               0.5,
                               {300, 300, 1800, 1200, 2100, 1500, 150, 150}}),
    [](const testing::TestParamInfo<ChosenCase>& row) { return std::string(row.param.name); });

// Through the window: the setup button opens the dialog, and what OK chooses there is the printer
// of the composition that follows at once.
TEST(PrinterSetupThroughTheWindow, OkRecomposesOnTheChoice) {
  SKIP_WITHOUT_SANDBOX();
  TempDir dir;
  ScopedCurrentDir inDir(dir.Path());
  QtDialogProvider dialogs;
  auto& application = *static_cast<VignelApplication*>(QCoreApplication::instance());
  application.SetDialogs(&dialogs);
  TpcxForm form(dialogs, std::make_unique<CapturePrinter>(
                             PageGeometry{300, 300, 2400, 3180, 2550, 3300, 75, 60}));
  bool answered = false;
  std::string unanswered = "the printer setup dialog did not open";
  QTimer::singleShot(0, [&answered, &unanswered] {
    auto* dialog = dynamic_cast<PrinterSetupWindow*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // The printing system is asked for the printers, then for the queue's choices, as a user
    // waits for the lists to fill.
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("Printers"));
    if (AnswersCame(*dialog))
      printers->setCurrentIndex(printers->findText(QStringLiteral("vignel-margins")));
    if (!AnswersCame(*dialog)) {
      // What the dialog still says it waits for, and on which printer.
      unanswered = "no answer on " + printers->currentText().toStdString() + " within the wait: " +
                   dialog->findChild<QLabel*>(QStringLiteral("PrinterStatus"))
                       ->text()
                       .toStdString();
      return dialog->reject();
    }
    auto* papers = dialog->findChild<QComboBox*>(QStringLiteral("Papers"));
    papers->setCurrentIndex(papers->findData(QStringLiteral("na_letter_8.5x11in")));
    auto* resolutions = dialog->findChild<QComboBox*>(QStringLiteral("Resolutions"));
    resolutions->setCurrentIndex(resolutions->findData(QStringLiteral("1200dpi")));
    answered = true;
    dialog->accept();
  });
  form.PrintSetupButton->click();
  application.SetDialogs(nullptr);
  ASSERT_TRUE(answered) << unanswered;
  ASSERT_NE(form.Printer().Backend(), nullptr);
  EXPECT_EQ(form.Printer().Backend()->Name(), "vignel-margins");
  EXPECT_EQ(form.State().DpiX, 1200);
  EXPECT_EQ(form.State().DpiY, 1200);
  EXPECT_EQ(form.State().PageWidth, 9600);
  EXPECT_EQ(form.State().PageHeight, 12000);
  EXPECT_EQ(form.State().PrintReady, 'y');
}

// A queue that takes custom sizes offers one, and the sheet is then the size the two fields give,
// though the queue lists no such paper.
TEST(PrinterSetupCustomSize, OnAQueueThatTakesThem) {
  SKIP_WITHOUT_SANDBOX();
  ASSERT_TRUE(QueryPrinterOptions("vignel-pdf").CustomSizes);
  PrinterSetupWindow dialog = OpenOn("vignel-pdf");
  ASSERT_TRUE(AnswersCame(dialog));
  QComboBox* papers = List(dialog, "Papers");
  const int custom = papers->findText(QStringLiteral("Custom size"));
  ASSERT_GE(custom, 0);
  papers->setCurrentIndex(custom);
  dialog.findChild<QDoubleSpinBox*>(QStringLiteral("CustomWidth"))->setValue(4);
  dialog.findChild<QDoubleSpinBox*>(QStringLiteral("CustomHeight"))->setValue(6);
  List(dialog, "Resolutions")
      ->setCurrentIndex(List(dialog, "Resolutions")->findData(QStringLiteral("300dpi")));
  const PrinterSetupChoice choice = dialog.Choice();
  EXPECT_TRUE(choice.Setup.Media.empty());
  const PageGeometry geometry = PrinterSetupWindow::MakeBackend(choice)->Geometry();
  EXPECT_EQ(geometry.PhysicalWidth, 1200);
  EXPECT_EQ(geometry.PhysicalHeight, 1800);
}

// On the driverless queue the print qualities set the resolution: picking draft picks 300 dpi in
// the list too, and the next composition is at 300 dpi; normal goes back to 600 dpi.
TEST(PrinterSetupQuality, PicksTheResolutionItPrintsAt) {
  SKIP_WITHOUT_QUEUE(cupskit::kDriverlessQueue);
  PrinterSetupWindow dialog = OpenOn(cupskit::kDriverlessQueue);
  ASSERT_TRUE(AnswersCame(dialog));
  QComboBox* qualities = List(dialog, "Qualities");
  QComboBox* resolutions = List(dialog, "Resolutions");
  ASSERT_EQ(ItemData(qualities), (std::vector<std::string>{"draft", "normal", "high"}));
  ASSERT_EQ(qualities->currentData().toString(), QStringLiteral("normal"));
  ASSERT_EQ(resolutions->currentData().toString(), QStringLiteral("600dpi"));

  QTest::keyClick(qualities, Qt::Key_Up);  // as a user does it: draft
  EXPECT_EQ(resolutions->currentData().toString(), QStringLiteral("300dpi"));
  const PrinterSetupChoice draft = dialog.Choice();
  EXPECT_EQ(draft.Setup.PrintQuality, "draft");
  const PageGeometry geometry = PrinterSetupWindow::MakeBackend(draft)->Geometry();
  EXPECT_EQ(geometry.DpiX, 300);
  EXPECT_EQ(geometry.DpiY, 300);

  QTest::keyClick(qualities, Qt::Key_Down);
  EXPECT_EQ(dialog.Choice().Setup.Resolution, "600dpi");
}

// OK asks the queue whether it takes the combination on a thread of its own: the dialog stays open
// and says it is asking, then shows the queue's refusal, or closes once the queue agrees, keeping
// the calibration shown for the queue only then.
TEST(PrinterSetupCheck, OkAsksTheQueueThenClosesOrSaysWhy) {
  SKIP_WITHOUT_QUEUE("vignel-photo");
  PrinterSetupWindow dialog = OpenOn("vignel-photo");
  ASSERT_TRUE(AnswersCame(dialog));
  QComboBox* papers = List(dialog, "Papers");
  QComboBox* types = List(dialog, "MediaTypes");
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("PrinterStatus"));
  ASSERT_TRUE(papers && types && status);
  papers->setCurrentIndex(papers->findData(QStringLiteral("na_index-4x6_4x6in_borderless")));
  types->setCurrentIndex(types->findData(QStringLiteral("stationery")));
  ASSERT_GE(papers->currentIndex(), 0);
  ASSERT_GE(types->currentIndex(), 0);
  auto* scaleAcross = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("ScaleAcross"));
  ASSERT_TRUE(scaleAcross);
  scaleAcross->setValue(0.995);

  dialog.accept();
  EXPECT_TRUE(dialog.Asking());
  EXPECT_EQ(status->text(),
            QStringLiteral("Asking the printer whether it takes these settings..."));
  ASSERT_TRUE(AnswersCame(dialog));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(
      status->text().toStdString(),
      "media \"na_index-4x6_4x6in_borderless\" and media-type \"stationery\" cannot be chosen "
      "together on vignel-photo");
  EXPECT_TRUE(KeptCalibration("vignel-photo").IsNone());

  types->setCurrentIndex(types->findData(QStringLiteral("photographic-glossy")));
  dialog.accept();
  ASSERT_TRUE(AnswersCame(dialog));
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << status->text().toStdString();
  EXPECT_EQ(KeptCalibration("vignel-photo").Scale, (PrinterScale{0.995, 1.0}));
  KeepCalibration("vignel-photo", {});
}

// The dialog on the margins queue and on the file, as a person sees them.
TEST(PrinterSetupScreenshot, QueueAndFile) {
  SKIP_WITHOUT_SANDBOX();
  const QString folder = QStringLiteral(VIGNEL_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* printer : {"vignel-margins", kPdfFilePrinterName}) {
    SCOPED_TRACE(printer);
    PrinterSetupChoice initial;
    initial.PrinterName = printer;
    initial.PdfFileName = "/tmp/vignel-sheet.pdf";
    PrinterSetupWindow dialog(nullptr, SystemPrinterNames(), initial);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(AnswersCame(dialog));
    const QImage render = dialog.grab().toImage();
    EXPECT_FALSE(render.isNull());
    const QString file = std::string(printer) == kPdfFilePrinterName
                             ? QStringLiteral("printer-setup-file.png")
                             : QStringLiteral("printer-setup.png");
    EXPECT_TRUE(render.save(folder + QLatin1Char('/') + file));
  }
}

}  // namespace
