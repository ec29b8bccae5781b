// The Print to File (PDF) printer, which needs no printing system: its page geometry, where its
// pixels land, one image for identical pictures, and a file of its own for each job.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QImage>
#include <QString>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CupsKit.h"
#include "Geometries.h"
#include "PrintProbes.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/SheetGeometry.h"
#include "printing/SystemPrinter.h"

namespace fs = std::filesystem;

namespace {

using cupskit::ImageObjects;

QString RunTool(const QString& program, const QStringList& arguments) {
  return cupskit::Run(program, arguments);
}

// Twelve cells of one picture, each sent as its own DIB, share one image in the PDF; twelve
// different pictures stay twelve.
TEST(SystemPrinters, IdenticalCellsShareOneImage) {
  TempDir work;
  for (const bool identical : {true, false}) {
    SCOPED_TRACE(identical ? "identical cells" : "different cells");
    const fs::path file = work.Path() / (identical ? "same.pdf" : "different.pdf");
    TPrinter printer(MakePdfFilePrinter(file.string()));
    printer.BeginDoc();
    for (int cell = 0; cell < 12; ++cell) {
      TBitmap picture;
      picture.SetSize(64, 48);
      FillBitmap(picture, 64, 48, identical ? clAqua : RGB(cell * 20, 40, 90));
      picture.SetPixel(3, 5, clRed);
      PrintDib(
          printer,
          Rect((cell % 4) * 500, (cell / 4) * 400, (cell % 4) * 500 + 480, (cell / 4) * 400 + 360),
          picture);
    }
    printer.EndDoc();
    EXPECT_EQ(ImageObjects(file), identical ? 1 : 12);
  }
}

struct PdfFileCase {
  const char* name;
  QPageSize::PageSizeId paper;
  QPageLayout::Orientation orientation;
  QMarginsF marginsInches;
  PageGeometry expected;
  const char* pageSize;  // as pdfinfo reports it
};

void PrintTo(const PdfFileCase& row, std::ostream* out) { *out << row.name; }

class PdfFileGeometryTest : public testing::TestWithParam<PdfFileCase> {};

// The PDF file printer: 300 dpi, the paper, orientation and margins chosen, the page that size, and
// the page's pixels where intended.
TEST_P(PdfFileGeometryTest, GeometryAndPlacement) {
  const PdfFileCase& row = GetParam();
  TempDir work;
  const fs::path file = work.Path() / "page.pdf";
  TPrinter printer(MakePdfFilePrinter(
      file.string(), PageSetup{QPageSize(row.paper), row.orientation}, row.marginsInches));
  EXPECT_EQ(printer.Backend()->Name(), "Print to File (PDF)");
  const PageGeometry geometry = printer.Backend()->Geometry();
  EXPECT_EQ(geometry, row.expected);
  PrintTestShapes(printer, row.name);
  const QString info = RunTool("pdfinfo", {QString::fromStdString(file.string())});
  EXPECT_TRUE(info.contains(row.pageSize)) << info.toStdString();
  ExpectProbes(Rasterise(file, 300, work.Path()), geometry);
}

// Qt writes A4's page in whole points (842 x 595 landscape); the pixels are A4's own 297 x 210 mm
// at 300 dpi, 3508 x 2480, as the tool makes them.
INSTANTIATE_TEST_SUITE_P(
    Papers, PdfFileGeometryTest,
    testing::Values(PdfFileCase{"LetterDefaultMargins", QPageSize::Letter, QPageLayout::Portrait,
                                QMarginsF(0.25, 0.25, 0.25, 0.25), kLetter300QuarterInch,
                                "612 x 792 pts"},
                    PdfFileCase{"A4LandscapeUnevenMargins",
                                QPageSize::A4,
                                QPageLayout::Landscape,
                                QMarginsF(0.5, 0.25, 0.25, 1.0),
                                {300, 300, 3508 - 150 - 75, 2480 - 75 - 300, 3508, 2480, 150, 75},
                                "842 x 595 pts"}),
    [](const testing::TestParamInfo<PdfFileCase>& row) { return row.param.name; });

struct SheetGeometryCase {
  const char* name;
  SheetPoints sheet;  // held portrait
  QPageLayout::Orientation orientation;
  int dpiAcrossSheet, dpiDownSheet;
  PageGeometry expected;
};

void PrintTo(const SheetGeometryCase& row, std::ostream* out) { *out << row.name; }

class SheetGeometryTest : public testing::TestWithParam<SheetGeometryCase> {};

// A device's resolutions belong to its sheet: a landscape page on a printer finer across the sheet
// than down it is finer down the page, each length counted in the pixels of its own axis.
TEST_P(SheetGeometryTest, ResolutionsFollowTheSheet) {
  const SheetGeometryCase& row = GetParam();
  EXPECT_EQ(MakeGeometry(row.sheet, row.orientation, row.dpiAcrossSheet, row.dpiDownSheet),
            row.expected);
}

// 4x6 in is 288 x 432 pt; 3.4 mm is 9.6378 pt, 80.3 pixels at 600 dpi and 160.6 at 1200.
constexpr double kMargin = 3.4 * 72 / 25.4;
INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetGeometryTest,
    testing::Values(SheetGeometryCase{"Borderless4x6Portrait1200x600",
                                      {288, 432},
                                      QPageLayout::Portrait,
                                      1200,
                                      600,
                                      {1200, 600, 4800, 3600, 4800, 3600, 0, 0}},
                    SheetGeometryCase{"Borderless4x6Landscape1200x600",
                                      {288, 432},
                                      QPageLayout::Landscape,
                                      1200,
                                      600,
                                      {600, 1200, 3600, 4800, 3600, 4800, 0, 0}},
                    SheetGeometryCase{"Margins4x6Landscape1200x600",
                                      {288, 432, kMargin, kMargin, kMargin, kMargin},
                                      QPageLayout::Landscape,
                                      1200,
                                      600,
                                      {600, 1200, 3439, 4479, 3600, 4800, 80, 161}},
                    SheetGeometryCase{"LetterLandscape300",
                                      {612, 792},
                                      QPageLayout::Landscape,
                                      300,
                                      300,
                                      {300, 300, 3300, 2550, 3300, 2550, 0, 0}}),
    [](const testing::TestParamInfo<SheetGeometryCase>& row) { return row.param.name; });

