// The window with a printing system that takes the connection and never answers, or that is not
// there: the window starts on "Print to File (PDF)" and says why within seconds, and its Printer
// Setup says so within seconds, where libcups on its own
// held the window for two minutes at each; Printer Setup shows at once and asks on threads of its
// own, so the window's events go on meanwhile.

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FakeDialogs.h"
#include "PcxForm.h"
#include "PrinterSetupLists.h"
#include "PrinterSetupWindow.h"
#include "QtDialogProvider.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "VignelApplication.h"
#include "WindowTexts.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "printing/StartUpPrinter.h"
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

// The message of what call raises; empty when it raises nothing.
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  }
  return "";
}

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
    // libcups keeps the server per thread, from the environment for a thread that sets none.
    if (const char* given = std::getenv("CUPS_SERVER")) given_ = given;
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(socket_.c_str());
  }
  void TearDown() override {
    if (given_)
      ::setenv("CUPS_SERVER", given_->c_str(), 1);
    else
      ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }

  std::string Why() const {
    return std::string("Printer selected is not valid: ") +
           (GetParam().Silent ? "the printing system (CUPS) at " + socket_ + " does not answer"
                              : "cannot reach the printing system (CUPS) at " + socket_);
  }

  TempDir dir_;
  std::string socket_;
  std::optional<SilentServer> server_;
  std::optional<std::string> given_;
  Watchdog watchdog_;
};

// At start-up the window takes the default printer; one that could not be asked says why when it
// is used, where no printer would say there is no default printer.
TEST_P(SilentCupsWindowTest, DefaultPrinterSaysWhy) {
  std::unique_ptr<PrinterBackend> backend = MakeDefaultSystemPrinter();
  ASSERT_NE(backend, nullptr);
  TPrinter printer(std::move(backend));
  EXPECT_EQ(ErrorOf([&] { printer.PageWidth(); }), Why());
}

// The window's printer at start-up is found while the window starts: making it does not wait for
// the printing system (which here never answers, so waiting would take seconds); at its first use
// "Print to File (PDF)" stands in, and it says once why.
TEST_P(SilentCupsWindowTest, StartUpPrinterDoesNotWait) {
  const auto start = std::chrono::steady_clock::now();
  StartUpPrinter printer((dir_.Path() / "sheet.pdf").string());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(printer.Settle(), Why());
  EXPECT_TRUE(printer.OnFile());
  EXPECT_EQ(printer.Name(), kPdfFilePrinterName);
  EXPECT_EQ(printer.Settle(), "") << "said twice";
}

// The window with no printing system to reach: no error box, the vignel and the page preview are
// composed on the stand-in, the status bar says so once, and Print writes the sheet as a PDF.
TEST_P(SilentCupsWindowTest, WindowStartsOnFile) {
  FakeDialogs dialogs;
  auto& application = *static_cast<VignelApplication*>(QCoreApplication::instance());
  application.SetDialogs(&dialogs);
  const fs::path pdf = dir_.Path() / "sheet.pdf";
  {
    TpcxForm form(dialogs, std::make_unique<StartUpPrinter>(pdf.string()));
    int messages = 0;
    QObject::connect(form.StatusBar1, &QStatusBar::messageChanged,
                     [&messages](const QString& text) { messages += !text.isEmpty(); });
    form.show();
    form.FormActivate();
    EXPECT_EQ(form.State().PrintReady, 'y') << "no composition";
    EXPECT_EQ(form.StatusBar1->currentMessage().toStdString(),
              StandInPrinterText(pdf.string(), Why()).toStdString());
    form.NumberOfUpDown->SetPosition(5);
    form.NumberOfUpDownClick(TUDBtnType::btNext);
    EXPECT_EQ(messages, 1);
    EXPECT_FALSE(form.StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->isVisible())
        << "the rights notice covers the message";
    // QPrinter, which draws the PDF, asks the scheduler for its default printer on this thread
    // as it is made; one that never answers holds it for libcups's timeout.
    if (!GetParam().Silent) form.PrintSheetButton->click();
    for (const FakeDialogs::ErrorBox& error : dialogs.Errors) ADD_FAILURE() << error.Text;
  }
  application.SetDialogs(nullptr);
  if (GetParam().Silent) return;
  std::ifstream written(pdf, std::ios::binary);
  std::string head(5, '\0');
  written.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-") << pdf << " was not written";
}

