#pragma once
// The printer setup dialog component: OK makes the chosen printer, paper and orientation current
// for every later use of the program's printer; cancel changes nothing.

#include <QObject>

class DialogProvider;
class QWidget;
class TPrinter;

class TPrinterSetupDialog : public QObject {
 public:
  TPrinterSetupDialog(DialogProvider& dialogs, TPrinter& printer, QWidget* owner);

  // Shows the dialog; true on OK.
  bool Execute();

 private:
  DialogProvider& dialogs_;
  TPrinter& printer_;
  QWidget* owner_;
};
