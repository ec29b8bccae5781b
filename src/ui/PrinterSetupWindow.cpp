#include "PrinterSetupWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Announce.h"
#include "Calibration.h"
#include "PaperChoices.h"
#include "PrintExtrasGroup.h"
#include "graphics/Errors.h"
#include "printing/CupsQuestion.h"
#include "printing/MediaSize.h"
#include "printing/QueueOptions.h"
#include "printing/SheetGeometry.h"

namespace {

// The first entry is also the fallback: ShowFileChoices selects it when the wanted resolution is
// not in the list.
constexpr int kPdfResolutions[] = {300, 600};

// A keyword the queue has no words for, made readable: "photographic-glossy" reads "Photographic
// glossy", "1200x600dpi" reads "1200 x 600 dpi".
QString ReadableKeyword(const std::string& keyword) {
  QString text = QString::fromStdString(keyword);
  // The suffix test comes first, so front() is reached only with a text that is not empty. The
  // digit test sends a word that merely ends in "dpi" to the hyphen rule below.
  if (text.endsWith(QLatin1String("dpi")) && text.front().isDigit()) {
    text.chop(3);
    return text.replace(QLatin1Char('x'), QLatin1String(" x ")) + QLatin1String(" dpi");
  }
  text.replace(QLatin1Char('-'), QLatin1Char(' '));
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// The label of an option's row, as the queue options table gives it.
QString LabelOf(const char* ipp) {
  // ipp must name a row of the queue options table, since the result is used without a null check.
  return QCoreApplication::translate("PrinterSetupWindow", FindQueueOption(ipp)->DialogLabel);
}

// A label that only repeats the keyword counts as no label, so both cases get the readable form.
QString ChoiceLabel(const PrinterChoice& choice) {
  if (choice.Label.empty() || choice.Label == choice.Keyword)
    return ReadableKeyword(choice.Keyword);
  return QString::fromStdString(choice.Label);
}

// The option's choices with wanted selected when the queue offers it, else the queue's default. A
// queue that does not offer the option leaves the list disabled on "Printer default", which adds
// nothing to the job.
void ShowOption(QComboBox* list, const PrinterOption* option, const std::string& wanted) {
  list->clear();
  if (option == nullptr || option->Choices.empty()) {
    list->addItem(QComboBox::tr("Printer default"), QString());
    list->setEnabled(false);
    return;
  }
  // Where the queue names no default, leaving the choice to it is a choice of its own, and the one
  // made unless another is.
  if (option->Default.empty()) list->addItem(QComboBox::tr("Printer default"), QString());
  for (const PrinterChoice& choice : option->Choices)
    list->addItem(ChoiceLabel(choice), QString::fromStdString(choice.Keyword));
  // findData gives -1 for a keyword that is not listed. With choices A, B, C, default B and wanted
  // X, the first search gives -1, the second 1, and B is selected; if both fail, max() picks the
  // first row.
  int selected = list->findData(QString::fromStdString(wanted));
  if (selected < 0) selected = list->findData(QString::fromStdString(option->Default));
  list->setCurrentIndex(std::max(selected, 0));
  list->setEnabled(true);
}

// isEnabled() is also false while the group around the list is disabled, so during a question to
// the queue these lists read as empty. Choice() must therefore be taken before ShowStatus disables
// the groups or after it enables them again.
std::string SelectedKeyword(const QComboBox* list) {
  return list->isEnabled() ? list->currentData().toString().toStdString() : std::string();
}

QDoubleSpinBox* MakeInches(QWidget* parent, const char* objectName, double low, double high) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(objectName));
  // Three decimals show every eighth of an inch exactly: 0.125, 0.250, 0.375.
  box->setDecimals(3);
  box->setSingleStep(0.125);
  box->setRange(low, high);
  box->setSuffix(QStringLiteral(" in"));
  return box;
}

}  // namespace

// A null list of names means that the printing system is to be asked for its printers.
PrinterSetupWindow::PrinterSetupWindow(QWidget* parent, const PrinterSetupChoice& initial)
    : PrinterSetupWindow(GivenPrinters{nullptr}, parent, initial) {}

