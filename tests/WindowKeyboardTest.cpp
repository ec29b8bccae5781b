// The running window as a blind or keyboard-only user meets it, through a real X server: the
// AT-SPI tree a screen reader reads has no unnamed control, and key presses alone (no click) open
// a picture through the open dialog, set the count and the border, preview and print the same
// sheet that the mouse prints. The test runs its own Xvfb with a window manager, a session D-Bus
// and the AT-SPI bus, and is skipped when they are not installed. It works in temporary folders
// only: the composition writes its work files into the current folder, which is one of them.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMarginsF>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AtSpiBus.h"
#include "ChildProcess.h"
#include "ComposerHost.h"
#include "FakeDialogs.h"
#include "ImageControl.h"
#include "OpenPictureDialog.h"
#include "OpenPictureWindow.h"
#include "PcxForm.h"
#include "PrinterSetupWindow.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "VignelApplication.h"
#include "XSession.h"
#include "printing/CapturePrinter.h"

namespace {

// 100 dpi keeps the jobs quick; Letter.
const PageGeometry kPrinter100 = {100, 100, 800, 1060, 850, 1100, 25, 20};
const char* const kPictureName = "keyboard-pick.bmp";

XSession* gSession = nullptr;
AtSpiBus* gBus = nullptr;

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

// The real picture-open dialog, the rest answered by the test.
class KeyboardDialogs : public FakeDialogs {
 public:
  bool ExecuteOpenPicture(QWidget* parent, std::string& fileName) override {
    ++OpenShown;
    OpenPictureWindow dialog(parent, QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().front().toStdString();
    return true;
  }
};

// Hands everything the X server has sent so far to the windows, as the event loop would.
void Settle() {
  for (int round = 0; round < 3; ++round) {
    QGuiApplication::sync();
    QCoreApplication::processEvents();
  }
}

// Runs the event loop until done() holds; false after a minute without.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::string NameOf(QWidget* widget) {
  if (widget == nullptr) return "nothing";
  if (auto* button = qobject_cast<QAbstractButton*>(widget);
      button && widget->objectName().isEmpty())
    return button->text().toStdString();
  return widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")";
}

class KeyboardWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (gSession == nullptr || !gSession->Problem().empty()) {
      GTEST_SKIP() << "no X display with a window manager: "
                   << (gSession ? gSession->Problem() : std::string("not started"));
    }
    // A picture with something to see in every part, so that any difference in the sheet shows.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 200, 150, Qt::black);
    painter.fillRect(200, 150, 200, 150, QColor(30, 120, 200));
    painter.end();
    ASSERT_TRUE(picture.save(QString::fromLatin1(kPictureName), "BMP"));
    picturePath_ = std::filesystem::absolute(kPictureName).string();
  }
  void TearDown() override {
    form_.reset();
    Application().SetDialogs(nullptr);
  }

  // A new window on a capture printer, shown, active and composed once.
  void Open(FakeDialogs& dialogs) {
    form_.reset();
    Application().SetDialogs(&dialogs);
    log_ = std::make_shared<CaptureLog>();
    form_ =
        std::make_unique<TpcxForm>(dialogs, std::make_unique<CapturePrinter>(kPrinter100, log_));
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get(), 30000))
        << "the window was never activated";
    ASSERT_TRUE(WaitFor([&] { return form_->State().PrintReady == 'y'; }))
        << "no first composition";
    Settle();
  }

  int Finished() const {
    int finished = 0;
    for (const CapturedJob& job : log_->Jobs) finished += job.State == CapturedJobState::Finished;
    return finished;
  }

  static bool Key(const std::string& keys) {
    const bool sent = gSession->Xdotool({"key", "--delay", "30", keys});
    Settle();
    return sent;
  }

  // Presses Tab until target has the focus, each press once the last has moved it; false, with the
  // way taken, after more presses than the window has controls.
  bool TabTo(QWidget* target, std::string& way) {
    for (int press = 0; press < 25; ++press) {
      QWidget* focus = QApplication::focusWidget();
      if (focus == target) return true;
      way += NameOf(focus) + " > ";
      if (!Key("Tab") || !WaitFor([&] { return QApplication::focusWidget() != focus; }))
        return false;
    }
    return QApplication::focusWidget() == target;
  }

  // A real click of the left button at point of widget, through the X server.
  bool Click(QWidget* widget, QPoint point) {
    const QPoint inWindow = widget->mapTo(form_.get(), point);
    const bool sent = gSession->Xdotool({"mousemove", "--window", std::to_string(form_->winId()),
                                         std::to_string(inWindow.x()), std::to_string(inWindow.y()),
                                         "click", "1"});
    Settle();
    return sent;
  }
  bool Click(QWidget* widget) { return Click(widget, widget->rect().center()); }

  std::string picturePath_;
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TpcxForm> form_;
};

