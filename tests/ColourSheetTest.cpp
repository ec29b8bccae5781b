// Pictures that carry their colours' description: each tagged picture, made here with lcms2, is
// composed by the built vignelsheet into a vignel whose patches are the sRGB chart's colours within
// a few levels; a damaged profile composes like the untagged picture, with a warning.

#include <gtest/gtest.h>

#include <lcms2.h>
#include <tiffio.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComposerHost.h"
#include "JpegEncoder.h"
#include "Picture.h"
#include "TestSupport.h"
#include "VignelSheetToolFixture.h"
#include "decoders/PictureFile.h"
#include "decoders/WebPChunks.h"
#include "graphics/Bitmap.h"

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

// Eight patches, four across and two down: saturated red, green, blue, cyan, magenta, yellow, a
// skin tone and grey. No channel is darker than 50: below that a level of a wide-gamut picture's
// 8 bits spans several of sRGB's, so the chart could not come back within a few levels however
// well it is converted.
constexpr std::array<Rgb, 8> kChart = {{{200, 50, 55},
                                        {50, 190, 60},
                                        {55, 60, 190},
                                        {50, 180, 190},
                                        {190, 50, 180},
                                        {210, 190, 50},
                                        {225, 170, 140},
                                        {128, 128, 128}}};
constexpr int kPatch = 64;
constexpr int kWidth = 4 * kPatch;
constexpr int kHeight = 2 * kPatch;
// JPEG at quality 100 with full chroma and two 8-bit conversions between them keep this much.
constexpr int kLevels = 5;

struct ProfileDeleter {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

std::vector<std::uint8_t> Save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  EXPECT_GT(size, 128u) << "lcms could not save the profile";
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

Profile MatrixProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return profile;
}

Profile AdobeRgb() {
  return MatrixProfile({0.3127, 0.3290, 1.0},
                       {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563.0 / 256.0);
}

// Display P3, as phones tag their photos: D65 white, primaries well outside sRGB's, sRGB's curve.
Profile WideGamut() {
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return profile;
}

// A grey of gamma 1.0 at D50, so its numbers are far from sRGB's (and too coarse in the shadows
// for the darkest greys to come back within a few levels, so the chart's greys start at 60).
Profile LinearGrey() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
  Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return profile;
}

