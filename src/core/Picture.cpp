#include "Picture.h"

#include <algorithm>
#include <string>

#include "ComposerHost.h"
#include "PictureKind.h"
#include "Placeholder.h"
#include "decoders/BmpReader.h"
#include "decoders/HeifPicture.h"
#include "decoders/JpegImage.h"
#include "decoders/PictureFormat.h"
#include "decoders/QtPicture.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"

namespace {

// By the first bytes; a file that starts like none of the formats still goes to our BMP or JPEG
// reader when its name says so, so that such a file gets the reader's own message as in the window.
PictureKind KindFromContent(const std::string& fileName, PictureFormat& format) {
  format = PictureFormat::Unknown;
  try {
    format = PictureFormatOfFile(fileName);
  } catch (const EFOpenError&) {
    if (KindFromName(fileName) == PictureKind::Placeholder) throw;
  }
  switch (format) {
    case PictureFormat::Bmp:
      return PictureKind::Bmp;
    case PictureFormat::Jpeg:
      return PictureKind::Jpeg;
    case PictureFormat::Unknown: {
      const PictureKind named = KindFromName(fileName);
      if (named != PictureKind::Placeholder) return named;
      throw Exception(
          fileName +
          " is not a picture this program can read (BMP, JPEG, PNG, TIFF, WebP, GIF, HEIC, AVIF)");
    }
    default:
      return PictureKind::OtherFormat;
  }
}

// Returns the picture's own upright size, which the bitmap has unless least let it be decoded
// smaller.
DecodeSize ReadPicture(const std::string& fileName, PictureKindRule rule, TBitmap& bitmap,
                       const LeastDecodeSize& least) {
  PictureFormat format = PictureFormat::Unknown;
  const PictureKind kind = rule == PictureKindRule::ByContent ? KindFromContent(fileName, format)
                                                              : KindFromName(fileName);
  switch (kind) {
    case PictureKind::Jpeg: {
      TJPEGImage jpeg;
      jpeg.LoadFromFile(fileName);
      jpeg.DecodeInto(bitmap, least);
      return DecodeSize{jpeg.Width(), jpeg.Height()};
    }
    case PictureKind::Bmp:
      ReadBmpFile(fileName, bitmap);
      break;
    case PictureKind::Placeholder:
      DrawPlaceholder(bitmap);
      break;
    case PictureKind::OtherFormat:
      if (format == PictureFormat::Heif)
        ReadHeifPicture(fileName, bitmap);
      else
        ReadQtPicture(fileName, format, bitmap);
      break;
  }
  return DecodeSize{bitmap.Width(), bitmap.Height()};
}

}  // namespace

PictureKind KindFromName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (name.find(".jp") != std::string::npos) return PictureKind::Jpeg;
  if (name.find(".bmp") != std::string::npos) return PictureKind::Bmp;
  return PictureKind::Placeholder;
}

DecodeSize LoadPicture(ComposerHost& host, const std::string& fileName,
                       std::unique_ptr<TBitmap>& bitmap, const LeastDecodeSize& least) {
  // The old picture goes before the new one is read, so two full-size pictures never coexist.
  bitmap.reset();
  bitmap = std::make_unique<TBitmap>();
  DecodeSize ownSize;
  try {
    ownSize = ReadPicture(fileName, host.KindRule(), *bitmap, least);
  } catch (...) {
    // A decoder that gave up half way may have left rows behind; a failed load leaves no picture.
    bitmap = std::make_unique<TBitmap>();
    throw;
  }
  if (host.PrintBlankChecked() && !bitmap->Empty()) {
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(0, 0, bitmap->Width(), bitmap->Height()));
  }
  return ownSize;
}

DecodeSize LeastForDrawnSize(int width, int height, std::int64_t drawnWidth,
                             std::int64_t drawnHeight) {
  // The clamp also keeps the doubling of a huge drawn size in range.
  const auto least = [](std::int64_t drawn, int side) {
    return static_cast<int>(
        std::clamp<std::int64_t>(2 * std::max<std::int64_t>(drawn, 0), 0, std::max(side, 0)));
  };
  return DecodeSize{least(drawnWidth, width), least(drawnHeight, height)};
}

void RecolourBlack(TBitmap& bitmap, TColor color) {
  // BrushCopy reads one bitmap and writes another; the picture cannot be both.
  TBitmap original;
  original.Assign(bitmap);
  const TRect whole = Rect(0, 0, original.Width(), original.Height());
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Color = color;
  canvas.BrushCopy(whole, original, whole, clBlack);
}
