#include "PcxForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextOption>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>

#include "Artwork.h"
#include "Calibration.h"
#include "ColorDialog.h"
#include "Compose.h"
#include "DialogProvider.h"
#include "EnterPress.h"
#include "ImageControl.h"
#include "InputBlock.h"
#include "OpenPictureDialog.h"
#include "Preview.h"
#include "PrintSheet.h"
#include "PictureKind.h"
#include "PrinterSetupDialog.h"
#include "RadioGroup.h"
#include "TestPage.h"
#include "UpDown.h"
#include "ViewDescriptions.h"
#include "VignelApplication.h"
#include "WindowTexts.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "printing/StartUpPrinter.h"
#include "printing/SystemPrinter.h"

namespace {

// On a printer queue the window prints with the calibration kept for it, read afresh for each
// print so that one the tool kept since counts; a PDF prints elsewhere and keeps what was chosen.
PrintExtras CalibratedExtras(const PrintExtras& chosen, const TPrinter& printer) {
  const PrinterBackend* backend = printer.Backend();
  if (backend == nullptr || backend->Name() == kPdfFilePrinterName) return chosen;
  return WithCalibration(chosen, KeptCalibration(backend->Name()));
}

constexpr int kClientWidth = 752;
constexpr int kClientHeight = 554;
constexpr int kStatusPanelWidth = 550;
constexpr int kPrtWaitInterval = 5000;  // milliseconds

// The window's own font is bold; the page controls and everything on them use the regular one.
// "MS Sans Serif" is rarely installed on Linux; Liberation Sans has Arial's narrow metrics, so the
// captions fit their labels' widths, and any sans font will do after it.
QFont FormFont(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A caption grows to the right until its text shows whole in the fonts this system has, as a label
// sized to its text does; its designed width is the least it takes.
QLabel* FitToText(QLabel* label) {
  const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) +
                        label->width() - label->contentsRect().width();
  if (textWidth > label->width()) label->resize(textWidth, label->height());
  return label;
}

QPushButton* MakeButton(const char* name, const char* text, QWidget* parent, int left, int top,
                        int width, int height) {
  auto* button =
      Named(new QPushButton(QString::fromLatin1(text), parent), name, left, top, width, height);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// A tab sheet is button face like the window, so that the borderless instructions read as plain
// text.
QWidget* MakeTabSheet(const char* name, const char* caption, QTabWidget* pages) {
  auto* sheet = new QWidget;
  sheet->setObjectName(QString::fromLatin1(name));
  sheet->setAutoFillBackground(true);
  QPalette palette = sheet->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  sheet->setPalette(palette);
  pages->addTab(sheet, QString::fromLatin1(caption));
  return sheet;
}

// The first local file among those dragged that the window reads, by its name as the open dialog
// lists them; empty when there is none.
std::string DroppedPicture(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string fileName = QFile::encodeName(url.toLocalFile()).toStdString();
    const PictureKind kind = KindFromName(fileName);
    if (kind == PictureKind::Jpeg || kind == PictureKind::Bmp) return fileName;
  }
  return {};
}

// Runs a handler at the edge of Qt's signal delivery, so that its exceptions reach the error box
// without unwinding through Qt.
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler] { VignelApplication::Guard(handler); };
}

}  // namespace

