// The window and the printer setup dialog as a screen reader meets them, through Qt's accessibility
// interfaces: every control that takes the focus or can be pressed has a role and a name, the count
// is named by its two labels, the dialog's fields by theirs, the two picture views describe what
// they show and follow each change, and the refusal of a setup is an alert. (That the changes reach
// a screen reader needs a live accessibility bridge: window_keyboard_test.)

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ColorDialog.h"
#include "FakeDialogs.h"
#include "ImageControl.h"
#include "PcxForm.h"
#include "PrinterSetupWindow.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "ViewDescriptions.h"
#include "VignelApplication.h"
#include "printing/CapturePrinter.h"

namespace {

// Letter at 100 dpi, 8 x 10.6 inches printable.
constexpr PageGeometry kLetter100{100, 100, 800, 1060, 850, 1100, 25, 20};

VignelApplication& Application() {
  return *static_cast<VignelApplication*>(QCoreApplication::instance());
}

QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

std::string Text(QAccessibleInterface* iface, QAccessible::Text which) {
  return iface->text(which).toStdString();
}

// What a screen reader says the control is: its name, or for a list, whose name is the entry
// chosen, the label that has it as buddy. A group box's title does not count: it names the group.
std::string Spoken(QWidget* widget) {
  QAccessibleInterface* iface = Accessible(widget);
  if (iface == nullptr) return {};
  if (iface->role() != QAccessible::ComboBox) return Text(iface, QAccessible::Name);
  for (QLabel* label : widget->window()->findChildren<QLabel*>()) {
    if (label->buddy() == widget) return label->text().toStdString();
  }
  return {};
}

// Whether a user can reach the widget with the keyboard or press it. The part of a control that
// takes the focus for it (a spin box's text) is the control's own.
bool IsControl(QWidget* widget) {
  QWidget* parent = widget->parentWidget();
  const bool proxy = parent != nullptr && (parent->focusProxy() == widget ||
                                           qobject_cast<QAbstractSpinBox*>(parent) != nullptr);
  return !proxy &&
         ((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget));
}

// Every control under root that is shown, with what a screen reader would call it; the tabs of a
// tab bar count as controls of their own.
std::vector<std::string> UnnamedControls(QWidget* root) {
  std::vector<std::string> unnamed;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!IsControl(widget) || !widget->isVisibleTo(root)) continue;
    QAccessibleInterface* iface = Accessible(widget);
    const std::string where =
        widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")";
    if (iface == nullptr) {
      unnamed.push_back(where + ": no interface");
      continue;
    }
    if (Spoken(widget).empty()) unnamed.push_back(where);
    if (qobject_cast<QTabBar*>(widget)) {
      for (int tab = 0; tab < iface->childCount(); ++tab) {
        if (Text(iface->child(tab), QAccessible::Name).empty())
          unnamed.push_back(where + " tab " + std::to_string(tab));
      }
    }
  }
  return unnamed;
}

std::string NameOfButton(QAbstractButton* button) {
  return button->objectName().isEmpty() ? button->text().toStdString()
                                        : button->objectName().toStdString();
}

class WindowAccessibility : public testing::Test {
 protected:
  void SetUp() override {
    Application().SetDialogs(&dialogs_);
    const QString picture = QString::fromStdString((dir_.Path() / "four-by-three.bmp").string());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "BMP"));
    dialogs_.OpenOk = true;
    dialogs_.OpenFile = picture.toStdString();
    form_ = std::make_unique<TpcxForm>(dialogs_, std::make_unique<CapturePrinter>(kLetter100));
  }
  void TearDown() override {
    form_.reset();
    Application().SetDialogs(nullptr);
  }

  std::string Description(QWidget* view) {
    return Text(Accessible(view), QAccessible::Description);
  }

  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.Path()};  // the composition writes its work files here
  FakeDialogs dialogs_;
  std::unique_ptr<TpcxForm> form_;
};

struct ControlCase {
  const char* name;
  std::function<QWidget*(TpcxForm&)> find;
  QAccessible::Role role;
  const char* spoken;  // what a screen reader says for it: its name, or its label's text
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class WindowControlTest : public WindowAccessibility,
                          public testing::WithParamInterface<ControlCase> {};

TEST_P(WindowControlTest, HasItsRoleAndName) {
  const ControlCase& c = GetParam();
  QWidget* widget = c.find(*form_);
  ASSERT_NE(widget, nullptr);
  QAccessibleInterface* iface = Accessible(widget);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), c.role);
  EXPECT_EQ(Spoken(widget), c.spoken);
}