// A CMYK printer of our own making: with paper left p = (1 - c)(1 - k), red is 1 - (1 - p)^2
// (likewise m, y), as sRGB, so that the plain conversion of the same numbers (red = p) is far off.
// It is a table from CMYK to Lab, as real CMYK profiles are.
int SampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto transform = static_cast<cmsHTRANSFORM>(cargo);
  const double k = in[3] / 65535.0;
  double rgb[3];
  for (int channel = 0; channel < 3; ++channel)
    rgb[channel] = 1 - std::pow(1 - (1 - in[channel] / 65535.0) * (1 - k), 2);
  cmsCIELab lab;
  cmsDoTransform(transform, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

Profile CmykPrinter() {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, 0);
  Profile profile(cmsCreateProfilePlaceholder(nullptr));
  // Version 2: a version 4 perceptual table would have its black scaled to the reference medium.
  cmsSetProfileVersion(profile.get(), 2.4);
  cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
  cmsSetColorSpace(profile.get(), cmsSigCmykData);
  cmsSetPCS(profile.get(), cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  cmsStageSampleCLut16bit(table, SampleCmyk, toLab, 0);
  // lutAToBType keeps a table between curves: identity ones here.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipeline);
  cmsDeleteTransform(toLab);
  return profile;
}

// The chart's colours in the space of profile (RGB), as 8-bit numbers.
std::array<Rgb, 8> ChartIn(cmsHPROFILE profile) {
  const Profile srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform = cmsCreateTransform(srgb.get(), TYPE_RGB_8, profile, TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
  std::array<Rgb, 8> converted{};
  for (std::size_t index = 0; index < kChart.size(); ++index) {
    std::uint8_t in[3], out[3];
    for (int channel = 0; channel < 3; ++channel)
      in[channel] = static_cast<std::uint8_t>(kChart[index][channel]);
    cmsDoTransform(transform, in, out, 1);
    converted[index] = {out[0], out[1], out[2]};
  }
  cmsDeleteTransform(transform);
  return converted;
}

int PatchAt(int x, int y) { return (y / kPatch) * 4 + x / kPatch; }

// APP2 ICC_PROFILE markers carrying profile, in parts markers (more where a marker's 64 KiB would
// not hold a part).
std::vector<JpegMarker> IccMarkers(const std::vector<std::uint8_t>& profile, int parts) {
  constexpr std::size_t kMostPerMarker = 65533 - 14;
  parts = std::max(parts, static_cast<int>((profile.size() + kMostPerMarker - 1) / kMostPerMarker));
  std::vector<JpegMarker> markers;
  const std::size_t partSize = (profile.size() + parts - 1) / parts;
  for (int part = 0; part < parts; ++part) {
    const std::size_t from = part * partSize;
    const std::size_t to = std::min(profile.size(), from + partSize);
    JpegMarker& marker = markers.emplace_back();
    marker.Code = 0xE2;
    const char signature[12] = "ICC_PROFILE";
    marker.Payload.assign(signature, signature + 12);
    marker.Payload.push_back(static_cast<std::uint8_t>(part + 1));
    marker.Payload.push_back(static_cast<std::uint8_t>(parts));
    marker.Payload.insert(marker.Payload.end(), profile.begin() + from, profile.begin() + to);
  }
  return markers;
}

// An APP1 Exif block, little-endian: IFD0 points to the Exif IFD, which holds ColorSpace and
// points to an interoperability IFD with the index given.
std::vector<JpegMarker> ExifColorSpaceMarker(std::uint16_t space, const char* interopIndex) {
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](std::uint16_t value) {
    tiff.push_back(static_cast<std::uint8_t>(value));
    tiff.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  const auto u32 = [&](std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    u16(static_cast<std::uint16_t>(value >> 16));
  };
  // IFD0 at 8: one entry, ExifIFDPointer -> 26.
  u16(1);
  u16(0x8769), u16(4), u32(1), u32(26);
  u32(0);
  // Exif IFD at 26: ColorSpace, InteropIFDPointer -> 56.
  u16(2);
  u16(0xA001), u16(3), u32(1), u16(space), u16(0);
  u16(0xA005), u16(4), u32(1), u32(56);
  u32(0);
  // Interop IFD at 56: InteroperabilityIndex, four ASCII bytes.
  u16(1);
  u16(0x0001), u16(2), u32(4);
  for (int index = 0; index < 4; ++index)
    tiff.push_back(static_cast<std::uint8_t>(interopIndex[index]));
  u32(0);
  JpegMarker app1{0xE1, {'E', 'x', 'i', 'f', 0, 0}};
  app1.Payload.insert(app1.Payload.end(), tiff.begin(), tiff.end());
  return {app1};
}

JpegSettings Best(std::vector<JpegMarker> markers) {
  JpegSettings settings;
  settings.quality = 100;
  settings.fullChroma = true;
  settings.markers = std::move(markers);
  return settings;
}

std::vector<std::uint8_t> ChartJpeg(const std::array<Rgb, 8>& chart,
                                    std::vector<JpegMarker> markers = {}) {
  return EncodeJpeg(kWidth, kHeight, Best(std::move(markers)), [&](int x, int y) {
    const Rgb& colour = chart[PatchAt(x, y)];
    return static_cast<TColor>(colour[0] | colour[1] << 8 | colour[2] << 16);
  });
}

void SaveChartPng(const fs::path& path, const std::array<Rgb, 8>& chart,
                  const std::vector<std::uint8_t>& profile) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb& colour = chart[PatchAt(x, y)];
      image.setPixel(x, y, qRgb(colour[0], colour[1], colour[2]));
    }
  }
  image.setColorSpace(QColorSpace::fromIccProfile(
      QByteArray(reinterpret_cast<const char*>(profile.data()), static_cast<int>(profile.size()))));
  ASSERT_TRUE(image.colorSpace().isValid());
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// A greyscale JPEG of the chart's grey patches only: the same sRGB grey everywhere but in profile's
// numbers.
std::vector<std::uint8_t> GreyJpeg(cmsHPROFILE profile, std::vector<JpegMarker> markers) {
  const Profile srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform = cmsCreateTransform(srgb.get(), TYPE_RGB_8, profile, TYPE_GRAY_8,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
  std::uint8_t grey[8];
  for (std::size_t index = 0; index < kChart.size(); ++index) {
    const int level = 60 + static_cast<int>(index) * 26;
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                                 static_cast<std::uint8_t>(level)};
    cmsDoTransform(transform, rgb, &grey[index], 1);
  }
  cmsDeleteTransform(transform);
  JpegSettings settings = Best(std::move(markers));
  settings.grey = true;
  return EncodeJpeg(kWidth, kHeight, settings,
                    [&](int x, int y) { return static_cast<TColor>(grey[PatchAt(x, y)]); });
}

