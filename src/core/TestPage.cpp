#include "TestPage.h"

#include "ComposerState.h"
#include "PrintLayout.h"
#include "PrintSupport.h"
#include "PrinterInfo.h"
#include "SheetExtras.h"
#include "printing/Printer.h"

void PrintTestPage(PrinterMetrics& metrics, TPrinter& printer, const PrintExtras& extras) {
  ReadPrinterInfo(metrics, printer);
  const HDC device = printer.Handle();
  const TPoint shift = OffsetInDevicePixels(extras.Offset, GetDeviceCaps(device, LOGPIXELSX),
                                            GetDeviceCaps(device, LOGPIXELSY));
  DocumentScope document(printer);
  TCanvas& canvas = printer.Canvas();
  for (const TestPageStroke& stroke : TestPageStrokes(metrics)) {
    canvas.Pen = stroke.Pen;
    canvas.MoveTo(stroke.Points.front().X + shift.X, stroke.Points.front().Y + shift.Y);
    for (std::size_t k = 1; k < stroke.Points.size(); ++k)
      canvas.LineTo(stroke.Points[k].X + shift.X, stroke.Points[k].Y + shift.Y);
  }
  document.End();
}