// Names given here replace the question for the printer list; the selected queue is still asked
// for its options. The vector is only pointed at, and is read before the constructor returns.
PrinterSetupWindow::PrinterSetupWindow(QWidget* parent,
                                       const std::vector<std::string>& printerNames,
                                       const PrinterSetupChoice& initial)
    : PrinterSetupWindow(GivenPrinters{&printerNames}, parent, initial) {}

PrinterSetupWindow::~PrinterSetupWindow() = default;

PrinterSetupWindow::PrinterSetupWindow(GivenPrinters printers, QWidget* parent,
                                       const PrinterSetupChoice& initial)
    : QDialog(parent),
      printers_(new QComboBox(this)),
      status_(new QLabel(this)),
      papers_(new QComboBox(this)),
      customWidth_(MakeInches(this, "CustomWidth", 1, 100)),
      customHeight_(MakeInches(this, "CustomHeight", 1, 100)),
      sources_(new QComboBox(this)),
      mediaTypes_(new QComboBox(this)),
      portrait_(new QRadioButton(tr("Portrait"), this)),
      landscape_(new QRadioButton(tr("Landscape"), this)),
      qualities_(new QComboBox(this)),
      colorModes_(new QComboBox(this)),
      resolutions_(new QComboBox(this)),
      ok_(nullptr),
      paperGroup_(nullptr),
      qualityGroup_(nullptr),
      fileGroup_(nullptr),
      pdfFile_(new QLineEdit(this)),
      browse_(new QPushButton(tr("Browse..."), this)),
      extras_(new PrintExtrasGroup(this, initial.Extras)),
      margins_{MakeInches(this, "MarginLeft", 0, 10), MakeInches(this, "MarginTop", 0, 10),
               MakeInches(this, "MarginRight", 0, 10), MakeInches(this, "MarginBottom", 0, 10)},
      choiceLists_{papers_, sources_, mediaTypes_, qualities_, colorModes_, resolutions_},
      initial_(initial) {
  setWindowTitle(tr("Printer Setup"));
  printers_->setObjectName(QStringLiteral("Printers"));
  status_->setObjectName(QStringLiteral("PrinterStatus"));
  papers_->setObjectName(QStringLiteral("Papers"));
  sources_->setObjectName(QStringLiteral("Sources"));
  mediaTypes_->setObjectName(QStringLiteral("MediaTypes"));
  qualities_->setObjectName(QStringLiteral("Qualities"));
  colorModes_->setObjectName(QStringLiteral("ColorModes"));
  resolutions_->setObjectName(QStringLiteral("Resolutions"));
  pdfFile_->setObjectName(QStringLiteral("PdfFile"));
  status_->setWordWrap(true);

  // Until the printing system has listed its printers, the list holds the printer the dialog was
  // opened with, so that its choices are asked for at once.
  std::vector<std::string> provisional;
  // The PDF entry is left out because ListPrinters adds it itself; it would otherwise appear
  // twice.
  if (!initial.PrinterName.empty() && initial.PrinterName != kPdfFilePrinterName)
    provisional.push_back(initial.PrinterName);
  ListPrinters(printers.Names != nullptr ? *printers.Names : provisional, initial.PrinterName);

  (initial.Setup.Orientation == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
  pdfFile_->setText(QString::fromStdString(initial.PdfFileName));
  // Left, top, right, bottom is the order of margins_ throughout: the accessible names, the labels
  // in MakeFileGroup and the QMarginsF in Choice() rely on it.
  const qreal margins[] = {initial.PdfMarginsInches.left(), initial.PdfMarginsInches.top(),
                           initial.PdfMarginsInches.right(), initial.PdfMarginsInches.bottom()};
  for (int side = 0; side < 4; ++side) margins_[side]->setValue(margins[side]);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakePrinterGroup());
  paperGroup_ = MakePaperGroup();
  layout->addWidget(paperGroup_);
  qualityGroup_ = MakeQualityGroup();
  layout->addWidget(qualityGroup_);
  layout->addWidget(MakeFileGroup());
  layout->addWidget(extras_);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse_, &QPushButton::clicked, this, [this] { ChoosePdfFile(); });
  connect(papers_, &QComboBox::currentIndexChanged, this, [this] { ShowCustomSize(); });
  // Picking a quality that prints at a resolution of its own picks that resolution too, so the
  // sheet is composed at what the printer will print; the resolution can still be changed after.
  connect(qualities_, &QComboBox::activated, this, [this] {
    // The activated signal comes from the user's own picks, not from setCurrentIndex, so filling
    // the lists does not override a wanted resolution. A resolution the list does not hold gives
    // index -1 and is passed over.
    const std::string quality = SelectedKeyword(qualities_);
    for (const auto& [keyword, resolution] : qualityResolutions_) {
      const int index = resolutions_->findData(QString::fromStdString(resolution));
      if (keyword == quality && index >= 0) resolutions_->setCurrentIndex(index);
    }
  });
  // Fields that share a form row are named one by one; a row's own field has its label as buddy.
  customWidth_->setAccessibleName(tr("Custom width"));
  customHeight_->setAccessibleName(tr("Custom height"));
  pdfFile_->setAccessibleName(tr("PDF file"));
  const QString marginNames[] = {tr("Left margin"), tr("Top margin"), tr("Right margin"),
                                 tr("Bottom margin")};
  for (int side = 0; side < 4; ++side) margins_[side]->setAccessibleName(marginNames[side]);
  ShowsAlerts(status_);
  // The answer arrives as a queued call, so it is handled from the event loop and not in the
  // middle of this constructor.
  if (printers.Names == nullptr) AskPrinterNames();
  // Needs the OK button and the groups to exist, because it enables and disables them. It also
  // ends in ShowStatus, which shows the wait for the printer names begun just above.
  ShowChoicesOf(initial);
  connect(printers_, &QComboBox::currentIndexChanged, this, [this] { ShowChoicesOfCurrent(); });
}