// A PNG of grey levels with profile in an iCCP chunk of our own after its IHDR (Qt writes only
// profiles it can parse, never a grey or a damaged one). With cutZlib, the chunk holds only the
// first half of the compressed profile, a zlib stream that never ends.
void SaveGreyPngWithIccp(const fs::path& path, const std::array<int, 8>& levels,
                         const std::vector<std::uint8_t>& profile, bool cutZlib = false) {
  QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      image.scanLine(y)[x] = static_cast<std::uint8_t>(levels[PatchAt(x, y)]);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  uLongf compressedSize = compressBound(static_cast<uLong>(profile.size()));
  std::vector<std::uint8_t> compressed(compressedSize);
  ASSERT_EQ(compress(compressed.data(), &compressedSize, profile.data(),
                     static_cast<uLong>(profile.size())),
            Z_OK);
  if (cutZlib) compressedSize /= 2;
  std::vector<std::uint8_t> chunk = {0, 0, 0, 0, 'i', 'C', 'C', 'P', 'g', 'r', 'e', 'y', 0, 0};
  chunk.insert(chunk.end(), compressed.begin(), compressed.begin() + compressedSize);
  const std::uint32_t length = static_cast<std::uint32_t>(chunk.size() - 8);
  for (int index = 0; index < 4; ++index)
    chunk[index] = static_cast<std::uint8_t>(length >> (24 - 8 * index));
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, length + 4));
  for (int index = 0; index < 4; ++index)
    chunk.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * index)));
  std::vector<std::uint8_t> bytes(png.begin(), png.end());
  // Signature (8) and IHDR (4 + 4 + 13 + 4).
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
  WriteBytes(path, bytes);
}

// The chart's grey levels in profile's numbers.
std::array<int, 8> GreyLevelsIn(cmsHPROFILE profile) {
  const Profile srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform = cmsCreateTransform(srgb.get(), TYPE_RGB_8, profile, TYPE_GRAY_8,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
  std::array<int, 8> levels{};
  for (std::size_t index = 0; index < levels.size(); ++index) {
    const auto level = static_cast<std::uint8_t>(60 + static_cast<int>(index) * 26);
    const std::uint8_t rgb[3] = {level, level, level};
    std::uint8_t grey = 0;
    cmsDoTransform(transform, rgb, &grey, 1);
    levels[index] = grey;
  }
  cmsDeleteTransform(transform);
  return levels;
}

std::array<Rgb, 8> GreyChart() {
  std::array<Rgb, 8> chart{};
  for (std::size_t index = 0; index < chart.size(); ++index) {
    const int level = 60 + static_cast<int>(index) * 26;
    chart[index] = {level, level, level};
  }
  return chart;
}

// The chart's inks, 0 being none: in the inks of CmykPrinter when withProfile, otherwise in inks
// whose plain conversion (red = 1 - c, without black) gives the chart.
int InkAt(int x, int y, int channel, bool withProfile) {
  if (channel == 3) return 0;  // no black ink
  const double share = kChart[PatchAt(x, y)][channel] / 255.0;
  const double paper = withProfile ? 1 - std::sqrt(1 - share) : share;
  return 255 - static_cast<int>(std::lround(paper * 255));
}

// What the plain conversion makes of the inks meant for CmykPrinter.
std::array<Rgb, 8> PlainOfPrinterInks() {
  std::array<Rgb, 8> chart{};
  for (int index = 0; index < 8; ++index) {
    for (int channel = 0; channel < 3; ++channel)
      chart[index][channel] =
          255 - InkAt((index % 4) * kPatch, (index / 4) * kPatch, channel, true);
  }
  return chart;
}

// A TIFF written by libtiff, 8 bits a sample, photometric as given, sampleAt(x, y, sample) for each
// sample, profile (if any) in its ICC tag; in 16 x 16 tiles, or in strips.
void SaveTiff(const fs::path& path, std::uint16_t photometric, std::uint16_t samples, bool tiled,
              const std::vector<std::uint8_t>& profile,
              const std::function<int(int x, int y, int sample)>& sampleAt) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (!profile.empty())
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
                 profile.data());
  const auto fill = [&](std::uint8_t* out, int x0, int y, int width) {
    for (int x = 0; x < width; ++x) {
      for (int sample = 0; sample < samples; ++sample)
        *out++ = static_cast<std::uint8_t>(sampleAt(x0 + x, y, sample));
    }
  };
  bool written = true;
  if (tiled) {
    constexpr int kTile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(kTile) * kTile * samples);
    for (int y0 = 0; y0 < kHeight; y0 += kTile) {
      for (int x0 = 0; x0 < kWidth; x0 += kTile) {
        for (int y = 0; y < kTile; ++y)
          fill(tile.data() + static_cast<std::size_t>(y) * kTile * samples, x0, y0 + y, kTile);
        written = written && TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(x0),
                                           static_cast<std::uint32_t>(y0), 0, 0) >= 0;
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * samples);
    for (int y = 0; y < kHeight; ++y) {
      fill(row.data(), 0, y, kWidth);
      written =
          written && TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    }
  }
  TIFFClose(tiff);
  ASSERT_TRUE(written) << "libtiff could not write " << path;
}

