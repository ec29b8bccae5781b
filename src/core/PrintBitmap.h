#pragma once
// One bitmap onto the page of an open print job.

#include <string>

struct TRect;
class TBitmap;
class TPrinter;

// Draws the whole bitmap stretched into r of the open job's page.
void PrintBitmap(TPrinter& printer, const TRect& r, const TBitmap& bitmap);

// Requires of the memory budget, before a vignel of width x height pixels is made, the vignel and
// what printing it will hold besides: the DIB of its rows on the page that PrintBitmap hands the
// printer, and the copies the printer makes of that (TPrinter::PrintCopyBytes). what names the
// vignel in the refusal (EOverBudget), which so comes before any of the work.
void RequireVignelAndPrintCopies(TPrinter& printer, int width, int height, const std::string& what);