// Without a paper the PDF file printer takes Letter, and its margins default to a quarter inch.
TEST(PdfFilePrinter, Defaults) {
  const PageGeometry geometry = MakePdfFilePrinter("unused.pdf")->Geometry();
  EXPECT_EQ(geometry, kLetter300QuarterInch);
}

// A rectangle reaching far beyond the page is cut to the printable area, margins left white.
TEST(PdfFilePrinter, HugeRectangleIsCutToThePage) {
  TempDir work;
  const fs::path file = work.Path() / "huge.pdf";
  TPrinter printer(MakePdfFilePrinter(file.string()));
  printer.BeginDoc();
  printer.Canvas().Brush.Color = clRed;
  printer.Canvas().FillRect(Rect(-2000000000, 10, 2000000000, 12));
  printer.EndDoc();
  const QImage sheet = Rasterise(file, 300, work.Path());
  ASSERT_FALSE(sheet.isNull());
  const std::vector<Probe> probes = {
      {"left margin", -1, 10, clWhite}, {"first pixel", 0, 10, clRed},
      {"last pixel", 2399, 11, clRed},  {"right margin", 2400, 11, clWhite},
      {"above", 5, 9, clWhite},         {"below", 5, 12, clWhite}};
  for (const Probe& probe : probes) {
    EXPECT_EQ(At(sheet, 75 + probe.x, 75 + probe.y), probe.color) << probe.what;
  }
}

// An aborted PDF job leaves no file behind.
TEST(PdfFilePrinter, AbortLeavesNoFile) {
  TempDir work;
  const fs::path file = work.Path() / "aborted.pdf";
  TPrinter printer(MakePdfFilePrinter(file.string()));
  printer.BeginDoc();
  printer.Canvas().FillRect(Rect(0, 0, 10, 10));
  printer.Abort();
  EXPECT_FALSE(fs::exists(file));
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename());
  return names;
}

