// The printer setup dialog on the Print to File (PDF) printer alone, with no printing system: its
// custom size and its margins.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <QString>

#include "PrinterSetupLists.h"
#include "PrinterSetupWindow.h"
#include "TestSupport.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace {

// A custom size on the file printer is the sheet whose sides the two fields give.
TEST(PrinterSetupFileTest, CustomSizeIsTheSheetOfTheFields) {
  TempDir dir;
  PrinterSetupChoice initial;
  initial.PrinterName = kPdfFilePrinterName;
  initial.PdfFileName = (dir.Path() / "sheet.pdf").string();
  initial.PdfDpi = 600;
  PrinterSetupWindow dialog(nullptr, {}, initial);
  QComboBox* papers = List(dialog, "Papers");
  papers->setCurrentIndex(papers->findText(QStringLiteral("Custom size")));
  auto* width = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("CustomWidth"));
  auto* height = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("CustomHeight"));
  ASSERT_TRUE(width->isEnabled());
  width->setValue(3.5);
  height->setValue(5);
  const PrinterSetupChoice choice = dialog.Choice();
  EXPECT_EQ(choice.PdfDpi, 600);
  const PageGeometry geometry = PrinterSetupWindow::MakeBackend(choice)->Geometry();
  EXPECT_EQ(geometry.PhysicalWidth, 2100);
  EXPECT_EQ(geometry.PhysicalHeight, 3000);
  EXPECT_EQ(geometry.PageWidth, 2100 - 300);
}

// OK on margins that leave nothing of the paper keeps the dialog open and says why.
TEST(PrinterSetupFileTest, MarginsLeavingNoAreaKeepTheDialogOpen) {
  PrinterSetupChoice initial;
  initial.PrinterName = kPdfFilePrinterName;
  initial.Setup.PaperSize =
      QPageSize(QSizeF(4, 6), QPageSize::Inch, QString(), QPageSize::ExactMatch);
  initial.PdfMarginsInches = QMarginsF(2, 0.25, 2, 0.25);
  PrinterSetupWindow dialog(nullptr, {}, initial);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("PrinterStatus"));
  ASSERT_NE(status, nullptr);
  EXPECT_NE(status->text().indexOf(QStringLiteral("no printable area")), -1)
      << status->text().toStdString();

  dialog.findChild<QDoubleSpinBox*>(QStringLiteral("MarginLeft"))->setValue(1.5);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
