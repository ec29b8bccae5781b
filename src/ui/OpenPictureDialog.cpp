/*
 * Runs the open dialog through the provider and remembers the accepted file.
 */
#include "OpenPictureDialog.h"

#include <QWidget>

#include "DialogProvider.h"

TOpenPictureDialog::TOpenPictureDialog(DialogProvider& dialogs, QWidget* owner)
    : QObject(owner), dialogs_(dialogs), owner_(owner) {
  setObjectName("OpenPictureDialog1");
}

bool TOpenPictureDialog::Execute() {
  // Works on a copy, so a cancelled dialog leaves FileName alone.
  std::string chosen = FileName;
  if (!dialogs_.ExecuteOpenPicture(owner_, chosen)) return false;
  FileName = chosen;
  return true;
}