// Refills the list without a signal, since clearing and adding would otherwise start a question
// for each passing selection; the caller decides whether the choices must be shown anew. The PDF
// entry is added after the names, so the list is not empty even when names is. If wanted is
// missing the first entry is selected: names A and B with wanted C select A, and no names at all
// select the PDF file.
void PrinterSetupWindow::ListPrinters(const std::vector<std::string>& names,
                                      const std::string& wanted) {
  const QSignalBlocker quiet(printers_);
  printers_->clear();
  for (const std::string& name : names) printers_->addItem(QString::fromStdString(name));
  printers_->addItem(QString::fromLatin1(kPdfFilePrinterName));
  const int current = printers_->findText(QString::fromStdString(wanted));
  printers_->setCurrentIndex(current >= 0 ? current : 0);
}

// Each answer comes back to the dialog's own thread as a queued call; a dialog closed before it
// has dropped the question, so nothing is called.
std::function<void()> PrinterSetupWindow::AnswerHere(std::function<void()> take) {
  return [this, take = std::move(take)] {
    // The call is posted to this window, so Qt delivers it on the window's thread and discards it
    // if the window is destroyed first.
    QMetaObject::invokeMethod(this, take, Qt::QueuedConnection);
  };
}

void PrinterSetupWindow::AskPrinterNames() {
  askingPrinters_ = true;
  printerNames_ = std::make_unique<CupsQuestion<std::vector<std::string>>>(
      [] { return SystemPrinterNames(); }, AnswerHere([this] { TakePrinterNames(); }));
}

void PrinterSetupWindow::TakePrinterNames() {
  askingPrinters_ = false;
  std::vector<std::string> names;
  try {
    // Hands over the names or throws the failure of the question. After a failure names stays
    // empty and the list offers the PDF file alone.
    names = printerNames_->Wait();
  } catch (const Exception& error) {
    printersProblem_ = error.what();
  }
  // Read before the list is refilled, and from the widget rather than initial_, as the user may
  // have picked another printer while waiting. If that printer is still listed, its choices and
  // any open question to it are kept and only the status changes. If it is gone, the selection has
  // moved to the first entry, whose choices must be shown.
  const std::string shown = printers_->currentText().toStdString();
  ListPrinters(names, shown);
  if (printers_->currentText().toStdString() != shown)
    ShowChoicesOfCurrent();
  else
    ShowStatus();
  if (!printersProblem_.empty()) AnnounceError(status_);
}