std::string CmykTiff(const fs::path& folder, const char* name, bool withProfile, bool tiled) {
  std::vector<std::uint8_t> profile;
  if (withProfile) {
    const Profile printer = CmykPrinter();
    profile = Save(printer.get());
  }
  SaveTiff(folder / name, PHOTOMETRIC_SEPARATED, 4, tiled, profile,
           [&](int x, int y, int ink) { return InkAt(x, y, ink, withProfile); });
  return name;
}

std::string GreyTiff(const fs::path& folder) {
  const Profile profile = LinearGrey();
  const std::array<int, 8> levels = GreyLevelsIn(profile.get());
  SaveTiff(folder / "grey.tif", PHOTOMETRIC_MINISBLACK, 1, false, Save(profile.get()),
           [&](int x, int y, int) { return levels[PatchAt(x, y)]; });
  return "grey.tif";
}

// RGB in uncompressed 16 x 16 tiles, which Qt's reader refuses and libtiff's RGBA interface reads.
std::string TiledAdobeRgbTiff(const fs::path& folder) {
  const Profile profile = AdobeRgb();
  const std::array<Rgb, 8> chart = ChartIn(profile.get());
  SaveTiff(folder / "adobe.tif", PHOTOMETRIC_RGB, 3, true, Save(profile.get()),
           [&](int x, int y, int channel) { return chart[PatchAt(x, y)][channel]; });
  return "adobe.tif";
}

void Put32Le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// A lossless WebP of colourAt written by Qt, with profile in an ICCP chunk of our own (Qt writes
// only RGB profiles it can parse): the extended format's VP8X header, then ICCP, then the picture.
std::string SaveWebPWithIccp(const fs::path& folder, const char* name,
                             const std::function<Rgb(int x, int y)>& colourAt,
                             const std::vector<std::uint8_t>& profile) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb colour = colourAt(x, y);
      image.setPixel(x, y, qRgb(colour[0], colour[1], colour[2]));
    }
  }
  QByteArray webp;
  QBuffer buffer(&webp);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "WEBP", 100)) << "Qt's WebP writer (qt6-image-formats-plugins)";
  std::vector<std::uint8_t> bytes(webp.begin(), webp.end());
  EXPECT_GT(bytes.size(), 20u);
  if (bytes.size() <= 20) return name;
  // Qt writes the simple format for an opaque picture without a colour space: one VP8 or VP8L.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 15), "VP8");
  std::vector<std::uint8_t> chunks(18 + 8);
  std::memcpy(chunks.data(), "VP8X", 4);
  Put32Le(chunks, 4, 10);
  chunks[8] = 0x20;  // an ICC profile
  Put32Le(chunks, 12, kWidth - 1);
  Put32Le(chunks, 15, kHeight - 1);
  chunks[18] = 'I', chunks[19] = 'C', chunks[20] = 'C', chunks[21] = 'P';
  Put32Le(chunks, 22, static_cast<std::uint32_t>(profile.size()));
  chunks.insert(chunks.end(), profile.begin(), profile.end());
  if (profile.size() % 2 != 0) chunks.push_back(0);
  bytes.insert(bytes.begin() + 12, chunks.begin(), chunks.end());
  Put32Le(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
  WriteBytes(folder / name, bytes);
  return name;
}

// A CMYK JPEG as Adobe applications write it (inverted: 255 is no ink) of the chart in the inks
// of CmykPrinter when withProfile, otherwise in inks whose plain conversion gives the chart.
std::vector<std::uint8_t> CmykJpeg(bool withProfile, std::vector<JpegMarker> markers = {}) {
  JpegSettings settings = Best(std::move(markers));
  settings.cmyk = true;
  return EncodeJpegRows(kWidth, kHeight, settings, [&](int y, std::uint8_t* samples) {
    for (int x = 0; x < kWidth; ++x) {
      for (int channel = 0; channel < 4; ++channel)
        samples[4 * x + channel] =
            static_cast<std::uint8_t>(255 - InkAt(x, y, channel, withProfile));
    }
  });
}

