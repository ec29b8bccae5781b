#include "codecs/QtPicture.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "codecs/ColorProfile.h"
#include "codecs/PngProfile.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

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

void CopyOnWhite(const QImage& image, TBitmap& bitmap) {
  bitmap.AllocateForDecode(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = source[x];
      const std::uint32_t alpha = static_cast<std::uint32_t>(qAlpha(pixel));
      row[x] = 0xFF000000u | OnWhite(qRed(pixel), alpha) << 16 |
               OnWhite(qGreen(pixel), alpha) << 8 | OnWhite(qBlue(pixel), alpha);
    }
  }
}

// Deflate never inflates one byte into more than 1032, and a PNG pixel takes at least one bit, so
// no real PNG holds more than 8256 pixels per byte of file. One claiming more is a size bomb.
constexpr std::int64_t kMostPngPixelsPerByte = 1032 * 8;

void RefuseUnbackedPng(const std::string& fileName, std::int64_t width, std::int64_t height) {
  if (!TBitmap::NeedsDataCheck(width, height)) return;
  std::error_code error;
  const std::uintmax_t fileBytes = std::filesystem::file_size(fileName, error);
  if (error) return;  // the reader then fails on the file itself
  if (static_cast<std::int64_t>(fileBytes) >= width * height / kMostPngPixelsPerByte) return;
  TBitmap::RefuseUnbackedPicture(width, height, static_cast<std::size_t>(fileBytes));
}

}  // namespace

void ReadQtPicture(const std::string& fileName, PictureFormat format, TBitmap& bitmap) {
  const char* formatName = FormatName(format);
  QImageReader reader(QString::fromStdString(fileName), formatName);
  reader.setAutoTransform(true);
  // Qt's own cap, in megabytes, as a second guard behind the size check below.
  reader.setAllocationLimit(static_cast<int>(TBitmap::kMaxPixelBytes >> 20));
  const auto unreadable = [&] {
    return Exception(fileName + " cannot be read as " +
                     QString::fromLatin1(formatName).toUpper().toStdString() + ": " +
                     reader.errorString().toStdString());
  };

  const QSize claimed = reader.size();
  if (!claimed.isValid()) throw unreadable();
  TBitmap::CheckPictureSize(claimed.width(), claimed.height());
  if (format == PictureFormat::Png) RefuseUnbackedPng(fileName, claimed.width(), claimed.height());

  QImage image;
  if (!reader.read(&image)) throw unreadable();
  if (image.hasAlphaChannel()) {
    CopyOnWhite(image.convertToFormat(QImage::Format_ARGB32), bitmap);
  } else {
    bitmap.Adopt(image.convertToFormat(QImage::Format_RGB32));
  }
  const QByteArray qtProfile = image.colorSpace().iccProfile();
  std::vector<std::uint8_t> profile(qtProfile.begin(), qtProfile.end());
  // Qt drops a PNG profile it cannot use itself; it is then read here, to be used or warned of.
  if (profile.empty() && format == PictureFormat::Png) profile = PngIccProfile(fileName);
  const bool grey = image.format() == QImage::Format_Grayscale8 ||
                    image.format() == QImage::Format_Grayscale16;
  ConvertToSrgb(bitmap, profile, fileName, grey ? PixelLayout::Grey32 : PixelLayout::Rgb32);
}
