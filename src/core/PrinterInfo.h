#pragma once
// The current printer's page geometry.

struct PrinterMetrics;
class TPrinter;

void ReadPrinterInfo(PrinterMetrics& metrics, TPrinter& printer);
