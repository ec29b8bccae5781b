// The text the window leaves to the system's default font, the status bar and the dialogs Qt draws
// itself, comes out in a proportional face, and every label of the window and of Printer Setup
// shows whole. tests/package/font-test.sh runs this program under a fontconfig that knows only the
// fonts the package depends on, which is what a freshly installed system has, once as it is and
// once at QT_SCALE_FACTOR=2; run by hand, it checks the fonts of this system.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "FakeDialogs.h"
#include "OpenPictureWindow.h"
#include "PcxForm.h"
#include "PrinterSetupWindow.h"
#include "VignelApplication.h"
#include "printing/SystemPrinter.h"

namespace {

// Every widget of the tree that shows text in its own font, with the face it really gets when it is
// monospaced; empty when all are proportional.
std::string MonospacedWidgets(QWidget& root) {
  std::string found;
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* widget : widgets) {
    const QFontInfo face(widget->font());
    if (!face.fixedPitch()) continue;
    found += widget->metaObject()->className();
    found += ' ';
    found += widget->objectName().toStdString();
    found += ": " + face.family().toStdString() + "; ";
  }
  return found;
}

// The status bar takes the system's status-bar font, not the window's own.
TEST(WindowFonts, StatusBarIsProportional) {
  FakeDialogs dialogs;
  TpcxForm form(dialogs, nullptr);
  ASSERT_NE(form.StatusBar1, nullptr);
  ASSERT_EQ(form.StatusBar1->findChildren<QLabel*>().size(), 2);
  EXPECT_EQ(MonospacedWidgets(*form.StatusBar1), "")
      << "the generic sans-serif face is "
      << QFontInfo(QFont(QStringLiteral("sans-serif"))).family().toStdString();
}

struct DialogCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>(QWidget* parent)> make;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// Each dialog the window opens, made as the window makes it, over the window.
const DialogCase kDialogs[] = {
    {"ErrorBox",
     [](QWidget* parent) {
       return std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("vignel"),
                                            QStringLiteral("Invalid printer"), QMessageBox::Ok,
                                            parent);
     }},
    {"MessageBox",
     [](QWidget* parent) {
       return std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("vignel"),
                                            QStringLiteral("save"), QMessageBox::Ok, parent);
     }},
    {"ColorDialog",
     [](QWidget* parent) { return std::make_unique<QColorDialog>(Qt::black, parent); }},
    {"OpenPictureDialog",
     [](QWidget* parent) { return std::make_unique<OpenPictureWindow>(parent, QString()); }},
};

class DialogFonts : public testing::TestWithParam<DialogCase> {};

TEST_P(DialogFonts, EveryTextIsProportional) {
  FakeDialogs dialogs;
  TpcxForm form(dialogs, nullptr);
  const std::unique_ptr<QWidget> dialog = GetParam().make(&form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(MonospacedWidgets(*dialog), "");
}

INSTANTIATE_TEST_SUITE_P(Window, DialogFonts, testing::ValuesIn(kDialogs),
                         [](const testing::TestParamInfo<DialogCase>& row) {
                           return row.param.name;
                         });

// Each label of root whose text does not show whole, with why: wider than the label's box, or
// under a widget drawn after it in the same parent. Labels that wrap, or show rich text or a
// picture, lay their text out otherwise and are left out.
std::string CutLabels(QWidget& root) {
  std::string found;
  for (QLabel* label : root.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->wordWrap() ||
        Qt::mightBeRichText(label->text()) || !label->pixmap().isNull())
      continue;
    QString text = label->text();
    if (label->buddy() != nullptr) text.remove(QLatin1Char('&'));
    const QFontMetrics metrics(label->font());
    const int textWidth = metrics.horizontalAdvance(text);
    const QRect box = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    const std::string name = label->objectName().toStdString() + " \"" + text.toStdString() + "\"";
    if (textWidth > box.width()) {
      found += name + ": " + std::to_string(textWidth) + " px in " +
               std::to_string(box.width()) + "; ";
      continue;
    }
    const QRect shown =
        QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                            QSize(textWidth, metrics.height()), box)
            .intersected(box)
            .translated(label->pos());
    const QObjectList& siblings = label->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
      auto* above = qobject_cast<QWidget*>(siblings[i]);
      if (above == nullptr || !above->isVisibleTo(&root) || above->isWindow()) continue;
      if (above->geometry().intersects(shown))
        found += name + ": under " + above->objectName().toStdString() + "; ";
    }
  }
  return found;
}

struct LabelsCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

void PrintTo(const LabelsCase& c, std::ostream* os) { *os << c.name; }

class LabelsShowWhole : public testing::TestWithParam<LabelsCase> {};

FakeDialogs gLabelDialogs;

// Run at QT_SCALE_FACTOR 1 and 2: the fonts are hinted at the device's pixels, so a caption that
// just fits at one scale may not at the other.
TEST_P(LabelsShowWhole, AtThisScale) {
  // Shown, the window composes on its first activation; with no printer that raises an error box,
  // which the fake dialogs answer.
  auto& application = *static_cast<VignelApplication*>(QCoreApplication::instance());
  application.SetDialogs(&gLabelDialogs);
  const std::unique_ptr<QWidget> window = GetParam().make();
  window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(CutLabels(*window), "") << "at a device pixel ratio of "
                                    << window->devicePixelRatioF() << ", in "
                                    << QFontInfo(window->findChild<QLabel*>()->font())
                                           .family()
                                           .toStdString();
  application.SetDialogs(nullptr);
}

const LabelsCase kLabelWindows[] = {
    {"MainWindow", [] { return std::make_unique<TpcxForm>(gLabelDialogs, nullptr); }},
    {"PrinterSetupOnFile",
     [] {
       PrinterSetupChoice initial;
       initial.PrinterName = kPdfFilePrinterName;
       initial.PdfFileName = "/tmp/vignel-sheet.pdf";
       return std::make_unique<PrinterSetupWindow>(nullptr, std::vector<std::string>{},
                                                   initial);
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, LabelsShowWhole, testing::ValuesIn(kLabelWindows),
                         [](const testing::TestParamInfo<LabelsCase>& row) {
                           return row.param.name;
                         });

}  // namespace
