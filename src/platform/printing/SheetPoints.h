#pragma once
// A sheet as a printer describes it, in points, held portrait: a PPD's own unit; IPP's hundredths
// of a millimetre are kPointsPerHmm points each.

struct SheetPoints {
  double Width = 0;
  double Length = 0;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // unprintable margins
};
constexpr double kPointsPerHmm = 72.0 / 2540;
