#pragma once
// The picture-open dialog: Qt's own (not the desktop's) file dialog with one file-type entry and a
// preview pane showing the picture under the cursor.

#include <QFileDialog>

class QLabel;

class OpenPictureWindow : public QFileDialog {
 public:
  // fileName: the file chosen last, empty for none.
  OpenPictureWindow(QWidget* parent, const QString& fileName);

  QLabel* Preview() const { return preview_; }

 private:
  void ListPictures();
  void ShowPreview(const QString& path);

  QLabel* preview_;
};
