#include "decoders/QtPicture.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decoders/LibraryMessages.h"
#include "decoders/PictureClaims.h"
#include "decoders/PictureDevice.h"
#include "decoders/PictureExif.h"
#include "decoders/PictureFile.h"
#include "decoders/PngProfile.h"
#include "decoders/WebPChunks.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "png";
    case PictureFormat::WebP:
      return "webp";
    case PictureFormat::Gif:
      return "gif";
    default:
      throw std::logic_error("there is no Qt decoder for this picture format");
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

// Whether every pixel is a grey, within a level (a WebP's grey comes back from its YUV so).
bool AllGrey(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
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

class QtDecoder final : public PictureDecoder {
 public:
  QtDecoder(PictureFile& file, PictureFormat format)
      : file_(file),
        format_(format),
        kindName_(QString::fromLatin1(FormatName(format)).toUpper().toStdString()),
        device_(file) {}

  PictureHeader Header() override {
    // Kept from the standard error while Qt reads, and told as part of our message when it fails;
    // given back once the pixels are read, so that the warnings that follow reach the user.
    libraryMessages_.emplace();
    // Before Qt looks at the file: libpng takes a chunk's declared length on trust.
    if (format_ == PictureFormat::Png && !PngChunksBeforePixelsAreWhole(file_)) throw EReadError();
    PictureHeader header;
    // A PNG's or WebP's Exif orientation is ours to apply, so that no Qt version applies it twice.
    header.Orientation = ExifOrientationOf(file_, format_);
    reader_.setDevice(&device_);
    reader_.setFormat(FormatName(format_));
    reader_.setAutoTransform(false);
    const QSize size = reader_.size();
    if (!size.isValid() || size.isEmpty()) throw Unreadable(reader_.errorString().toStdString());
    std::int64_t width = size.width();
    std::int64_t height = size.height();
    if (format_ == PictureFormat::Gif) {
      std::int64_t screenWidth = 0;
      std::int64_t screenHeight = 0;
      GifScreenSize(file_, screenWidth, screenHeight);
      width = std::max(width, screenWidth);
      height = std::max(height, screenHeight);
    }
    TBitmap::CheckPictureSize(width, height);
    header.StoredWidth = static_cast<int>(width);
    header.StoredHeight = static_cast<int>(height);
    header.FileBytes = file_.Size();
    header.DataCanHoldPixels = ClaimIsBacked(format_, header.FileBytes, width, height);
    header.LibraryBytes = QtLibraryBytes(reader_, width, height);
    if (format_ == PictureFormat::Png)
      header.Colour.Profile = PngIccProfile(file_, header.Colour.ProfileUnreadable);
    if (format_ == PictureFormat::WebP) header.Colour.Profile = WebPIccProfile(file_);
    colour_ = header.Colour;
    return header;
  }

  void Decode(const DecodePlan& plan, RowSink& sink) override {
    if ((format_ == PictureFormat::Gif && !GifFirstPictureIsWhole(file_)) ||
        (format_ == PictureFormat::WebP && !WebPIsWhole(file_)))
      throw Unreadable("the file ends inside its picture");
    LimitQtAllocation(reader_, plan);
    QImage image;
    if (!reader_.read(&image)) throw Unreadable(reader_.errorString().toStdString());
    libraryMessages_.reset();
    HandQtImage(std::move(image), colour_, sink);
  }

 private:
  Exception Unreadable(std::string reason) const {
    if (reason.empty() || reason == kQtUnknownError)
      reason = "the file holds no picture (it ends after its header, or the picture has no pixels)";
    const std::string library = libraryMessages_ ? libraryMessages_->Text() : std::string();
    if (!library.empty()) reason += " (" + library + ")";
    return Exception(file_.Name() + " cannot be read as " + kindName_ + ": " + reason);
  }

  PictureFile& file_;
  PictureFormat format_;
  std::string kindName_;
  PictureDevice device_;
  QImageReader reader_;
  std::optional<LibraryMessages> libraryMessages_;
  ColourSource colour_;
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeQtDecoder(PictureFile& file, PictureFormat format) {
  return std::make_unique<QtDecoder>(file, format);
}

std::int64_t QtLibraryBytes(const QImageReader& reader, std::int64_t width, std::int64_t height) {
  const std::int64_t bytesPerPixel = BytesPerPixel(reader.imageFormat());
  return bytesPerPixel == 4 ? 0 : width * height * bytesPerPixel;
}

void LimitQtAllocation(QImageReader& reader, const DecodePlan& plan) {
  reader.setAllocationLimit(static_cast<int>(
      std::max<std::int64_t>(1, std::min(TBitmap::kMaxPixelBytes, plan.LibraryBytesLeft) >> 20)));
}

void HandQtImage(QImage image, ColourSource fileColour, RowSink& sink) {
  TBitmap::CheckPictureSize(image.width(), image.height());
  const QByteArray qtProfile = image.colorSpace().iccProfile();
  ColourSource colour = std::move(fileColour);
  if (!qtProfile.isEmpty()) {
    colour.Profile.assign(qtProfile.begin(), qtProfile.end());
    colour.ProfileUnreadable = false;
  }
  const bool grey =
      image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
  image = image.hasAlphaChannel()
              ? LaidOnWhite(std::move(image).convertToFormat(QImage::Format_ARGB32))
              : std::move(image).convertToFormat(QImage::Format_RGB32);
  // A grey profile describes a grey picture Qt decoded as colours (a WebP's, a TIFF's with alpha).
  const bool greyLevels = grey || (IccIsGrey(colour.Profile) && AllGrey(image));
  colour.Layout = greyLevels ? PixelLayout::Grey32 : PixelLayout::Rgb32;
  sink.ReviseColour(std::move(colour));
  sink.TakeFrame(std::move(image));
}
