// The main window as it opens: every control's place, size, text and first value, the tab order,
// the fonts and the window's frame.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextOption>
#include <QTimer>

#include <memory>
#include <set>

#include "Artwork.h"
#include "ColorDialog.h"
#include "ComposerHost.h"
#include "FakeDialogs.h"
#include "ImageControl.h"
#include "OpenPictureDialog.h"
#include "OpenPictureWindow.h"
#include "PaperChoices.h"
#include "PcxForm.h"
#include "Picture.h"
#include "PrinterSetupWindow.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "UpDown.h"
#include "WindowTexts.h"
#include "graphics/Bitmap.h"
#include "printing/MediaSize.h"

namespace {

class LayoutTest : public testing::Test {
 protected:
  FakeDialogs dialogs;
  TpcxForm form{dialogs, nullptr};

  QWidget* Control(const char* name) { return form.findChild<QWidget*>(QString::fromLatin1(name)); }
};

// What a control shows as its text, whatever its kind; a tab sheet shows its tab's caption.
QString ShownText(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* pages = qobject_cast<QTabWidget*>(
          widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr))
    return pages->tabText(pages->indexOf(widget));
  return {};
}

struct ControlRow {
  const char* name;
  const char* parent;  // the control it sits on; a tab sheet for the controls on the tabs
  QRect geometry;      // left, top, width, height
  const char* text;    // nullptr: no text to check
  // The width is the least it takes: it grows to show its text whole in the fonts at hand.
  bool growsWithText = false;
};

// Every control with a place of its own, as the window is designed at 96 pixels per inch.
const ControlRow kControls[] = {
    {"StatusBar1", "pcxForm", {0, 535, 752, 19}, nullptr},
    {"PageControl1", "pcxForm", {0, 0, 289, 473}, nullptr},
    {"PageControl2", "pcxForm", {295, 0, 457, 530}, nullptr},
    {"ControlTabSheet", nullptr, {}, "Control"},
    {"PrintTabSheet", nullptr, {}, "Print"},
    {"AboutTabSheet", nullptr, {}, "About"},
    {"ImageTabSheet", nullptr, {}, "Vignel Image"},
    {"PrtPreviewTabSheet", nullptr, {}, "Print Preview"},
    {"OpenButton", "ControlTabSheet", {0, 8, 201, 25}, "1. Open Image"},
    {"Panel1", "ControlTabSheet", {0, 48, 201, 41}, nullptr},
    {"Label1", "Panel1", {8, 8, 104, 13}, "2. Number of Vignels", true},
    {"Label2", "Panel1", {32, 24, 95, 13}, "to Print across Page", true},
    {"NumberEdit", "Panel1", {152, 16, 25, 21}, "4"},
    {"NumberOfUpDown", "Panel1", {177, 16, 15, 21}, nullptr},
    {"BorderRadioGroup", "ControlTabSheet", {0, 92, 201, 81}, "3. Border Style"},
    {"BorderButton", "ControlTabSheet", {0, 184, 201, 25}, "4. Border Color"},
    {"ExitButton", "ControlTabSheet", {206, 8, 75, 25}, "Exit"},
    {"ColorBWImageCheckBox", "ControlTabSheet", {8, 216, 145, 17}, "Color B/W Image"},
    {"Memo2", "ControlTabSheet", {0, 256, 281, 121}, nullptr},
    {"PrintBlankCheckBox", "ControlTabSheet", {8, 232, 209, 17}, "Print Blank Vignels"},
    {"PrtWaitLabel", "PrintTabSheet", {8, 192, 129, 25}, "Printer is Printing"},
    {"PrintSetupButton", "PrintTabSheet", {24, 28, 137, 25}, "Printer Setup"},
    {"PrintPreveiwButton", "PrintTabSheet", {24, 60, 137, 25}, "Print Preveiw"},
    {"PrintSheetButton", "PrintTabSheet", {40, 112, 75, 25}, "Print"},
    {"PrtInfoButton", "PrintTabSheet", {64, 352, 75, 25}, "PrtInfo"},
    {"Image2", "AboutTabSheet", {0, -4, 73, 65}, nullptr},
    {"AboutMemo", "AboutTabSheet", {0, 64, 281, 361}, nullptr},
    {"MainImage", "ImageTabSheet", {0, 3, 450, 450}, nullptr},
    {"PreviewImage", "PrtPreviewTabSheet", {0, 0, 410, 500}, nullptr},
};

