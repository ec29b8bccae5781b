#include "decoders/QtPicture.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "colour/ColorProfile.h"
#include "decoders/LibraryMessages.h"
#include "decoders/PictureClaims.h"
#include "decoders/PictureExif.h"
#include "decoders/PngProfile.h"
#include "decoders/TiffPicture.h"
#include "decoders/UprightPicture.h"
#include "decoders/WebPProfile.h"
#include "exif/ExifOrientation.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

namespace {

const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "png";
    case PictureFormat::Tiff:
      return "tiff";
    case PictureFormat::WebP:
      return "webp";
    case PictureFormat::Gif:
      return "gif";
    default:
      throw Exception("There is no Qt reader for this picture format");
  }
}

// A colour channel of c with alpha a laid on white, rounded.
std::uint32_t OnWhite(std::uint32_t channel, std::uint32_t alpha) {
  return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

// In the image's own memory: an ARGB32 picture becomes the RGB32 picture of it laid on white.
QImage LaidOnWhite(QImage image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = row[x];
      const std::uint32_t alpha = static_cast<std::uint32_t>(qAlpha(pixel));
      row[x] = 0xFF000000u | OnWhite(qRed(pixel), alpha) << 16 |
               OnWhite(qGreen(pixel), alpha) << 8 | OnWhite(qBlue(pixel), alpha);
    }
  }
  image.reinterpretAsFormat(QImage::Format_RGB32);
  return image;
}

std::int64_t BytesPerPixel(QImage::Format format) {
  if (format == QImage::Format_Invalid) return 8;
  return (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
}

// What reading a width x height picture holds at its peak: Qt's picture in its own format, our
// 32-bit copy of it unless Qt's is 32-bit already (then converted in place), and the upright copy
// when the picture is to be turned.
std::int64_t PeakBytes(std::int64_t width, std::int64_t height, QImage::Format qtFormat,
                       bool turned) {
  const std::int64_t pixels = width * height;
  const std::int64_t qtBytes = pixels * BytesPerPixel(qtFormat);
  const bool inPlace = BytesPerPixel(qtFormat) == 4;
  return qtBytes + (inPlace ? 0 : pixels * 4) + (turned ? pixels * 4 : 0);
}

// Whether every pixel is a grey, within a level (a WebP's grey comes back from its YUV so).
bool AllGrey(const TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const int red = static_cast<int>(row[x] >> 16 & 0xFF);
      const int green = static_cast<int>(row[x] >> 8 & 0xFF);
      const int blue = static_cast<int>(row[x] & 0xFF);
      if (std::abs(red - blue) > 1 || std::abs(green - blue) > 1) return false;
    }
  }
  return true;
}

// Qt's word for a file that ends after its header, or whose picture has no pixels.
constexpr const char* kQtUnknownError = "Unknown error";

}  // namespace

