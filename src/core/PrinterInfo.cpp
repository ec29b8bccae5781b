#include "PrinterInfo.h"

#include "ComposerState.h"
#include "PrintLayout.h"
#include "printing/Printer.h"

void ReadPrinterInfo(PrinterMetrics& metrics, TPrinter& printer) {
  const int pageWidth = printer.PageWidth();
  const int pageHeight = printer.PageHeight();
  const HDC device = printer.Handle();
  const int physicalWidth = GetDeviceCaps(device, PHYSICALWIDTH);
  const int physicalHeight = GetDeviceCaps(device, PHYSICALHEIGHT);
  const int offsetX = GetDeviceCaps(device, PHYSICALOFFSETX);
  const int offsetY = GetDeviceCaps(device, PHYSICALOFFSETY);
  // Stored only once every query has answered, so a printer error changes no field.
  metrics =
      MetricsFromDevice(pageWidth, pageHeight, physicalWidth, physicalHeight, offsetX, offsetY);
}
