#pragma once
// The picture-open dialog component: keeps the last file chosen with OK.

#include <QObject>

#include <string>

class DialogProvider;
class QWidget;

class TOpenPictureDialog : public QObject {
 public:
  // The one file-type entry: shown exactly so, listing *.bmp, *.jpg and *.jpeg.
  static constexpr const char* Filter = "Bitmaps/Jpegs (*.bmp,*.jpg,*.jpeg)";

  TOpenPictureDialog(DialogProvider& dialogs, QWidget* owner);

  // Shows the dialog; true on OK, and only then FileName changes.
  bool Execute();

  std::string FileName;  // empty until the user picks a file

 private:
  DialogProvider& dialogs_;
  QWidget* owner_;
};
