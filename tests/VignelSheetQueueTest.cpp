// vignelsheet printing on the queues of a private CUPS scheduler (tests/support/cups-sandbox,
// started by ctest): one job of one page on the paper chosen, the queue's own choices, and refusals
// that queue nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Calibration.h"
#include "CommandLine.h"
#include "CupsKit.h"
#include "VignelSheetToolFixture.h"

namespace {

namespace fs = std::filesystem;
using tooltest::CommandOutput;
using tooltest::HaveProgram;
using tooltest::PdfInfoField;
using tooltest::RawStart;
using tooltest::ReadWholeFile;
using tooltest::ToolRun;
using tooltest::VignelSheetToolTest;

// The sandbox's default queue.
constexpr const char* kDefaultQueue = "vignel-pdf";

// The tool against a private CUPS scheduler whose queues write PDFs (VIGNEL_CUPS_SANDBOX names its
// folder; CUPS_SERVER points at it).
class VignelSheetQueueTest : public VignelSheetToolTest {
 protected:
  void SetUp() override {
    VignelSheetToolTest::SetUp();
    if (IsSkipped()) return;
    const std::string problem = cupskit::SandboxProblem();
    if (!problem.empty()) GTEST_SKIP() << problem;
  }

  // The PDF the queue wrote for the job titled after picture, once the queue has no job left; a
  // job that stops or cannot reach its printer fails the test. Empty when there is none.
  static fs::path QueuedPdf(const std::string& queue, const std::string& picture) {
    EXPECT_EQ(cupskit::WaitForQueue(queue), "");
    return cupskit::OutputPdf(fs::path(picture).stem().string());
  }

  // The PDFs any queue wrote for jobs titled after picture, as they are now.
  static std::vector<fs::path> PdfsOf(const std::string& picture) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(cupskit::SandboxDir() / "pdf")) {
      const std::string name = entry.path().filename().string();
      if (name.find(fs::path(picture).stem().string()) != std::string::npos &&
          entry.path().extension() == ".pdf")
        found.push_back(entry.path());
    }
    return found;
  }
};

struct QueueCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* PageSize;  // as pdfinfo gives it
};

class VignelSheetQueuePrintTest : public VignelSheetQueueTest,
                                  public testing::WithParamInterface<QueueCase> {};

