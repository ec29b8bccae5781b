#pragma once
// The printer setup dialog: the system's printers and "Print to File (PDF)", and for the printer
// chosen what it really offers: its papers (with borderless variants and a custom size where it
// takes one), paper source, media type, quality, colour mode and resolution, each starting at the
// queue's own default; for the file, the common papers, margins and 300 or 600 dpi. It only gathers
// the choice; MakeBackend turns it into the printer to make current.
//
// The rows sit in groups of form rows (Printer, Paper, Quality, Print to File), so a new setting is
// one more row in the group it belongs to.
//
// The printing system is asked on threads of their own, never on the dialog's: the dialog shows at
// once, says that it is asking, and fills its lists when the answer comes; until the queue has
// answered, its rows and OK are disabled (Cancel and the other printers are not). A dialog closed
// before an answer does not wait for it.

#include <QDialog>
#include <QMarginsF>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SheetExtras.h"
#include "printing/QueueOptions.h"
#include "printing/SystemPrinter.h"

template <typename Answer>
class CupsQuestion;
class PrintExtrasGroup;
class PrinterBackend;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialog shows and returns.
struct PrinterSetupChoice {
  std::string PrinterName;  // a CUPS queue, or kPdfFilePrinterName
  PageSetup Setup;
  std::string PdfFileName;  // where "Print to File (PDF)" writes
  PrintExtras Extras;       // cut guides and printer offset, for the sheet and the test page
  int PdfDpi = kPdfFileResolution;
  QMarginsF PdfMarginsInches{0.25, 0.25, 0.25,
                             0.25};  // left, top, right, bottom of the page as printed
};

class PrinterSetupWindow : public QDialog {
 public:
  // Asks the printing system for its printers.
  PrinterSetupWindow(QWidget* parent, const PrinterSetupChoice& initial);
  // Lists printerNames as the printers.
  PrinterSetupWindow(QWidget* parent, const std::vector<std::string>& printerNames,
                     const PrinterSetupChoice& initial);
  ~PrinterSetupWindow() override;

  // Whether the printing system has yet to answer a question of the dialog.
  bool Asking() const { return askingPrinters_ || askingQueue_ || checkingSetup_; }

  PrinterSetupChoice Choice() const;

  // The printer the choice names.
  static std::unique_ptr<PrinterBackend> MakeBackend(const PrinterSetupChoice& choice);

  // OK keeps the dialog open, with the reason shown, while the queue refuses the combination
  // chosen, or while the queue has yet to say what it takes. The queue is asked about the
  // combination on a thread of its own: the dialog closes once it agrees.
  void accept() override;

 private:
  // One entry of the paper list: a queue's media keyword (empty for the file's papers), its size,
  // or the custom size whose sides the two fields give.
  struct PaperEntry {
    QString Label;
    std::string Media;
    QPageSize Size;
    bool Custom = false;
  };

  // The printers to list, or none when the printing system is to be asked.
  struct GivenPrinters {
    const std::vector<std::string>* Names;
  };
  PrinterSetupWindow(GivenPrinters printers, QWidget* parent, const PrinterSetupChoice& initial);

  void ListPrinters(const std::vector<std::string>& names, const std::string& wanted);
  std::function<void()> AnswerHere(std::function<void()> take);
  void AskPrinterNames();
  void TakePrinterNames();
  void AskQueueOptions(const PrinterSetupChoice& wanted);
  void TakeQueueOptions(const PrinterSetupChoice& wanted);
  void CheckSetup(const PrinterSetupChoice& choice);
  void TakeSetupCheck();
  void ShowRefusal(const std::string& refusal);
  void ShowStatus();

  QGroupBox* MakePrinterGroup();
  QGroupBox* MakePaperGroup();
  QGroupBox* MakeQualityGroup();
  QGroupBox* MakeFileGroup();

  void ShowChoicesOf(const PrinterSetupChoice& wanted);
  // The calibration kept for the chosen queue, or the one wanted for the file; and, on OK, the one
  // shown kept for the queue. False, with the reason shown, when the settings file refuses.
  void ShowCalibrationOf(const PrinterSetupChoice& wanted);
  bool KeepShownCalibration(const PrinterSetupChoice& choice);
  void ShowChoicesOfCurrent();
  void ShowQueueChoices(const PrinterOptions& options, const PrinterSetupChoice& wanted);
  void ShowFileChoices(const PrinterSetupChoice& wanted);
  void ShowCommonPapers(bool withPrinterDefault);
  void SelectPaper(const PageSetup& wanted, const std::string& queueDefault);
  void ShowCustomSize();
  void ChoosePdfFile();
  bool ToFile() const;

  QComboBox* printers_;
  QLabel* status_;
  QComboBox* papers_;
  QDoubleSpinBox* customWidth_;
  QDoubleSpinBox* customHeight_;
  QComboBox* sources_;
  QComboBox* mediaTypes_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  QComboBox* qualities_;
  QComboBox* colorModes_;
  QComboBox* resolutions_;
  QPushButton* ok_;
  QGroupBox* paperGroup_;
  QGroupBox* qualityGroup_;
  QGroupBox* fileGroup_;
  QLineEdit* pdfFile_;
  QPushButton* browse_;
  PrintExtrasGroup* extras_;
  QDoubleSpinBox* margins_[4];  // left, top, right, bottom, in inches
  // The lists of the queue options table's rows, in its order.
  std::array<QComboBox*, kQueueOptions.size()> choiceLists_;

  std::vector<PaperEntry> paperEntries_;
  // The queue's print qualities that set the resolution, with it; choosing one shows its
  // resolution.
  std::vector<std::pair<std::string, std::string>> qualityResolutions_;
  bool queueAnswered_ = false;  // the queue's own choices are shown, so it can judge them
  PrinterSetupChoice initial_;

  // The questions under way; a question replaced or dropped is not waited for.
  std::unique_ptr<CupsQuestion<std::vector<std::string>>> printerNames_;
  std::unique_ptr<CupsQuestion<PrinterOptions>> queueOptions_;
  std::unique_ptr<CupsQuestion<std::string>> setupCheck_;  // the refusal, empty when agreed
  int queueQuestions_ = 0;  // tells the answer of the current question from one replaced
  bool askingPrinters_ = false;
  bool askingQueue_ = false;
  bool checkingSetup_ = false;
  std::string printersProblem_;  // why the printers could not be listed
  std::string queueProblem_;     // why the queue's own choices could not be shown
  std::string calibrationProblem_;  // why the queue's kept calibration could not be read or kept
};
