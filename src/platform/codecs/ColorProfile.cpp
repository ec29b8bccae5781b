#include "codecs/ColorProfile.h"

// Little CMS does the colour work: the picture's profile as input, its built-in sRGB as output.
// Profiles with tables (made for photographs and for printing) are converted perceptually, as their
// makers meant; matrix profiles (Adobe RGB, Display P3, ProPhoto) relative colorimetric with black
// point compensation, which keeps in-gamut colours exact and dark detail open. The 8-bit
// transforms are precalculated by lcms, so a row costs about a table look-up per pixel.

#include <lcms2.h>

#include <algorithm>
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

cmsUInt32Number InputFormatOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Grey32:
      return TYPE_GRAY_8;
    case PixelLayout::AdobeCmyk:
      return kAdobeCmykFormat;
    case PixelLayout::Rgb32:
      break;
  }
  return kRowFormat;
}

// Null when lcms cannot make the conversion.
cmsHTRANSFORM MakeTransform(cmsHPROFILE input, PixelLayout layout) {
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  const bool tables = cmsIsCLUT(input, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
  const cmsUInt32Number intent = tables ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
  const cmsUInt32Number flags = tables ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION;
  return cmsCreateTransform(input, InputFormatOf(layout), srgb.get(), kRowFormat, intent, flags);
}

// lcms reports through a process-wide logger; what went wrong is told by the return values here.
void Silence(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

ColorTransform::ColorTransform(void* transform, PixelLayout layout)
    : transform_(transform), layout_(layout) {}

ColorTransform::~ColorTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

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
  cmsHTRANSFORM transform = MakeTransform(profile.get(), layout);
  if (transform == nullptr) {
    Warn(fileName + ": its colour profile cannot be used; the picture is taken as sRGB");
    return nullptr;
  }
  return std::unique_ptr<ColorTransform>(new ColorTransform(transform, layout));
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
  cmsHTRANSFORM transform = MakeTransform(profile.get(), layout);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<ColorTransform>(new ColorTransform(transform, layout));
}

void ColorTransform::ConvertRow(std::uint32_t* row, int width) const {
  if (width <= 0) return;
  auto* transform = static_cast<cmsHTRANSFORM>(transform_);
  if (layout_ == PixelLayout::Grey32) {
    // The grey value is every colour channel's; lcms takes it one byte a pixel, converted in
    // short runs so that no second row is needed.
    std::uint8_t grey[256];
    for (int start = 0; start < width; start += 256) {
      const int count = std::min(256, width - start);
      for (int x = 0; x < count; ++x) grey[x] = static_cast<std::uint8_t>(row[start + x]);
      cmsDoTransform(transform, grey, row + start, static_cast<cmsUInt32Number>(count));
    }
  } else {
    cmsDoTransform(transform, row, row, static_cast<cmsUInt32Number>(width));
  }
  for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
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
