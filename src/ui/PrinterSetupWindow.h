#pragma once
// The printer setup dialog: the system's printers and "Print to File (PDF)", the paper size and the
// orientation. It only gathers the choice; MakeBackend turns it into the printer to make current.

#include <QDialog>

#include <memory>
#include <string>

#include "printing/SystemPrinter.h"
#include "SheetExtras.h"

class PrintExtrasGroup;
class PrinterBackend;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialog shows and returns.
struct PrinterChoice {
  std::string PrinterName;  // a CUPS queue, or kPdfFilePrinterName
  PageSetup Setup;
  std::string PdfFileName;  // where "Print to File (PDF)" writes
  PrintExtras Extras;       // cut guides and printer offset, for the sheet and the test page
};

class PrinterSetupWindow : public QDialog {
 public:
  PrinterSetupWindow(QWidget* parent, const std::vector<std::string>& printerNames,
                     const PrinterChoice& initial);

  PrinterChoice Choice() const;

  // The printer the choice names.
  static std::unique_ptr<PrinterBackend> MakeBackend(const PrinterChoice& choice);

 private:
  void ChoosePdfFile();
  void ShowPdfFileRow();

  QComboBox* printers_;
  QComboBox* papers_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  QLineEdit* pdfFile_;
  QPushButton* browse_;
  PrintExtrasGroup* extras_;
};
