// A scheduler with no queue at all (tests/support/cups-sandbox start DIR --empty), no DNS-SD
// browsing and no lpoptions or PRINTER of the user's: no printer to print on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CupsKit.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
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

}  // namespace
