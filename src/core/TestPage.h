#pragma once
// The printer alignment test page.

struct PrinterMetrics;
class TPrinter;

void PrintTestPage(PrinterMetrics& metrics, TPrinter& printer);
