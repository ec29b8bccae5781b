/*
 * Runs the colour dialog on a copy of Color, so that cancelling leaves the last accepted colour in
 * place.
 */
#include "ColorDialog.h"

#include <QWidget>

#include "DialogProvider.h"

TColorDialog::TColorDialog(DialogProvider& dialogs, QWidget* owner)
    : QObject(owner), dialogs_(dialogs), owner_(owner) {
  setObjectName("BorderColorDialog");
}

bool TColorDialog::Execute() {
  TColor chosen = Color;
  if (!dialogs_.ExecuteColor(owner_, chosen)) return false;
  Color = chosen;
  return true;
}
