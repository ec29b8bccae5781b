#pragma once
// Colour profiles the tests and benchmarks tag their pictures with, made by lcms the way editors
// and cameras embed them.

#include <lcms2.h>

#include <cstdint>
#include <vector>

// Adobe RGB (1998): D65 white, its three primaries, a pure 563/256 gamma.
inline std::vector<std::uint8_t> AdobeRgbIccBytes() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// The payload of a JPEG APP2 marker holding the whole profile: "ICC_PROFILE", part 1 of 1.
inline std::vector<std::uint8_t> IccProfileBlock(const std::vector<std::uint8_t>& profile) {
  std::vector<std::uint8_t> block = {'I', 'C', 'C', '_', 'P', 'R', 'O',
                                     'F', 'I', 'L', 'E', 0,   1,   1};
  block.insert(block.end(), profile.begin(), profile.end());
  return block;
}