void PrinterSetupWindow::AskQueueOptions(const PrinterSetupChoice& wanted) {
  askingQueue_ = true;
  // An answer already posted when the printer changes is still delivered. If question 3 was for
  // one queue, picking another raises the number to 4 in ShowChoicesOf and to 5 here, so the
  // answer carrying 3 no longer matches and is ignored.
  const int question = ++queueQuestions_;
  // The name is read here and captured by value, so the question does not touch the widgets from
  // its own thread.
  const std::string queue = printers_->currentText().toStdString();
  queueOptions_ = std::make_unique<CupsQuestion<PrinterOptions>>(
      [queue] { return QueryPrinterOptions(queue); }, AnswerHere([this, question, wanted] {
        if (question == queueQuestions_) TakeQueueOptions(wanted);
      }));
}

void PrinterSetupWindow::TakeQueueOptions(const PrinterSetupChoice& wanted) {
  askingQueue_ = false;
  PrinterOptions options;
  // accept() asks the queue to check the settings only when this is true; a failed question sets
  // it back below.
  queueAnswered_ = true;
  try {
    options = queueOptions_->Wait();
  } catch (const Exception& error) {
    // The queue is shown with what any printer takes; its own message says why.
    queueAnswered_ = false;
    queueProblem_ = error.what();
    options = PrinterOptions{};
  }
  // Refills the lists from wanted a second time. The paper and quality groups were disabled during
  // the question, so no edit made there is lost.
  ShowQueueChoices(options, wanted);
  ShowStatus();
  if (!queueProblem_.empty()) AnnounceError(status_);
}

// While the printing system is asked, the status says so and nothing that needs its answer can be
// used; then it says why an answer is missing, if one is.
void PrinterSetupWindow::ShowStatus() {
  // The wait for printer names is not counted: a queue that has answered, or the PDF file, can be
  // used while the list is still being fetched.
  const bool waitingForQueue = askingQueue_ || checkingSetup_;
  ok_->setEnabled(!waitingForQueue);
  paperGroup_->setEnabled(!waitingForQueue);
  qualityGroup_->setEnabled(!waitingForQueue);
  QString text;
  // One label serves all messages, so the order ranks them: waits come before problems, and the
  // selected queue's problem before that of its calibration and that of the printer list.
  if (askingPrinters_)
    text = tr("Asking the printing system for its printers...");
  else if (askingQueue_)
    text = tr("Asking the printer for its papers and settings...");
  else if (checkingSetup_)
    text = tr("Asking the printer whether it takes these settings...");
  else if (!queueProblem_.empty())
    text = QString::fromStdString(queueProblem_);
  else if (!calibrationProblem_.empty())
    text = QString::fromStdString(calibrationProblem_);
  else
    text = QString::fromStdString(printersProblem_);
  status_->setText(text);
  status_->setVisible(!text.isEmpty());
}

// Another printer shows its own defaults; what the dialog was opened with belongs to the first.
void PrinterSetupWindow::ShowChoicesOfCurrent() {
  // Orientation, file name and margins are not refilled when the printer changes, so they stay as
  // the user left them. PdfDpi is carried over because ShowFileChoices selects the file's
  // resolution by it. Going back to the first printer shows initial_ again, not the paper or
  // quality edits made since.
  PrinterSetupChoice fresh;
  fresh.Setup.Orientation =
      landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
  fresh.PdfDpi = initial_.PdfDpi;
  ShowChoicesOf(printers_->currentText().toStdString() == initial_.PrinterName ? initial_ : fresh);
}

QGroupBox* PrinterSetupWindow::MakePrinterGroup() {
  auto* group = new QGroupBox(tr("Printer"), this);
  auto* form = new QFormLayout(group);
  form->addRow(tr("Name:"), printers_);
  form->addRow(status_);
  return group;
}

