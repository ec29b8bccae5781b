// The text the window leaves to the system's default font, the status bar and the dialogs Qt draws
// itself, comes out in a proportional face. tests/package/font-test.sh runs this program under a
// fontconfig that knows only the fonts the package depends on, which is what a freshly installed
// system has; run by hand, it checks the fonts of this system.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "FakeDialogs.h"
#include "OpenPictureWindow.h"
#include "PcxForm.h"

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

}  // namespace
