#pragma once
// The real dialogs, on Qt widgets. The printer setup dialog remembers the last choice made with OK.

#include "DialogProvider.h"
#include "PrinterSetupWindow.h"

class QtDialogProvider : public DialogProvider {
 public:
  QtDialogProvider();

  // Where "Print to File (PDF)" writes until the user names another file: vignel-sheet.pdf in the
  // home folder.
  static std::string DefaultPdfFileName();

  bool ExecuteOpenPicture(QWidget* parent, std::string& fileName) override;
  bool ExecuteColor(QWidget* parent, TColor& color) override;
  std::unique_ptr<PrinterBackend> ExecutePrinterSetup(QWidget* parent,
                                                      const PrinterBackend* current) override;
  PrintExtras ChosenPrintExtras() const override { return lastChoice_.Extras; }
  void ShowMessage(QWidget* parent, const std::string& text) override;
  void ShowError(QWidget* parent, const std::string& title, const std::string& text) override;

 private:
  PrinterSetupChoice lastChoice_;
};
