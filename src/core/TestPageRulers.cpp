#include "TestPageRulers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ComposerState.h"

namespace {

// Lengths of the marks and the rulers' places, in thousandths of an inch.
constexpr int kZeroInset = 250;      // from the printable area's edge to the ruler's 0
constexpr int kAcrossBaseline = 500;  // the across ruler's line, from the area's top
constexpr int kDownBaseline = 500;    // the down ruler's line, from the area's left
constexpr int kDownStart = 1000;      // the down ruler's 0, below the across ruler and its numbers
constexpr int kLabelGap = 30;
constexpr int kLabelHeight = 120;

int Thousandths(int thousandths, int dpi) {
  return static_cast<int>(std::floor(static_cast<double>(thousandths) * dpi / 1000 + 0.5));
}

// The 1/16 inch mark k: the whole inches longest, then halves, quarters, eighths.
int SixteenthMark(int k) {
  if (k % 16 == 0) return 250;
  if (k % 8 == 0) return 180;
  if (k % 4 == 0) return 130;
  if (k % 2 == 0) return 90;
  return 60;
}

int MillimetreMark(int m) {
  if (m % 10 == 0) return 200;
  if (m % 5 == 0) return 140;
  return 80;
}

struct Axis {
  int Zero;     // the ruler's 0, along it
  int Room;     // pixels from its 0 the ruler may run
  int Dpi;      // along it
  int Baseline;  // across it
  int DpiAcross;
  bool Down;
};

// A box drawn along the axis from `along` `width` long and across it from `from` to `to`.
TRect Box(const Axis& axis, int along, int width, int from, int to) {
  return axis.Down ? Rect(from, along, to, along + width) : Rect(along, from, along + width, to);
}

// The marks and numbers of one ruler; returns its whole inches.
int AddRuler(const Axis& axis, TestPageRulers& rulers) {
  const int width = std::max(1, axis.Dpi / 300);
  const auto at = [&](double inches) { return axis.Zero + static_cast<int>(std::floor(inches * axis.Dpi + 0.5)); };
  const int sixteenths = static_cast<int>(std::int64_t{axis.Room - width} * 16 / axis.Dpi);
  for (int k = 0; k <= sixteenths; ++k) {
    const int length = Thousandths(SixteenthMark(k), axis.DpiAcross);
    rulers.Marks.push_back(Box(axis, at(k / 16.0), width, axis.Baseline - length, axis.Baseline));
    if (k % 16 == 0 && k > 0) {
      const int across = axis.Baseline - length - Thousandths(kLabelGap + kLabelHeight, axis.DpiAcross);
      const int along = at(k / 16.0) + width + 2;
      rulers.Labels.push_back(RulerLabel{axis.Down ? TPoint{across, along} : TPoint{along, across},
                                         std::to_string(k / 16) + " in"});
    }
  }
  const int millimetres = static_cast<int>(std::int64_t{axis.Room - width} * 254 / (10 * axis.Dpi));
  for (int m = 0; m <= millimetres; ++m) {
    const int length = Thousandths(MillimetreMark(m), axis.DpiAcross);
    rulers.Marks.push_back(Box(axis, at(m / 25.4), width, axis.Baseline, axis.Baseline + length));
    if (m % 10 == 0 && m > 0) {
      const int across = axis.Baseline + length + Thousandths(kLabelGap, axis.DpiAcross);
      const int along = at(m / 25.4) + width + 2;
      rulers.Labels.push_back(RulerLabel{axis.Down ? TPoint{across, along} : TPoint{along, across},
                                         std::to_string(m / 10) + " cm"});
    }
  }
  return sixteenths / 16;
}

}  // namespace

TestPageRulers RulersFor(const PrinterMetrics& metrics, int dpiX, int dpiY) {
  TestPageRulers rulers;
  if (dpiX <= 0 || dpiY <= 0) return rulers;
  const int zeroX = Thousandths(kZeroInset, dpiX);
  const int downZero = Thousandths(kDownStart, dpiY);
  const Axis across{zeroX, metrics.PageWidth - 2 * zeroX, dpiX, Thousandths(kAcrossBaseline, dpiY),
                    dpiY, false};
  const Axis down{downZero, metrics.PageHeight - downZero - Thousandths(kZeroInset, dpiY), dpiY,
                  Thousandths(kDownBaseline, dpiX), dpiX, true};
  if (across.Room < dpiX || down.Room < dpiY) return rulers;
  rulers.AcrossLength = Length::Inches(AddRuler(across, rulers));
  rulers.DownLength = Length::Inches(AddRuler(down, rulers));
  return rulers;
}

int RulerLabelHeight(int dpi) { return std::max(1, Thousandths(kLabelHeight, dpi)); }

std::string RulerLengthsLine(const TestPageRulers& rulers) {
  return "rulers: measure 0 to " + std::to_string(rulers.AcrossLength.Units / Length::kUnitsPerInch) +
         " in across and 0 to " + std::to_string(rulers.DownLength.Units / Length::kUnitsPerInch) +
         " in down, and give both with --measured";
}
