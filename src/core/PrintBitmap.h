#pragma once
// One bitmap onto the page of an open print job.

struct TRect;
class TBitmap;
class TPrinter;

// Draws the whole bitmap stretched into r of the open job's page.
void PrintBitmap(TPrinter& printer, const TRect& r, const TBitmap& bitmap);
