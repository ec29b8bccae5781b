#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cups/cups.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CupsKit.h"
#include "Geometries.h"
#include "TestSupport.h"
#include "codecs/Dib.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/SheetGeometry.h"
#include "printing/SystemPrinter.h"

namespace fs = std::filesystem;

namespace {

using cupskit::ImageObjects;
using cupskit::kPhotoQueue;
using cupskit::OutputPdf;
using cupskit::QueueProblem;
using cupskit::SandboxDir;
using cupskit::SandboxProblem;

#define SKIP_WITHOUT_SANDBOX()                     \
  do {                                             \
    const std::string problem = SandboxProblem();  \
    if (!problem.empty()) GTEST_SKIP() << problem; \
  } while (false)

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EPrinter& error) {
    return error.what();
  }
  return "(no EPrinter)";
}

QString RunTool(const QString& program, const QStringList& arguments) {
  return cupskit::Run(program, arguments);
}

QImage Rasterise(const fs::path& pdf, int dpi, const fs::path& workDir) {
  return cupskit::Rasterise(pdf, dpi, false, workDir);
}

// The id and final state of the last job of that title on the queue; 0 when there is none.
cups_job_t LastJob(const std::string& queue, const std::string& title) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  cups_job_t found{};
  for (int i = 0; i < count; ++i) {
    if (jobs[i].title && title == jobs[i].title && jobs[i].id > found.id) found = jobs[i];
  }
  found.dest = found.title = found.user = found.format = nullptr;
  cupsFreeJobs(count, jobs);
  return found;
}

// Prints bitmap into rect the way the sheet does: its DIB through StretchDIBits.
void PrintDib(TPrinter& printer, const TRect& rect, const TBitmap& bitmap) {
  std::uint32_t headerSize = 0;
  std::uint32_t imageSize = 0;
  GetDIBSizes(bitmap.Handle(), headerSize, imageSize);
  std::vector<unsigned char> header(headerSize);
  std::vector<unsigned char> bits(imageSize);
  ASSERT_TRUE(GetDIB(bitmap.Handle(), nullptr, header.data(), bits.data()));
  const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
  EXPECT_EQ(
      StretchDIBits(printer.Canvas().Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), 0,
                    0, info->biWidth, info->biHeight, bits.data(), info, DIB_RGB_COLORS, SRCCOPY),
      info->biHeight);
}

// A 4 x 3 picture of distinct colours; drawn ten times larger each pixel is a 10 x 10 block.
constexpr TColor kPicture[3][4] = {
    {clRed, clGreen, clBlue, clYellow},
    {clAqua, RGB(128, 0, 128), RGB(255, 128, 0), clBlack},
    {RGB(0, 128, 128), RGB(200, 200, 200), RGB(60, 60, 60), RGB(10, 200, 90)}};

void MakePicture(TBitmap& bitmap) {
  bitmap.SetSize(4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, y, kPicture[y][x]);
  }
}

TColor At(const QImage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width() || y >= page.height()) return 0xFFFFFFFFu;
  return PixelToColor(page.pixel(x, y));
}

struct Probe {
  const char* what;
  int x;  // device pixels from the printable area's top left
  int y;
  TColor color;
};

// The pixels around what PrintTestShapes draws, on a page of width x height device pixels.
std::vector<Probe> ShapeProbes(int width, int height) {
  std::vector<Probe> probes = {
      {"origin corner", 0, 0, clRed},
      {"origin square's last pixel", 9, 9, clRed},
      {"right of the origin square", 10, 0, clWhite},
      {"below the origin square", 0, 10, clWhite},
      {"far corner", width - 1, height - 1, clBlue},
      {"far square's first pixel", width - 7, height - 5, clBlue},
      {"left of the far square", width - 8, height - 1, clWhite},
      {"above the far square", width - 1, height - 6, clWhite},
      {"green bar left", 1000, 1200, clGreen},
      {"green bar right", 1012, 1206, clGreen},
      {"after the green bar", 1013, 1206, clWhite},
      {"below the green bar", 1012, 1207, clWhite},
      {"left of the DIB", 199, 205, clWhite},
      {"above the DIB", 205, 199, clWhite},
      {"right of the DIB", 240, 205, clWhite},
      {"below the DIB", 205, 230, clWhite},
      {"left of the stretched bitmap", 299, 305, clWhite},
      {"right of the stretched bitmap", 340, 305, clWhite},
      {"below the stretched bitmap", 305, 330, clWhite},
  };
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      for (const auto& [left, what] :
           {std::pair{200, "DIB block"}, std::pair{300, "stretched block"}}) {
        // The two opposite corners of each 10 x 10 block.
        probes.push_back({what, left + column * 10, 200 + row * 10, kPicture[row][column]});
        probes.push_back({what, left + column * 10 + 9, 200 + row * 10 + 9, kPicture[row][column]});
      }
    }
  }
  return probes;
}

