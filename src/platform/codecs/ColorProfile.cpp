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

constexpr int kGridPoints = 33;
constexpr int kGridSteps = kGridPoints - 1;

// Where an 8-bit level lies on the lattice: the lattice step below it and how far past that step,
// in 1/256ths of a step.
struct LatticePlaces {
  std::array<int, 256> step;
  std::array<int, 256> fraction;
};

const LatticePlaces& PlacesOnLattice() {
  static const LatticePlaces places = [] {
    LatticePlaces made{};
    for (int level = 0; level < 256; ++level) {
      const int scaled = level * kGridSteps;
      made.step[level] = std::min(scaled / 255, kGridSteps - 1);
      made.fraction[level] = ((scaled - made.step[level] * 255) * 256 + 127) / 255;
    }
    return made;
  }();
  return places;
}

// lcms's 16-bit output kept in 8-bit levels with 8 bits of fraction (0 .. 65280), so that the
// interpolation's result, in 1/65536ths of a level, is rounded by a shift.
std::uint16_t FromLcms(std::uint16_t value) {
  return static_cast<std::uint16_t>((std::uint32_t{value} * 256 + 128) / 257);
}
inline std::uint32_t Level(std::int32_t sixteenthBits) {
  return static_cast<std::uint32_t>(sixteenthBits + 32768) >> 16;
}

// lcms reports through a process-wide logger; what went wrong is told by the return values here.
void Silence(cmsContext, cmsUInt32Number, const char*) {}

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
      for (int level = 0; level < 256; ++level) levels[level] = static_cast<std::uint8_t>(level);
      made->table_.resize(256 * 3);
      cmsDoTransform(transform.get(), levels.data(), made->table_.data(), 256);
      for (std::uint16_t& value : made->table_) value = FromLcms(value);
      break;
    }
    case PixelLayout::Rgb32: {
      const Transform transform(MakeTransform(profile, TYPE_RGB_16, TYPE_RGB_16, Use::Table));
      if (!transform) return nullptr;
      // Red varies slowest, blue fastest.
      std::vector<std::uint16_t> lattice(std::size_t{3} * kGridPoints * kGridPoints * kGridPoints);
      std::size_t at = 0;
      for (int red = 0; red < kGridPoints; ++red) {
        for (int green = 0; green < kGridPoints; ++green) {
          for (int blue = 0; blue < kGridPoints; ++blue) {
            lattice[at++] = static_cast<std::uint16_t>(red * 65535 / kGridSteps);
            lattice[at++] = static_cast<std::uint16_t>(green * 65535 / kGridSteps);
            lattice[at++] = static_cast<std::uint16_t>(blue * 65535 / kGridSteps);
          }
        }
      }
      made->table_.resize(lattice.size());
      cmsDoTransform(transform.get(), lattice.data(), made->table_.data(),
                     static_cast<cmsUInt32Number>(lattice.size() / 3));
      for (std::uint16_t& value : made->table_) value = FromLcms(value);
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
  for (int x = 0; x < width; ++x) {
    const std::uint16_t* rgb = &table_[3 * (row[x] & 0xFF)];
    row[x] =
        0xFF000000u | Level(rgb[0] * 256) << 16 | Level(rgb[1] * 256) << 8 | Level(rgb[2] * 256);
  }
}

void ColorTransform::ConvertRgbRow(std::uint32_t* row, int width) const {
  const LatticePlaces& places = PlacesOnLattice();
  constexpr std::ptrdiff_t kBlueStride = 3;
  constexpr std::ptrdiff_t kGreenStride = kBlueStride * kGridPoints;
  constexpr std::ptrdiff_t kRedStride = kGreenStride * kGridPoints;
  const std::uint16_t* lattice = table_.data();
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = row[x];
    const unsigned red = pixel >> 16 & 0xFF;
    const unsigned green = pixel >> 8 & 0xFF;
    const unsigned blue = pixel & 0xFF;
    const std::int32_t fr = places.fraction[red];
    const std::int32_t fg = places.fraction[green];
    const std::int32_t fb = places.fraction[blue];
    const std::uint16_t* base = lattice + places.step[red] * kRedStride +
                                places.step[green] * kGreenStride + places.step[blue] * kBlueStride;
    // The tetrahedron of the cube's main diagonal that holds the point: walk from the low corner
    // along the axes in the order of their fractions, largest first.
    std::ptrdiff_t first, second;
    std::int32_t f1, f2, f3;
    if (fr >= fg) {
      if (fg >= fb) {
        first = kRedStride, second = kRedStride + kGreenStride, f1 = fr, f2 = fg, f3 = fb;
      } else if (fr >= fb) {
        first = kRedStride, second = kRedStride + kBlueStride, f1 = fr, f2 = fb, f3 = fg;
      } else {
        first = kBlueStride, second = kRedStride + kBlueStride, f1 = fb, f2 = fr, f3 = fg;
      }
    } else if (fr >= fb) {
      first = kGreenStride, second = kRedStride + kGreenStride, f1 = fg, f2 = fr, f3 = fb;
    } else if (fg >= fb) {
      first = kGreenStride, second = kGreenStride + kBlueStride, f1 = fg, f2 = fb, f3 = fr;
    } else {
      first = kBlueStride, second = kGreenStride + kBlueStride, f1 = fb, f2 = fg, f3 = fr;
    }
    const std::uint16_t* p0 = base;
    const std::uint16_t* p1 = base + first;
    const std::uint16_t* p2 = base + second;
    const std::uint16_t* p3 = base + kRedStride + kGreenStride + kBlueStride;
    std::uint32_t out = 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
      const std::int32_t value = p0[channel] * 256 + (p1[channel] - p0[channel]) * f1 +
                                 (p2[channel] - p1[channel]) * f2 +
                                 (p3[channel] - p2[channel]) * f3;
      out |= Level(value) << (16 - 8 * channel);
    }
    row[x] = out;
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
                   const std::string& fileName) {
  if (profile.empty() || bitmap.Empty()) return;
  const auto transform = ColorTransform::FromIcc(profile, PixelLayout::Rgb32, fileName);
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