// The widgets were created as children of the window; adding them to the form moves them into the
// group. That is what lets ShowStatus turn them all off by disabling the group.
QGroupBox* PrinterSetupWindow::MakePaperGroup() {
  auto* group = new QGroupBox(tr("Paper"), this);
  auto* form = new QFormLayout(group);
  auto* customSize = new QHBoxLayout;
  customSize->addWidget(customWidth_);
  customSize->addWidget(new QLabel(QStringLiteral("x"), group));
  customSize->addWidget(customHeight_);
  customSize->addStretch(1);
  auto* orientation = new QHBoxLayout;
  orientation->addWidget(portrait_);
  orientation->addWidget(landscape_);
  orientation->addStretch(1);
  form->addRow(LabelOf("media"), papers_);
  form->addRow(tr("Custom size:"), customSize);
  form->addRow(LabelOf("media-source"), sources_);
  form->addRow(LabelOf("media-type"), mediaTypes_);
  form->addRow(tr("Orientation:"), orientation);
  return group;
}

QGroupBox* PrinterSetupWindow::MakeQualityGroup() {
  auto* group = new QGroupBox(tr("Quality"), this);
  auto* form = new QFormLayout(group);
  form->addRow(LabelOf("print-quality"), qualities_);
  form->addRow(LabelOf("print-color-mode"), colorModes_);
  form->addRow(LabelOf("printer-resolution"), resolutions_);
  return group;
}

QGroupBox* PrinterSetupWindow::MakeFileGroup() {
  // Sets the member itself because the labels made below need it as their parent.
  fileGroup_ = new QGroupBox(QString::fromLatin1(kPdfFilePrinterName), this);
  fileGroup_->setObjectName(QStringLiteral("FileGroup"));
  auto* form = new QFormLayout(fileGroup_);
  auto* pdfRow = new QHBoxLayout;
  pdfRow->addWidget(pdfFile_, 1);
  pdfRow->addWidget(browse_);
  auto* marginRow = new QHBoxLayout;
  const QString sides[] = {tr("Left"), tr("Top"), tr("Right"), tr("Bottom")};
  for (int side = 0; side < 4; ++side) {
    marginRow->addWidget(new QLabel(sides[side], fileGroup_));
    marginRow->addWidget(margins_[side]);
  }
  form->addRow(tr("File:"), pdfRow);
  form->addRow(tr("Margins:"), marginRow);
  return fileGroup_;
}

// The selected name alone tells the file from a queue; accept(), MakeBackend and
// KeepShownCalibration make the same comparison on the choice's printer name.
bool PrinterSetupWindow::ToFile() const {
  return printers_->currentText() == QLatin1String(kPdfFilePrinterName);
}

void PrinterSetupWindow::ShowChoicesOf(const PrinterSetupChoice& wanted) {
  // Dropping the questions is not enough, as an answer may already be posted; raising the number
  // makes it stale. The flags are cleared by hand because the Take methods that would clear them
  // will no longer run.
  queueOptions_.reset();
  setupCheck_.reset();
  ++queueQuestions_;
  askingQueue_ = false;
  checkingSetup_ = false;
  queueAnswered_ = false;
  queueProblem_.clear();
  fileGroup_->setEnabled(ToFile());
  // Runs before ShowStatus, so a calibration that cannot be read is reported in the same pass.
  ShowCalibrationOf(wanted);
  if (ToFile()) {
    ShowFileChoices(wanted);
  } else {
    // What any printer takes stands in until the queue has said what it takes.
    ShowQueueChoices(PrinterOptions{}, wanted);
    AskQueueOptions(wanted);
  }
  ShowStatus();
}