// Two filled squares at the printable area's corners, a bar inside, the picture through
// StretchDIBits at (200, 200) and through StretchDraw at (300, 200), each 40 x 30.
void PrintTestShapes(TPrinter& printer, const std::string& title) {
  const int width = printer.PageWidth();
  const int height = printer.PageHeight();
  printer.Title = title;
  printer.BeginDoc();
  TCanvas& canvas = printer.Canvas();
  canvas.Brush.Color = clRed;
  canvas.FillRect(Rect(0, 0, 10, 10));
  canvas.Brush.Color = clBlue;
  canvas.FillRect(Rect(width - 7, height - 5, width, height));
  canvas.Brush.Color = clGreen;
  canvas.FillRect(Rect(1000, 1200, 1013, 1207));
  TBitmap picture;
  MakePicture(picture);
  PrintDib(printer, Rect(200, 200, 240, 230), picture);
  canvas.StretchDraw(Rect(300, 200, 340, 230), picture);
  printer.EndDoc();
}

void ExpectProbes(const QImage& sheet, const PageGeometry& geometry) {
  ASSERT_FALSE(sheet.isNull());
  // A sheet of a fractional pixel count (A4 at 300 dpi is 3508.3 pixels wide) rasterises to the
  // next whole pixel.
  EXPECT_NEAR(sheet.width(), geometry.PhysicalWidth, 1);
  EXPECT_NEAR(sheet.height(), geometry.PhysicalHeight, 1);
  for (const Probe& probe : ShapeProbes(geometry.PageWidth, geometry.PageHeight)) {
    EXPECT_EQ(At(sheet, geometry.OffsetX + probe.x, geometry.OffsetY + probe.y), probe.color)
        << probe.what << " at (" << probe.x << ", " << probe.y << ")";
  }
}

// The queues of the sandbox are listed and the default one is found.
TEST(SystemPrinters, NamesAndDefault) {
  SKIP_WITHOUT_SANDBOX();
  const std::vector<std::string> names = SystemPrinterNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "vignel-pdf"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "vignel-margins"), names.end());
  EXPECT_EQ(DefaultSystemPrinterName(), "vignel-pdf");
  const std::unique_ptr<PrinterBackend> backend = MakeDefaultSystemPrinter();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->Name(), "vignel-pdf");
}

struct GeometryCase {
  const char* name;
  const char* queue;
  QPageSize::PageSizeId paper;  // QPageSize::Custom: the queue's default
  QPageLayout::Orientation orientation;
  PageGeometry expected;
};

void PrintTo(const GeometryCase& row, std::ostream* out) { *out << row.name; }

class QueueGeometryTest : public testing::TestWithParam<GeometryCase> {};

// Resolution is the queue's default and the printable area is the paper less the PPD's
// ImageableArea margins, turned with the page.
TEST_P(QueueGeometryTest, FollowsTheDriver) {
  SKIP_WITHOUT_SANDBOX();
  const GeometryCase& row = GetParam();
  PageSetup setup;
  if (row.paper != QPageSize::Custom) setup.PaperSize = QPageSize(row.paper);
  setup.Orientation = row.orientation;
  const PageGeometry geometry = MakeSystemPrinter(row.queue, setup)->Geometry();
  EXPECT_EQ(geometry, row.expected);
}