// What the AT-SPI registry shows of this process: a JSON list of objects (see support/atspi-tree).
// The window answers the reader's questions meanwhile, so the event loop runs until it is done.
QJsonArray ReadAtSpiTree(std::string& problem) {
  TempDir out;
  const std::string file = (out.Path() / "tree.json").string();
  const std::string command = "exec '" + gBus->Python() + "' '" + VIGNEL_ATSPI_TREE + "' " +
                              std::to_string(QCoreApplication::applicationPid()) + " 30 > '" +
                              file + "'";
  std::vector<std::string> environment = gBus->Environment();
  environment.push_back("DISPLAY=" + gSession->Display());
  pid_t reader = Spawn("/bin/sh", {"-c", command}, EnvironmentWith(environment));
  if (reader <= 0) {
    problem = "the tree reader could not be run";
    return {};
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (waitpid(reader, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      Stop(reader);
      problem = "the tree reader did not finish";
      return {};
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem = "the tree reader failed with status " + std::to_string(status);
    return {};
  }
  QFile json(QString::fromStdString(file));
  if (!json.open(QIODevice::ReadOnly)) {
    problem = "the tree reader wrote nothing";
    return {};
  }
  return QJsonDocument::fromJson(json.readAll()).array();
}

// Roles of what a user presses, types into or looks at; each needs a name of its own or a label.
const std::set<QString> kControlRoles = {
    QStringLiteral("push button"),  QStringLiteral("toggle button"), QStringLiteral("check box"),
    QStringLiteral("radio button"), QStringLiteral("page tab"),      QStringLiteral("spin button"),
    QStringLiteral("text"),         QStringLiteral("entry"),         QStringLiteral("combo box"),
    QStringLiteral("image"),        QStringLiteral("slider")};

TEST_F(KeyboardWindow, AtSpiTreeHasNoUnnamedControl) {
  if (gBus == nullptr || !gBus->Problem().empty())
    GTEST_SKIP() << "no AT-SPI bus: " << (gBus ? gBus->Problem() : std::string("not started"));
  FakeDialogs dialogs;
  Open(dialogs);
  // Printer Setup beside it, on the file printer, which needs no print system.
  PrinterSetupChoice initial;
  initial.PrinterName = kPdfFilePrinterName;
  initial.PdfFileName = (std::filesystem::current_path() / "sheet.pdf").string();
  PrinterSetupWindow setup(form_.get(), {}, initial);
  setup.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
  std::string problem;
  const QJsonArray tree = ReadAtSpiTree(problem);
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_FALSE(tree.isEmpty()) << "the window is not in the AT-SPI tree";

  std::vector<std::string> unnamed;
  std::map<std::string, std::string> descriptions;  // image name -> description
  std::set<std::string> listLabels;                 // what the lists are labelled by
  int controls = 0;
  for (const QJsonValue& value : tree) {
    const QJsonObject node = value.toObject();
    const QString role = node[QStringLiteral("role")].toString();
    const bool focusable = node[QStringLiteral("focusable")].toBool();
    if (!focusable && !kControlRoles.count(role)) continue;
    // A list's drop-down is read through the list's own name and label.
    if (node[QStringLiteral("parentRole")].toString() == QLatin1String("combo box")) continue;
    ++controls;
    bool labelled = !node[QStringLiteral("name")].toString().isEmpty();
    for (const QJsonValue& label : node[QStringLiteral("labelledBy")].toArray())
      labelled = labelled || !label.toString().isEmpty();
    if (!labelled) unnamed.push_back(role.toStdString());
    if (role == QLatin1String("combo box")) {
      for (const QJsonValue& label : node[QStringLiteral("labelledBy")].toArray())
        listLabels.insert(label.toString().toStdString());
    }
    if (role == QLatin1String("image"))
      descriptions[node[QStringLiteral("name")].toString().toStdString()] =
          node[QStringLiteral("description")].toString().toStdString();
  }
  // The window's own controls, its tabs and the arrows, and the dialog's: more than the eighteen of
  // the Control tab and the dialog's twenty.
  EXPECT_GE(controls, 38);
  for (const char* label :
       {"Name:", "Size:", "Source:", "Type:", "Print quality:", "Colour:", "Resolution:"})
    EXPECT_EQ(listLabels.count(label), 1u) << "no list labelled " << label;
  EXPECT_EQ(unnamed, std::vector<std::string>{}) << "roles of the unnamed controls";
  EXPECT_EQ(descriptions["Vignel Image"].rfind("Vignel, ", 0), 0u) << descriptions["Vignel Image"];
  EXPECT_EQ(descriptions["Print Preview"].rfind("Page preview: 4 across", 0), 0u)
      << descriptions["Print Preview"];
}

// Mouse first, then keys alone on a window with the real open dialog: three across, Stamp,
// preview, print. Both leave the same two pages with the capture printer.
TEST_F(KeyboardWindow, KeysAlonePrintTheSameSheetAsTheMouse) {
  FakeDialogs mouseDialogs;
  mouseDialogs.OpenOk = true;
  mouseDialogs.OpenFile = picturePath_;
  Open(mouseDialogs);
  ASSERT_TRUE(Click(form_->OpenButton));
  ASSERT_TRUE(WaitFor([&] { return form_->OpenPictureDialog1->FileName == picturePath_; }));
  ASSERT_TRUE(Click(form_->NumberOfUpDown->DownButton()));
  // A radio button answers on its circle and caption only, at its left.
  QRadioButton* stamp = form_->BorderRadioGroup->Button(bkStamp);
  ASSERT_TRUE(Click(stamp, QPoint(8, stamp->height() / 2)));
  QTabBar* tabs = form_->PageControl1->tabBar();
  ASSERT_TRUE(Click(tabs, tabs->tabRect(1).center()));
  ASSERT_TRUE(Click(form_->PrintPreveiwButton));
  ASSERT_TRUE(Click(form_->PrintSheetButton));
  ASSERT_TRUE(WaitFor([&] { return Finished() >= 2 && !form_->Printer().Printing(); }));
  ASSERT_EQ(form_->NumberOfUpDown->Position(), 3);
  ASSERT_EQ(form_->BorderRadioGroup->ItemIndex(), bkStamp);
  const std::shared_ptr<CaptureLog> byMouse = log_;

  KeyboardDialogs keyDialogs;
  Open(keyDialogs);
  std::string way;
  ASSERT_TRUE(TabTo(form_->OpenButton, way)) << way;
  // The open dialog runs its own event loop: the name is typed from there once it is up.
  bool typed = false;
  QTimer typer;
  QObject::connect(&typer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (typed || dialog == nullptr || !dialog->isActiveWindow()) return;
    typed = true;
    gSession->Xdotool({"type", "--delay", "30", kPictureName});
    gSession->Xdotool({"key", "--delay", "30", "Return"});
  });
  typer.start(200);
  ASSERT_TRUE(Key("space"));
  ASSERT_TRUE(WaitFor([&] {
    return typed && QApplication::activeModalWidget() == nullptr &&
           form_->State().PrintReady == 'y';
  })) << "the open dialog did not take the typed name";
  typer.stop();
  EXPECT_EQ(keyDialogs.OpenShown, 1);
  EXPECT_EQ(std::filesystem::path(form_->OpenPictureDialog1->FileName),
            std::filesystem::path(picturePath_));

  ASSERT_TRUE(TabTo(form_->NumberEdit, way)) << way;
  ASSERT_TRUE(Key("Down"));
  EXPECT_TRUE(WaitFor([&] { return form_->NumberOfUpDown->Position() == 3; }));
  // The up-down shows that it has the focus.
  const QImage unfocused = form_->NumberOfUpDown->grab().toImage();
  ASSERT_TRUE(TabTo(form_->NumberOfUpDown, way)) << way;
  EXPECT_NE(form_->NumberOfUpDown->grab().toImage(), unfocused) << "no visible focus";
  ASSERT_TRUE(TabTo(form_->BorderRadioGroup->Button(bkBox), way)) << way;
  ASSERT_TRUE(Key("Down"));
  EXPECT_TRUE(WaitFor([&] { return form_->BorderRadioGroup->ItemIndex() == bkStamp; }));
  ASSERT_TRUE(Key("ctrl+Tab"));
  ASSERT_TRUE(
      WaitFor([&] { return form_->PageControl1->currentWidget() == form_->PrintTabSheet; }));
  ASSERT_TRUE(TabTo(form_->PrintPreveiwButton, way)) << way;
  ASSERT_TRUE(Key("space"));
  ASSERT_TRUE(TabTo(form_->PrintSheetButton, way)) << way;
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Finished() >= 2 && !form_->Printer().Printing(); }))
      << "the keys printed nothing";
  Settle();

  ASSERT_EQ(log_->Jobs.size(), byMouse->Jobs.size());
  for (std::size_t job = 0; job < log_->Jobs.size(); ++job) {
    SCOPED_TRACE("job " + std::to_string(job));
    EXPECT_EQ(log_->Jobs[job].Page.Image(), byMouse->Jobs[job].Page.Image());
  }
  EXPECT_EQ(keyDialogs.Messages, mouseDialogs.Messages);
  EXPECT_TRUE(keyDialogs.Errors.empty()) << keyDialogs.Errors.front().Text;
}

