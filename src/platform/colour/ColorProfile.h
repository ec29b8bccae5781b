#pragma once
// Colour management on reading: a picture's embedded ICC profile (or its Exif word that it is Adobe
// RGB) turned into a conversion of its decoded rows to sRGB, through Little CMS 2. Pictures without
// a profile, and pictures whose profile is sRGB already, are left alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the decoder hands over: rows of 0xFFRRGGBB words (grey pictures with R = G = B), or CMYK
// bytes as libjpeg returns them for Adobe files (inverted: 255 is no ink).
enum class PixelLayout { Rgb32, Grey32, AdobeCmyk };

// What a picture says of its colours, gathered while its headers are read.
struct ColourSource {
  std::vector<std::uint8_t> Profile;  // its ICC profile; empty for none
  PixelLayout Layout = PixelLayout::Rgb32;
  bool ExifAdobeRgb = false;  // its Exif alone says Adobe RGB
  // The file carries a profile that cannot be had (a JPEG's with a chunk missing or doubled, a
  // PNG's whose zlib stream is broken): the picture is taken as sRGB, with a warning.
  bool ProfileUnreadable = false;
  // Whether there is anything to convert from.
  bool Wanted() const { return !Profile.empty() || ExifAdobeRgb; }
  bool operator==(const ColourSource&) const = default;
};

class ColorTransform {
 public:
  ~ColorTransform();
  ColorTransform(const ColorTransform&) = delete;
  ColorTransform& operator=(const ColorTransform&) = delete;

  // The conversion from the picture's profile to sRGB, or null when none is needed: no profile, a
  // profile of another colour model than the pixels, or one that cannot be read or used. The last
  // two are reported through the profile warning handler (which the window leaves unset) and the
  // picture is then taken as sRGB. fileName names the picture in that warning.
  static std::unique_ptr<ColorTransform> FromIcc(const std::vector<std::uint8_t>& profile,
                                                 PixelLayout layout, const std::string& fileName);
  // Adobe RGB (1998), for pictures whose Exif alone says so.
  static std::unique_ptr<ColorTransform> FromAdobeRgb(PixelLayout layout);
  // The profile's conversion when there is a profile, else Exif's Adobe RGB when it says so.
  static std::unique_ptr<ColorTransform> From(const ColourSource& source,
                                              const std::string& fileName);

  // Converts one row of width pixels in place (Rgb32, Grey32).
  void ConvertRow(std::uint32_t* row, int width) const;
  // Converts a row of width CMYK pixels (4 bytes each) into 0xFFRRGGBB words at out; the two may
  // be the same memory.
  void ConvertCmykRow(const std::uint8_t* cmyk, std::uint32_t* out, int width) const;
  // Converts rows first .. first + count - 1 of a decoded picture in place, each width pixels and
  // stride bytes apart, as the transform's layout reads them (CMYK bytes become 0xFFRRGGBB words).
  void ConvertRows(unsigned char* pixels, std::ptrdiff_t stride, int width, int first,
                   int count) const;

 private:
  explicit ColorTransform(PixelLayout layout) : layout_(layout) {}
  // Null when lcms cannot convert from profile (a cmsHPROFILE), and when it maps sRGB onto itself
  // (then *isSrgb is set, where given).
  static std::unique_ptr<ColorTransform> Make(void* profile, PixelLayout layout,
                                              bool* isSrgb = nullptr);

  PixelLayout layout_;
  void* transform_ = nullptr;  // cmsHTRANSFORM, for Rgb32 and AdobeCmyk
  // What lcms makes of every grey level (Grey32).
  std::vector<std::uint32_t> greyPixels_;
};

// The conversion for source, shared: the last few made are kept by what they were made from, since
// a batch of photos from one camera, or a picture composed again in the window, asks for the same
// one over and over, and lcms takes milliseconds to make each. Null as From gives it.
std::shared_ptr<const ColorTransform> SharedColorTransform(const ColourSource& source,
                                                           const std::string& fileName);

// A conversion lcms is still making on another thread (it takes milliseconds, which the decoder
// spends on the first rows meanwhile), through SharedColorTransform. Invalid for none.
using PendingColorTransform = std::shared_future<std::shared_ptr<const ColorTransform>>;
PendingColorTransform MakeColorTransformAside(ColourSource source, std::string fileName);
// The conversion once made, waiting for it; null for none, and when making it failed.
const ColorTransform* AwaitColorTransform(const PendingColorTransform& pending);

// Whether the ICC profile's header says it describes grey pictures.
bool IccIsGrey(const std::vector<std::uint8_t>& profile);

// Tells the profile warning handler, if any, that what fileName says of its colours is passed over
// ("NAME: its <why>; the picture is taken as sRGB").
void WarnColoursTakenAsSrgb(const std::string& fileName, const std::string& why);

// Tells the profile warning handler, if any, that fileName's profile is not used for its layout of
// pixels, which are converted as they would be without one.
void WarnProfileNotUsed(const std::string& fileName, const std::string& layout);

// Tells the profile warning handler, if any, that fileName's profile cannot be read, so the picture
// is taken as sRGB.
void WarnProfileUnreadable(const std::string& fileName);

// Where warnings about unusable profiles go; none by default. Returns the handler it replaces.
using ProfileWarningHandler = std::function<void(const std::string& message)>;
ProfileWarningHandler SetProfileWarningHandler(ProfileWarningHandler handler);

// Sets a handler for as long as it lives.
class ScopedProfileWarnings {
 public:
  explicit ScopedProfileWarnings(ProfileWarningHandler handler)
      : previous_(SetProfileWarningHandler(std::move(handler))) {}
  ~ScopedProfileWarnings() { SetProfileWarningHandler(std::move(previous_)); }
  ScopedProfileWarnings(const ScopedProfileWarnings&) = delete;
  ScopedProfileWarnings& operator=(const ScopedProfileWarnings&) = delete;

 private:
  ProfileWarningHandler previous_;
};

// The sRGB profile as ICC bytes, for writers that embed it.
const std::vector<std::uint8_t>& SrgbProfileBytes();
