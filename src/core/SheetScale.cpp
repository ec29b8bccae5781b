/*
 * Converts between nominal and device pixels, rounding each box from its own nominal position
 * rather than from its neighbour's.
 */
#include "SheetScale.h"

#include <cmath>

#include "graphics/Canvas.h"

namespace {

// floor(value + 0.5) sends halves upwards for negatives too: -2.5 gives -2, where std::round would
// give -3.
int Nearest(double value) { return static_cast<int>(std::floor(value + 0.5)); }

}  // namespace

int ScaledLength(double nominalLength, double scale) { return Nearest(nominalLength / scale); }

ScaledPlace ScaledSpan(double nominalStart, double nominalLength, double scale) {
  const int length = ScaledLength(nominalLength, scale);
  const double middle = (nominalStart + nominalLength / 2) / scale;
  // Start 10, length 5 and scale 0.8 give length 6 and middle 15.625, so the start is 12.625,
  // rounded to 13.
  return ScaledPlace{Nearest(middle - length / 2.0), length};
}

TRect ScaledRect(const TRect& nominal, const PrinterScale& scale) {
  if (scale.IsNone()) return nominal;
  const ScaledPlace across = ScaledSpan(nominal.Left, nominal.Width(), scale.Across);
  const ScaledPlace down = ScaledSpan(nominal.Top, nominal.Height(), scale.Down);
  return Rect(across.Start, down.Start, across.Start + across.Length, down.Start + down.Length);
}

int NominalLength(int deviceLength, double scale) {
  // A product meant to be whole (3000 x 0.9) must not lose a pixel to its binary fraction.
  return static_cast<int>(std::floor(deviceLength * scale + 1e-9));
}
