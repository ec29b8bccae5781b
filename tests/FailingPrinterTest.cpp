// Printers that fail between the composition and the print, on a private CUPS scheduler: stopped,
// its queue deleted, or the queue refusing jobs. Each print ends with a clear error, no job left
// open, no spool file left behind, and the page image already saved.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PrintSheet.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"
#include "writers/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kQueue = "vignel-pdf";

int Shell(const std::string& command) { return std::system(command.c_str()); }

struct FaultCase {
  const char* name;
  // The shell command that breaks the printer; SANDBOX stands for the scheduler's folder.
  std::string command;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// One scheduler per test, since each test breaks its own. Spool files go to a private temporary
// folder, so that one left behind can be seen.
class FailingPrinterTest : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    sandbox_ = dir_.Path() / "cups";
    const std::string start =
        std::string(VIGNEL_CUPS_SANDBOX_SCRIPT) + " start " + sandbox_.string();
    const int status = Shell(start + " >/dev/null 2>&1");
    // 77: the sandbox cannot run here, and unavailable says why.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      std::ifstream reason(sandbox_ / "unavailable");
      std::string line;
      std::getline(reason, line);
      GTEST_SKIP() << "the CUPS sandbox could not start: " << line;
    }
    ASSERT_EQ(status, 0);
    const std::string socket = (sandbox_ / "cups.sock").string();
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
    spool_ = dir_.Path() / "spool";
    fs::create_directory(spool_);
    ::setenv("TMPDIR", spool_.c_str(), 1);
    work_ = dir_.Path() / "work";
    fs::create_directory(work_);
    picture_ = dir_.Path() / "picture.bmp";
    TBitmap picture;
    FillBitmap(picture, 400, 300, RGB(30, 120, 220));
    WriteBmpFile(picture_.string(), picture);
  }

  void TearDown() override {
    ::unsetenv("TMPDIR");
    if (!sandbox_.empty())
      Shell(std::string(VIGNEL_CUPS_SANDBOX_SCRIPT) + " stop " + sandbox_.string());
  }

  TempDir dir_;
  fs::path sandbox_;
  fs::path spool_;
  fs::path work_;
  fs::path picture_;
};

// The printer breaks after the composition that Print relies on: the print fails with the printer's
// error instead of claiming success, the job is closed and its spool file gone.
TEST_P(FailingPrinterTest, PrintEndsWithAClearError) {
  const FaultCase& c = GetParam();
  ScopedCurrentDir inWork(work_);
  TPrinter printer(MakeSystemPrinter(kQueue));
  WindowFilesHost host;
  host.FileName = picture_.string();
  host.Across = 3;
  ComposerState state;
  ComposeVignel(state, printer, host);
  ASSERT_EQ(state.PrintReady, 'y');

  std::string command = c.command;
  command.replace(command.find("SANDBOX"), 7, sandbox_.string());
  ASSERT_EQ(Shell("CUPS_SERVER=" + (sandbox_ / "cups.sock").string() + " " + command +
                  " >/dev/null 2>&1"),
            0)
      << command;

  std::string message;
  try {
    PrintSheet(state, printer, host, host.Across);
  } catch (const EPrinter& error) {
    message = error.what();
  }
  EXPECT_EQ(message.rfind("Printer selected is not valid", 0), 0u)
      << "message: \"" << message << "\"";
  EXPECT_FALSE(printer.Printing());
  EXPECT_TRUE(host.Messages.empty()) << "\"save\" was shown, so job 1 counted as printed";
  EXPECT_TRUE(fs::exists(work_ / "$$$.bmp"));
  EXPECT_TRUE(fs::is_empty(spool_)) << "a spool file was left behind";
  // The printer object stays usable: the next print fails the same way rather than "Printing in
  // progress".
  try {
    PrintSheet(state, printer, host, host.Across);
    ADD_FAILURE() << "the second print succeeded";
  } catch (const EPrinter& error) {
    EXPECT_NE(std::string(error.what()), "Printing in progress");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingPrinterTest,
    testing::Values(FaultCase{"SchedulerStopped",
                              std::string(VIGNEL_CUPS_SANDBOX_SCRIPT) + " stop SANDBOX"},
                    FaultCase{"QueueDeleted", "lpadmin -x vignel-pdf # SANDBOX"},
                    FaultCase{"QueueRejectsJobs", "cupsreject vignel-pdf # SANDBOX"}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

}  // namespace
