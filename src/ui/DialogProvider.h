#pragma once
// Every modal dialog the window can open goes through this seam, so that tests answer them without
// a user: the picture-open, colour and printer-setup dialogs, the message box and the error box.

#include <memory>
#include <string>

#include "SheetExtras.h"
#include "graphics/Color.h"

class QWidget;
class PrinterBackend;

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;

  // The picture-open dialog, starting at fileName. On OK stores the chosen file and returns true.
  virtual bool ExecuteOpenPicture(QWidget* parent, std::string& fileName) = 0;
  // The colour dialog, starting at color. On OK stores the chosen colour and returns true.
  virtual bool ExecuteColor(QWidget* parent, TColor& color) = 0;
  // The printer setup dialog for the current printer (null when there is none). On OK returns the
  // printer chosen, with its paper and orientation; on cancel null.
  virtual std::unique_ptr<PrinterBackend> ExecutePrinterSetup(QWidget* parent,
                                                              const PrinterBackend* current) = 0;
  // The cut guides and printer offset last accepted in the printer setup dialog, for this session
  // only; none before the dialog has been used.
  virtual PrintExtras ChosenPrintExtras() const { return {}; }
  // A modal message with an OK button.
  virtual void ShowMessage(QWidget* parent, const std::string& text) = 0;
  // The modal error box: error icon, OK button.
  virtual void ShowError(QWidget* parent, const std::string& title, const std::string& text) = 0;
};
