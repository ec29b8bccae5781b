// Every PDF the programs write asks to be printed at 100 % and says where it is cut: the tool's
// sheets and test page, the window's sheet and test page. Read back with qpdf, as a print shop's
// tools would read them: /ViewerPreferences /PrintScaling /None, each page's MediaBox the paper,
// its TrimBox the cut lines' bounding box (the paper where nothing is cut).

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PrintSheet.h"
#include "SheetTool.h"
#include "TestPage.h"
#include "TestSupport.h"
#include "VignelSheetToolFixture.h"
#include "graphics/Bitmap.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"
#include "writers/BmpWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr double kLetterWidthPoints = 612;
constexpr double kLetterHeightPoints = 792;

struct Box {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

struct PdfPage {
  Box Media;
  bool HasTrim = false;
  Box Trim;
};

struct PdfRead {
  std::string PrintScaling;  // the name, "/None", or empty
  std::vector<PdfPage> Pages;
};

Box BoxOf(const QJsonValue& value) {
  const QJsonArray numbers = value.toArray();
  if (numbers.size() != 4) return {};
  return Box{numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(),
             numbers[3].toDouble()};
}

// The file as qpdf's JSON gives it: the catalogue's print scaling and the pages' boxes.
PdfRead ReadPdf(const fs::path& pdf) {
  const QJsonObject json =
      QJsonDocument::fromJson(QByteArray::fromStdString(
                                  tooltest::CommandOutput("qpdf --json=2 --json-key=qpdf '" + pdf.string() + "'")))
          .object();
  const QJsonObject objects = json["qpdf"].toArray().at(1).toObject();
  const auto object = [&](const QJsonValue& reference) {
    if (reference.isObject()) return reference.toObject();
    return objects["obj:" + reference.toString()].toObject()["value"].toObject();
  };
  PdfRead read;
  const QJsonObject root = object(objects["trailer"].toObject()["value"].toObject()["/Root"]);
  read.PrintScaling = object(root["/ViewerPreferences"])["/PrintScaling"].toString().toStdString();
  for (const QJsonValue& kid : object(root["/Pages"])["/Kids"].toArray()) {
    const QJsonObject page = object(kid);
    PdfPage boxes;
    boxes.Media = BoxOf(page["/MediaBox"]);
    boxes.HasTrim = page.contains("/TrimBox");
    boxes.Trim = BoxOf(page["/TrimBox"]);
    read.Pages.push_back(boxes);
  }
  return read;
}

class PdfPrintScalingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!tooltest::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    TBitmap picture;
    FillBitmap(picture, 400, 300, RGB(30, 160, 90));
    WriteBmpFile(picture_.string(), picture);
  }

  void RunTool(std::vector<std::string> arguments) {
    std::ostringstream out;
    std::ostringstream err;
    RunVignelSheet(ParseSheetOptions(arguments), out, err);
  }

  // Every PDF in the folder, with its boxes checked as every PDF must have them; the pages' boxes.
  std::vector<PdfPage> CheckedPages() {
    std::vector<PdfPage> pages;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
      if (entry.path().extension() != ".pdf") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const PdfRead read = ReadPdf(entry.path());
      EXPECT_EQ(read.PrintScaling, "/None");
      EXPECT_FALSE(read.Pages.empty());
      for (const PdfPage& page : read.Pages) {
        EXPECT_NEAR(page.Media.Right - page.Media.Left, kLetterWidthPoints, 0.01);
        EXPECT_NEAR(page.Media.Top - page.Media.Bottom, kLetterHeightPoints, 0.01);
        EXPECT_TRUE(page.HasTrim);
        EXPECT_GE(page.Trim.Left, page.Media.Left);
        EXPECT_GE(page.Trim.Bottom, page.Media.Bottom - 1e-6);
        EXPECT_LE(page.Trim.Right, page.Media.Right);
        EXPECT_LE(page.Trim.Top, page.Media.Top + 1e-6);
        pages.push_back(page);
      }
    }
    return pages;
  }

  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.Path()};
  fs::path picture_ = dir_.Path() / "picture.bmp";
};

// The tool's sheet: trimmed at its cells, the first of which starts at the printable area's top
// left (a 3.5 mm margin, 14 pixels at 100 dpi), the last inside the printable area; with a scale
// the sheet is laid out on what the printer covers, so its trim stays inside that area too.
TEST_F(PdfPrintScalingTest, ToolSheetIsTrimmedAtItsCells) {
  RunTool({picture_.string(), "--output", "plain.pdf", "--dpi", "100", "--border", "none"});
  const std::vector<PdfPage> plain = CheckedPages();
  ASSERT_EQ(plain.size(), 1u);
  const PdfPage& page = plain.front();
  EXPECT_NEAR(page.Trim.Left - page.Media.Left, 14 * 0.72, 1e-6);
  EXPECT_NEAR(page.Media.Top - page.Trim.Top, 14 * 0.72, 1e-6);
  EXPECT_LT(page.Trim.Right, page.Media.Right - 10);

  fs::remove(dir_.Path() / "plain.pdf");
  RunTool({picture_.string(), "--output", "scaled.pdf", "--dpi", "100", "--border", "none",
           "--scale", "0.95x1"});
  const std::vector<PdfPage> scaled = CheckedPages();
  ASSERT_EQ(scaled.size(), 1u);
  const PdfPage& scaledPage = scaled.front();
  EXPECT_NEAR(scaledPage.Trim.Left - scaledPage.Media.Left, 14 * 0.72, 1e-6);
  EXPECT_LE(scaledPage.Trim.Right, scaledPage.Media.Right - 14 * 0.72 + 1e-6);
}

TEST_F(PdfPrintScalingTest, ToolTestPageIsTrimmedAtThePaper) {
  RunTool({"--test-page", "--output", "test-page.pdf", "--dpi", "100"});
  const std::vector<PdfPage> pages = CheckedPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages.front().Trim.Right - pages.front().Trim.Left, kLetterWidthPoints, 0.01);
}

// The window's Print to File: the page image, the sheet and the test page, each a PDF of its own.
TEST_F(PdfPrintScalingTest, WindowPdfsAskForFullSize) {
  TPrinter printer(MakePdfFilePrinter((dir_.Path() / "window.pdf").string()));
  ComposerState state;
  PlainComposerHost host;
  host.FileName = picture_.string();
  ComposeVignel(state, printer, host);
  ASSERT_EQ(state.PrintReady, 'y');
  PrintSheet(state, printer, host, 4);
  PrinterMetrics metrics;
  PrintTestPage(metrics, printer);
  const std::vector<PdfPage> pages = CheckedPages();
  EXPECT_EQ(pages.size(), 3u);
  int trimmedAtCells = 0;
  for (const PdfPage& page : pages)
    trimmedAtCells += page.Trim.Right - page.Trim.Left < kLetterWidthPoints - 1;
  EXPECT_EQ(trimmedAtCells, 1) << "the device sheet is cut at its cells";
}

}  // namespace