void ReadQtPicture(const std::string& fileName, PictureFormat format, TBitmap& bitmap) {
  const char* formatName = FormatName(format);
  const std::string kindName = QString::fromLatin1(formatName).toUpper().toStdString();
  // Kept from the standard error while Qt reads, and told as part of our message when it fails;
  // given back once the pixels are read, so that the warnings that follow reach the user.
  std::optional<LibraryMessages> libraryMessages(std::in_place);
  QImageReader reader(QString::fromStdString(fileName), formatName);
  // A PNG's or WebP's Exif orientation is ours to apply, so that no Qt version applies it twice;
  // Qt turns a TIFF by its own orientation tag.
  const ExifOrientation orientation = ExifOrientationOfFile(fileName, format);
  // Before Qt looks at the file: libpng takes a chunk's declared length on trust.
  if (format == PictureFormat::Png && !PngChunksBeforePixelsAreWhole(fileName)) throw EReadError();
  reader.setAutoTransform(format == PictureFormat::Tiff);
  const auto unreadable = [&](std::string reason) {
    if (reason.empty() || reason == kQtUnknownError)
      reason = "the file holds no picture (it ends after its header, or the picture has no pixels)";
    const std::string library = libraryMessages ? libraryMessages->Text() : std::string();
    if (!library.empty()) reason += " (" + library + ")";
    return Exception(fileName + " cannot be read as " + kindName + ": " + reason);
  };

  // Qt keeps only RGB profiles, and has libtiff convert CMYK plainly: a CMYK TIFF with a profile
  // is read through libtiff, its inks converted through the profile.
  const TiffColour tiffColour =
      format == PictureFormat::Tiff ? TiffColourOf(fileName) : TiffColour();
  if (tiffColour.Cmyk && !tiffColour.Profile.empty()) {
    libraryMessages.reset();
    ReadTiffPicture(fileName, bitmap);
    return;
  }

  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    // libtiff's own words (what it could not read) say more than Qt's "Unknown error".
    if (format == PictureFormat::Tiff) {
      libraryMessages.reset();
      ReadTiffPicture(fileName, bitmap);
      return;
    }
    throw unreadable(reader.errorString().toStdString());
  }
  std::int64_t width = size.width();
  std::int64_t height = size.height();
  if (format == PictureFormat::Gif) {
    std::int64_t screenWidth = 0;
    std::int64_t screenHeight = 0;
    GifScreenSize(fileName, screenWidth, screenHeight);
    width = std::max(width, screenWidth);
    height = std::max(height, screenHeight);
  }
  TBitmap::CheckPictureSize(width, height);
  std::error_code sizeError;
  const std::uintmax_t fileBytes = std::filesystem::file_size(fileName, sizeError);
  if (!sizeError) RefuseUnbackedClaim(format, fileBytes, width, height);
  if ((format == PictureFormat::Gif && !GifFirstPictureIsWhole(fileName)) ||
      (format == PictureFormat::WebP && !WebPIsWhole(fileName)))
    throw unreadable("the file ends inside its picture");
  const bool turned = orientation != ExifOrientation::kUpright ||
                      (format == PictureFormat::Tiff && reader.transformation().toInt() != 0);
  RequirePixelBytes(
      PeakBytes(width, height, reader.imageFormat(), turned),
      "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  // Qt's own cap on the picture it allocates, in MiB, as a second guard behind the checks above:
  // the file may hold a larger picture than its header said.
  reader.setAllocationLimit(static_cast<int>(
      std::max<std::int64_t>(1, std::min(TBitmap::kMaxPixelBytes, PixelBytesLeft()) >> 20)));

  QImage image;
  if (!reader.read(&image)) {
    // Qt's TIFF reader refuses layouts libtiff itself reads: uncompressed tiles, floating point.
    if (format == PictureFormat::Tiff) {
      image = QImage();
      libraryMessages.reset();
      ReadTiffPicture(fileName, bitmap);
      return;
    }
    throw unreadable(reader.errorString().toStdString());
  }
  libraryMessages.reset();
  TBitmap::CheckPictureSize(image.width(), image.height());
  const QByteArray qtProfile = image.colorSpace().iccProfile();
  std::vector<std::uint8_t> profile(qtProfile.begin(), qtProfile.end());
  // Qt drops a PNG profile it cannot use itself; it is then read here, to be used or warned of.
  if (profile.empty() && format == PictureFormat::Png) profile = PngIccProfile(fileName);
  // Likewise the grey and CMYK profiles of TIFF and WebP pictures.
  if (profile.empty() && format == PictureFormat::Tiff) profile = tiffColour.Profile;
  if (profile.empty() && format == PictureFormat::WebP) profile = WebPIccProfile(fileName);
  const bool grey =
      image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
  image = image.hasAlphaChannel()
              ? LaidOnWhite(std::move(image).convertToFormat(QImage::Format_ARGB32))
              : std::move(image).convertToFormat(QImage::Format_RGB32);
  if (orientation == ExifOrientation::kUpright) {
    bitmap.Adopt(std::move(image));
  } else {
    TBitmap stored;
    stored.Adopt(std::move(image));
    TurnUpright(stored, orientation, bitmap);
  }
  // A grey profile describes a grey picture Qt decoded as colours (a WebP's, a TIFF's with alpha).
  const bool greyLevels = grey || (IccIsGrey(profile) && AllGrey(bitmap));
  ConvertToSrgb(bitmap, profile, fileName, greyLevels ? PixelLayout::Grey32 : PixelLayout::Rgb32);
}
