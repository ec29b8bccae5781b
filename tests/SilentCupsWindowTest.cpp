// The window with a printing system that takes the connection and never answers, or that is not
// there: its start-up printer and its Printer Setup say so within seconds, where libcups on its own
// held the window for two minutes at each.

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QLabel>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "PrinterSetupWindow.h"
#include "TestSupport.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace fs = std::filesystem;

namespace {

// Ends the whole test program when a test still waits after a minute: a hung printing system would
// otherwise hold it for as long as libcups waits.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::minutes(1), [this] { return finished_; })) {
            std::fputs("still waiting for the printing system after a minute\n", stderr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

struct CupsCase {
  const char* Name;
  bool Silent;  // a scheduler that never answers; else none at all
};

void PrintTo(const CupsCase& row, std::ostream* out) { *out << row.Name; }

class SilentCupsWindowTest : public testing::TestWithParam<CupsCase> {
 protected:
  void SetUp() override {
    socket_ = (dir_.Path() / "cups.sock").string();
    if (GetParam().Silent) {
      server_.emplace(socket_);
      ASSERT_TRUE(server_->Listening());
    }
    cupsSetServer(socket_.c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  std::string Why() const {
    return std::string("Printer selected is not valid: ") +
           (GetParam().Silent ? "the printing system (CUPS) at " + socket_ + " does not answer"
                              : "cannot reach the printing system (CUPS) at " + socket_);
  }

  TempDir dir_;
  std::string socket_;
  std::optional<SilentServer> server_;
  Watchdog watchdog_;
};

// At start-up the window takes the default printer; one that could not be asked says why when it
// is used, where no printer would say there is no default printer.
TEST_P(SilentCupsWindowTest, DefaultPrinterSaysWhy) {
  std::unique_ptr<PrinterBackend> backend = MakeDefaultSystemPrinter();
  ASSERT_NE(backend, nullptr);
  TPrinter printer(std::move(backend));
  std::string message;
  try {
    printer.PageWidth();
  } catch (const Exception& error) {
    message = error.what();
  }
  EXPECT_EQ(message, Why());
}

// Printer Setup opened on a queue shows why it has no choices of the queue to show.
TEST_P(SilentCupsWindowTest, PrinterSetupSaysWhy) {
  PrinterSetupChoice initial;
  initial.PrinterName = "office";
  PrinterSetupWindow dialog(nullptr, {"office"}, initial);
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("PrinterStatus"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text().toStdString(), Why());
}

// Listing the printers for Printer Setup says why there are none to list.
TEST_P(SilentCupsWindowTest, PrinterListSaysWhy) {
  std::string message;
  try {
    SystemPrinterNames();
  } catch (const Exception& error) {
    message = error.what();
  }
  EXPECT_EQ(message, Why());
}

INSTANTIATE_TEST_SUITE_P(Cups, SilentCupsWindowTest,
                         testing::Values(CupsCase{"Silent", true}, CupsCase{"Missing", false}),
                         [](const testing::TestParamInfo<CupsCase>& row) {
                           return std::string(row.param.Name);
                         });

}  // namespace