// The sheet goes to the default queue, or the one named, as one job of one page on the chosen
// paper.
TEST_P(VignelSheetQueuePrintTest, PrintsOneJobOfOnePage) {
  if (!HaveProgram("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string picture =
      MakePicture("queue-" + std::string(GetParam().Name) + "-" +
                  std::to_string(QCoreApplication::applicationPid()) + ".bmp");
  std::vector<std::string> arguments{picture};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("across 4, rows ", 0), 0u) << run.Out;
  const auto printer = std::find(GetParam().Options.begin(), GetParam().Options.end(), "--printer");
  const std::string queue =
      printer == GetParam().Options.end() ? kDefaultQueue : *std::next(printer);
  const fs::path pdf = QueuedPdf(queue, picture);
  ASSERT_FALSE(pdf.empty()) << "the queue wrote no PDF for " << picture;
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
  EXPECT_EQ(PdfInfoField(info, "Pages"), "1") << info;
  EXPECT_EQ(PdfInfoField(info, "Page size").rfind(GetParam().PageSize, 0), 0u) << info;
}

INSTANTIATE_TEST_SUITE_P(
    Queues, VignelSheetQueuePrintTest,
    testing::Values(QueueCase{"DefaultQueue", {}, "612 x 792 pts"},
                    QueueCase{"NamedQueueOnA4",
                              {"--printer", "vignel-margins", "--paper", "a4"},
                              "595 x 842 pts"},
                    QueueCase{"QueuesOwnPaperName",
                              {"--printer", "vignel-margins", "--paper", "executive"},
                              "522 x 756 pts"},
                    QueueCase{"CustomSizeTheQueueDoesNotList",
                              {"--printer", "vignel-margins", "--paper", "4x6in"},
                              "288 x 432 pts"},
                    QueueCase{"QueuesOwnChoices",
                              {"--printer", "vignel-pdf", "--paper", "legal", "--color-mode",
                               "monochrome", "--quality", "normal"},
                              "612 x 1008 pts"}),
    [](const testing::TestParamInfo<QueueCase>& row) { return std::string(row.param.Name); });

// A batch that needs two pages goes to the queue as one job of two pages.
TEST_F(VignelSheetQueueTest, PrintsABatchAsOneJobOfSeveralPages) {
  if (!HaveProgram("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string stem = "queue-batch-" + std::to_string(QCoreApplication::applicationPid());
  const std::string first = MakePicture(stem + ".bmp");
  const std::string second = MakePicture(stem + "-second.bmp");
  // 4 across and 6 rows of these on Letter: 40 vignels run onto a second page.
  const ToolRun run = Run({"--copies", "20", first, second});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find(", 2 pages\n"), std::string::npos) << run.Out;
  const fs::path pdf = QueuedPdf(kDefaultQueue, first);
  ASSERT_FALSE(pdf.empty()) << "the queue wrote no PDF for " << first;
  EXPECT_EQ(PdfsOf(first).size(), 1u) << "the batch went out as more than one job";
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
  EXPECT_EQ(PdfInfoField(info, "Pages"), "2") << info;
  EXPECT_EQ(PdfInfoField(info, "Page size").rfind("612 x 792 pts", 0), 0u) << info;
}

// A queue the scheduler does not know is refused with the printer error, exit status 1.
TEST_F(VignelSheetQueueTest, UnknownQueue) {
  const ToolRun run = Run({MakePicture("photo.bmp"), "--printer", "no-such-queue"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("vignelsheet: Printer selected is not valid", 0), 0u) << run.Err;
}

// --list-options prints the queue's options one line each, default and choices, and prints nothing.
TEST_F(VignelSheetQueueTest, ListOptions) {
  const ToolRun run = Run({"--list-options", "--printer", "vignel-margins"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  std::vector<std::string> lines;
  std::istringstream text(run.Out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << run.Out;
  EXPECT_EQ(lines.front().rfind("media default=na_letter_8.5x11in choices=", 0), 0u)
      << lines.front();
  EXPECT_NE(lines.front().find(",iso_a4_210x297mm,"), std::string::npos) << lines.front();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "printer-resolution default=600dpi choices=150dpi,300dpi,600dpi,1200dpi,2400dpi"),
      lines.end())
      << run.Out;
  EXPECT_EQ(lines.back(), "custom-sizes=yes");
  EXPECT_TRUE(CommandOutput("lpstat -o 2>/dev/null").empty());
}

// A listing that cannot be written is a failed run, as a layout line is.
TEST_F(VignelSheetQueueTest, ListOptionsToAFullDevice) {
  RawStart start;
  start.StandardOutput = "/dev/full";
  const ToolRun run = RunRaw({"--list-options", "--printer", "vignel-margins"}, start);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: Cannot write to standard output: No space left on device\n");
}

struct QueueRefusalCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* Error;
  const char* Queue = nullptr;  // a queue that the sandbox may lack, to skip without
};

class VignelSheetQueueRefusalTest : public VignelSheetQueueTest,
                                    public testing::WithParamInterface<QueueRefusalCase> {};

// A choice the queue does not offer, or two it forbids together, are refused naming them, exit
// status 1, and no job reaches any queue.
TEST_P(VignelSheetQueueRefusalTest, NothingIsPrinted) {
  if (GetParam().Queue != nullptr) {
    const std::string problem = cupskit::QueueProblem(GetParam().Queue);
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
  const std::string jobsBefore = CommandOutput("lpstat -W all -o 2>/dev/null");
  const std::string picture =
      MakePicture("refused-" + std::string(GetParam().Name) + "-" +
                  std::to_string(QCoreApplication::applicationPid()) + ".bmp");
  std::vector<std::string> arguments{picture};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, std::string("vignelsheet: ") + GetParam().Error + "\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(cupskit::WaitForQueue(""), "");
  EXPECT_EQ(PdfsOf(picture), std::vector<fs::path>{});
  EXPECT_EQ(CommandOutput("lpstat -W all -o 2>/dev/null"), jobsBefore) << "a job was queued";
}

INSTANTIATE_TEST_SUITE_P(
    Queues, VignelSheetQueueRefusalTest,
    testing::Values(
        QueueRefusalCase{
            "MediaTypeNotOffered",
            {"--printer", "vignel-margins", "--media-type", "cardstock"},
            "--media-type 'cardstock' is not offered by vignel-margins; choices: none"},
        QueueRefusalCase{
            "UnknownColorMode",
            {"--printer", "vignel-pdf", "--color-mode", "sepia"},
            "--color-mode 'sepia' is not offered by vignel-pdf; choices: monochrome, color"},
        // Below the queue's smallest custom size; libcups would answer with another paper.
        QueueRefusalCase{"PaperBelowTheCustomRange",
                         {"--printer", "vignel-pdf", "--paper", "0.3x0.3in"},
                         "Printer selected is not valid: vignel-pdf has no paper Custom (7.62mm x "
                         "7.62mm)"},
        // The batch's second picture cannot be read: nothing of the first is printed either.
        QueueRefusalCase{"UnreadablePictureInABatch",
                         {"--copies", "30", "no-such-picture.png"},
                         "Cannot open file no-such-picture.png: No such file or directory"},
        QueueRefusalCase{"UnknownQualityOnTheDefaultQueue",
                         {"--quality", "high"},
                         "--quality 'high' is not offered by vignel-pdf; choices: normal"},
        QueueRefusalCase{"BorderlessOnPlainPaper",
                         {"--printer", "vignel-photo", "--paper", "na_index-4x6_4x6in_borderless",
                          "--media-type", "stationery"},
                         "media \"na_index-4x6_4x6in_borderless\" and media-type \"stationery\" "
                         "cannot be chosen together on vignel-photo",
                         cupskit::kPhotoQueue}),
    [](const testing::TestParamInfo<QueueRefusalCase>& row) {
      return std::string(row.param.Name);
    });

// A calibration kept from the tool on a queue: written to the settings file for that queue alone,
// used by the next run on it (a file gets it with --calibration QUEUE, exactly as if given on the
// command line), never by another queue's; kept as none, it is removed and the sheet is today's
// byte for byte.
TEST_F(VignelSheetQueueTest, KeptCalibrationServesItsQueueUntilRemoved) {
  const std::string picture =
      MakePicture("kept-" + std::to_string(QCoreApplication::applicationPid()) + ".bmp");
  const auto sheet = [&](const std::string& name, std::vector<std::string> more) {
    std::vector<std::string> arguments{picture, "--output", name, "--dpi", "150", "--cut-guides"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return ReadWholeFile(Path(name));
  };
  const std::string plain = sheet("plain.png", {});
  const std::string given = sheet("given.png", {"--offset", "1,2", "--scale", "0.99x1.01"});
  ASSERT_NE(plain, given);

  const ToolRun saved = Run({picture, "--printer", "vignel-pdf", "--offset", "1,2", "--scale",
                             "0.99x1.01", "--calibration", "save"});
  ASSERT_EQ(saved.ExitCode, 0) << saved.Err;
  EXPECT_EQ(cupskit::WaitForQueue("vignel-pdf"), "");
  const PrinterCalibration expected{
      PrinterOffset{PrinterOffset::kUnitsPerMillimetre, 2 * PrinterOffset::kUnitsPerMillimetre},
      PrinterScale{0.99, 1.01}};
  EXPECT_EQ(KeptCalibration("vignel-pdf"), expected);
  EXPECT_TRUE(KeptCalibration("vignel-margins").IsNone());

  // The tool's next run on the queue prints with it; --scale replaces its scale alone.
  EXPECT_EQ(ExtrasOf(ParseSheetOptions({picture, "--printer", "vignel-pdf"})).Scale,
            expected.Scale);
  const PrintExtras overridden =
      ExtrasOf(ParseSheetOptions({picture, "--printer", "vignel-pdf", "--scale", "1.02"}));
  EXPECT_EQ(overridden.Offset, expected.Offset);
  EXPECT_EQ(overridden.Scale, (PrinterScale{1.02, 1.02}));
  EXPECT_EQ(ExtrasOf(ParseSheetOptions({picture, "--printer", "vignel-margins"})).Scale,
            PrinterScale{});
  EXPECT_EQ(sheet("kept.png", {"--calibration", "vignel-pdf"}), given);
  EXPECT_EQ(sheet("other-queue.png", {"--calibration", "vignel-margins"}), plain);
  EXPECT_EQ(sheet("no-queue.png", {}), plain) << "a file took a calibration it was not given";

  const ToolRun removed = Run({picture, "--printer", "vignel-pdf", "--offset", "0,0", "--scale",
                               "1", "--calibration", "save"});
  ASSERT_EQ(removed.ExitCode, 0) << removed.Err;
  EXPECT_EQ(cupskit::WaitForQueue("vignel-pdf"), "");
  EXPECT_TRUE(KeptCalibration("vignel-pdf").IsNone());
  EXPECT_EQ(sheet("removed.png", {"--calibration", "vignel-pdf"}), plain);
}

}  // namespace