// Qt sizes A4 in whole points (595 x 842), as the PDF page is. vignel-pdf: cups-pdf's PPD, 300 dpi,
// no margins. vignel-margins: 600 dpi, a quarter inch left
// and right, half an inch top and bottom.
INSTANTIATE_TEST_SUITE_P(
    Queues, QueueGeometryTest,
    testing::Values(GeometryCase{"PdfLetter",
                                 "vignel-pdf",
                                 QPageSize::Letter,
                                 QPageLayout::Portrait,
                                 {300, 300, 2550, 3300, 2550, 3300, 0, 0}},
                    GeometryCase{"PdfA4",
                                 "vignel-pdf",
                                 QPageSize::A4,
                                 QPageLayout::Portrait,
                                 {300, 300, 2479, 3508, 2479, 3508, 0, 0}},
                    GeometryCase{"MarginsDefaultPaper",
                                 "vignel-margins",
                                 QPageSize::Custom,
                                 QPageLayout::Portrait,
                                 {600, 600, 4800, 6000, 5100, 6600, 150, 300}},
                    GeometryCase{"MarginsLetter",
                                 "vignel-margins",
                                 QPageSize::Letter,
                                 QPageLayout::Portrait,
                                 {600, 600, 4800, 6000, 5100, 6600, 150, 300}},
                    GeometryCase{"MarginsLetterLandscape",
                                 "vignel-margins",
                                 QPageSize::Letter,
                                 QPageLayout::Landscape,
                                 {600, 600, 6000, 4800, 6600, 5100, 300, 150}},
                    GeometryCase{"MarginsA4",
                                 "vignel-margins",
                                 QPageSize::A4,
                                 QPageLayout::Portrait,
                                 {600, 600, 4658, 6417, 4958, 7017, 150, 300}},
                    GeometryCase{"MarginsA4Landscape",
                                 "vignel-margins",
                                 QPageSize::A4,
                                 QPageLayout::Landscape,
                                 {600, 600, 6417, 4658, 7017, 4958, 300, 150}}),
    [](const testing::TestParamInfo<GeometryCase>& row) { return row.param.name; });

// A queue that does not exist is not a valid printer, for queries and for jobs.
TEST(SystemPrinters, UnknownQueueIsNotValid) {
  SKIP_WITHOUT_SANDBOX();
  const std::string unknownQueue = ErrorOf([] { MakeSystemPrinter("no-such-queue")->Geometry(); });
  EXPECT_EQ(unknownQueue.rfind("Printer selected is not valid", 0), 0u) << unknownQueue;
  TPrinter printer(MakeSystemPrinter("no-such-queue"));
  EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }).rfind("Printer selected is not valid", 0), 0u);
  EXPECT_FALSE(printer.Printing());
}

