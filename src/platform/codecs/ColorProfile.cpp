#include "codecs/ColorProfile.h"

// Little CMS does the colour work: the picture's profile as input, its built-in sRGB as output.
// Profiles with tables (made for photographs and for printing) are converted perceptually, as their
// makers meant; matrix profiles (Adobe RGB, Display P3, ProPhoto) relative colorimetric with black
// point compensation, which keeps in-gamut colours exact and dark detail open.
//
// lcms converts pixel by pixel through function pointers (unpack, evaluate, pack), some 15 ns a
// pixel, which for a 12-megapixel photo is more than the rest of its sheet together. So lcms
// converts a table once per picture instead, as its own precalculated transforms do: every grey
// level of a grey picture, a 33-point lattice over the RGB cube of a colour one, looked up per
// pixel by tetrahedral interpolation between the four lattice points around it (the method of
// lcms's own 8-bit transforms). CMYK pictures are rare and go through lcms pixel by pixel.

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "graphics/Bitmap.h"

namespace {

// 0xFFRRGGBB words as bytes in memory.
constexpr cmsUInt32Number kRowFormat =
    std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;
// Adobe CMYK is stored inverted (255 = no ink), which lcms calls the reversed flavour.
constexpr cmsUInt32Number kAdobeCmykFormat = TYPE_CMYK_8_REV;

ProfileWarningHandler& WarningHandler() {
  static ProfileWarningHandler handler;
  return handler;
}

void Warn(const std::string& message) {
  if (WarningHandler()) WarningHandler()(message);
}

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

cmsColorSpaceSignature ColourModelOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Grey32:
      return cmsSigGrayData;
    case PixelLayout::AdobeCmyk:
      return cmsSigCmykData;
    case PixelLayout::Rgb32:
      break;
  }
  return cmsSigRgbData;
}

const char* ColourModelName(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Grey32:
      return "greyscale";
    case PixelLayout::AdobeCmyk:
      return "CMYK";
    case PixelLayout::Rgb32:
      break;
  }
  return "RGB";
}

// Null when lcms cannot make the conversion. A transform that only fills a table is not optimised:
// lcms's optimising resamples the whole conversion, which takes longer than filling the table
// and is less exact.
enum class Use { PerPixel, Table };
cmsHTRANSFORM MakeTransform(cmsHPROFILE input, cmsUInt32Number inputFormat,
                            cmsUInt32Number outputFormat, Use use) {
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  const bool tables = cmsIsCLUT(input, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
  const cmsUInt32Number intent = tables ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
  const cmsUInt32Number flags = (tables ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION) |
                                (use == Use::Table ? cmsFLAGS_NOOPTIMIZE : 0);
  return cmsCreateTransform(input, inputFormat, srgb.get(), outputFormat, intent, flags);
}

struct TransformDeleter {
  void operator()(void* transform) const {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
  }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// lcms reports through a process-wide logger; what went wrong is told by the return values here.
void Silence(cmsContext, cmsUInt32Number, const char*) {}

constexpr int kGridPoints = 33;
constexpr int kGridSteps = kGridPoints - 1;

// A lattice point's colour, its three channels side by side in one word so that one multiply
// weighs all three: 8-bit levels with 4 bits of fraction, each in a lane of 21 bits, which holds
// the weighted sum of four points (weights summing to 256) without carrying into the next lane.
constexpr int kLaneBits = 21;
constexpr int kFractionBits = 4;
constexpr int kWeightBits = 8;
constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLaneBits) - 1;

std::uint64_t PackLanes(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  // lcms's 16-bit values to levels with 4 bits of fraction, rounded.
  const auto lane = [](std::uint16_t value) {
    return (std::uint64_t{value} * (255 << kFractionBits) + 32767) / 65535;
  };
  return lane(red) << (2 * kLaneBits) | lane(green) << kLaneBits | lane(blue);
}

// Where an 8-bit level lies on the lattice: the offset of the lattice step below it (in lattice
// entries, for each channel's stride) and how far past that step, in 1/256ths.
struct LatticePlaces {
  std::array<std::uint32_t, 256> redOffset;
  std::array<std::uint32_t, 256> greenOffset;
  std::array<std::uint32_t, 256> blueOffset;
  std::array<std::uint32_t, 256> fraction;
};

constexpr std::uint32_t kBlueStride = 1;
constexpr std::uint32_t kGreenStride = kGridPoints;
constexpr std::uint32_t kRedStride = kGridPoints * kGridPoints;

const LatticePlaces& PlacesOnLattice() {
  static const LatticePlaces places = [] {
    LatticePlaces made{};
    for (int level = 0; level < 256; ++level) {
      const int scaled = level * kGridSteps;
      const int step = std::min(scaled / 255, kGridSteps - 1);
      made.redOffset[level] = static_cast<std::uint32_t>(step) * kRedStride;
      made.greenOffset[level] = static_cast<std::uint32_t>(step) * kGreenStride;
      made.blueOffset[level] = static_cast<std::uint32_t>(step) * kBlueStride;
      made.fraction[level] = static_cast<std::uint32_t>(((scaled - step * 255) * 256 + 127) / 255);
    }
    return made;
  }();
  return places;
}

// The tetrahedron's second and third corners, from the low one, by the order of the fractions:
// bit 2 red >= green, bit 1 green >= blue, bit 0 red >= blue (3 and 4 cannot happen).
constexpr std::uint32_t kFirstCorner[8] = {kBlueStride, kBlueStride, kGreenStride, kGreenStride,
                                           kBlueStride, kRedStride,  kRedStride,   kRedStride};
constexpr std::uint32_t kSecondCorner[8] = {kGreenStride + kBlueStride, kGreenStride + kBlueStride,
                                            kGreenStride + kBlueStride, kRedStride + kGreenStride,
                                            kRedStride + kBlueStride,   kRedStride + kBlueStride,
                                            kRedStride + kGreenStride,  kRedStride + kGreenStride};

// The three lanes of a weighted sum, rounded to 8-bit levels, as 0xFFRRGGBB.
inline std::uint32_t Unpack(std::uint64_t sum) {
  constexpr int kShift = kFractionBits + kWeightBits;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (kShift - 1);
  sum += kHalf << (2 * kLaneBits) | kHalf << kLaneBits | kHalf;
  const auto red = static_cast<std::uint32_t>(sum >> (2 * kLaneBits) >> kShift);
  const auto green = static_cast<std::uint32_t>((sum >> kLaneBits & kLaneMask) >> kShift);
  const auto blue = static_cast<std::uint32_t>((sum & kLaneMask) >> kShift);
  return 0xFF000000u | std::min(red, 255u) << 16 | std::min(green, 255u) << 8 |
         std::min(blue, 255u);
}

}  // namespace

