#pragma once
// Printing the alignment test page.

#include "SheetExtras.h"

struct PrinterMetrics;
class TPrinter;

// The printer alignment test page, moved by the extras' printer offset (its lines may then leave
// the page in part; they are cut off there).
void PrintTestPage(PrinterMetrics& metrics, TPrinter& printer, const PrintExtras& extras = {});