// Each control sits on its parent at its designed place and size and shows its designed text.
TEST_F(LayoutTest, ControlsArePlacedAndCaptionedAsDesigned) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    QWidget* widget = Control(row.name);
    ASSERT_NE(widget, nullptr);
    if (row.parent != nullptr) {
      ASSERT_NE(widget->parentWidget(), nullptr);
      EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), row.parent);
      if (row.growsWithText) {
        const int textWidth = widget->fontMetrics().horizontalAdvance(ShownText(widget));
        EXPECT_EQ(widget->geometry(),
                  QRect(row.geometry.topLeft(),
                        QSize(std::max(row.geometry.width(), textWidth), row.geometry.height())));
      } else {
        EXPECT_EQ(widget->geometry(), row.geometry);
      }
    }
    if (row.text != nullptr) {
      EXPECT_EQ(ShownText(widget).toStdString(), row.text);
    }
    EXPECT_TRUE(widget->toolTip().isEmpty());
    EXPECT_FALSE(ShownText(widget).contains(QLatin1Char('&'))) << "no caption carries a mnemonic";
  }
}

// The tabs come in their designed order, with "Control" and "Vignel Image" shown at start.
TEST_F(LayoutTest, TabsInOrderWithTheFirstShown) {
  const struct {
    QTabWidget* pages;
    std::vector<QWidget*> sheets;
  } rows[] = {
      {form.PageControl1, {form.ControlTabSheet, form.PrintTabSheet, form.AboutTabSheet}},
      {form.PageControl2, {form.ImageTabSheet, form.PrtPreviewTabSheet}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pages->objectName().toStdString());
    ASSERT_EQ(row.pages->count(), static_cast<int>(row.sheets.size()));
    for (int i = 0; i < row.pages->count(); ++i)
      EXPECT_EQ(row.pages->widget(i), row.sheets[static_cast<std::size_t>(i)]);
    EXPECT_EQ(row.pages->currentIndex(), 0);
  }
}