TpcxForm::TpcxForm(DialogProvider& dialogs, std::unique_ptr<PrinterBackend> printer,
                   QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), printer_(std::move(printer)), host_(*this) {
  setObjectName(QStringLiteral("pcxForm"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(FormFont(true));
  setWindowTitle(QString::fromUtf8(ApplicationTitle));
  setWindowIcon(MakeIcon());
  setAttribute(Qt::WA_QuitOnClose);
  setAcceptDrops(true);

  PrinterSetupDialog = new TPrinterSetupDialog(dialogs_, printer_, this);
  OpenPictureDialog1 = new TOpenPictureDialog(dialogs_, this);
  PrtWaitTimer = new QTimer(this);
  PrtWaitTimer->setObjectName(QStringLiteral("PrtWaitTimer"));
  PrtWaitTimer->setInterval(kPrtWaitInterval);
  BorderColorDialog = new TColorDialog(dialogs_, this);

  CreateStatusBar();
  PageControl1 = Named(new QTabWidget(this), "PageControl1", 0, 0, 289, 473);
  PageControl1->setFont(FormFont(false));
  CreateControlTab();
  CreatePrintTab();
  CreateAboutTab();
  PageControl1->setCurrentWidget(ControlTabSheet);
  CreateImageTabs();
  SetTabOrder();
  NameControls();
  PressButtonsOnEnter(this);
  ConnectHandlers();

  // While a page is handed to the printer system the window keeps painting and its timer ticking;
  // the print commands keep the user's clicks away meanwhile (RunPrint).
  printer_.SetAbortCheck([] { QCoreApplication::processEvents(); });

  FormCreate();
}

TpcxForm::~TpcxForm() = default;

void TpcxForm::CreateStatusBar() {
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1", 0, 535, kClientWidth, 19);
  StatusBar1->setSizeGripEnabled(false);
  // The system's own status-bar font, set attribute by attribute so that none is inherited from
  // the window's bold font.
  const QFont systemFont = QApplication::font("QStatusBar");
  QFont statusFont(systemFont.families(), -1, QFont::Normal, false);
  if (systemFont.pixelSize() > 0) {
    statusFont.setPixelSize(systemFont.pixelSize());
  } else {
    statusFont.setPointSizeF(systemFont.pointSizeF());
  }
  StatusBar1->setFont(statusFont);
  const QString texts[] = {RightsNoticeText(), VersionText()};
  const int lefts[] = {0, kStatusPanelWidth};
  const int widths[] = {kStatusPanelWidth, kClientWidth - kStatusPanelWidth};
  for (int i = 0; i < 2; ++i) {
    auto* panel = new QLabel(texts[i], StatusBar1);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
    panel->setGeometry(lefts[i], 0, widths[i], 19);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A message (the printer that stands in) takes the whole bar while it shows.
    connect(StatusBar1, &QStatusBar::messageChanged, panel,
            [panel](const QString& message) { panel->setVisible(message.isEmpty()); });
  }
}

void TpcxForm::CreateControlTab() {
  ControlTabSheet = MakeTabSheet("ControlTabSheet", "Control", PageControl1);
  OpenButton = MakeButton("OpenButton", "1. Open Image", ControlTabSheet, 0, 8, 201, 25);

  Panel1 = Named(new QFrame(ControlTabSheet), "Panel1", 0, 48, 201, 41);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Label1 = FitToText(
      Named(new QLabel(QStringLiteral("2. Number of Vignels"), Panel1), "Label1", 8, 8, 104, 13));
  Label2 = FitToText(
      Named(new QLabel(QStringLiteral("to Print across Page"), Panel1), "Label2", 32, 24, 95, 13));
  NumberEdit = Named(new QLineEdit(Panel1), "NumberEdit", 152, 16, 25, 21);
  NumberEdit->setReadOnly(true);
  NumberOfUpDown = Named(new TUpDown(Panel1), "NumberOfUpDown", 177, 16, 15, 21);
  NumberOfUpDown->SetRange(2, 9);
  NumberOfUpDown->SetPosition(4);
  NumberOfUpDown->SetAssociate(NumberEdit);

  BorderRadioGroup = Named(
      new TRadioGroup(QStringLiteral("3. Border Style"),
                      {QStringLiteral("None"), QStringLiteral("Box"), QStringLiteral("Stamp")},
                      ControlTabSheet),
      "BorderRadioGroup", 0, 92, 201, 81);
  BorderRadioGroup->SetItemIndex(bkBox);
  BorderButton = MakeButton("BorderButton", "4. Border Color", ControlTabSheet, 0, 184, 201, 25);
  ExitButton = MakeButton("ExitButton", "Exit", ControlTabSheet, 206, 8, 75, 25);
  ColorBWImageCheckBox = Named(new QCheckBox(QStringLiteral("Color B/W Image"), ControlTabSheet),
                               "ColorBWImageCheckBox", 8, 216, 145, 17);

  Memo2 = Named(new QPlainTextEdit(ControlTabSheet), "Memo2", 0, 256, 281, 121);
  Memo2->setReadOnly(true);
  // Selectable by keyboard, the read-only text shows its caret while it has the focus.
  Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo2->setFocusPolicy(Qt::StrongFocus);
  Memo2->setFrameShape(QFrame::NoFrame);
  Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo2->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  QPalette memoPalette = Memo2->palette();
  memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
  Memo2->setPalette(memoPalette);
  Memo2->setPlainText(InstructionLines().join(QLatin1Char('\n')));

  PrintBlankCheckBox = Named(new QCheckBox(QStringLiteral("Print Blank Vignels"), ControlTabSheet),
                             "PrintBlankCheckBox", 8, 232, 209, 17);
}

void TpcxForm::CreatePrintTab() {
  PrintTabSheet = MakeTabSheet("PrintTabSheet", "Print", PageControl1);
  PrintSetupButton =
      MakeButton("PrintSetupButton", "Printer Setup", PrintTabSheet, 24, 28, 137, 25);
  PrintPreveiwButton =
      MakeButton("PrintPreveiwButton", "Print Preveiw", PrintTabSheet, 24, 60, 137, 25);
  PrtWaitLabel = Named(new QLabel(QStringLiteral("Printer is Printing"), PrintTabSheet),
                       "PrtWaitLabel", 8, 192, 129, 25);
  PrtWaitLabel->setAutoFillBackground(true);
  QPalette yellow = PrtWaitLabel->palette();
  yellow.setColor(QPalette::Window, QColor(255, 255, 0));
  PrtWaitLabel->setPalette(yellow);
  PrtWaitLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PrtWaitLabel->hide();
  PrintSheetButton = MakeButton("PrintSheetButton", "Print", PrintTabSheet, 40, 112, 75, 25);
  PrtInfoButton = MakeButton("PrtInfoButton", "PrtInfo", PrintTabSheet, 64, 352, 75, 25);
}

void TpcxForm::CreateAboutTab() {
  AboutTabSheet = MakeTabSheet("AboutTabSheet", "About", PageControl1);
  Image2 = Named(new ImageControl(208, 208, AboutTabSheet), "Image2", 0, -4, 73, 65);
  Image2->SetStretch(true);
  Image2->Image().SetWidth(73);
  Image2->Image().SetHeight(65);
  TBitmap logo;
  logo.Adopt(MakeLogo().convertToFormat(QImage::Format_RGB32));
  Image2->Image().Canvas().Draw(0, 0, logo);
  Image2->Image().Changed();

  AboutMemo = Named(new QPlainTextEdit(AboutTabSheet), "AboutMemo", 0, 64, 281, 361);
  AboutMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AboutMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AboutMemo->setPlainText(AboutLines().join(QLatin1Char('\n')));
  // Tab leaves the text rather than typing into it, so that the keyboard is never caught there.
  AboutMemo->setTabChangesFocus(true);
}

void TpcxForm::CreateImageTabs() {
  PageControl2 = Named(new QTabWidget(this), "PageControl2", 295, 0, 457, 530);
  PageControl2->setFont(FormFont(false));
  ImageTabSheet = MakeTabSheet("ImageTabSheet", "Vignel Image", PageControl2);
  MainImage = Named(new ImageControl(450, 450, ImageTabSheet), "MainImage", 0, 3, 450, 450);
  MainImage->SetFullResolutionSource([this] { return state_.VignelBitmap.get(); });
  PrtPreviewTabSheet = MakeTabSheet("PrtPreviewTabSheet", "Print Preview", PageControl2);
  PreviewImage =
      Named(new ImageControl(410, 500, PrtPreviewTabSheet), "PreviewImage", 0, 0, 410, 500);
  PageControl2->setCurrentWidget(ImageTabSheet);
}

// The page controls take their places from the order they are made in, the status bar first; only
// the controls on the tabs are chained here. Chaining a page control itself would cut its own tabs'
// controls out of the chain.
void TpcxForm::SetTabOrder() {
  QWidget* const order[] = {OpenButton,
                            NumberEdit,
                            NumberOfUpDown,
                            BorderRadioGroup->Button(0),
                            BorderRadioGroup->Button(1),
                            BorderRadioGroup->Button(2),
                            BorderButton,
                            ExitButton,
                            ColorBWImageCheckBox,
                            Memo2,
                            PrintBlankCheckBox,
                            PrintSetupButton,
                            PrintPreveiwButton,
                            PrintSheetButton,
                            PrtInfoButton,
                            AboutMemo};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Names for a screen reader where a control shows no caption of its own; the captions shown stay
// as they are, without mnemonics. The count is named by the two labels beside it.
void TpcxForm::NameControls() {
  const QString countName = Label1->text() + QLatin1Char(' ') + Label2->text();
  Label1->setBuddy(NumberEdit);
  Label2->setBuddy(NumberEdit);
  NumberEdit->setAccessibleName(countName);
  NumberOfUpDown->setAccessibleName(countName);
  NumberOfUpDown->SetArrowNames(QStringLiteral("More vignels across"),
                                QStringLiteral("Fewer vignels across"));
  PageControl1->setAccessibleName(QStringLiteral("Options and commands"));
  PageControl2->setAccessibleName(QStringLiteral("Pictures"));
  Memo2->setAccessibleName(QStringLiteral("Instructions"));
  AboutMemo->setAccessibleName(QStringLiteral("About this program"));
  Image2->setAccessibleName(QStringLiteral("Logo"));
  MainImage->setAccessibleName(PageControl2->tabText(0));
  PreviewImage->setAccessibleName(PageControl2->tabText(1));
  DescribeViews();
}

// What the two views show, in words; set again whenever a composition or the preview redraws them.
void TpcxForm::DescribeViews() {
  if (state_.PrintReady != 'y' || !state_.VignelBitmap || state_.VignelBitmap->Empty() ||
      state_.DpiX <= 0 || state_.DpiY <= 0) {
    MainImage->setAccessibleDescription(QStringLiteral("No vignel composed"));
    PreviewImage->setAccessibleDescription(QStringLiteral("Page preview: empty"));
    return;
  }
  MainImage->setAccessibleDescription(
      VignelDescription(static_cast<double>(state_.VignelWidth) / state_.DpiX,
                        static_cast<double>(state_.VignelHeight) / state_.DpiY,
                        BorderRadioGroup->ItemIndex(), BorderColorDialog->Color));
  // The paper is a detail: a printer that cannot tell its sheet just now leaves it out.
  QString paper;
  try {
    if (PrinterBackend* backend = printer_.Backend()) {
      const PageGeometry sheet = backend->Geometry();
      if (sheet.DpiX > 0 && sheet.DpiY > 0)
        paper = PaperName(static_cast<double>(sheet.PhysicalWidth) / sheet.DpiX,
                          static_cast<double>(sheet.PhysicalHeight) / sheet.DpiY);
    }
  } catch (const std::exception&) {
    paper.clear();
  }
  PreviewImage->setAccessibleDescription(
      PreviewDescription(NumberOfUpDown->Position(),
                         PreviewRowCount(state_, state_.CellHeight, state_.CellHeight), paper));
}

void TpcxForm::ConnectHandlers() {
  connect(PrtWaitTimer, &QTimer::timeout, this, Guarded([this] { PrtWaitTimerTimer(); }));
  connect(OpenButton, &QPushButton::clicked, this, Guarded([this] { OpenButtonClick(); }));
  connect(BorderRadioGroup, &TRadioGroup::Click, this,
          Guarded([this] { BorderRadioGroupClick(); }));
  connect(BorderButton, &QPushButton::clicked, this, Guarded([this] { BorderButtonClick(); }));
  connect(NumberOfUpDown, &TUpDown::Click, this, [this](TUDBtnType button) {
    VignelApplication::Guard([this, button] { NumberOfUpDownClick(button); });
  });
  connect(PrintPreveiwButton, &QPushButton::clicked, this,
          Guarded([this] { PrintPreveiwButtonClick(); }));
  connect(ExitButton, &QPushButton::clicked, this, Guarded([this] { ExitButtonClick(); }));
  connect(PrintSetupButton, &QPushButton::clicked, this,
          Guarded([this] { PrintSetupButtonClick(); }));
  connect(PrintSheetButton, &QPushButton::clicked, this,
          Guarded([this] { PrintSheetButtonClick(); }));
  connect(PrtInfoButton, &QPushButton::clicked, this, Guarded([this] { PrtInfoButtonClick(); }));
  connect(PrintBlankCheckBox, &QCheckBox::toggled, this,
          Guarded([this] { PrintBlankCheckBoxClick(); }));
}

bool TpcxForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) VignelApplication::Guard([this] { FormActivate(); });
  return QWidget::event(event);
}

void TpcxForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_ || screen() == nullptr) return;
  centred_ = true;
  move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                           screen()->geometry())
           .topLeft());
}

void TpcxForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedPicture(event->mimeData()).empty()) event->acceptProposedAction();
}

void TpcxForm::dropEvent(QDropEvent* event) {
  const std::string fileName = DroppedPicture(event->mimeData());
  if (fileName.empty()) return;
  event->acceptProposedAction();
  VignelApplication::Guard([this, &fileName] { OpenPicture(fileName); });
}

void TpcxForm::OpenPicture(const std::string& fileName) {
  OpenPictureDialog1->FileName = fileName;
  if (state_.FirstActivate != 'y') ComposeVignel();
}

// The printer chosen at start-up stays until the user picks one; between compositions it may
// move from the file that stood in to a default queue that has appeared since.
void TpcxForm::SettleStartUpPrinter() {
  auto* startUp = dynamic_cast<StartUpPrinter*>(printer_.Backend());
  if (startUp == nullptr) return;
  const std::string why = startUp->Settle();
  if (!why.empty()) {
    StatusBar1->showMessage(StandInPrinterText(startUp->PdfFileName(), why));
  } else if (!startUp->OnFile()) {
    StatusBar1->clearMessage();
  }
}

void TpcxForm::ComposeVignel() {
  SettleStartUpPrinter();
  try {
    ::ComposeVignel(state_, printer_, host_);
  } catch (...) {
    DescribeViews();
    throw;
  }
  DescribeViews();
}

