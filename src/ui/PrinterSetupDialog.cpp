/*
 * Runs the setup dialog through the provider and moves the backend it returns into the printer; a
 * null result means cancel and leaves the current backend in place.
 */
#include "PrinterSetupDialog.h"

#include <QWidget>

#include "DialogProvider.h"
#include "printing/Printer.h"

TPrinterSetupDialog::TPrinterSetupDialog(DialogProvider& dialogs, TPrinter& printer, QWidget* owner)
    : QObject(owner), dialogs_(dialogs), printer_(printer), owner_(owner) {
  setObjectName("PrinterSetupDialog");
}

bool TPrinterSetupDialog::Execute() {
  std::unique_ptr<PrinterBackend> chosen = dialogs_.ExecutePrinterSetup(owner_, printer_.Backend());
  if (!chosen) return false;
  printer_.SetBackend(std::move(chosen));
  return true;
}
