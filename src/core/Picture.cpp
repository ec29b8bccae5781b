#include "Picture.h"

#include <algorithm>
#include <string>

#include "ComposerHost.h"
#include "PictureKind.h"
#include "Placeholder.h"
#include "decoders/PictureFile.h"
#include "decoders/PictureFormat.h"
#include "decoders/PictureRead.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"

namespace {

const char* const kFormatsRead = "BMP, JPEG, PNG, TIFF, WebP, GIF, HEIC, AVIF";

// The window's rule: the name alone, BMP and JPEG only.
PictureFormat FormatByName(PictureKind kind) {
  return kind == PictureKind::Jpeg ? PictureFormat::Jpeg : PictureFormat::Bmp;
}

// The tool's rule: the first bytes of the open file. A file that starts like none of the formats
// still goes to our BMP or JPEG reader when its name says so, so that such a file gets the
// reader's own message as in the window.
PictureFormat FormatByContent(const PictureFile& file, PictureKind named) {
  const PictureFormat format = PictureFormatOf(file);
  if (format != PictureFormat::Unknown) return format;
  if (named != PictureKind::Placeholder) return FormatByName(named);
  throw Exception(file.Name() + " is not a picture this program can read (" + kFormatsRead + ")");
}

// Returns the picture's own upright size, which the bitmap has unless least let it be decoded
// smaller.
DecodeSize ReadPicture(const std::string& fileName, PictureKindRule rule, TBitmap& bitmap,
                       const LeastDecodeSize& least) {
  const PictureKind named = KindFromName(fileName);
  if (rule == PictureKindRule::ByName && named == PictureKind::Placeholder) {
    DrawPlaceholder(bitmap);
    return DecodeSize{bitmap.Width(), bitmap.Height()};
  }
  // Opened once: the kind, the header and the pixels are all read from this one open file.
  PictureFile file(fileName);
  const PictureFormat format =
      rule == PictureKindRule::ByContent ? FormatByContent(file, named) : FormatByName(named);
  return ReadPicture(file, format, bitmap, least);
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