void TpcxForm::FormCreate() { state_.FirstActivate = 'y'; }

void TpcxForm::FormActivate() {
  if (state_.FirstActivate != 'y') return;
  state_.FirstActivate = 'n';
  ComposeVignel();
}

void TpcxForm::PrtWaitTimerTimer() {
  if (printer_.Printing()) {
    SetPrtWaitTimerEnabled(true);
    return;
  }
  SetPrtWaitTimerEnabled(false);
  PrtWaitLabel->setVisible(false);
}

void TpcxForm::OpenButtonClick() {
  OpenPictureDialog1->Execute();
  ComposeVignel();
}

void TpcxForm::BorderRadioGroupClick() { ComposeVignel(); }

void TpcxForm::BorderButtonClick() {
  BorderColorDialog->Execute();
  ComposeVignel();
}

void TpcxForm::NumberOfUpDownClick(TUDBtnType) { ComposeVignel(); }

void TpcxForm::PrintPreveiwButtonClick() {
  PreviewAction(state_, host_);
  DescribeViews();
}

void TpcxForm::ExitButtonClick() { close(); }

void TpcxForm::PrintSetupButtonClick() {
  if (!PrinterSetupDialog->Execute()) return;
  StatusBar1->clearMessage();
  ComposeVignel();
}

