// The window's "Print to File (PDF)" and vignelsheet --output x.pdf make the same page of the same
// paper, margins and resolution: the same MediaBox, and the same pixels when rasterised.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QMarginsF>
#include <QStandardPaths>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ComposerState.h"
#include "CupsKit.h"
#include "PrinterSetupWindow.h"
#include "SheetTool.h"
#include "TestPage.h"
#include "TestSupport.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace fs = std::filesystem;

namespace {

struct SamePageCase {
  const char* Name;
  const char* DialogPaper;  // the paper's entry in the dialog; "Custom size" takes the two sides
  double CustomWidthInches, CustomHeightInches;
  const char* ToolPaper;   // --paper
  const char* ToolMargin;  // --margin, the dialog's margin on every side
  double MarginInches;
  int Dpi;
};

void PrintTo(const SamePageCase& row, std::ostream* out) { *out << row.Name; }

// The MediaBox the PDF's one page has, as written.
std::string MediaBox(const fs::path& pdf) {
  QFile file(QString::fromStdString(pdf.string()));
  if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
  const QByteArray content = file.readAll();
  const qsizetype start = content.indexOf("/MediaBox");
  if (start < 0) return "(none)";
  const qsizetype end = content.indexOf(']', start);
  return content.mid(start, end - start + 1).simplified().toStdString();
}

// The test page through the window: the printer setup dialog's choice of "Print to File (PDF)",
// the printer it makes, and the window's test page on it.
fs::path PrintThroughWindow(const SamePageCase& row, const fs::path& folder) {
  PrinterSetupChoice initial;
  initial.PrinterName = kPdfFilePrinterName;
  initial.PdfFileName = (folder / "window.pdf").string();
  initial.PdfDpi = row.Dpi;
  initial.PdfMarginsInches =
      QMarginsF(row.MarginInches, row.MarginInches, row.MarginInches, row.MarginInches);
  PrinterSetupWindow dialog(nullptr, {}, initial);
  auto* papers = dialog.findChild<QComboBox*>(QStringLiteral("Papers"));
  const int paper = papers->findText(QString::fromLatin1(row.DialogPaper), Qt::MatchStartsWith);
  EXPECT_GE(paper, 0) << row.DialogPaper;
  papers->setCurrentIndex(paper);
  if (row.CustomWidthInches > 0) {
    dialog.findChild<QDoubleSpinBox*>(QStringLiteral("CustomWidth"))
        ->setValue(row.CustomWidthInches);
    dialog.findChild<QDoubleSpinBox*>(QStringLiteral("CustomHeight"))
        ->setValue(row.CustomHeightInches);
  }
  const PrinterSetupChoice choice = dialog.Choice();
  EXPECT_EQ(choice.PdfDpi, row.Dpi);
  TPrinter printer(PrinterSetupWindow::MakeBackend(choice));
  PrinterMetrics metrics;
  PrintTestPage(metrics, printer, choice.Extras);
  return initial.PdfFileName;
}

// The same test page through the tool.
fs::path PrintThroughTool(const SamePageCase& row, const fs::path& folder) {
  const fs::path pdf = folder / "tool.pdf";
  const SheetOptions options =
      ParseSheetOptions({"--test-page", "--output", pdf.string(), "--paper", row.ToolPaper,
                         "--margin", row.ToolMargin, "--dpi", std::to_string(row.Dpi), "--quiet"});
  std::ostringstream out;
  std::ostringstream err;
  RunVignelSheet(options, out, err);
  EXPECT_EQ(err.str(), "");
  return pdf;
}

class SamePageTest : public testing::TestWithParam<SamePageCase> {};

TEST_P(SamePageTest, WindowAndToolMakeTheSamePage) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftocairo")).isEmpty())
    GTEST_SKIP() << "pdftocairo is not installed (scripts/install-deps --test installs it)";
  const SamePageCase& row = GetParam();
  TempDir work;
  const fs::path fromWindow = PrintThroughWindow(row, work.Path());
  const fs::path fromTool = PrintThroughTool(row, work.Path());
  ASSERT_TRUE(fs::exists(fromWindow));
  ASSERT_TRUE(fs::exists(fromTool));
  EXPECT_EQ(MediaBox(fromWindow), MediaBox(fromTool));

  const QImage window = cupskit::Rasterise(fromWindow, row.Dpi, false, work.Path());
  const QImage tool = cupskit::Rasterise(fromTool, row.Dpi, false, work.Path());
  ASSERT_FALSE(window.isNull());
  ASSERT_FALSE(tool.isNull());
  ASSERT_EQ(window.size(), tool.size());
  int differing = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < window.height(); ++y) {
    for (int x = 0; x < window.width(); ++x) {
      if (window.pixel(x, y) == tool.pixel(x, y)) continue;
      if (differing++ == 0) first = QPoint(x, y);
    }
  }
  EXPECT_EQ(differing, 0) << "first at (" << first.x() << ", " << first.y() << ")";
}

// Letter and a custom size are whole points; A4 is not (595.28 x 841.89 pt), and its pixels must
// still be A4's own in both.
INSTANTIATE_TEST_SUITE_P(
    Papers, SamePageTest,
    testing::Values(SamePageCase{"LetterQuarterInch300", "Letter", 0, 0, "letter", "0.25in", 0.25,
                                 300},
                    SamePageCase{"A4HalfInch600", "A4", 0, 0, "a4", "0.5in", 0.5, 600},
                    SamePageCase{"Custom5x7EighthInch600", "Custom size", 5, 7, "5x7in", "0.125in",
                                 0.125, 600}),
    [](const testing::TestParamInfo<SamePageCase>& row) { return std::string(row.param.Name); });

}  // namespace
