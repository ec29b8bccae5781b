#include "decoders/TiffPicture.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "colour/ColorProfile.h"
#include "decoders/PictureClaims.h"
#include "decoders/UprightPicture.h"
#include "exif/ExifOrientation.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

namespace {

// libtiff's complaints, kept for the message instead of going to the standard error. Its handlers
// are global, so they are put in place for one read at a time and put back after.
std::string* libtiffWords = nullptr;

void KeepLibtiffWords(const char* module, const char* format, va_list arguments) {
  if (libtiffWords == nullptr) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (!libtiffWords->empty()) *libtiffWords += "; ";
  if (module != nullptr && *module != '\0') *libtiffWords += std::string(module) + ": ";
  *libtiffWords += text;
}

void DropLibtiffWarning(const char*, const char*, va_list) {}

class LibtiffHandlers {
 public:
  explicit LibtiffHandlers(std::string& words)
      : error_(TIFFSetErrorHandler(KeepLibtiffWords)),
        warning_(TIFFSetWarningHandler(DropLibtiffWarning)) {
    libtiffWords = &words;
  }
  ~LibtiffHandlers() {
    libtiffWords = nullptr;
    TIFFSetErrorHandler(error_);
    TIFFSetWarningHandler(warning_);
  }
  LibtiffHandlers(const LibtiffHandlers&) = delete;
  LibtiffHandlers& operator=(const LibtiffHandlers&) = delete;

 private:
  TIFFErrorHandler error_;
  TIFFErrorHandler warning_;
};

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff's RGBA pixels (A, B, G, R from the high byte down, colour premultiplied by alpha) as
// opaque 0xFFRRGGBB laid on white, in place.
void LayOnWhite(TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t white = 255 - TIFFGetA(pixel);
      row[x] = 0xFF000000u | (TIFFGetR(pixel) + white) << 16 | (TIFFGetG(pixel) + white) << 8 |
               (TIFFGetB(pixel) + white);
    }
  }
}

// A floating-point sample as 8 bits, 0.0 to 1.0 being black to white.
std::uint32_t FloatToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<std::uint32_t>(value * 255.0f + 0.5f);
}

// libtiff's RGBA interface does not read floating-point samples: 32-bit grey or RGB(A) in strips,
// samples interleaved, are read here row by row (alpha laid on white).
void ReadFloatRows(TIFF* tiff, TBitmap& target, std::string& words) {
  std::uint16_t samples = 1;
  std::uint16_t bits = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3;
  if (bits != 32 || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff) || !(grey || rgb) ||
      samples == 0 || samples > 4)
    throw Exception(
        "floating-point samples are read only as 32-bit grey or RGB, interleaved, in strips");
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  if (rowBytes < static_cast<tmsize_t>(target.Width()) * samples * 4)
    throw Exception("its rows are shorter than its width");
  std::vector<float> row(static_cast<std::size_t>(rowBytes + 3) / 4);
  const bool alpha = (grey && samples == 2) || (rgb && samples == 4);
  for (int y = 0; y < target.Height(); ++y) {
    if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
      throw Exception(words.empty() ? std::string("a row cannot be read") : words);
    std::uint32_t* pixels = target.ScanLine(y);
    for (int x = 0; x < target.Width(); ++x) {
      const float* sample = row.data() + static_cast<std::size_t>(x) * samples;
      std::uint32_t red = FloatToByte(sample[0]);
      std::uint32_t green = rgb ? FloatToByte(sample[1]) : red;
      std::uint32_t blue = rgb ? FloatToByte(sample[2]) : red;
      if (photometric == PHOTOMETRIC_MINISWHITE) red = green = blue = 255 - red;
      if (alpha) {
        const std::uint32_t opacity = FloatToByte(sample[samples - 1]);
        red = (red * opacity + 255 * (255 - opacity) + 127) / 255;
        green = (green * opacity + 255 * (255 - opacity) + 127) / 255;
        blue = (blue * opacity + 255 * (255 - opacity) + 127) / 255;
      }
      pixels[x] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
  }
}

// 8-bit CMYK, interleaved, in strips: the inks of each row as lcms takes them (Adobe's inverted
// bytes, 255 being no ink), converted to sRGB through the picture's profile where they lie.
void ReadCmykRows(TIFF* tiff, TBitmap& target, const ColorTransform& transform,
                  std::string& words) {
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  if (rowBytes < static_cast<tmsize_t>(target.Width()) * 4)
    throw Exception("its rows are shorter than its width");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  for (int y = 0; y < target.Height(); ++y) {
    if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
      throw Exception(words.empty() ? std::string("a row cannot be read") : words);
    auto* inks = reinterpret_cast<std::uint8_t*>(target.ScanLine(y));
    for (std::size_t at = 0; at < static_cast<std::size_t>(target.Width()) * 4; ++at)
      inks[at] = static_cast<std::uint8_t>(255 - row[at]);
    transform.ConvertCmykRow(inks, target.ScanLine(y), target.Width());
  }
}

