#pragma once
// The test page's two rulers, by which a user measures what the printer makes of a length: one
// across the printable area near its top, one down it near its left, each as long as the area
// allows. Marks every 1/16 inch on one side of the ruler, every millimetre on the other, longer
// at the halves, quarters and eighths, and at every 5 mm and centimetre; numbered at every inch
// and every centimetre. Where the marks go is plain arithmetic in nominal device pixels; the test
// page places each mark by the printer's scale as it places every box of a sheet.

#include <string>
#include <vector>

#include "graphics/Canvas.h"
#include "printing/Length.h"

struct PrinterMetrics;

struct RulerLabel {
  TPoint At;  // the label's top left
  std::string Text;
};

struct TestPageRulers {
  std::vector<TRect> Marks;
  std::vector<RulerLabel> Labels;
  // What each ruler asks to be measured: from its 0 to its last whole inch.
  Length AcrossLength;
  Length DownLength;
};

// The rulers on a printable area of metrics at dpiX x dpiY. Empty when the area is too small to
// hold an inch of either.
TestPageRulers RulersFor(const PrinterMetrics& metrics, int dpiX, int dpiY);

// The height of the rulers' numbers, in pixels at dpi.
int RulerLabelHeight(int dpi);

// The line that tells the user what to measure: "rulers: measure 0 to 7 in across and 0 to 9 in
// down, and give both with --measured".
std::string RulerLengthsLine(const TestPageRulers& rulers);
