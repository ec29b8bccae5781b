#include "Picture.h"

#include <algorithm>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "ComposerHost.h"
#include "codecs/JpegImage.h"
#include "PictureKind.h"
#include "Placeholder.h"
#include "codecs/BmpWriter.h"
#include "codecs/BmpReader.h"

namespace {

void ReadPicture(const std::string& fileName, TBitmap& bitmap) {
  switch (KindFromName(fileName)) {
    case PictureKind::Jpeg: {
      TJPEGImage jpeg;
      jpeg.LoadFromFile(fileName);
      jpeg.DecodeInto(bitmap);
      break;
    }
    case PictureKind::Bmp:
      ReadBmpFile(fileName, bitmap);
      break;
    case PictureKind::Placeholder:
      DrawPlaceholder(bitmap);
      break;
  }
}

}  // namespace

PictureKind KindFromName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (name.find(".jp") != std::string::npos) return PictureKind::Jpeg;
  if (name.find(".bmp") != std::string::npos) return PictureKind::Bmp;
  return PictureKind::Placeholder;
}

void LoadPicture(ComposerHost& host, const std::string& fileName, std::unique_ptr<TBitmap>& bitmap) {
  // The old picture goes before the new one is read, so two full-size pictures never coexist.
  bitmap.reset();
  bitmap = std::make_unique<TBitmap>();
  try {
    ReadPicture(fileName, *bitmap);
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
}

void RecolourBlack(TBitmap& bitmap, TColor color) {
  // BrushCopy reads one bitmap and writes another; the picture cannot be both.
  TBitmap original;
  original.Assign(bitmap);
  const TRect whole = Rect(0, 0, original.Width(), original.Height());
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Color = color;
  canvas.BrushCopy(whole, original, whole, clBlack);
  WriteBmpFile("a.bmp", bitmap);
}
