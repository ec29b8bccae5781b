#pragma once
// The main window: the options and commands on the left, the vignel and the page preview on the
// right, the status bar along the bottom. The controls are the only store of the user's options;
// the composition reads them through FormComposerHost at the moment it needs them.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "ComposerState.h"
#include "FormComposerHost.h"
#include "printing/Printer.h"

class DialogProvider;
class ImageControl;
class PrinterBackend;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class TColorDialog;
class TOpenPictureDialog;
class TPrinterSetupDialog;
class TRadioGroup;
class TUpDown;
enum class TUDBtnType;

class TpcxForm : public QWidget {
 public:
  // printer: the printer current at start, null when the system has none.
  TpcxForm(DialogProvider& dialogs, std::unique_ptr<PrinterBackend> printer,
           QWidget* parent = nullptr);
  ~TpcxForm() override;

  TPrinterSetupDialog* PrinterSetupDialog;
  TOpenPictureDialog* OpenPictureDialog1;
  QTimer* PrtWaitTimer;
  TColorDialog* BorderColorDialog;
  QStatusBar* StatusBar1;
  QTabWidget* PageControl1;
  QWidget* ControlTabSheet;
  QPushButton* OpenButton;
  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* NumberEdit;
  TUpDown* NumberOfUpDown;
  TRadioGroup* BorderRadioGroup;
  QPushButton* BorderButton;
  QPushButton* ExitButton;
  QCheckBox* ColorBWImageCheckBox;
  QWidget* PrintTabSheet;
  QPushButton* PrintSetupButton;
  QPushButton* PrintPreveiwButton;
  QPlainTextEdit* Memo2;
  QLabel* PrtWaitLabel;
  QWidget* AboutTabSheet;
  ImageControl* Image2;
  QPlainTextEdit* AboutMemo;
  QTabWidget* PageControl2;
  QWidget* ImageTabSheet;
  ImageControl* MainImage;
  QWidget* PrtPreviewTabSheet;
  ImageControl* PreviewImage;
  QPushButton* PrintSheetButton;
  QPushButton* PrtInfoButton;
  QCheckBox* PrintBlankCheckBox;

  void FormCreate();
  void FormActivate();
  void PrtWaitTimerTimer();
  void OpenButtonClick();
  void BorderRadioGroupClick();
  void BorderButtonClick();
  void NumberOfUpDownClick(TUDBtnType button);
  void PrintPreveiwButtonClick();
  void ExitButtonClick();
  void PrintSetupButtonClick();
  void PrintSheetButtonClick();
  void PrtInfoButtonClick();
  void PrintBlankCheckBoxClick();

  // The composition pipeline over this window's options, state and printer.
  void ComposeVignel();

  // Takes fileName as if chosen in the open dialog and composes it, as the open button does; before
  // the window's first activation the first composition takes it instead. A picture given on the
  // command line, or dropped on the window, comes in here.
  void OpenPicture(const std::string& fileName);

  // The printing indicator's switches: enabling a running timer leaves its countdown alone.
  void SetPrtWaitTimerEnabled(bool enabled);
  void ShowPrintingIndicator();

  ComposerState& State() { return state_; }
  PrinterMetrics& Metrics() { return metrics_; }
  TPrinter& Printer() { return printer_; }
  DialogProvider& Dialogs() { return dialogs_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateStatusBar();
  void CreateControlTab();
  void CreatePrintTab();
  void CreateAboutTab();
  void CreateImageTabs();
  void SetTabOrder();
  void NameControls();
  void DescribeViews();
  void ConnectHandlers();
  void RunPrint(const std::function<void()>& print);
  void SettleStartUpPrinter();

  DialogProvider& dialogs_;
  ComposerState state_;
  PrinterMetrics metrics_;
  TPrinter printer_;
  FormComposerHost host_;
  bool centred_ = false;
};
