#include "PrinterSetupWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "PrintExtrasGroup.h"

namespace {

// The papers offered besides the printer's own default.
const QPageSize::PageSizeId kPapers[] = {QPageSize::Letter, QPageSize::Legal, QPageSize::A4,
                                         QPageSize::A5, QPageSize::Executive};

}  // namespace

PrinterSetupWindow::PrinterSetupWindow(QWidget* parent, const std::vector<std::string>& printerNames,
                                       const PrinterChoice& initial)
    : QDialog(parent),
      printers_(new QComboBox(this)),
      papers_(new QComboBox(this)),
      portrait_(new QRadioButton(tr("Portrait"), this)),
      landscape_(new QRadioButton(tr("Landscape"), this)),
      pdfFile_(new QLineEdit(this)),
      browse_(new QPushButton(tr("Browse..."), this)),
      extras_(new PrintExtrasGroup(this, initial.Extras)) {
  setWindowTitle(tr("Printer Setup"));
  printers_->setObjectName(QStringLiteral("Printers"));
  papers_->setObjectName(QStringLiteral("Papers"));
  pdfFile_->setObjectName(QStringLiteral("PdfFile"));

  for (const std::string& name : printerNames) printers_->addItem(QString::fromStdString(name));
  printers_->addItem(QString::fromLatin1(kPdfFilePrinterName));
  const int current = printers_->findText(QString::fromStdString(initial.PrinterName));
  printers_->setCurrentIndex(current >= 0 ? current : 0);

  papers_->addItem(tr("Printer default"), -1);
  for (QPageSize::PageSizeId id : kPapers) papers_->addItem(QPageSize::name(id), static_cast<int>(id));
  const int paper = initial.Setup.PaperSize.isValid()
                        ? papers_->findData(static_cast<int>(initial.Setup.PaperSize.id()))
                        : 0;
  papers_->setCurrentIndex(paper >= 0 ? paper : 0);

  (initial.Setup.Orientation == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
  pdfFile_->setText(QString::fromStdString(initial.PdfFileName));

  auto* orientation = new QHBoxLayout;
  orientation->addWidget(portrait_);
  orientation->addWidget(landscape_);
  auto* pdfRow = new QHBoxLayout;
  pdfRow->addWidget(pdfFile_, 1);
  pdfRow->addWidget(browse_);
  auto* form = new QFormLayout;
  form->addRow(tr("Printer:"), printers_);
  form->addRow(tr("Paper size:"), papers_);
  form->addRow(tr("Orientation:"), orientation);
  form->addRow(tr("PDF file:"), pdfRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(extras_);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse_, &QPushButton::clicked, this, [this] { ChoosePdfFile(); });
  connect(printers_, &QComboBox::currentIndexChanged, this, [this] { ShowPdfFileRow(); });
  ShowPdfFileRow();
}

PrinterChoice PrinterSetupWindow::Choice() const {
  PrinterChoice choice;
  choice.PrinterName = printers_->currentText().toStdString();
  const int paper = papers_->currentData().toInt();
  if (paper >= 0) choice.Setup.PaperSize = QPageSize(static_cast<QPageSize::PageSizeId>(paper));
  choice.Setup.Orientation = landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
  choice.PdfFileName = pdfFile_->text().toStdString();
  choice.Extras = extras_->Extras();
  return choice;
}

std::unique_ptr<PrinterBackend> PrinterSetupWindow::MakeBackend(const PrinterChoice& choice) {
  if (choice.PrinterName == kPdfFilePrinterName)
    return MakePdfFilePrinter(choice.PdfFileName, choice.Setup);
  return MakeSystemPrinter(choice.PrinterName, choice.Setup);
}

void PrinterSetupWindow::ChoosePdfFile() {
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Print to File"), pdfFile_->text(),
                                                      tr("PDF files (*.pdf)"));
  if (!chosen.isEmpty()) pdfFile_->setText(chosen);
}

void PrinterSetupWindow::ShowPdfFileRow() {
  const bool toFile = printers_->currentText() == QLatin1String(kPdfFilePrinterName);
  pdfFile_->setEnabled(toFile);
  browse_->setEnabled(toFile);
}
