#include "colour/ColorProfile.h"

// Little CMS does the colour work: the picture's profile as input, its built-in sRGB as output.
// Profiles with tables (made for photographs and for printing) are converted perceptually, as their
// makers meant; matrix profiles (Adobe RGB, Display P3, ProPhoto) relative colorimetric with black
// point compensation, which keeps in-gamut colours exact and dark detail open.
//
// The rows are converted by lcms's own 8-bit transforms, in place: for matrix profiles its
// matrix-shaper path, for profiles with tables its prelinearised tetrahedral one. A grey picture's
// 256 levels are converted once and looked up. A profile that lcms maps onto sRGB itself, within a
// level (an sRGB profile under another name), leaves the picture alone.

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

// 0xFFRRGGBB words as bytes in memory.
constexpr cmsUInt32Number kRowFormat =
    std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;
// Adobe CMYK is stored inverted (255 = no ink), which lcms calls the reversed flavour.
constexpr cmsUInt32Number kAdobeCmykFormat = TYPE_CMYK_8_REV;
// Conversions kept for the next pictures that ask for the same.
constexpr std::size_t kKeptTransforms = 4;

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

// Null when lcms cannot make the conversion.
cmsHTRANSFORM MakeTransform(cmsHPROFILE input, cmsUInt32Number inputFormat,
                            cmsUInt32Number outputFormat) {
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  const bool tables = cmsIsCLUT(input, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
  const cmsUInt32Number intent = tables ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
  // Without lcms's one-pixel cache, one transform may convert rows on two threads at once.
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (tables ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION);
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

// Colours that an sRGB profile under another name maps onto themselves: every grey level, ramps of
// each primary and secondary, and a lattice through the cube.
std::vector<std::uint32_t> SrgbProbes() {
  std::vector<std::uint32_t> probes;
  for (std::uint32_t level = 0; level < 256; ++level) {
    for (const std::uint32_t mask :
         {0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0xFF00FFu, 0x00FFFFu})
      probes.push_back(0xFF000000u | (level * 0x010101u & mask));
  }
  for (std::uint32_t red = 0; red < 256; red += 15) {
    for (std::uint32_t green = 0; green < 256; green += 15) {
      for (std::uint32_t blue = 0; blue < 256; blue += 15)
        probes.push_back(0xFF000000u | red << 16 | green << 8 | blue);
    }
  }
  return probes;
}

// Whether transform (0xFFRRGGBB words both sides) moves none of the probes by more than a level:
// sRGB profiles from different makers differ by that much in lcms's rounding.
bool LeavesSrgbAlone(cmsHTRANSFORM transform) {
  static const std::vector<std::uint32_t> probes = SrgbProbes();
  std::vector<std::uint32_t> converted(probes.size());
  cmsDoTransform(transform, probes.data(), converted.data(),
                 static_cast<cmsUInt32Number>(probes.size()));
  for (std::size_t at = 0; at < probes.size(); ++at) {
    for (const int shift : {0, 8, 16}) {
      const int was = static_cast<int>(probes[at] >> shift & 0xFF);
      const int now = static_cast<int>(converted[at] >> shift & 0xFF);
      if (now - was > 1 || was - now > 1) return false;
    }
  }
  return true;
}

}  // namespace

ColorTransform::~ColorTransform() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

std::unique_ptr<ColorTransform> ColorTransform::Make(void* profileHandle, PixelLayout layout,
                                                     bool* isSrgb) {
  auto* profile = static_cast<cmsHPROFILE>(profileHandle);
  std::unique_ptr<ColorTransform> made(new ColorTransform(layout));
  switch (layout) {
    case PixelLayout::AdobeCmyk:
      made->transform_ = MakeTransform(profile, kAdobeCmykFormat, kRowFormat);
      if (made->transform_ == nullptr) return nullptr;
      break;
    case PixelLayout::Grey32: {
      const Transform transform(MakeTransform(profile, TYPE_GRAY_8, kRowFormat));
      if (!transform) return nullptr;
      std::array<std::uint8_t, 256> levels{};
      for (int level = 0; level < 256; ++level) levels[level] = static_cast<std::uint8_t>(level);
      made->greyPixels_.assign(256, 0);
      cmsDoTransform(transform.get(), levels.data(), made->greyPixels_.data(), 256);
      for (std::uint32_t& pixel : made->greyPixels_) pixel |= 0xFF000000u;
      break;
    }
    case PixelLayout::Rgb32:
      made->transform_ = MakeTransform(profile, kRowFormat, kRowFormat);
      if (made->transform_ == nullptr) return nullptr;
      if (LeavesSrgbAlone(static_cast<cmsHTRANSFORM>(made->transform_))) {
        if (isSrgb != nullptr) *isSrgb = true;
        return nullptr;
      }
      break;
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
    WarnProfileUnreadable(fileName);
    return nullptr;
  }
  if (cmsGetColorSpace(profile.get()) != ColourModelOf(layout)) {
    WarnColoursTakenAsSrgb(fileName, std::string("colour profile is not for ") +
                                         ColourModelName(layout) + " pictures");
    return nullptr;
  }
  bool isSrgb = false;
  std::unique_ptr<ColorTransform> transform = Make(profile.get(), layout, &isSrgb);
  if (!transform && !isSrgb) WarnColoursTakenAsSrgb(fileName, "colour profile cannot be used");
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

std::unique_ptr<ColorTransform> ColorTransform::From(const ColourSource& source,
                                                     const std::string& fileName) {
  if (!source.Profile.empty()) return FromIcc(source.Profile, source.Layout, fileName);
  if (source.ExifAdobeRgb) return FromAdobeRgb(source.Layout);
  return nullptr;
}

std::shared_ptr<const ColorTransform> SharedColorTransform(const ColourSource& source,
                                                           const std::string& fileName) {
  using Kept = std::pair<ColourSource, std::shared_ptr<const ColorTransform>>;
  static std::mutex mutex;
  // Never destroyed: a conversion may still be made aside while the program exits.
  static auto* kept = new std::deque<Kept>;
  {
    const std::lock_guard lock(mutex);
    for (const Kept& entry : *kept) {
      if (entry.first == source) return entry.second;
    }
  }
  // Only what converts is kept: a profile that cannot be used is tried, and warned of, each time.
  std::shared_ptr<const ColorTransform> made = ColorTransform::From(source, fileName);
  if (made) {
    const std::lock_guard lock(mutex);
    kept->emplace_front(source, made);
    if (kept->size() > kKeptTransforms) kept->pop_back();
  }
  return made;
}

PendingColorTransform MakeColorTransformAside(ColourSource source, std::string fileName) {
  auto make = [source = std::move(source),
               fileName = std::move(fileName)]() -> std::shared_ptr<const ColorTransform> {
    return SharedColorTransform(source, fileName);
  };
  try {
    return std::async(std::launch::async, make).share();
  } catch (const std::system_error&) {
    // No thread to be had: made by whoever first waits for it.
    return std::async(std::launch::deferred, std::move(make)).share();
  }
}

const ColorTransform* AwaitColorTransform(const PendingColorTransform& pending) {
  if (!pending.valid()) return nullptr;
  try {
    return pending.get().get();
  } catch (const std::exception&) {
    // Out of memory while lcms made it: the picture keeps its numbers, as with an unusable profile.
    return nullptr;
  }
}

void ColorTransform::ConvertRow(std::uint32_t* row, int width) const {
  if (width <= 0) return;
  if (layout_ == PixelLayout::Rgb32) {
    // lcms reads each pixel before it writes it, and leaves the alpha byte as it was.
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row,
                   static_cast<cmsUInt32Number>(width));
    return;
  }
  // Grey: the level is every colour channel's.
  for (int x = 0; x < width; ++x) row[x] = greyPixels_[row[x] & 0xFF];
}

void ColorTransform::ConvertCmykRow(const std::uint8_t* cmyk, std::uint32_t* out, int width) const {
  if (width <= 0) return;
  // Four bytes in, four out, pixel by pixel: lcms reads each pixel before it writes it, so the
  // row may be converted where it lies.
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, out,
                 static_cast<cmsUInt32Number>(width));
  for (int x = 0; x < width; ++x) out[x] |= 0xFF000000u;
}