constexpr std::uint32_t kMostProfileBytes = std::uint32_t{16} << 20;

std::vector<std::uint8_t> ProfileOf(TIFF* tiff) {
  std::uint32_t count = 0;
  void* data = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data) || data == nullptr ||
      count > kMostProfileBytes)
    return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

bool IsCmyk(TIFF* tiff) {
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t inkSet = INKSET_CMYK;
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
  return photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK;
}

}  // namespace

TiffColour TiffColourOf(const std::string& fileName) {
  std::string words;
  LibtiffHandlers handlers(words);
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(fileName.c_str(), "r"));
  if (!tiff) return {};
  return TiffColour{ProfileOf(tiff.get()), IsCmyk(tiff.get())};
}

void ReadTiffPicture(const std::string& fileName, TBitmap& bitmap) {
  std::string words;
  const auto unreadable = [&](const std::string& reason) {
    return Exception(fileName + " cannot be read as TIFF: " +
                     (reason.empty() ? std::string("libtiff cannot read it") : reason));
  };
  std::unique_ptr<TIFF, TiffCloser> tiff;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::vector<std::uint8_t> profile;
  bool cmyk = false;
  bool grey = false;
  // Set for CMYK that is read here through its profile.
  std::unique_ptr<ColorTransform> cmykTransform;
  {
    LibtiffHandlers handlers(words);
    // Mapped, as libtiff's own tools read: read through the file instead, libtiff 4.5 refuses
    // uncompressed tiles whose size is not a multiple of 1 KiB.
    tiff.reset(TIFFOpen(fileName.c_str(), "r"));
    if (!tiff) throw unreadable(words);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    char reason[1024] = {};
    if (sampleFormat != SAMPLEFORMAT_IEEEFP && !TIFFRGBAImageOK(tiff.get(), reason))
      throw unreadable(reason);
    profile = ProfileOf(tiff.get());
    cmyk = IsCmyk(tiff.get());
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t samples = 1;
    std::uint16_t bits = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (cmyk && !profile.empty()) {
      if (samples == 4 && bits == 8 && planar == PLANARCONFIG_CONTIG &&
          sampleFormat == SAMPLEFORMAT_UINT && !TIFFIsTiled(tiff.get())) {
        cmykTransform = ColorTransform::FromIcc(profile, PixelLayout::AdobeCmyk, fileName);
      } else {
        WarnProfileNotUsed(fileName, "CMYK other than 8-bit, four inks and in strips");
      }
    }
  }
  if (width == 0 || height == 0) throw unreadable("the picture has no pixels");
  TBitmap::CheckPictureSize(width, height);
  std::error_code sizeError;
  const std::uintmax_t fileBytes = std::filesystem::file_size(fileName, sizeError);
  if (!sizeError) RefuseUnbackedClaim(PictureFormat::Tiff, fileBytes, width, height);
  const bool turned = orientation > ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT;
  RequirePixelBytes(
      BitmapBytes(width, height) * (turned ? 2 : 1),
      "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels");

  // The bitmap's rows follow each other without padding, as libtiff's raster must.
  TBitmap stored;
  TBitmap& target = turned ? stored : bitmap;
  target.AllocateForDecode(static_cast<int>(width), static_cast<int>(height));
  if (cmykTransform) {
    LibtiffHandlers handlers(words);
    try {
      ReadCmykRows(tiff.get(), target, *cmykTransform, words);
    } catch (const Exception& error) {
      throw unreadable(error.what());
    }
  } else if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
    LibtiffHandlers handlers(words);
    try {
      ReadFloatRows(tiff.get(), target, words);
    } catch (const Exception& error) {
      throw unreadable(error.what());
    }
  } else {
    LibtiffHandlers handlers(words);
    // Asked for in the file's own orientation, libtiff leaves the rows as stored, first row first;
    // the turn is ours (libtiff would flip, but never transpose, orientations 5 to 8).
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, target.ScanLine(0),
                                   turned ? orientation : ORIENTATION_TOPLEFT, 0))
      throw unreadable(words);
    LayOnWhite(target);
  }
  // CMYK is converted already: through its profile as it was read, or plainly by libtiff.
  if (!cmyk)
    ConvertToSrgb(target, profile, fileName, grey ? PixelLayout::Grey32 : PixelLayout::Rgb32);
  if (turned) TurnUpright(stored, static_cast<ExifOrientation>(orientation), bitmap);
}