void PrinterSetupWindow::ShowQueueChoices(const PrinterOptions& options,
                                          const PrinterSetupChoice& wanted) {
  // paperEntries_ and the rows of papers_ must match index by index, so the entries are rebuilt
  // here and SelectPaper then fills the list from them. A queue that names no media gets the
  // common papers, with "Printer default" first.
  const PrinterOption* media = FindOffered(options, "media");
  paperEntries_.clear();
  std::string queueDefault;
  if (media != nullptr && !media->Choices.empty()) {
    for (const PrinterChoice& choice : media->Choices)
      paperEntries_.push_back(
          {ChoiceLabel(choice), choice.Keyword, MediaKeywordSize(choice.Keyword)});
    // The custom entry has neither keyword nor size; Choice() takes its size from the width and
    // height fields.
    if (options.CustomSizes) paperEntries_.push_back({tr("Custom size"), {}, {}, true});
    queueDefault = media->Default;
  } else {
    ShowCommonPapers(true);
  }
  SelectPaper(wanted.Setup, queueDefault);
  // choiceLists_ runs parallel to kQueueOptions: index i means the same option in both, and
  // row.Field is where its keyword lives in the setup. An option added to one must be added to the
  // other at the same place. The paper list is skipped because it was filled above.
  for (std::size_t i = 0; i < kQueueOptions.size(); ++i) {
    const QueueOptionRow& row = kQueueOptions[i];
    if (choiceLists_[i] != papers_)
      ShowOption(choiceLists_[i], FindOffered(options, row.Ipp), wanted.Setup.*row.Field);
  }
  qualityResolutions_ = options.QualityResolutions;
}

void PrinterSetupWindow::ShowFileChoices(const PrinterSetupChoice& wanted) {
  ShowCommonPapers(false);
  SelectPaper(wanted.Setup, std::string());
  // A null option leaves these lists disabled, and so SelectedKeyword gives an empty keyword for
  // each of them.
  for (QComboBox* unused : {sources_, mediaTypes_, qualities_, colorModes_})
    ShowOption(unused, nullptr, {});
  resolutions_->clear();
  // The row data is the number itself here, not a keyword as for a queue, and Choice() reads it
  // back with toInt(). A wanted 600 selects row 1; a wanted 1200 is not found and falls back to
  // row 0, which is 300.
  for (int dpi : kPdfResolutions) resolutions_->addItem(tr("%1 dpi").arg(dpi), dpi);
  const int selected = resolutions_->findData(wanted.PdfDpi);
  resolutions_->setCurrentIndex(std::max(selected, 0));
  resolutions_->setEnabled(true);
  // Keeps the last queue's pairs of quality and resolution from acting on the file's list.
  qualityResolutions_.clear();
}

void PrinterSetupWindow::ShowCommonPapers(bool withPrinterDefault) {
  paperEntries_.clear();
  // This entry has no keyword and no size, so choosing it leaves the paper to the queue. The
  // common papers have a size but no keyword, so SelectPaper finds them by size.
  if (withPrinterDefault) paperEntries_.push_back({tr("Printer default"), {}, {}});
  for (const CommonPaper& paper : CommonPapers())
    paperEntries_.push_back({paper.Label, {}, paper.Size});
  paperEntries_.push_back({tr("Custom size"), {}, {}, true});
}

// The paper wanted by its media name, else by its size, else the custom size when the list has one;
// failing all, the queue's default (or the first entry).
void PrinterSetupWindow::SelectPaper(const PageSetup& wanted, const std::string& queueDefault) {
  // Refilling would otherwise run ShowCustomSize on half-filled lists; it is called once at the
  // end instead.
  const QSignalBlocker quiet(papers_);
  papers_->clear();
  for (const PaperEntry& entry : paperEntries_)
    papers_->addItem(entry.Label, QString::fromStdString(entry.Media));

  auto find = [this](auto matches) {
    const auto found = std::find_if(paperEntries_.begin(), paperEntries_.end(), matches);
    return found == paperEntries_.end() ? -1 : static_cast<int>(found - paperEntries_.begin());
  };
  int selected = -1;
  if (!wanted.Media.empty())
    selected = find([&](const PaperEntry& e) { return e.Media == wanted.Media; });
  if (selected < 0 && wanted.PaperSize.isValid()) {
    selected = find([&](const PaperEntry& e) {
      if (e.Custom || !e.Size.isValid()) return false;
      // The id Custom is shared by all sizes without a standard name, so equal ids prove nothing
      // there and only the measurements are compared.
      const bool sameName =
          e.Size.id() != QPageSize::Custom && e.Size.id() == wanted.PaperSize.id();
      return sameName || SamePaperSize(e.Size, wanted.PaperSize);
    });
    if (selected < 0) {
      // For a wanted 5 x 7 in sheet that no entry matches, the custom entry is selected and the
      // fields are set to 5 and 7. ShowCustomSize leaves them alone, since it copies sizes only
      // from entries that are not custom.
      selected = find([](const PaperEntry& e) { return e.Custom; });
      if (selected >= 0) {
        const QSizeF inches = wanted.PaperSize.size(QPageSize::Inch);
        customWidth_->setValue(inches.width());
        customHeight_->setValue(inches.height());
      }
    }
  }
  if (selected < 0 && !queueDefault.empty())
    selected = find([&](const PaperEntry& e) { return e.Media == queueDefault; });
  papers_->setCurrentIndex(std::max(selected, 0));
  ShowCustomSize();
}

