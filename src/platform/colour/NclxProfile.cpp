#include "colour/NclxProfile.h"

// The code points and their values are ITU-T H.273's tables 2 (colour primaries) and 3 (transfer
// characteristics); PQ is SMPTE ST 2084's curve, HLG ARIB STD-B67's, as BT.2100 gives both.

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "colour/ColorProfile.h"

namespace {

constexpr std::uint16_t kBt709 = 1;
constexpr std::uint16_t kUnspecified = 2;
constexpr std::uint16_t kSrgbTransfer = 13;
constexpr std::uint16_t kPqTransfer = 16;
constexpr std::uint16_t kHlgTransfer = 18;

struct Primaries {
  std::uint16_t Code;
  cmsCIExyYTRIPLE Rgb;
  cmsCIExyY White;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC{0.310, 0.316, 1.0};

constexpr Primaries kPrimaries[] = {
    {1, {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}, kD65},  // BT.709, sRGB
    {4, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}, kIlluminantC},  // BT.470 M
    {5, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}, kD65},          // BT.601 625 lines
    {6, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, kD65},    // BT.601 525 lines
    {7, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, kD65},    // SMPTE 240M
    {8, {{0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}}, kIlluminantC},  // film
    {9, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, kD65},    // BT.2020, BT.2100
    {11, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, {0.314, 0.351, 1}},  // DCI-P3
    {12, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, kD65},  // Display P3
    {22, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}, kD65},  // EBU Tech 3213
};

const Primaries* FindPrimaries(std::uint16_t code) {
  if (code == kUnspecified) code = kBt709;
  for (const Primaries& known : kPrimaries) {
    if (known.Code == code) return &known;
  }
  return nullptr;
}

struct CurveFree {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// lcms's parametric curve 4: Y = (a X + b)^g from X = d on, Y = c X below, as {g, a, b, c, d}.
Curve Parametric(const cmsFloat64Number (&parameters)[5]) {
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// The inverse of a camera curve V = alpha L^0.45 - (alpha - 1) above the knee, V = slope L below.
Curve InverseCameraCurve(double alpha, double slope, double kneeSignal) {
  return Parametric({1 / 0.45, 1 / alpha, (alpha - 1) / alpha, 1 / slope, kneeSignal});
}

// A curve given by a function from signal to light relative to paper white, clipped at white.
template <typename Light>
Curve Tabulated(Light light) {
  constexpr int kEntries = 4096;
  std::vector<cmsFloat32Number> table(kEntries);
  for (int at = 0; at < kEntries; ++at)
    table[at] = static_cast<cmsFloat32Number>(
        std::clamp(light(static_cast<double>(at) / (kEntries - 1)), 0.0, 1.0));
  return Curve(cmsBuildTabulatedToneCurveFloat(nullptr, kEntries, table.data()));
}

// BT.2408's reference white, which prints as paper white.
constexpr double kReferenceWhiteNits = 203;

double PqNits(double signal) {
  constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double power = std::pow(signal, 1 / m2);
  return 10000 * std::pow(std::max(power - c1, 0.0) / (c2 - c3 * power), 1 / m1);
}

// HLG's scene light, shown on BT.2100's 1000 cd/m2 display (system gamma 1.2), taken per channel
// rather than through the luminance, which is near enough for colours below white.
double HlgNits(double signal) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  const double scene =
      signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
  return 1000 * std::pow(scene, 1.2);
}

std::optional<Curve> TransferCurve(std::uint16_t code) {
  switch (code) {
    case kUnspecified:
    case kSrgbTransfer:
      return Parametric({2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045});
    case 1:   // BT.709
    case 6:   // BT.601
    case 11:  // IEC 61966-2-4, BT.709's curve extended below black
    case 12:  // BT.1361, likewise
    case 14:  // BT.2020 10 bits
    case 15:  // BT.2020 12 bits
      return InverseCameraCurve(1.099, 4.5, 0.081);
    case 7:  // SMPTE 240M
      return InverseCameraCurve(1.1115, 4.0, 0.0913);
    case 4:
      return Curve(cmsBuildGamma(nullptr, 2.2));
    case 5:
      return Curve(cmsBuildGamma(nullptr, 2.8));
    case 8:
      return Curve(cmsBuildGamma(nullptr, 1.0));
    case kPqTransfer:
      return Tabulated([](double signal) { return PqNits(signal) / kReferenceWhiteNits; });
    case kHlgTransfer:
      return Tabulated([](double signal) { return HlgNits(signal) / kReferenceWhiteNits; });
    default:
      return std::nullopt;
  }
}

std::vector<std::uint8_t> SavedProfile(cmsHPROFILE profile) {
  std::vector<std::uint8_t> saved;
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size)) return saved;
  saved.resize(size);
  if (!cmsSaveProfileToMem(profile, saved.data(), &size)) saved.clear();
  return saved;
}

}  // namespace

std::vector<std::uint8_t> NclxIccProfile(const NclxColour& nclx, const std::string& fileName) {
  const bool srgbPrimaries = nclx.Primaries == kBt709 || nclx.Primaries == kUnspecified;
  const bool srgbTransfer = nclx.Transfer == kSrgbTransfer || nclx.Transfer == kUnspecified;
  if (srgbPrimaries && srgbTransfer) return {};
  const std::string described = "colour description (nclx primaries " +
                                std::to_string(nclx.Primaries) + ", transfer " +
                                std::to_string(nclx.Transfer) + ")";
  const Primaries* primaries = FindPrimaries(nclx.Primaries);
  std::optional<Curve> curve = TransferCurve(nclx.Transfer);
  if (primaries == nullptr || !curve) {
    WarnColoursTakenAsSrgb(fileName, described + " is not one this program converts");
    return {};
  }
  std::vector<std::uint8_t> saved;
  if (*curve) {
    cmsToneCurve* curves[3] = {curve->get(), curve->get(), curve->get()};
    if (cmsHPROFILE profile = cmsCreateRGBProfile(&primaries->White, &primaries->Rgb, curves)) {
      saved = SavedProfile(profile);
      cmsCloseProfile(profile);
    }
  }
  if (saved.empty()) WarnColoursTakenAsSrgb(fileName, described + " cannot be used");
  return saved;
}