// Each job of the PDF file printer gets a file of its own beside the chosen name, titled after the
// job; a file already there is never replaced, so a second print, a test page after a sheet, or
// another run keep what came before.
TEST(PdfFilePrinter, EachJobItsOwnFile) {
  TempDir work;
  const fs::path file = work.Path() / "sheet.pdf";
  { std::ofstream(file) << "the user's own file"; }
  TPrinter printer(MakePdfFilePrinter(file.string()));
  for (const char* title : {"photo.jpg sheet", "photo.jpg page image", "test page"}) {
    printer.Title = title;
    printer.BeginDoc();
    printer.Canvas().FillRect(Rect(0, 0, 10, 10));
    printer.EndDoc();
  }
  EXPECT_EQ(FileText(file), "the user's own file");
  EXPECT_EQ(NamesIn(work.Path()),
            (std::set<std::string>{"sheet.pdf", "sheet-2.pdf", "sheet-3.pdf", "sheet-4.pdf"}));
  const std::pair<const char*, const char*> titles[] = {{"sheet-2.pdf", "photo.jpg sheet"},
                                                        {"sheet-3.pdf", "photo.jpg page image"},
                                                        {"sheet-4.pdf", "test page"}};
  for (const auto& [name, title] : titles) {
    const QString info =
        RunTool("pdfinfo", {QString::fromStdString((work.Path() / name).string())});
    QString titleField;
    for (const QString& line : info.split('\n'))
      if (line.startsWith("Title:")) titleField = line.mid(6).trimmed();
    EXPECT_EQ(titleField.toStdString(), title) << name << ":\n" << info.toStdString();
  }
}

// An aborted job costs no earlier file of that name.
TEST(PdfFilePrinter, AbortKeepsAnEarlierFile) {
  TempDir work;
  const fs::path file = work.Path() / "aborted.pdf";
  { std::ofstream(file) << "earlier"; }
  TPrinter printer(MakePdfFilePrinter(file.string()));
  printer.BeginDoc();
  printer.Canvas().FillRect(Rect(0, 0, 10, 10));
  printer.Abort();
  EXPECT_EQ(FileText(file), "earlier");
  EXPECT_EQ(NamesIn(work.Path()), std::set<std::string>{"aborted.pdf"});
}

// A PDF that could not be written whole (the disk full, here a file size limit) fails the job with
// the file's name and the reason, and leaves no file; it is not a printer that "is not valid".
TEST(PdfFilePrinter, CutShortFileIsReportedAndNotKept) {
  TempDir work;
  const fs::path file = work.Path() / "full.pdf";
  TPrinter printer(MakePdfFilePrinter(file.string()));
  printer.BeginDoc();
  TBitmap picture;
  FillBitmap(picture, 300, 200, clAqua);
  for (int x = 0; x < 300; x += 3) picture.SetPixel(x, (x * 7) % 200, RGB(x % 256, 20, 200));
  PrintDib(printer, Rect(0, 0, 1200, 800), picture);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const rlimit small{1024, previous.rlim_max};
  auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  std::string reason;
  try {
    printer.EndDoc();
  } catch (const EFCreateError& error) {
    message = error.what();
    reason = error.Reason();
  } catch (const std::exception& error) {
    message = std::string("another error: ") + error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(message, "Cannot create file " + file.string());
  EXPECT_EQ(reason, "File too large");
  EXPECT_TRUE(NamesIn(work.Path()).empty());
}

// A folder that refuses the file names the file, not an invalid printer.
TEST(PdfFilePrinter, UnwritableFolderNamesTheFile) {
  TempDir work;
  const fs::path file = work.Path() / "nowhere" / "sheet.pdf";
  TPrinter printer(MakePdfFilePrinter(file.string()));
  try {
    printer.BeginDoc();
    FAIL() << "a job started";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + file.string());
    EXPECT_EQ(error.Reason(), "No such file or directory");
  }
  EXPECT_FALSE(printer.Printing());
}

}  // namespace