// A job through a queue with margins reaches the PDF with every shape on exactly the device pixels
// intended, moved by the printable area's offset on the sheet.
TEST(SystemPrinters, JobLandsOnExactPixels) {
  SKIP_WITHOUT_SANDBOX();
  TempDir work;
  TPrinter printer(MakeSystemPrinter("vignel-margins"));
  const PageGeometry geometry = [&] {
    PageGeometry g;
    g.PageWidth = printer.PageWidth();
    g.PageHeight = printer.PageHeight();
    g.PhysicalWidth = GetDeviceCaps(printer.Handle(), PHYSICALWIDTH);
    g.PhysicalHeight = GetDeviceCaps(printer.Handle(), PHYSICALHEIGHT);
    g.OffsetX = GetDeviceCaps(printer.Handle(), PHYSICALOFFSETX);
    g.OffsetY = GetDeviceCaps(printer.Handle(), PHYSICALOFFSETY);
    g.DpiX = GetDeviceCaps(printer.Handle(), LOGPIXELSX);
    return g;
  }();
  ASSERT_GT(geometry.OffsetX, 0);
  ASSERT_GT(geometry.OffsetY, 0);
  int abortChecks = 0;
  printer.SetAbortCheck([&] { ++abortChecks; });
  PrintTestShapes(printer, "vignel-placement");
  EXPECT_GE(abortChecks, 2);
  ASSERT_EQ(cupskit::WaitForQueue("vignel-margins"), "");
  const cups_job_t job = LastJob("vignel-margins", "vignel-placement");
  ASSERT_GT(job.id, 0);
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
  const fs::path pdf = OutputPdf("vignel-placement");
  ASSERT_FALSE(pdf.empty()) << "cups-pdf wrote nothing in " << (SandboxDir() / "pdf");
  ExpectProbes(Rasterise(pdf, geometry.DpiX, work.Path()), geometry);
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

// The job handed to CUPS carries the shared image once (the spool copy kept by PreserveJobFiles).
TEST(SystemPrinters, SpooledJobCarriesOneImage) {
  SKIP_WITHOUT_SANDBOX();
  TPrinter printer(MakeSystemPrinter("vignel-pdf"));
  printer.Title = "vignel-shared-image";
  printer.BeginDoc();
  TBitmap picture;
  FillBitmap(picture, 64, 48, clGreen);
  for (int cell = 0; cell < 12; ++cell)
    PrintDib(printer, Rect(cell * 100, 0, cell * 100 + 96, 72), picture);
  printer.EndDoc();
  ASSERT_EQ(cupskit::WaitForQueue("vignel-pdf"), "");
  const cups_job_t job = LastJob("vignel-pdf", "vignel-shared-image");
  ASSERT_GT(job.id, 0);
  char spoolName[32];
  std::snprintf(spoolName, sizeof spoolName, "d%05d-001", job.id);
  const fs::path spooled = SandboxDir() / "spool" / spoolName;
  ASSERT_TRUE(fs::exists(spooled)) << spooled;
  EXPECT_EQ(ImageObjects(spooled), 1);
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

struct SetupCheckCase {
  const char* name;
  const char* queue;
  const char* media;
  const char* mediaType;
  const char* refusal;  // CheckPageSetup's message; empty: the setup is taken
};

void PrintTo(const SetupCheckCase& row, std::ostream* out) { *out << row.name; }

class SetupCheckTest : public testing::TestWithParam<SetupCheckCase> {};

// Choices a queue does not offer, and choices its PPD forbids together, are refused with a message
// naming them; a choice that conflicts only with the queue's own default is left to the queue.
TEST_P(SetupCheckTest, RefusesWhatTheQueueForbids) {
  const SetupCheckCase& row = GetParam();
  const std::string problem = QueueProblem(row.queue);
  if (!problem.empty()) GTEST_SKIP() << problem;
  PageSetup setup;
  setup.Media = row.media;
  setup.MediaType = row.mediaType;
  EXPECT_EQ(CheckPageSetup(row.queue, setup), row.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, SetupCheckTest,
    testing::Values(
        SetupCheckCase{
            "PhotoBorderlessOnPlainPaper", kPhotoQueue, "na_index-4x6_4x6in_borderless",
            "stationery",
            "media \"na_index-4x6_4x6in_borderless\" and media-type \"stationery\" cannot "
            "be chosen together on vignel-photo"},
        SetupCheckCase{"PhotoBorderlessOnGlossy", kPhotoQueue, "na_index-4x6_4x6in_borderless",
                       "photographic-glossy", ""},
        SetupCheckCase{"PhotoMarginsOnPlainPaper", kPhotoQueue, "na_index-4x6_4x6in", "stationery",
                       ""},
        SetupCheckCase{"PhotoBorderlessOnTheDefaultType", kPhotoQueue,
                       "na_index-4x6_4x6in_borderless", "", ""},
        SetupCheckCase{"PhotoTypeNotOffered", kPhotoQueue, "", "labels",
                       "media-type \"labels\" is not offered by vignel-photo; choices: stationery, "
                       "photographic-glossy, photographic-matte, cardstock"},
        SetupCheckCase{"PdfBorderlessLetter", "vignel-pdf", "na_letter_8.5x11in_borderless", "",
                       ""}),
    [](const testing::TestParamInfo<SetupCheckCase>& row) { return row.param.name; });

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