void TpcxForm::PrintSheetButtonClick() {
  if (state_.PrintReady == 'n') return;
  state_.PrintReady = 'y';
  // The up-down's position is a 16-bit signed value; 2 to 9 passes through unchanged.
  RunPrint([this] {
    PrintSheet(state_, printer_, host_, static_cast<std::int16_t>(NumberOfUpDown->Position()),
               CalibratedExtras(dialogs_.ChosenPrintExtras(), printer_));
  });
}

void TpcxForm::PrtInfoButtonClick() {
  RunPrint([this] {
    printer_.Title = host_.JobTitle(PrintJobKind::TestPage);
    PrintTestPage(metrics_, printer_, CalibratedExtras(dialogs_.ChosenPrintExtras(), printer_));
  });
}

void TpcxForm::PrintBlankCheckBoxClick() { ComposeVignel(); }

// A click given during a print is dropped, whether it came while a job was open or while the page
// was being built: held and delivered afterwards, a second press of Print would print everything
// again, and an option clicked would recompose under a running print.
void TpcxForm::RunPrint(const std::function<void()>& print) {
  InputBlock block(this);
  try {
    print();
  } catch (...) {
    block.DropPending();
    throw;
  }
  block.DropPending();
}

void TpcxForm::SetPrtWaitTimerEnabled(bool enabled) {
  if (enabled == PrtWaitTimer->isActive()) return;
  if (enabled) {
    PrtWaitTimer->start();
  } else {
    PrtWaitTimer->stop();
  }
}

void TpcxForm::ShowPrintingIndicator() {
  SetPrtWaitTimerEnabled(true);
  PrtWaitLabel->setVisible(true);
  PrtWaitLabel->repaint();
}
