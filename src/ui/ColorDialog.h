#pragma once
// The colour dialog component: Color starts black and changes only when the user chooses OK.

#include <QObject>

#include "graphics/Color.h"

class DialogProvider;
class QWidget;

class TColorDialog : public QObject {
 public:
  TColorDialog(DialogProvider& dialogs, QWidget* owner);

  // Shows the dialog; true on OK, and only then Color changes.
  bool Execute();

  TColor Color = clBlack;

 private:
  DialogProvider& dialogs_;
  QWidget* owner_;
};