// The options and the indicator start from their designed values.
TEST_F(LayoutTest, OptionsStartFromTheirInitialValues) {
  EXPECT_EQ(form.OpenPictureDialog1->FileName, "");
  EXPECT_EQ(form.NumberOfUpDown->Position(), 4);
  EXPECT_EQ(form.NumberOfUpDown->Min(), 2);
  EXPECT_EQ(form.NumberOfUpDown->Max(), 9);
  EXPECT_EQ(form.NumberOfUpDown->Associate(), form.NumberEdit);
  EXPECT_TRUE(form.NumberEdit->isReadOnly());
  EXPECT_EQ(form.BorderRadioGroup->ItemIndex(), 1);
  ASSERT_EQ(form.BorderRadioGroup->Count(), 3);
  const char* const items[] = {"None", "Box", "Stamp"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(form.BorderRadioGroup->Button(i)->text().toStdString(), items[i]);
  EXPECT_EQ(form.BorderColorDialog->Color, clBlack);
  EXPECT_FALSE(form.ColorBWImageCheckBox->isChecked());
  EXPECT_FALSE(form.PrintBlankCheckBox->isChecked());
  EXPECT_TRUE(form.PrtWaitLabel->isHidden());
  EXPECT_FALSE(form.PrtWaitTimer->isActive());
  EXPECT_EQ(form.PrtWaitTimer->interval(), 5000);
  EXPECT_EQ(form.State().FirstActivate, 'y');
  EXPECT_EQ(form.State().PrintReady, '\0');
}

// Tab goes through the controls in their designed order, tab by tab, then to the right pages.
TEST_F(LayoutTest, TabOrderFollowsTheDesign) {
  const std::vector<std::string> expected = {
      "PageControl1",       "OpenButton",           "NumberEdit",
      "NumberOfUpDown",     "BorderRadioGroup",     "BorderButton",
      "ExitButton",         "ColorBWImageCheckBox", "Memo2",
      "PrintBlankCheckBox", "PrintSetupButton",     "PrintPreveiwButton",
      "PrintSheetButton",   "PrtInfoButton",        "AboutMemo",
      "PageControl2"};
  const std::set<std::string> named(expected.begin(), expected.end());
  std::vector<std::string> chain;
  QWidget* widget = &form;
  do {
    widget = widget->nextInFocusChain();
    if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
    // A page control takes the focus on its tab bar, a radio group on its buttons.
    QWidget* owner = qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractButton*>(widget)
                         ? widget->parentWidget()
                         : nullptr;
    std::string name = widget->objectName().toStdString();
    if (owner != nullptr && named.count(owner->objectName().toStdString()))
      name = owner->objectName().toStdString();
    if (named.count(name) && (chain.empty() || chain.back() != name)) chain.push_back(name);
  } while (widget != &form);
  EXPECT_EQ(chain, expected);
}

// Fixed client area, no maximise button, bold window font, regular fonts on the page controls.
TEST_F(LayoutTest, WindowFrameAndFonts) {
  EXPECT_EQ(form.size(), QSize(752, 554));
  EXPECT_EQ(form.minimumSize(), QSize(752, 554));
  EXPECT_EQ(form.maximumSize(), QSize(752, 554));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.windowTitle().toStdString(), ApplicationTitle);
  EXPECT_FALSE(form.windowIcon().isNull());

  EXPECT_TRUE(form.font().bold());
  EXPECT_EQ(form.font().pixelSize(), 11);
  for (QWidget* widget :
       {static_cast<QWidget*>(form.PageControl1), static_cast<QWidget*>(form.PageControl2),
        static_cast<QWidget*>(form.OpenButton), static_cast<QWidget*>(form.Label1),
        static_cast<QWidget*>(form.AboutMemo), static_cast<QWidget*>(form.PrtWaitLabel)}) {
    SCOPED_TRACE(widget->objectName().toStdString());
    EXPECT_FALSE(widget->font().bold());
    EXPECT_EQ(widget->font().pixelSize(), 11);
  }
  for (QPushButton* button : form.findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
}

// Two centred status panels: 550 pixels, then the rest of the bar; no size grip.
TEST_F(LayoutTest, StatusBarPanels) {
  EXPECT_FALSE(form.StatusBar1->isSizeGripEnabled());
  const struct {
    const char* name;
    QRect geometry;
    QString text;
  } panels[] = {{"StatusPanel1", {0, 0, 550, 19}, RightsNoticeText()},
                {"StatusPanel2", {550, 0, 202, 19}, VersionText()}};
  for (const auto& panel : panels) {
    SCOPED_TRACE(panel.name);
    auto* label = form.StatusBar1->findChild<QLabel*>(QString::fromLatin1(panel.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), panel.geometry);
    EXPECT_EQ(label->text(), panel.text);
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  }
}

// The instructions read exactly as written, centred, and cannot be edited; the about text can.
TEST_F(LayoutTest, MemosTextAndEditing) {
  const QString instructions =
      "Select 1-4 in any order, then use Print Tab\n"
      "to select Print Setup to setup your printer\n"
      "and Print Preview to preview and print.\n"
      "\n"
      "If you check the Print Blank Vignels and\n"
      "print you will print a blank sheet of vignels\n"
      "the size that would have pirnted if the \n"
      "image where used.";
  EXPECT_EQ(form.Memo2->toPlainText(), instructions);
  EXPECT_TRUE(form.Memo2->isReadOnly());
  EXPECT_EQ(form.Memo2->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(form.Memo2->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(form.Memo2->palette().color(QPalette::Base), form.palette().color(QPalette::Button));

  EXPECT_FALSE(form.AboutMemo->isReadOnly());
  const QStringList about = form.AboutMemo->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(about.size(), 24);
  EXPECT_TRUE(about.front().startsWith(QLatin1String("Vignel Sheet")));
}

// The logo is a 208 x 208 24-bit picture shown stretched; the icon is 32 x 32 in at most 16
// colours.
TEST_F(LayoutTest, LogoAndIcon) {
  const QImage logo = MakeLogo();
  EXPECT_EQ(logo.size(), QSize(208, 208));
  EXPECT_EQ(logo.depth(), 24);
  EXPECT_TRUE(form.Image2->Stretch());
  ASSERT_NE(form.Image2->Image().Picture(), nullptr);
  EXPECT_EQ(form.Image2->Image().Picture()->Width(), 208);

  const QImage icon = MakeIconImage();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_LE(icon.colorCount(), 16);
  EXPECT_GT(icon.colorCount(), 1);
}

// The open dialog shows one file-type entry exactly so and lists the three picture patterns.
TEST(OpenPictureWindowTest, OneEntryListingBmpAndJpeg) {
  OpenPictureWindow dialog(nullptr, QString());
  EXPECT_EQ(dialog.nameFilters(), QStringList{QString::fromLatin1(TOpenPictureDialog::Filter)});
  EXPECT_EQ(TOpenPictureDialog::Filter, std::string("Bitmaps/Jpegs (*.bmp,*.jpg,*.jpeg)"));
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nameFilters(), (QStringList{"*.bmp", "*.jpg", "*.jpeg"}));
  ASSERT_NE(dialog.Preview(), nullptr);
  EXPECT_EQ(dialog.Preview()->parentWidget(), &dialog);
}

// A phone photo stored on its side, with the Exif tag that says so: the open dialog's preview and
// the picture the vignel is made from are the same upright picture. The JPEG is Qt's own, written
// here, with the tag (little-endian, Orientation 6) put after its SOI.
TEST(OpenPictureWindowTest, PreviewAndVignelPictureAreBothUpright) {
  constexpr int kStoredWidth = 32;
  constexpr int kStoredHeight = 48;
  QImage stored(kStoredWidth, kStoredHeight, QImage::Format_RGB32);
  // Stored turned to the left: its top half is the right of the upright picture, its left half the
  // top.
  for (int y = 0; y < kStoredHeight; ++y) {
    for (int x = 0; x < kStoredWidth; ++x)
      stored.setPixel(
          x, y, y < kStoredHeight / 2 ? (x < kStoredWidth / 2 ? 0xFF0000 : 0x00FF00) : 0x0000FF);
  }
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(stored.save(&buffer, "JPEG", 100));
  }
  const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                       42,     0,      8, 0,  0,   0,   1,   0,   0x12, 0x01, 3,   0,
                       1,      0,      0, 0,  6,   0,   0,   0,   0,    0,    0,   0};
  static_assert(sizeof exif == 36);
  jpeg.insert(2, exif, sizeof exif);
  TempDir dir;
  const QString path = QString::fromStdString((dir.Path() / "photo.jpg").string());
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(jpeg), jpeg.size());
  }

  OpenPictureWindow dialog(nullptr, QString());
  emit dialog.currentChanged(path);
  const QImage preview = dialog.Preview()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  PlainComposerHost host;
  std::unique_ptr<TBitmap> picture;
  ASSERT_NO_THROW(LoadPicture(host, path.toStdString(), picture));
  ASSERT_EQ(preview.size(), QSize(kStoredHeight, kStoredWidth));
  ASSERT_EQ(picture->Width(), kStoredHeight);
  ASSERT_EQ(picture->Height(), kStoredWidth);
  // Upright: red top right, green bottom right, blue the left half.
  const struct {
    int x, y;
    TColor colour;
  } points[] = {{36, 4, clRed}, {36, 28, RGB(0, 255, 0)}, {8, 4, clBlue}, {8, 28, clBlue}};
  for (const auto& point : points) {
    SCOPED_TRACE("(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")");
    const TColor fromPreview = PixelToColor(preview.pixel(point.x, point.y));
    const TColor fromPicture = picture->Pixel(point.x, point.y);
    for (const auto channel : {GetRValue, GetGValue, GetBValue}) {
      EXPECT_NEAR(channel(fromPreview), channel(point.colour), 8);
      EXPECT_NEAR(channel(fromPicture), channel(point.colour), 8);
    }
  }
}

