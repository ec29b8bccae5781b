// Clicks and keys given while a print runs, as real input from an X server: none of them acts,
// neither at once nor after the print has returned, and the window answers again afterwards. The
// test runs its own Xvfb with a window manager, and is skipped when they are not installed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ComposerHost.h"
#include "FakeDialogs.h"
#include "PcxForm.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "VignelApplication.h"
#include "XSession.h"
#include "printing/CapturePrinter.h"

namespace {

// 100 dpi keeps the two jobs quick; the input path does not depend on the resolution.
const PageGeometry kPrinter100 = {100, 100, 800, 1060, 850, 1100, 25, 20};

XSession* gSession = nullptr;

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

// A capture printer that runs a hook the first time each job checks for an abort: the job is open
// then, and the window's events are dispatched right after.
class HookedPrinter final : public PrinterBackend {
 public:
  HookedPrinter(std::shared_ptr<CaptureLog> log, std::function<void(int job)> hook)
      : capture_(kPrinter100, std::move(log)), hook_(std::move(hook)) {}

  std::string Name() const override { return capture_.Name(); }
  PageGeometry Geometry() override { return capture_.Geometry(); }
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    const int job = started_++;
    auto hooked = std::make_shared<bool>(false);
    return capture_.StartJob(title, [this, job, hooked, abortCheck] {
      if (!*hooked) {
        *hooked = true;
        hook_(job);
      }
      if (abortCheck) abortCheck();
    });
  }

 private:
  CapturePrinter capture_;
  std::function<void(int)> hook_;
  int started_ = 0;
};

enum class When { PageImageJob, SaveMessage, SheetJob };
enum class Input { ClickPrint, SpaceOnPrint, ClickControlTab };

struct InputCase {
  const char* name;
  When when;
  Input input;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputDuringPrintTest : public testing::TestWithParam<InputCase> {
 protected:
  void SetUp() override {
    if (gSession == nullptr || !gSession->Problem().empty()) {
      GTEST_SKIP() << "no X display with a window manager for real input: "
                   << (gSession ? gSession->Problem() : std::string("not started"));
    }
    Application().SetDialogs(&dialogs_);
    log_ = std::make_shared<CaptureLog>();
    form_ = std::make_unique<TpcxForm>(
        dialogs_, std::make_unique<HookedPrinter>(log_, [this](int job) { AtJob(job); }));
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get(), 30000))
        << "the window was never activated";
    ASSERT_TRUE(WaitFor([&] { return form_->State().PrintReady == 'y'; }))
        << "no first composition";
    form_->PageControl1->setCurrentWidget(form_->PrintTabSheet);
    Settle();
  }
  void TearDown() override {
    form_.reset();
    Application().SetDialogs(nullptr);
  }

  // Hands everything the X server has sent so far to the window, as the event loop would.
  static void Settle() {
    for (int round = 0; round < 3; ++round) {
      QGuiApplication::sync();
      QCoreApplication::processEvents();
    }
  }

  // Runs the event loop until done() holds; false after a minute without.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QGuiApplication::sync();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // A real click of the left button in the middle of widget, through the X server.
  bool Click(QWidget* widget, QPoint point) const {
    const QPoint inWindow = widget->mapTo(form_.get(), point);
    return gSession->Xdotool({"mousemove", "--window", std::to_string(form_->winId()),
                              std::to_string(inWindow.x()), std::to_string(inWindow.y()), "click",
                              "1"});
  }
  bool ClickPrint() const {
    return Click(form_->PrintSheetButton, form_->PrintSheetButton->rect().center());
  }

  void Give(Input input) {
    ++inputsGiven_;
    switch (input) {
      case Input::ClickPrint:
        EXPECT_TRUE(ClickPrint());
        break;
      case Input::SpaceOnPrint:
        EXPECT_TRUE(gSession->Xdotool({"key", "space"}));
        break;
      case Input::ClickControlTab: {
        QTabBar* tabs = form_->PageControl1->tabBar();
        EXPECT_TRUE(Click(tabs, tabs->tabRect(0).center()));
        break;
      }
    }
  }

  void AtJob(int job) {
    const When when = GetParam().when;
    if ((when == When::PageImageJob && job == 0) || (when == When::SheetJob && job == 1)) {
      Give(GetParam().input);
    }
  }

  int Finished() const {
    int finished = 0;
    for (const CapturedJob& job : log_->Jobs) finished += job.State == CapturedJobState::Finished;
    return finished;
  }

  FakeDialogs dialogs_;
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TpcxForm> form_;
  int inputsGiven_ = 0;
};

// The input given during the print is gone once the print has returned: the window shows what it
// showed, no third job is started, and nothing was refused with an error box. A click after the
// print prints again.
TEST_P(InputDuringPrintTest, IsDroppedNotReplayed) {
  const InputCase& c = GetParam();
  if (c.input == Input::SpaceOnPrint) form_->PrintSheetButton->setFocus();
  if (c.when == When::SaveMessage) dialogs_.OnMessage = [&] { Give(c.input); };

  ASSERT_TRUE(ClickPrint());
  ASSERT_TRUE(WaitFor([&] { return Finished() >= 2 && !form_->Printer().Printing(); }))
      << "the print did not end; jobs: " << log_->Jobs.size();
  dialogs_.OnMessage = nullptr;
  Settle();

  EXPECT_EQ(inputsGiven_, 1) << "the input was not given during the print";
  EXPECT_EQ(log_->Jobs.size(), 2u) << "input given during the print was acted on";
  EXPECT_EQ(dialogs_.Messages.size(), 1u);
  EXPECT_TRUE(dialogs_.Errors.empty()) << dialogs_.Errors.front().Text;
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->PrintTabSheet);
  EXPECT_EQ(form_->BorderRadioGroup->ItemIndex(), bkBox);

  ASSERT_TRUE(ClickPrint());
  EXPECT_TRUE(WaitFor([&] { return Finished() >= 4; })) << "a click after the print did not print";
  Settle();
  EXPECT_EQ(log_->Jobs.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    RealInput, InputDuringPrintTest,
    testing::Values(
        InputCase{"PrintClickedDuringSheetJob", When::SheetJob, Input::ClickPrint},
        InputCase{"PrintClickedDuringPageImageJob", When::PageImageJob, Input::ClickPrint},
        InputCase{"PrintClickedAtSaveMessage", When::SaveMessage, Input::ClickPrint},
        InputCase{"SpaceOnPrintDuringSheetJob", When::SheetJob, Input::SpaceOnPrint},
        InputCase{"ControlTabClickedDuringSheetJob", When::SheetJob, Input::ClickControlTab}),
    [](const testing::TestParamInfo<InputCase>& row) { return row.param.name; });

}  // namespace

// The X server and its window manager are started before the application object, which connects
// to them, and stopped after it.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The composition writes its work files into the current folder: a temporary one.
  TempDir work;
  ScopedCurrentDir inWork(work.Path());
  XSession session;
  gSession = &session;
  if (session.Problem().empty()) {
    setenv("DISPLAY", session.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int result = 0;
  {
    VignelApplication application(argc, argv);
    result = TestProgramStatus(RUN_ALL_TESTS());
  }
  gSession = nullptr;
  return result;
}