ColorTransform::~ColorTransform() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

std::unique_ptr<ColorTransform> ColorTransform::Make(void* profileHandle, PixelLayout layout) {
  auto* profile = static_cast<cmsHPROFILE>(profileHandle);
  std::unique_ptr<ColorTransform> made(new ColorTransform(layout));
  switch (layout) {
    case PixelLayout::AdobeCmyk:
      made->transform_ = MakeTransform(profile, kAdobeCmykFormat, kRowFormat, Use::PerPixel);
      if (made->transform_ == nullptr) return nullptr;
      break;
    case PixelLayout::Grey32: {
      const Transform transform(MakeTransform(profile, TYPE_GRAY_8, TYPE_RGB_16, Use::Table));
      if (!transform) return nullptr;
      std::array<std::uint8_t, 256> levels{};
      std::array<std::uint16_t, 256 * 3> converted{};
      for (int level = 0; level < 256; ++level) levels[level] = static_cast<std::uint8_t>(level);
      cmsDoTransform(transform.get(), levels.data(), converted.data(), 256);
      made->greyPixels_.resize(256);
      for (int level = 0; level < 256; ++level) {
        made->greyPixels_[level] = Unpack(
            PackLanes(converted[3 * level], converted[3 * level + 1], converted[3 * level + 2])
            << kWeightBits);
      }
      break;
    }
    case PixelLayout::Rgb32: {
      const Transform transform(MakeTransform(profile, TYPE_RGB_16, TYPE_RGB_16, Use::Table));
      if (!transform) return nullptr;
      // Red varies slowest, blue fastest.
      constexpr std::size_t kPoints = std::size_t{kGridPoints} * kGridPoints * kGridPoints;
      std::vector<std::uint16_t> points(3 * kPoints);
      std::size_t at = 0;
      for (int red = 0; red < kGridPoints; ++red) {
        for (int green = 0; green < kGridPoints; ++green) {
          for (int blue = 0; blue < kGridPoints; ++blue) {
            points[at++] = static_cast<std::uint16_t>(red * 65535 / kGridSteps);
            points[at++] = static_cast<std::uint16_t>(green * 65535 / kGridSteps);
            points[at++] = static_cast<std::uint16_t>(blue * 65535 / kGridSteps);
          }
        }
      }
      std::vector<std::uint16_t> converted(points.size());
      cmsDoTransform(transform.get(), points.data(), converted.data(),
                     static_cast<cmsUInt32Number>(kPoints));
      made->lattice_.resize(kPoints);
      for (std::size_t point = 0; point < kPoints; ++point) {
        made->lattice_[point] =
            PackLanes(converted[3 * point], converted[3 * point + 1], converted[3 * point + 2]);
      }
      break;
    }
  }
  return made;
}