// Printer Setup opened on a queue shows why it has no choices of the queue to show.
TEST_P(SilentCupsWindowTest, PrinterSetupSaysWhy) {
  PrinterSetupChoice initial;
  initial.PrinterName = "office";
  PrinterSetupWindow dialog(nullptr, {"office"}, initial);
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("PrinterStatus"));
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(AnswersCame(dialog));
  EXPECT_EQ(status->text().toStdString(), Why());
}

// Printer Setup as the window opens it, on the office queue: the dialog is up and the window's
// event loop runs (a timer due at once fires) while the printing system is asked; with a
// scheduler that never answers, the dialog then says it is asking and OK waits for the queue.
// When the questions fail, the dialog says why.
TEST_P(SilentCupsWindowTest, PrinterSetupOpensAtOnce) {
  QtDialogProvider dialogs;
  CapturePrinter office(PageGeometry{300, 300, 2400, 3180, 2550, 3300, 75, 60},
                        std::make_shared<CaptureLog>(), "office");
  bool ticked = false;
  std::string opened;
  bool okWhenOpened = true;
  std::string answered;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<PrinterSetupWindow*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    ticked = true;
    opened = dialog->findChild<QLabel*>(QStringLiteral("PrinterStatus"))->text().toStdString();
    okWhenOpened =
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
    if (AnswersCame(*dialog))
      answered = dialog->findChild<QLabel*>(QStringLiteral("PrinterStatus"))->text().toStdString();
    dialog->reject();
  });
  EXPECT_EQ(dialogs.ExecutePrinterSetup(nullptr, &office), nullptr);
  ASSERT_TRUE(ticked) << "the printer setup dialog did not open";
  if (GetParam().Silent) {
    EXPECT_EQ(opened, "Asking the printing system for its printers...");
    EXPECT_FALSE(okWhenOpened);
  }
  EXPECT_EQ(answered, Why());
}

// Listing the printers for Printer Setup says why there are none to list.
TEST_P(SilentCupsWindowTest, PrinterListSaysWhy) {
  EXPECT_EQ(ErrorOf([] { SystemPrinterNames(); }), Why());
}

INSTANTIATE_TEST_SUITE_P(Cups, SilentCupsWindowTest,
                         testing::Values(CupsCase{"Silent", true}, CupsCase{"Missing", false}),
                         [](const testing::TestParamInfo<CupsCase>& row) {
                           return std::string(row.param.Name);
                         });

// With a scheduler that holds the questions, for what only a question under way shows.
class SilentSchedulerTest : public SilentCupsWindowTest {};

// Printer Setup closed while its questions are under way neither waits for them nor breaks: the
// scheduler still holds both connections (printers, queue) after the dialog is gone, where a dialog
// that waited would have seen them time out and close. Their answers, when they come, go nowhere.
TEST_P(SilentSchedulerTest, ClosedWhileAskingDoesNotWait) {
  PrinterSetupChoice initial;
  initial.PrinterName = "office";
  auto dialog = std::make_unique<PrinterSetupWindow>(nullptr, initial);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return server_->OpenConnections() == 2; }, 3000))
      << "the dialog did not ask for the printers and the queue at once";
  EXPECT_TRUE(dialog->Asking());
  dialog.reset();
  EXPECT_EQ(server_->OpenConnections(), 2);
  // The questions give up after their timeouts; nothing of the dialog is touched then.
  EXPECT_TRUE(QTest::qWaitFor([this] { return server_->OpenConnections() == 0; }, 30000));
}

// The window closed while its start-up printer is still being looked for does not wait for the
// answer either.
TEST_P(SilentSchedulerTest, StartUpPrinterDroppedDoesNotWait) {
  auto printer =
      std::make_unique<TPrinter>(std::make_unique<StartUpPrinter>((dir_.Path() / "a.pdf").string()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return server_->OpenConnections() == 1; }, 3000))
      << "the start-up printer did not ask for the default printer";
  printer.reset();
  EXPECT_EQ(server_->OpenConnections(), 1);
  EXPECT_TRUE(QTest::qWaitFor([this] { return server_->OpenConnections() == 0; }, 30000));
}

INSTANTIATE_TEST_SUITE_P(Cups, SilentSchedulerTest, testing::Values(CupsCase{"Silent", true}),
                         [](const testing::TestParamInfo<CupsCase>& row) {
                           return std::string(row.param.Name);
                         });

}  // namespace
