#include "TestPage.h"

#include "ComposerState.h"
#include "PrintLayout.h"
#include "PrintSupport.h"
#include "printing/Printer.h"
#include "PrinterInfo.h"

void PrintTestPage(PrinterMetrics& metrics, TPrinter& printer) {
  ReadPrinterInfo(metrics, printer);
  DocumentScope document(printer);
  TCanvas& canvas = printer.Canvas();
  for (const TestPageStroke& stroke : TestPageStrokes(metrics)) {
    canvas.Pen = stroke.Pen;
    canvas.MoveTo(stroke.Points.front().X, stroke.Points.front().Y);
    for (std::size_t k = 1; k < stroke.Points.size(); ++k)
      canvas.LineTo(stroke.Points[k].X, stroke.Points[k].Y);
  }
  document.End();
}
