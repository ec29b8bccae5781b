#pragma once
// A printer's scale correction and the one rule by which the sheet meets it. A printer may print
// the page a fraction of a percent too small or too large, differently across and down; its scale
// is the length it prints over the length asked. The sheet is laid out as always, in "nominal"
// pixels of 1/dpi inch on paper, and each box (a vignel, a dash of a cut guide, a mark of a ruler)
// is then placed in device pixels by ScaledSpan, each edge within three quarters of a device pixel
// of where the scale puts it: nothing is added up from rounded steps, so nothing drifts.

struct TRect;

struct PrinterScale {
  double Across = 1.0;  // 0.996: a line 10 in long across the page prints 9.96 in long
  double Down = 1.0;
  bool IsNone() const { return Across == 1.0 && Down == 1.0; }
  bool operator==(const PrinterScale&) const = default;
};

// A box's place along one axis, in device pixels.
struct ScaledPlace {
  int Start = 0;
  int Length = 0;
  bool operator==(const ScaledPlace&) const = default;
};

// A length of nominal pixels as device pixels: length / scale, to the nearest (halves up).
int ScaledLength(double nominalLength, double scale);

// The box from nominal start, nominalLength long: ScaledLength(nominalLength) device pixels,
// centred on where the scale puts the box's middle (to the nearest pixel, halves up). With a scale
// of 1 and whole nominal pixels, the box as it is.
ScaledPlace ScaledSpan(double nominalStart, double nominalLength, double scale);

// A rectangle of nominal pixels placed by ScaledSpan across and down.
TRect ScaledRect(const TRect& nominal, const PrinterScale& scale);

// The nominal pixels a device length covers on paper: deviceLength x scale, whole ones only, so
// that a sheet laid out within them is placed within the device length.
int NominalLength(int deviceLength, double scale);