struct ColourCase {
  const char* Name;
  // Writes the picture into folder and returns its name.
  std::function<std::string(const fs::path& folder)> Make;
  std::array<Rgb, 8> Expected = kChart;
  const char* Warning = nullptr;  // part of what the tool says on stderr, if anything
  int Levels = kLevels;
  // The kind of encoder heif-enc needs to make the picture ("HEIC", "AVIF"), if any.
  const char* HeifEncoder = nullptr;
};

// The Adobe RGB chart through heif-enc, which keeps the profile of the PNG it is given.
std::string AdobeRgbHeif(const fs::path& folder, const std::string& name, bool avif) {
  const Profile profile = AdobeRgb();
  SaveChartPng(folder / "source.png", ChartIn(profile.get()), Save(profile.get()));
  std::vector<std::string> arguments{"-q", "95", "-p", "chroma=444", "-o", name, "source.png"};
  if (avif) arguments.insert(arguments.begin(), "-A");
  const tooltest::ToolRun run = tooltest::RunProgram("heif-enc", arguments, folder);
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  fs::remove(folder / "source.png");
  return name;
}

std::string WriteJpeg(const fs::path& folder, const char* name,
                      const std::vector<std::uint8_t>& bytes) {
  WriteBytes(folder / name, bytes);
  return name;
}

class ColourSheetTest : public testing::TestWithParam<ColourCase> {
 protected:
  void SetUp() override {
    const char* tool = std::getenv("VIGNELSHEET");
    if (tool == nullptr || *tool == '\0')
      GTEST_SKIP() << "VIGNELSHEET does not name the built tool";
    tool_ = tool;
    if (GetParam().HeifEncoder != nullptr && !tooltest::HeifEncHasEncoder(GetParam().HeifEncoder))
      GTEST_SKIP() << "heif-enc (libheif-examples) with a " << GetParam().HeifEncoder
                   << " encoder is needed to make the picture";
  }

  std::string tool_;
  TempDir dir_;
};

// The vignel's patches, sampled at their centres, are the expected colours within kLevels.
TEST_P(ColourSheetTest, ComposesToTheChart) {
  const ColourCase& row = GetParam();
  const std::string picture = row.Make(dir_.Path());
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(dir_.Path().string()));
  process.start(QString::fromStdString(tool_),
                {QString::fromStdString(picture), "--border", "none", "--across", "9", "--vignel",
                 "one.png", "--output", "sheet.pdf", "--quiet"});
  ASSERT_TRUE(process.waitForFinished(120000));
  const std::string err = process.readAllStandardError().toStdString();
  ASSERT_EQ(process.exitCode(), 0) << err;
  if (row.Warning != nullptr) {
    EXPECT_NE(err.find(row.Warning), std::string::npos) << err;
  } else {
    EXPECT_EQ(err.find("profile"), std::string::npos) << err;
  }
  const QImage vignel = QImage(QString::fromStdString((dir_.Path() / "one.png").string()))
                            .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(vignel.isNull());
  for (int index = 0; index < 8; ++index) {
    const int x = (2 * (index % 4) + 1) * vignel.width() / 8;
    const int y = (2 * (index / 4) + 1) * vignel.height() / 4;
    const QRgb pixel = vignel.pixel(x, y);
    const Rgb got = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    const Rgb& want = row.Expected[static_cast<std::size_t>(index)];
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(got[channel], want[channel], row.Levels)
          << "patch " << index << " channel " << channel << ": got " << got[0] << "," << got[1]
          << "," << got[2] << ", want " << want[0] << "," << want[1] << "," << want[2];
    }
  }
}

std::array<Rgb, 8> PlainCmykChart() { return kChart; }

