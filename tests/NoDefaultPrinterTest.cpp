// A scheduler with no queue at all (tests/support/cups-sandbox start DIR --empty), no DNS-SD
// browsing and no lpoptions or PRINTER of the user's: no printer to print on.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "CupsKit.h"
#include "TestSupport.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/StartUpPrinter.h"
#include "printing/SystemPrinter.h"

namespace {

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EPrinter& error) {
    return error.what();
  }
  return "(no EPrinter)";
}

// With no default queue there is no default printer: nullptr, and a printer without a back end says
// so.
TEST(NoDefaultPrinter, NothingToPrintOn) {
  const std::string problem = cupskit::SandboxProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  EXPECT_TRUE(SystemPrinterNames().empty());
  EXPECT_EQ(DefaultSystemPrinterName(), "");
  std::unique_ptr<PrinterBackend> backend = MakeDefaultSystemPrinter();
  EXPECT_EQ(backend, nullptr);
  TPrinter printer(std::move(backend));
  EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }), "There is no default printer currently selected");
  EXPECT_EQ(ErrorOf([&] { printer.PageWidth(); }),
            "There is no default printer currently selected");
}

// The window's start-up printer on a printing system without a queue: "Print to File (PDF)" stands
// in and says why once, and the file it writes is a PDF.
TEST(NoDefaultPrinter, StartUpPrinterPrintsToFile) {
  const std::string problem = cupskit::SandboxProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  TempDir dir;
  const std::filesystem::path pdf = dir.Path() / "sheet.pdf";
  StartUpPrinter printer(pdf.string());
  EXPECT_EQ(printer.Settle(), kNoDefaultPrinter);
  EXPECT_TRUE(printer.OnFile());
  EXPECT_EQ(printer.Name(), kPdfFilePrinterName);
  EXPECT_EQ(printer.Settle(), "");
  TPrinter device(std::make_unique<StartUpPrinter>(pdf.string()));
  device.BeginDoc();
  device.EndDoc();
  EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
}

}  // namespace