std::unique_ptr<ColorTransform> ColorTransform::FromIcc(const std::vector<std::uint8_t>& bytes,
                                                        PixelLayout layout,
                                                        const std::string& fileName) {
  if (bytes.empty()) return nullptr;
  cmsSetLogErrorHandler(Silence);
  const Profile profile(
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!profile) {
    Warn(fileName + ": its colour profile cannot be read; the picture is taken as sRGB");
    return nullptr;
  }
  if (cmsGetColorSpace(profile.get()) != ColourModelOf(layout)) {
    Warn(fileName + ": its colour profile is not for " + ColourModelName(layout) +
         " pictures; the picture is taken as sRGB");
    return nullptr;
  }
  std::unique_ptr<ColorTransform> transform = Make(profile.get(), layout);
  if (!transform)
    Warn(fileName + ": its colour profile cannot be used; the picture is taken as sRGB");
  return transform;
}

std::unique_ptr<ColorTransform> ColorTransform::FromAdobeRgb(PixelLayout layout) {
  if (layout != PixelLayout::Rgb32) return nullptr;
  // Adobe RGB (1998): D65 white, its primaries, and a pure power curve of 563/256.
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{
      {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
  if (curve == nullptr) return nullptr;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  if (!profile) return nullptr;
  return Make(profile.get(), layout);
}

void ColorTransform::ConvertRow(std::uint32_t* row, int width) const {
  if (layout_ == PixelLayout::Rgb32) {
    ConvertRgbRow(row, width);
    return;
  }
  // Grey: the level is every colour channel's.
  for (int x = 0; x < width; ++x) row[x] = greyPixels_[row[x] & 0xFF];
}

void ColorTransform::ConvertRgbRow(std::uint32_t* row, int width) const {
  const LatticePlaces& places = PlacesOnLattice();
  const std::uint64_t* lattice = lattice_.data();
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = row[x];
    const unsigned red = pixel >> 16 & 0xFF;
    const unsigned green = pixel >> 8 & 0xFF;
    const unsigned blue = pixel & 0xFF;
    const std::uint32_t fr = places.fraction[red];
    const std::uint32_t fg = places.fraction[green];
    const std::uint32_t fb = places.fraction[blue];
    const std::uint64_t* base =
        lattice + places.redOffset[red] + places.greenOffset[green] + places.blueOffset[blue];
    // The tetrahedron of the lattice cube that holds the point: from the low corner along the axes
    // in the order of their fractions, largest first, to the high corner. Its corners' weights are
    // 256 - f1, f1 - f2, f2 - f3 and f3, none negative. Chosen without branches: photographs'
    // fine grain would make them mispredicted.
    const unsigned order = (fr >= fg ? 4u : 0u) | (fg >= fb ? 2u : 0u) | (fr >= fb ? 1u : 0u);
    const std::uint32_t first = kFirstCorner[order];
    const std::uint32_t second = kSecondCorner[order];
    const std::uint32_t f1 = std::max(fr, std::max(fg, fb));
    const std::uint32_t f3 = std::min(fr, std::min(fg, fb));
    const std::uint32_t f2 = fr + fg + fb - f1 - f3;
    const std::uint64_t sum = base[0] * (256 - f1) + base[first] * (f1 - f2) +
                              base[second] * (f2 - f3) +
                              base[kRedStride + kGreenStride + kBlueStride] * f3;
    row[x] = Unpack(sum);
  }
}

void ColorTransform::ConvertCmykRow(const std::uint8_t* cmyk, std::uint32_t* out, int width) const {
  if (width <= 0) return;
  // Four bytes in, four out, pixel by pixel: lcms reads each pixel before it writes it, so the
  // row may be converted where it lies.
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, out,
                 static_cast<cmsUInt32Number>(width));
  for (int x = 0; x < width; ++x) out[x] |= 0xFF000000u;
}

void ConvertToSrgb(TBitmap& bitmap, const std::vector<std::uint8_t>& profile,
                   const std::string& fileName, PixelLayout layout) {
  if (profile.empty() || bitmap.Empty()) return;
  const auto transform = ColorTransform::FromIcc(profile, layout, fileName);
  if (!transform) return;
  for (int y = 0; y < bitmap.Height(); ++y)
    transform->ConvertRow(bitmap.ScanLine(y), bitmap.Width());
}

ProfileWarningHandler SetProfileWarningHandler(ProfileWarningHandler handler) {
  return std::exchange(WarningHandler(), std::move(handler));
}

const std::vector<std::uint8_t>& SrgbProfileBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> saved;
    const Profile srgb(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size)) return saved;
    saved.resize(size);
    if (!cmsSaveProfileToMem(srgb.get(), saved.data(), &size)) saved.clear();
    return saved;
  }();
  return bytes;
}