INSTANTIATE_TEST_SUITE_P(
    TaggedPictures, ColourSheetTest,
    testing::Values(
        ColourCase{"UntaggedJpeg",
                   [](const fs::path& folder) {
                     return WriteJpeg(folder, "plain.jpg", ChartJpeg(kChart));
                   }},
        // Left alone, and without a word of warning.
        ColourCase{"SrgbTaggedJpeg",
                   [](const fs::path& folder) {
                     const Profile srgb(cmsCreate_sRGBProfile());
                     return WriteJpeg(folder, "srgb.jpg",
                                      ChartJpeg(kChart, IccMarkers(Save(srgb.get()), 1)));
                   }},
        ColourCase{"AdobeRgbJpeg",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     return WriteJpeg(
                         folder, "adobe.jpg",
                         ChartJpeg(ChartIn(profile.get()), IccMarkers(Save(profile.get()), 1)));
                   }},
        ColourCase{"AdobeRgbJpegInTwoMarkers",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     return WriteJpeg(
                         folder, "adobe2.jpg",
                         ChartJpeg(ChartIn(profile.get()), IccMarkers(Save(profile.get()), 2)));
                   }},
        ColourCase{"WideGamutJpeg",
                   [](const fs::path& folder) {
                     const Profile profile = WideGamut();
                     return WriteJpeg(
                         folder, "wide.jpg",
                         ChartJpeg(ChartIn(profile.get()), IccMarkers(Save(profile.get()), 1)));
                   }},
        ColourCase{"AdobeRgbPng",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     SaveChartPng(folder / "adobe.png", ChartIn(profile.get()),
                                  Save(profile.get()));
                     return std::string("adobe.png");
                   }},
        ColourCase{"WideGamutPng",
                   [](const fs::path& folder) {
                     const Profile profile = WideGamut();
                     SaveChartPng(folder / "wide.png", ChartIn(profile.get()), Save(profile.get()));
                     return std::string("wide.png");
                   }},
        ColourCase{"ExifOnlyAdobeRgbJpeg",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     return WriteJpeg(
                         folder, "exif.jpg",
                         ChartJpeg(ChartIn(profile.get()), ExifColorSpaceMarker(0xFFFF, "R03")));
                   }},
        ColourCase{"ExifColorSpaceTwoJpeg",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     return WriteJpeg(
                         folder, "exif2.jpg",
                         ChartJpeg(ChartIn(profile.get()), ExifColorSpaceMarker(2, "R98")));
                   }},
        ColourCase{"ExifSrgbJpegStaysAsItIs",
                   [](const fs::path& folder) {
                     return WriteJpeg(folder, "srgb.jpg",
                                      ChartJpeg(kChart, ExifColorSpaceMarker(1, "R98")));
                   }},
        ColourCase{"GreyProfileJpeg",
                   [](const fs::path& folder) {
                     const Profile profile = LinearGrey();
                     return WriteJpeg(folder, "grey.jpg",
                                      GreyJpeg(profile.get(), IccMarkers(Save(profile.get()), 1)));
                   },
                   GreyChart()},
        ColourCase{"GreyProfilePng",
                   [](const fs::path& folder) {
                     const Profile profile = LinearGrey();
                     SaveGreyPngWithIccp(folder / "grey.png", GreyLevelsIn(profile.get()),
                                         Save(profile.get()));
                     return std::string("grey.png");
                   },
                   GreyChart()},
        ColourCase{"DamagedProfilePngIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     std::vector<std::uint8_t> damaged(600, 0xA5);
                     std::array<int, 8> levels{};
                     for (std::size_t index = 0; index < levels.size(); ++index)
                       levels[index] = GreyChart()[index][0];
                     SaveGreyPngWithIccp(folder / "damaged.png", levels, damaged);
                     return std::string("damaged.png");
                   },
                   GreyChart(), "colour profile cannot be"},
        ColourCase{"CmykJpegWithProfile",
                   [](const fs::path& folder) {
                     const Profile profile = CmykPrinter();
                     return WriteJpeg(folder, "cmyk.jpg",
                                      CmykJpeg(true, IccMarkers(Save(profile.get()), 1)));
                   },
                   kChart, nullptr,
                   // The profile's 17-point table through Lab adds a few levels of its own.
                   8},
        ColourCase{"CmykJpegWithoutProfile",
                   [](const fs::path& folder) {
                     return WriteJpeg(folder, "cmyk-plain.jpg", CmykJpeg(false));
                   },
                   PlainCmykChart()},
        ColourCase{"DamagedProfileIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     std::vector<std::uint8_t> damaged = Save(profile.get());
                     damaged.resize(damaged.size() / 2);
                     std::fill(damaged.begin() + 128, damaged.end(), 0xA5);
                     return WriteJpeg(folder, "damaged.jpg",
                                      ChartJpeg(kChart, IccMarkers(damaged, 1)));
                   },
                   kChart, "colour profile cannot be"},
        // Profiles that cannot be put together: warned of, naming the file, and taken as sRGB.
        ColourCase{"JpegProfileWithAChunkMissingIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     std::vector<JpegMarker> markers = IccMarkers(Save(profile.get()), 3);
                     markers.erase(markers.begin() + 1);
                     return WriteJpeg(folder, "missing.jpg", ChartJpeg(kChart, markers));
                   },
                   kChart, "missing.jpg: its colour profile cannot be read"},
        ColourCase{"JpegProfileWithAChunkDoubledIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     const Profile profile = AdobeRgb();
                     std::vector<JpegMarker> markers = IccMarkers(Save(profile.get()), 2);
                     markers.push_back(markers.front());
                     return WriteJpeg(folder, "doubled.jpg", ChartJpeg(kChart, markers));
                   },
                   kChart, "doubled.jpg: its colour profile cannot be read"},
        ColourCase{"PngProfileWithBrokenZlibIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     const Profile profile = LinearGrey();
                     std::array<int, 8> levels{};
                     for (std::size_t index = 0; index < levels.size(); ++index)
                       levels[index] = GreyChart()[index][0];
                     SaveGreyPngWithIccp(folder / "cut.png", levels, Save(profile.get()), true);
                     return std::string("cut.png");
                   },
                   GreyChart(), "cut.png: its colour profile cannot be read"},
        ColourCase{"AdobeRgbHeic",
                   [](const fs::path& folder) { return AdobeRgbHeif(folder, "adobe.heic", false); },
                   kChart, nullptr, kLevels, "HEIC"},
        ColourCase{"AdobeRgbAvif",
                   [](const fs::path& folder) { return AdobeRgbHeif(folder, "adobe.avif", true); },
                   kChart, nullptr, kLevels, "AVIF"},
        ColourCase{"GreyProfileTiff", [](const fs::path& folder) { return GreyTiff(folder); },
                   GreyChart()},
        ColourCase{"CmykTiffWithProfile",
                   [](const fs::path& folder) { return CmykTiff(folder, "cmyk.tif", true, false); },
                   kChart, nullptr, 8},
        ColourCase{"CmykTiffWithoutProfile",
                   [](const fs::path& folder) {
                     return CmykTiff(folder, "cmyk-plain.tif", false, false);
                   }},
        // In tiles the inks are converted plainly, and the profile's neglect is told.
        ColourCase{
            "TiledCmykTiffIsConvertedPlainly",
            [](const fs::path& folder) { return CmykTiff(folder, "cmyk-tiles.tif", true, true); },
            PlainOfPrinterInks(), "colour profile is not used for CMYK"},
        // Through libtiff's own reading, which Qt's reader leaves to it.
        ColourCase{"AdobeRgbTiledTiff",
                   [](const fs::path& folder) { return TiledAdobeRgbTiff(folder); }},
        ColourCase{"GreyProfileWebP",
                   [](const fs::path& folder) {
                     const Profile profile = LinearGrey();
                     const std::array<int, 8> levels = GreyLevelsIn(profile.get());
                     return SaveWebPWithIccp(
                         folder, "grey.webp",
                         [&](int x, int y) {
                           const int level = levels[PatchAt(x, y)];
                           return Rgb{level, level, level};
                         },
                         Save(profile.get()));
                   },
                   GreyChart()},
        ColourCase{"CmykProfileOnWebPIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     const Profile profile = CmykPrinter();
                     return SaveWebPWithIccp(
                         folder, "cmyk.webp", [](int x, int y) { return kChart[PatchAt(x, y)]; },
                         Save(profile.get()));
                   },
                   kChart, "colour profile is not for RGB pictures"},
        ColourCase{"CmykProfileOnRgbIsTakenAsSrgb",
                   [](const fs::path& folder) {
                     const Profile profile = CmykPrinter();
                     return WriteJpeg(folder, "mismatch.jpg",
                                      ChartJpeg(kChart, IccMarkers(Save(profile.get()), 1)));
                   },
                   kChart, "colour profile is not for RGB pictures"}),
    [](const testing::TestParamInfo<ColourCase>& row) { return std::string(row.param.Name); });