void PrinterSetupWindow::ShowCustomSize() {
  const int index = papers_->currentIndex();
  // The index is -1 while the list is empty, so it is checked before paperEntries_ is read.
  const bool custom =
      index >= 0 && index < static_cast<int>(paperEntries_.size()) && paperEntries_[index].Custom;
  customWidth_->setEnabled(custom);
  customHeight_->setEnabled(custom);
  if (!custom && index >= 0 && index < static_cast<int>(paperEntries_.size()) &&
      paperEntries_[index].Size.isValid()) {
    // The fields show the sheet chosen, as the start of a custom size made from it.
    const QSizeF inches = paperEntries_[index].Size.size(QPageSize::Inch);
    customWidth_->setValue(inches.width());
    customHeight_->setValue(inches.height());
  }
}

PrinterSetupChoice PrinterSetupWindow::Choice() const {
  PrinterSetupChoice choice;
  choice.PrinterName = printers_->currentText().toStdString();
  const int index = papers_->currentIndex();
  if (index >= 0 && index < static_cast<int>(paperEntries_.size())) {
    const PaperEntry& entry = paperEntries_[index];
    if (entry.Custom) {
      // Media stays empty for a custom size. ExactMatch keeps Qt from turning a size that is
      // merely near a standard one, such as 8.3 x 11.7 in, into that standard size.
      choice.Setup.PaperSize = QPageSize(QSizeF(customWidth_->value(), customHeight_->value()),
                                         QPageSize::Inch, QString(), QPageSize::ExactMatch);
    } else {
      choice.Setup.PaperSize = entry.Size;
      choice.Setup.Media = entry.Media;
    }
  }
  choice.Setup.Orientation =
      landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
  for (std::size_t i = 0; i < kQueueOptions.size(); ++i) {
    // The resolution list holds the file's resolutions when the file is chosen.
    if (choiceLists_[i] != papers_ && choiceLists_[i] != resolutions_)
      choice.Setup.*kQueueOptions[i].Field = SelectedKeyword(choiceLists_[i]);
  }
  choice.PdfFileName = pdfFile_->text().toStdString();
  choice.Extras = extras_->Extras();
  choice.PdfMarginsInches = QMarginsF(margins_[0]->value(), margins_[1]->value(),
                                      margins_[2]->value(), margins_[3]->value());
  // The resolution list means dots per inch for a file and a keyword for a queue, so it is read
  // one way or the other. For a queue the file's resolution passes through as the dialog received
  // it.
  if (ToFile()) {
    choice.PdfDpi = resolutions_->currentData().toInt();
  } else {
    choice.Setup.Resolution = SelectedKeyword(resolutions_);
    choice.PdfDpi = initial_.PdfDpi;
  }
  return choice;
}

std::unique_ptr<PrinterBackend> PrinterSetupWindow::MakeBackend(const PrinterSetupChoice& choice) {
  if (choice.PrinterName == kPdfFilePrinterName) {
    return MakePdfFilePrinter(choice.PdfFileName,
                              FilePageOf(choice.Setup, choice.PdfMarginsInches, choice.PdfDpi));
  }
  return MakeSystemPrinter(choice.PrinterName, choice.Setup);
}