const char* const kCountName = "2. Number of Vignels to Print across Page";

INSTANTIATE_TEST_SUITE_P(
    Window, WindowControlTest,
    testing::Values(
        ControlCase{"OpenButton", [](TpcxForm& f) { return f.OpenButton; }, QAccessible::Button,
                    "1. Open Image"},
        ControlCase{"ExitButton", [](TpcxForm& f) { return f.ExitButton; }, QAccessible::Button,
                    "Exit"},
        ControlCase{"NumberEdit", [](TpcxForm& f) { return f.NumberEdit; },
                    QAccessible::EditableText, kCountName},
        ControlCase{"NumberOfUpDown", [](TpcxForm& f) { return f.NumberOfUpDown; },
                    QAccessible::SpinBox, kCountName},
        ControlCase{"UpArrow",
                    [](TpcxForm& f) { return static_cast<QWidget*>(f.NumberOfUpDown->UpButton()); },
                    QAccessible::Button, "More vignels across"},
        ControlCase{
            "DownArrow",
            [](TpcxForm& f) { return static_cast<QWidget*>(f.NumberOfUpDown->DownButton()); },
            QAccessible::Button, "Fewer vignels across"},
        ControlCase{"NoneRadio", [](TpcxForm& f) { return f.BorderRadioGroup->Button(0); },
                    QAccessible::RadioButton, "None"},
        ControlCase{"StampRadio", [](TpcxForm& f) { return f.BorderRadioGroup->Button(2); },
                    QAccessible::RadioButton, "Stamp"},
        ControlCase{"BorderButton", [](TpcxForm& f) { return f.BorderButton; }, QAccessible::Button,
                    "4. Border Color"},
        ControlCase{"ColorBWImageCheckBox", [](TpcxForm& f) { return f.ColorBWImageCheckBox; },
                    QAccessible::CheckBox, "Color B/W Image"},
        ControlCase{"PrintBlankCheckBox", [](TpcxForm& f) { return f.PrintBlankCheckBox; },
                    QAccessible::CheckBox, "Print Blank Vignels"},
        ControlCase{"Memo2", [](TpcxForm& f) { return f.Memo2; }, QAccessible::EditableText,
                    "Instructions"},
        ControlCase{"PrintSetupButton", [](TpcxForm& f) { return f.PrintSetupButton; },
                    QAccessible::Button, "Printer Setup"},
        ControlCase{"PrintPreveiwButton", [](TpcxForm& f) { return f.PrintPreveiwButton; },
                    QAccessible::Button, "Print Preveiw"},
        ControlCase{"PrintSheetButton", [](TpcxForm& f) { return f.PrintSheetButton; },
                    QAccessible::Button, "Print"},
        ControlCase{"PrtInfoButton", [](TpcxForm& f) { return f.PrtInfoButton; },
                    QAccessible::Button, "PrtInfo"},
        ControlCase{"AboutMemo", [](TpcxForm& f) { return f.AboutMemo; }, QAccessible::EditableText,
                    "About this program"},
        ControlCase{"MainImage", [](TpcxForm& f) { return f.MainImage; }, QAccessible::Graphic,
                    "Vignel Image"},
        ControlCase{"PreviewImage", [](TpcxForm& f) { return f.PreviewImage; },
                    QAccessible::Graphic, "Print Preview"},
        ControlCase{"Logo", [](TpcxForm& f) { return f.Image2; }, QAccessible::Graphic, "Logo"}),
    [](const testing::TestParamInfo<ControlCase>& row) { return row.param.name; });

// Not one control of the window, on any tab, is left for a screen reader to call "filler".
TEST_F(WindowAccessibility, EveryControlHasANameOnEveryTab) {
  for (QTabWidget* pages : {form_->PageControl1, form_->PageControl2}) {
    for (int tab = 0; tab < pages->count(); ++tab) {
      pages->setCurrentIndex(tab);
      SCOPED_TRACE(pages->tabText(tab).toStdString());
      EXPECT_EQ(UnnamedControls(form_.get()), std::vector<std::string>{});
    }
  }
}