// The WebP container's ICCP chunk, read within the file's own bounds: found past chunks of odd
// length (padded), and not at all where it runs past the end, comes after the picture or the file
// is no WebP.
struct WebPContainerCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
  bool HasProfile;
};

std::vector<std::uint8_t> RiffChunk(const char* type, std::vector<std::uint8_t> payload,
                                    std::uint32_t claimed = 0) {
  std::vector<std::uint8_t> chunk(type, type + 4);
  const std::uint32_t length = claimed != 0 ? claimed : static_cast<std::uint32_t>(payload.size());
  for (int index = 0; index < 4; ++index)
    chunk.push_back(static_cast<std::uint8_t>(length >> (8 * index)));
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}

std::vector<std::uint8_t> Riff(const std::vector<std::vector<std::uint8_t>>& chunks,
                               const char* form = "WEBP") {
  std::vector<std::uint8_t> bytes(12);
  std::memcpy(bytes.data(), "RIFF", 4);
  std::memcpy(bytes.data() + 8, form, 4);
  for (const auto& chunk : chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  const auto size = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int index = 0; index < 4; ++index)
    bytes[4 + index] = static_cast<std::uint8_t>(size >> (8 * index));
  return bytes;
}

const std::vector<std::uint8_t> kIccBytes = {'p', 'r', 'o', 'f', 'i', 'l', 'e'};