// The printer setup dialog hands back what it was opened with when the user changes nothing.
TEST(PrinterSetupWindowTest, ChoiceRoundTrips) {
  auto choiceOf = [](const char* printer, QPageSize paper, QPageLayout::Orientation orientation,
                     const char* pdfFile) {
    PrinterSetupChoice choice;
    choice.PrinterName = printer;
    choice.Setup.PaperSize = paper;
    choice.Setup.Orientation = orientation;
    choice.PdfFileName = pdfFile;
    return choice;
  };
  const struct {
    const char* name;
    PrinterSetupChoice initial;
  } rows[] = {
      {"queue, default paper",
       choiceOf("queue-b", QPageSize(), QPageLayout::Portrait, "/tmp/a.pdf")},
      {"queue, A4 landscape",
       choiceOf("queue-a", QPageSize(QPageSize::A4), QPageLayout::Landscape, "/tmp/a.pdf")},
      {"to file, Letter", choiceOf(kPdfFilePrinterName, QPageSize(QPageSize::Letter),
                                   QPageLayout::Portrait, "/tmp/b.pdf")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PrinterSetupWindow dialog(nullptr, {"queue-a", "queue-b"}, row.initial);
    const PrinterSetupChoice choice = dialog.Choice();
    EXPECT_EQ(choice.PrinterName, row.initial.PrinterName);
    EXPECT_EQ(choice.Setup.PaperSize.isValid(), row.initial.Setup.PaperSize.isValid());
    if (row.initial.Setup.PaperSize.isValid()) {
      EXPECT_EQ(choice.Setup.PaperSize.id(), row.initial.Setup.PaperSize.id());
    }
    EXPECT_EQ(choice.Setup.Orientation, row.initial.Setup.Orientation);
    EXPECT_EQ(choice.PdfFileName, row.initial.PdfFileName);
    EXPECT_EQ(choice.PdfDpi, row.initial.PdfDpi);
    EXPECT_EQ(choice.PdfMarginsInches, row.initial.PdfMarginsInches);
  }
}

// The file printer keeps its resolution, margins and a paper of no common size (as the custom
// size).
TEST(PrinterSetupWindowTest, FileChoiceRoundTrips) {
  PrinterSetupChoice initial;
  initial.PrinterName = kPdfFilePrinterName;
  initial.Setup.PaperSize =
      QPageSize(QSizeF(3.5, 5), QPageSize::Inch, QString(), QPageSize::ExactMatch);
  initial.PdfDpi = 600;
  initial.PdfMarginsInches = QMarginsF(0.125, 0.5, 0.25, 1);
  PrinterSetupWindow dialog(nullptr, {}, initial);
  const PrinterSetupChoice choice = dialog.Choice();
  EXPECT_EQ(choice.PdfDpi, 600);
  EXPECT_EQ(choice.PdfMarginsInches, initial.PdfMarginsInches);
  EXPECT_EQ(choice.Setup.PaperSize.size(QPageSize::Inch), QSizeF(3.5, 5));
  EXPECT_TRUE(choice.Setup.Media.empty());
}

// A queue's media keyword gives the paper its size, also for a borderless variant; a name without
// dimensions gives none.
TEST(PaperChoicesTest, SizeFromMediaKeyword) {
  const struct {
    const char* keyword;
    QSizeF millimetres;  // empty: no size
  } rows[] = {
      {"iso_a4_210x297mm", {210, 297}},
      {"na_letter_8.5x11in", {215.9, 279.4}},
      {"na_index-4x6_4x6in", {101.6, 152.4}},
      {"na_index-4x6_4x6in.borderless", {101.6, 152.4}},
      {"om_small-photo_100x150mm", {100, 150}},
      {"custom", {}},
      {"iso_a4", {}},
      {"na_foo_0x11in", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    const QPageSize size = MediaKeywordSize(row.keyword);
    EXPECT_EQ(size.isValid(), !row.millimetres.isEmpty());
    if (size.isValid()) {
      EXPECT_TRUE(SamePaperSize(size, QPageSize(row.millimetres, QPageSize::Millimeter, QString(),
                                                QPageSize::ExactMatch)))
          << size.size(QPageSize::Millimeter).width() << "x"
          << size.size(QPageSize::Millimeter).height();
    }
  }
}

}  // namespace
