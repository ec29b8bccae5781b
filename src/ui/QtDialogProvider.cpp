/*
 * Runs each dialog modally and passes its result on only when the user accepts it, so a cancelled
 * dialog leaves the caller's value as it was. The printer setup carries state between calls:
 * lastChoice_ seeds the next dialog and is replaced only after OK. The picture folder is kept
 * outside the class, through LastPictureFolder and KeepPictureFolder.
 */
#include "QtDialogProvider.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "OpenPictureWindow.h"
#include "PictureFolder.h"
#include "printing/Printer.h"

namespace {

QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).baseName(); }

}  // namespace

QtDialogProvider::QtDialogProvider() { lastChoice_.PdfFileName = DefaultPdfFileName(); }

std::string QtDialogProvider::DefaultPdfFileName() {
  return QDir::home().filePath(QStringLiteral("vignel-sheet.pdf")).toStdString();
}

bool QtDialogProvider::ExecuteOpenPicture(QWidget* parent, std::string& fileName) {
  OpenPictureWindow dialog(parent, QString::fromStdString(fileName));
  // Only a call without a file name starts in the kept folder. The isDir check passes over a
  // folder that has since been removed.
  if (fileName.empty()) {
    const QString folder = QString::fromStdString(LastPictureFolder());
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName = chosen.front().toStdString();
  // Only the folder part is kept: choosing /home/pics/cat.png keeps /home/pics.
  KeepPictureFolder(QFileInfo(chosen.front()).absolutePath().toStdString());
  return true;
}

bool QtDialogProvider::ExecuteColor(QWidget* parent, TColor& color) {
  QColorDialog dialog(QColor(GetRValue(color), GetGValue(color), GetBValue(color)), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QColor chosen = dialog.selectedColor();
  color = RGB(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

std::unique_ptr<PrinterBackend> QtDialogProvider::ExecutePrinterSetup(
    QWidget* parent, const PrinterBackend* current) {
  PrinterSetupChoice initial = lastChoice_;
  // The printer in use wins over the remembered name, while paper, PDF settings and extras still
  // come from the last OK.
  if (current != nullptr) initial.PrinterName = current->Name();
  PrinterSetupWindow dialog(parent, initial);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  PrinterSetupChoice chosen = dialog.Choice();
  std::unique_ptr<PrinterBackend> backend = PrinterSetupWindow::MakeBackend(chosen);
  // The choice is moved only after the backend is made, so an exception from MakeBackend leaves
  // the earlier choice remembered.
  lastChoice_ = std::move(chosen);
  return backend;
}

void QtDialogProvider::ShowMessage(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, ProgramName(), QString::fromStdString(text), QMessageBox::Ok,
                  parent);
  box.exec();
}

void QtDialogProvider::ShowError(QWidget* parent, const std::string& title,
                                 const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok, parent);
  box.exec();
}