class WebPContainerTest : public testing::TestWithParam<WebPContainerCase> {};

TEST_P(WebPContainerTest, ProfileIsReadWithinTheFile) {
  TempDir dir;
  const fs::path path = dir.Path() / "picture.webp";
  WriteBytes(path, GetParam().Bytes);
  PictureFile file(path.string());
  const std::vector<std::uint8_t> profile = WebPIccProfile(file);
  if (GetParam().HasProfile) {
    EXPECT_EQ(profile, kIccBytes);
  } else {
    EXPECT_TRUE(profile.empty()) << profile.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, WebPContainerTest,
    testing::Values(
        WebPContainerCase{"AfterVp8x",
                          Riff({RiffChunk("VP8X", std::vector<std::uint8_t>(10)),
                                RiffChunk("ICCP", kIccBytes), RiffChunk("VP8L", {1, 2})}),
                          true},
        WebPContainerCase{"PastAnOddChunk",
                          Riff({RiffChunk("XYZW", {1, 2, 3}), RiffChunk("ICCP", kIccBytes),
                                RiffChunk("VP8 ", {1, 2})}),
                          true},
        WebPContainerCase{"RunsPastTheEnd", Riff({RiffChunk("ICCP", kIccBytes, 1000)}), false},
        WebPContainerCase{"AfterThePicture",
                          Riff({RiffChunk("VP8L", {1, 2}), RiffChunk("ICCP", kIccBytes)}), false},
        WebPContainerCase{"NotWebP", Riff({RiffChunk("ICCP", kIccBytes)}, "AVI "), false},
        WebPContainerCase{"CutInItsHeader", {'R', 'I', 'F', 'F', 0, 0}, false}),
    [](const testing::TestParamInfo<WebPContainerCase>& row) {
      return std::string(row.param.Name);
    });

// The window reads the same way, and says nothing new: an Adobe RGB JPEG comes in as the chart,
// one with a damaged profile as its numbers are, and neither leaves a word for anyone.
TEST(WindowColourTest, TaggedJpegLoadsAsTheChartAndDamagedAsItIs) {
  TempDir dir;
  const Profile adobe = AdobeRgb();
  WriteBytes(dir.Path() / "adobe.jpg",
             ChartJpeg(ChartIn(adobe.get()), IccMarkers(Save(adobe.get()), 2)));
  std::vector<std::uint8_t> damaged = Save(adobe.get());
  std::fill(damaged.begin() + 16, damaged.end(), 0xA5);
  WriteBytes(dir.Path() / "damaged.jpg", ChartJpeg(kChart, IccMarkers(damaged, 1)));

  PlainComposerHost host;  // the window's rules: the kind by the name, no warnings handler
  for (const char* name : {"adobe.jpg", "damaged.jpg"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TBitmap> picture;
    ASSERT_NO_THROW(LoadPicture(host, (dir.Path() / name).string(), picture));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), kWidth);
    for (int index = 0; index < 8; ++index) {
      const QRgb pixel = picture->Image().pixel((index % 4) * kPatch + kPatch / 2,
                                                (index / 4) * kPatch + kPatch / 2);
      const Rgb& want = kChart[static_cast<std::size_t>(index)];
      EXPECT_NEAR(qRed(pixel), want[0], kLevels) << "patch " << index;
      EXPECT_NEAR(qGreen(pixel), want[1], kLevels) << "patch " << index;
      EXPECT_NEAR(qBlue(pixel), want[2], kLevels) << "patch " << index;
    }
  }
}

}  // namespace