void PrinterSetupWindow::accept() {
  // OK is disabled during these waits, but accept() can be called by other ways than the button.
  if (askingQueue_ || checkingSetup_) return;
  const PrinterSetupChoice choice = Choice();
  if (choice.PrinterName == kPdfFilePrinterName) {
    try {
      // Built only to learn whether the file printer can be made from this choice; the result is
      // dropped, and an exception keeps the dialog open with its message.
      MakeBackend(choice);
    } catch (const Exception& error) {
      ShowRefusal(error.what());
      return;
    }
  } else if (queueAnswered_) {
    // Returns with the dialog still open; TakeSetupCheck closes it. The choice was taken before
    // this call because CheckSetup disables the groups its keywords are read from.
    CheckSetup(choice);
    return;
  }
  if (!KeepShownCalibration(choice)) return;
  QDialog::accept();
}

void PrinterSetupWindow::ShowCalibrationOf(const PrinterSetupChoice& wanted) {
  calibrationProblem_.clear();
  if (ToFile()) {
    // Nothing is kept for the file, so its calibration comes from the choice passed in.
    extras_->ShowCalibration(PrinterCalibration{wanted.Extras.Offset, wanted.Extras.Scale});
    return;
  }
  try {
    extras_->ShowCalibration(KeptCalibration(printers_->currentText().toStdString()));
  } catch (const Exception& error) {
    calibrationProblem_ = error.what();
    // The default calibration replaces the previous printer's, which would otherwise stay in the
    // boxes and be kept for this queue on OK.
    extras_->ShowCalibration(PrinterCalibration{});
  }
}

// Returns whether the dialog may close. For the PDF file or an empty name there is nothing to
// keep, which counts as success; a failed write shows its message and holds the dialog open.
bool PrinterSetupWindow::KeepShownCalibration(const PrinterSetupChoice& choice) {
  if (choice.PrinterName == kPdfFilePrinterName || choice.PrinterName.empty()) return true;
  try {
    KeepCalibration(choice.PrinterName, extras_->Calibration());
  } catch (const Exception& error) {
    calibrationProblem_ = error.what();
    ShowRefusal(calibrationProblem_);
    return false;
  }
  return true;
}

// The queue judges the choice on a thread of its own; the dialog closes when it agrees.
void PrinterSetupWindow::CheckSetup(const PrinterSetupChoice& choice) {
  checkingSetup_ = true;
  // The printer list stays usable during the check. Picking another printer raises the number
  // again, so the verdict on the old one is ignored and does not close the dialog.
  const int question = ++queueQuestions_;
  setupCheck_ = std::make_unique<CupsQuestion<std::string>>(
      [queue = choice.PrinterName, setup = choice.Setup] { return CheckPageSetup(queue, setup); },
      AnswerHere([this, question] {
        if (question == queueQuestions_) TakeSetupCheck();
      }));
  ShowStatus();
}

void PrinterSetupWindow::TakeSetupCheck() {
  checkingSetup_ = false;
  // An empty text means that the queue takes the settings; a check that fails with an exception is
  // treated as a refusal with the exception's message.
  std::string refusal;
  try {
    refusal = setupCheck_->Wait();
  } catch (const Exception& error) {
    refusal = error.what();
  }
  // Comes before ShowRefusal, as it would overwrite the refusal in the label. It also enables the
  // groups again, without which Choice() would read empty keywords from their lists.
  ShowStatus();
  if (!refusal.empty()) {
    ShowRefusal(refusal);
    return;
  }
  if (!KeepShownCalibration(Choice())) return;
  QDialog::accept();
}

void PrinterSetupWindow::ShowRefusal(const std::string& refusal) {
  // Written straight to the label and not stored, so the next ShowStatus replaces it.
  status_->setText(QString::fromStdString(refusal));
  status_->show();
  AnnounceError(status_);
}

void PrinterSetupWindow::ChoosePdfFile() {
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Print to File"), pdfFile_->text(),
                                                      tr("PDF files (*.pdf)"));
  // Cancelling the file dialog gives an empty name, and the name already entered is kept.
  if (!chosen.isEmpty()) pdfFile_->setText(chosen);
}