// The two views say what they show, and say it anew after a change of picture, border, colour and
// count. A 4:3 picture four across on Letter at 100 dpi: cells 175 pixels wide and 131 high; the
// preview, 400 pixels for the page's 1060, repeats a 50-pixel-high tile every 49 + 9 pixels: 7 rows
// within its 400.
TEST_F(WindowAccessibility, ViewDescriptionsFollowTheComposition) {
  EXPECT_EQ(Description(form_->MainImage), "No vignel composed");
  form_->OpenButtonClick();
  EXPECT_EQ(Description(form_->MainImage), "Vignel, 1.75 x 1.31 in, box border, black");
  EXPECT_EQ(Description(form_->PreviewImage), "Page preview: 4 across, 7 rows, Letter");

  form_->BorderRadioGroup->Button(bkStamp)->click();
  EXPECT_EQ(Description(form_->MainImage), "Vignel, 1.75 x 1.31 in, stamp border, black");

  dialogs_.ColorOk = true;
  dialogs_.ColorChoice = clRed;
  form_->BorderButtonClick();
  EXPECT_EQ(Description(form_->MainImage), "Vignel, 1.75 x 1.31 in, stamp border, red");

  // Three across: (800 - 75) / 3 = 241 pixels by 180; the preview's tile is 69 + 1 high, its step
  // 67 + 9: 5 rows.
  form_->NumberOfUpDown->Step(TUDBtnType::btPrev);
  EXPECT_EQ(Description(form_->MainImage), "Vignel, 2.41 x 1.80 in, stamp border, red");
  EXPECT_EQ(Description(form_->PreviewImage), "Page preview: 3 across, 5 rows, Letter");

  // A square picture: cells as high as they are wide.
  const QString square = QString::fromStdString((dir_.Path() / "square.bmp").string());
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  ASSERT_TRUE(image.save(square, "BMP"));
  dialogs_.OpenFile = square.toStdString();
  form_->OpenButtonClick();
  EXPECT_EQ(Description(form_->MainImage), "Vignel, 2.41 x 2.41 in, stamp border, red");
}

// Enter, the keypad's Enter and Space each press every button, box and radio of the window once,
// though none is a default button.
TEST_F(WindowAccessibility, EnterAndSpacePressEveryButton) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
              {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
              {"Space", Qt::Key_Space, Qt::NoModifier}};
  int buttons = 0;
  for (QAbstractButton* button : form_->findChildren<QAbstractButton*>()) {
    // The tab bars' scroll buttons never show: the tabs fit.
    if (!(button->focusPolicy() & Qt::TabFocus) || qobject_cast<QTabBar*>(button->parentWidget()))
      continue;
    ++buttons;
    for (const auto& key : keys) {
      SCOPED_TRACE(NameOfButton(button) + ", " + key.name);
      // A radio already checked stays checked and raises nothing; another item is checked first.
      if (auto* radio = qobject_cast<QRadioButton*>(button); radio && radio->isChecked())
        form_->BorderRadioGroup->SetItemIndex(radio == form_->BorderRadioGroup->Button(0) ? 1 : 0);
      QSignalSpy clicked(button, &QAbstractButton::clicked);
      QTest::keyClick(button, key.key, key.modifiers);
      EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > 0; }, 2000));
      QTest::qWait(50);
      EXPECT_EQ(clicked.count(), 1);
    }
  }
  EXPECT_EQ(buttons, 12);  // seven push buttons, three radios and two check boxes
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages from any control on them, the text fields included.
TEST_F(WindowAccessibility, CtrlTabTurnsThePagesFromEveryControl) {
  QTabWidget* pages = form_->PageControl1;
  for (int page = 0; page < pages->count(); ++page) {
    for (QWidget* widget : pages->widget(page)->findChildren<QWidget*>()) {
      if (!(widget->focusPolicy() & Qt::TabFocus) || !IsControl(widget)) continue;
      SCOPED_TRACE(widget->objectName().toStdString() + " on " +
                   pages->tabText(page).toStdString());
      pages->setCurrentIndex(page);
      QTest::keyClick(widget, Qt::Key_Tab, Qt::ControlModifier);
      EXPECT_EQ(pages->currentIndex(), (page + 1) % pages->count());
      pages->setCurrentIndex(page);
      QTest::keyClick(widget, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
      EXPECT_EQ(pages->currentIndex(), (page + pages->count() - 1) % pages->count());
    }
  }
}

struct DescriptionCase {
  const char* name;
  std::function<QString()> describe;
  const char* expected;
};

void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.name; }

class DescriptionTextTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionTextTest, ReadsAsSpoken) {
  EXPECT_EQ(GetParam().describe().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DescriptionTextTest,
    testing::Values(
        DescriptionCase{"Letter", [] { return PaperName(8.5, 11); }, "Letter"},
        DescriptionCase{"A4Landscape", [] { return PaperName(11.69, 8.27); }, "A4 landscape"},
        DescriptionCase{"OddSheet", [] { return PaperName(3.3, 7); }, "3.3 x 7 in"},
        DescriptionCase{"NoBorderNavy", [] { return VignelDescription(2, 1.5, bkNone, 0x800000); },
                        "Vignel, 2.00 x 1.50 in, no border, navy"},
        DescriptionCase{"AnyOtherStyleIsStamp",
                        [] { return VignelDescription(1, 1, 7, RGB(1, 2, 3)); },
                        "Vignel, 1.00 x 1.00 in, stamp border, red 1 green 2 blue 3"},
        DescriptionCase{"OneRowNoPaper", [] { return PreviewDescription(9, 1, QString()); },
                        "Page preview: 9 across, 1 row"}),
    [](const testing::TestParamInfo<DescriptionCase>& row) { return row.param.name; });

// The printer setup dialog on the file printer, which needs no print system.
class SetupAccessibility : public testing::Test {
 protected:
  SetupAccessibility() {
    initial_.PrinterName = kPdfFilePrinterName;
    initial_.PdfFileName = (dir_.Path() / "sheet.pdf").string();
  }
  TempDir dir_;
  PrinterSetupChoice initial_;
};

struct FieldCase {
  const char* objectName;
  const char* spoken;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.objectName; }

class SetupFieldTest : public SetupAccessibility, public testing::WithParamInterface<FieldCase> {};

// Each field is named by the label in front of it, or by its own name where a row holds several.
TEST_P(SetupFieldTest, IsNamedByItsLabel) {
  PrinterSetupWindow dialog(nullptr, {}, initial_);
  auto* field = dialog.findChild<QWidget*>(QString::fromLatin1(GetParam().objectName));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(Spoken(field), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SetupFieldTest,
    testing::Values(FieldCase{"Printers", "Name:"}, FieldCase{"Papers", "Size:"},
                    FieldCase{"CustomWidth", "Custom width"},
                    FieldCase{"CustomHeight", "Custom height"}, FieldCase{"Sources", "Source:"},
                    FieldCase{"MediaTypes", "Type:"}, FieldCase{"Qualities", "Print quality:"},
                    FieldCase{"ColorModes", "Colour:"}, FieldCase{"Resolutions", "Resolution:"},
                    FieldCase{"PdfFile", "PDF file"}, FieldCase{"MarginLeft", "Left margin"},
                    FieldCase{"MarginBottom", "Bottom margin"},
                    FieldCase{"CutGuides", "Cut guides"},
                    FieldCase{"OffsetAcross", "Offset across"},
                    FieldCase{"OffsetDown", "Offset down"}),
    [](const testing::TestParamInfo<FieldCase>& row) { return row.param.objectName; });

TEST_F(SetupAccessibility, EveryControlHasAName) {
  PrinterSetupWindow dialog(nullptr, {}, initial_);
  EXPECT_EQ(UnnamedControls(&dialog), std::vector<std::string>{});
}

// The message that says why OK was refused is an alert, spoken with its text.
TEST_F(SetupAccessibility, RefusalIsAnAlert) {
  initial_.Setup.PaperSize =
      QPageSize(QSizeF(4, 6), QPageSize::Inch, QString(), QPageSize::ExactMatch);
  initial_.PdfMarginsInches = QMarginsF(2, 0.25, 2, 0.25);
  PrinterSetupWindow dialog(nullptr, {}, initial_);
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("PrinterStatus"));
  ASSERT_NE(status, nullptr);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Rejected);
  QAccessibleInterface* iface = Accessible(status);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
  const std::string spoken = Text(iface, QAccessible::Name);
  EXPECT_NE(spoken.find("no printable area"), std::string::npos) << spoken;
}

}  // namespace