void ColorTransform::ConvertRows(unsigned char* pixels, std::ptrdiff_t stride, int width, int first,
                                 int count) const {
  for (int y = first; y < first + count; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
    if (layout_ == PixelLayout::AdobeCmyk) {
      ConvertCmykRow(reinterpret_cast<const std::uint8_t*>(row), row, width);
    } else {
      ConvertRow(row, width);
    }
  }
}

bool IccIsGrey(const std::vector<std::uint8_t>& profile) {
  // The data colour space is the header's bytes 16 to 19.
  return profile.size() >= 20 &&
         cmsSigGrayData == (std::uint32_t{profile[16]} << 24 | std::uint32_t{profile[17]} << 16 |
                            std::uint32_t{profile[18]} << 8 | profile[19]);
}

void WarnColoursTakenAsSrgb(const std::string& fileName, const std::string& why) {
  Warn(fileName + ": its " + why + "; the picture is taken as sRGB");
}

void WarnProfileUnreadable(const std::string& fileName) {
  WarnColoursTakenAsSrgb(fileName, "colour profile cannot be read");
}

void WarnProfileNotUsed(const std::string& fileName, const std::string& layout) {
  Warn(fileName + ": its colour profile is not used for " + layout +
       "; the picture is converted as one without a profile");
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
    if (!cmsSaveProfileToMem(srgb.get(), saved.data(), &size)) {
      saved.clear();
      return saved;
    }
    // Little CMS dates the profile when it makes it, which would make every file written differ
    // from the same file written a second later. The profile describes the sRGB standard, so it
    // carries that standard's date, 1999-10-18 00:00:00, in the header's dateTimeNumber (six
    // big-endian 16-bit fields at byte 24). The header has no profile ID that would cover it.
    constexpr std::size_t kDateOffset = 24;
    constexpr std::uint16_t kDate[] = {1999, 10, 18, 0, 0, 0};
    if (saved.size() >= kDateOffset + sizeof kDate) {
      for (std::size_t field = 0; field < std::size(kDate); ++field) {
        saved[kDateOffset + 2 * field] = static_cast<std::uint8_t>(kDate[field] >> 8);
        saved[kDateOffset + 2 * field + 1] = static_cast<std::uint8_t>(kDate[field] & 0xFF);
      }
    }
    return saved;
  }();
  return bytes;
}
