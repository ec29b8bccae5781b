#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CupsKit.h"
#include "Geometries.h"
#include "PrintProbes.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Dib.h"
#include "printing/Printer.h"
#include "printing/SheetGeometry.h"
#include "printing/StartUpPrinter.h"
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

// The window's start-up printer begins on "Print to File (PDF)" where the printing system cannot be
// reached, and takes the default queue at the first Settle after the system has one, with its
// geometry from then on.
TEST(SystemPrinters, StartUpPrinterTakesTheQueueThatAppears) {
  SKIP_WITHOUT_SANDBOX();
  const std::string sandbox = std::getenv("CUPS_SERVER");
  TempDir dir;
  const std::string nowhere = (dir.Path() / "no-cups.sock").string();
  // The printer asks on threads of its own, which take the server from the environment.
  ::setenv("CUPS_SERVER", nowhere.c_str(), 1);
  StartUpPrinter printer((dir.Path() / "sheet.pdf").string());
  EXPECT_EQ(printer.Settle(),
            "Printer selected is not valid: cannot reach the printing system (CUPS) at " + nowhere);
  EXPECT_TRUE(printer.OnFile());
  EXPECT_EQ(printer.Geometry().DpiX, kPdfFileResolution);
  EXPECT_EQ(printer.Settle(), "") << "nothing has changed, so nothing is said again";
  EXPECT_TRUE(printer.OnFile());

  ::setenv("CUPS_SERVER", sandbox.c_str(), 1);
  EXPECT_EQ(printer.Settle(), "");
  EXPECT_FALSE(printer.OnFile());
  EXPECT_EQ(printer.Name(), "vignel-pdf");
  EXPECT_EQ(printer.Geometry(), MakeSystemPrinter("vignel-pdf")->Geometry());
  // The queue is kept even when the printing system goes away again; its errors then show.
  ::setenv("CUPS_SERVER", nowhere.c_str(), 1);
  EXPECT_EQ(printer.Settle(), "");
  EXPECT_EQ(printer.Name(), "vignel-pdf");
  ::setenv("CUPS_SERVER", sandbox.c_str(), 1);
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

}  // namespace