// With a screen reader listening, each change of picture tells it the views' new descriptions, and
// each refusal in the printer setup shows its alert again, also while the last one still shows.
TEST_F(KeyboardWindow, ChangesReachAListeningScreenReader) {
  if (gBus == nullptr || !gBus->Problem().empty())
    GTEST_SKIP() << "no AT-SPI bus: " << (gBus ? gBus->Problem() : std::string("not started"));
  FakeDialogs dialogs;
  dialogs.OpenOk = true;
  dialogs.OpenFile = picturePath_;
  Open(dialogs);
  ASSERT_TRUE(QAccessible::isActive()) << "Qt's AT-SPI bridge is not listening";

  static std::vector<std::pair<QAccessible::Event, QObject*>> events;
  events.clear();
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(
      [](QAccessibleEvent* event) { events.emplace_back(event->type(), event->object()); });
  const auto count = [](QAccessible::Event type, QObject* object) {
    return std::count(events.begin(), events.end(), std::make_pair(type, object));
  };
  form_->OpenButtonClick();
  const long mainDescribed = count(QAccessible::DescriptionChanged, form_->MainImage);
  const long previewDescribed = count(QAccessible::DescriptionChanged, form_->PreviewImage);

  PrinterSetupChoice refused;
  refused.PrinterName = kPdfFilePrinterName;
  refused.PdfFileName = (std::filesystem::current_path() / "sheet.pdf").string();
  refused.PdfMarginsInches = QMarginsF(5, 0.25, 5, 0.25);  // nothing of the page left
  PrinterSetupWindow dialog(nullptr, {}, refused);
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("PrinterStatus"));
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.accept();
  const long firstAlert = count(QAccessible::ObjectShow, status);
  dialog.accept();
  const long secondAlert = count(QAccessible::ObjectShow, status) - firstAlert;
  QAccessible::installUpdateHandler(previous);

  EXPECT_GE(mainDescribed, 1);
  EXPECT_GE(previewDescribed, 1);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_GE(firstAlert, 1);
  EXPECT_GE(secondAlert, 1) << "a second refusal was not shown again";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->role(), QAccessible::AlertMessage);
}

}  // namespace

// The X server, its window manager and the buses are started before the application object,
// which connects to them, and stopped after it. Everything the run writes goes to temporary
// folders: the home folder, the current folder and the buses' own.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  TempDir home;
  TempDir work;
  ScopedCurrentDir inWork(work.Path());
  XSession session;
  gSession = &session;
  std::unique_ptr<AtSpiBus> bus;
  if (session.Problem().empty()) {
    bus = std::make_unique<AtSpiBus>(session.Display());
    gBus = bus.get();
    setenv("DISPLAY", session.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (bus->Problem().empty()) {
      for (const std::string& entry : bus->Environment()) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
      setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    }
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  if (bus == nullptr || !bus->Problem().empty()) {
    const std::string folder = home.Path().string();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      setenv(name, folder.c_str(), 1);
  }
  int result = 0;
  {
    VignelApplication application(argc, argv);
    result = TestProgramStatus(RUN_ALL_TESTS());
  }
  gBus = nullptr;
  gSession = nullptr;
  return result;
}
