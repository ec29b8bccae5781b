#pragma once
// Colours described by code points instead of an ICC profile: the "nclx" colour box of HEIF and
// AVIF pictures, whose numbers are those of ITU-T H.273 (as in video). The description is turned
// into an RGB profile made by Little CMS, so that such a picture is converted to sRGB exactly as
// one with an embedded profile is.

#include <cstdint>
#include <string>
#include <vector>

// H.273's colour_primaries and transfer_characteristics. The matrix_coefficients are not here:
// they lead from the stored YCbCr to RGB, which the decoder does before any of this.
struct NclxColour {
  std::uint16_t Primaries = 2;  // 2: unspecified
  std::uint16_t Transfer = 2;
};

// An ICC profile of the RGB that nclx describes, converted to sRGB as an embedded one is; empty for
// sRGB itself (BT.709 primaries with the sRGB curve, unspecified taken as either), and, with the
// profile warning naming fileName, for code points that cannot be converted (the picture is then
// taken as sRGB).
// PQ and HLG pictures are brought down to paper white: their reference white (203 cd/m2, BT.2408)
// prints as white, and what is brighter is clipped.
std::vector<std::uint8_t> NclxIccProfile(const NclxColour& nclx, const std::string& fileName);
