#include "CellCompose.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "Border.h"
#include "ScaledVignel.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "Picture.h"
#include "PrintBitmap.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

namespace {

// How much of a sourceWidth x sourceHeight picture its middle with the proportions of width x
// height keeps, as large as the picture allows.
DecodeSize KeptSize(int sourceWidth, int sourceHeight, int width, int height) {
  int keptWidth = sourceWidth;
  int keptHeight = sourceHeight;
  // Wider than the frame: the sides go; taller: the top and bottom.
  if (std::int64_t{sourceWidth} * height > std::int64_t{sourceHeight} * width) {
    keptWidth = static_cast<int>((std::int64_t{sourceHeight} * width + height / 2) / height);
  } else {
    keptHeight = static_cast<int>((std::int64_t{sourceWidth} * height + width / 2) / width);
  }
  return DecodeSize{std::max(keptWidth, 1), std::max(keptHeight, 1)};
}

// The middle of picture with the proportions of width x height, as large as the picture allows.
void CropToProportions(TBitmap& picture, int width, int height) {
  const int sourceWidth = picture.Width();
  const int sourceHeight = picture.Height();
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return;
  const DecodeSize kept = KeptSize(sourceWidth, sourceHeight, width, height);
  const int keptWidth = kept.Width;
  const int keptHeight = kept.Height;
  if (keptWidth == sourceWidth && keptHeight == sourceHeight) return;
  QImage middle = picture.Image().copy((sourceWidth - keptWidth) / 2,
                                       (sourceHeight - keptHeight) / 2, keptWidth, keptHeight);
  if (middle.isNull()) throw EOutOfMemory();
  picture.Adopt(std::move(middle));
}

// The least decoded size that leaves the cropped middle twice the frame's inside each way.
LeastDecodeSize PlaceDecodeSize(ComposerHost& host, int insideWidth, int insideHeight) {
  if (host.Decoding() != PictureDecode::PlaceSize || host.RecolourBlackChecked()) return {};
  return [insideWidth, insideHeight](int width, int height) {
    if (width <= 0 || height <= 0 || insideWidth <= 0 || insideHeight <= 0)
      return DecodeSize{width, height};
    // The whole picture is drawn larger than the frame by as much as the crop takes away.
    const DecodeSize kept = KeptSize(width, height, insideWidth, insideHeight);
    const auto drawn = [](int inside, int side, int keptSide) {
      return (std::int64_t{inside} * side + keptSide - 1) / keptSide;
    };
    return LeastForDrawnSize(width, height, drawn(insideWidth, width, kept.Width),
                             drawn(insideHeight, height, kept.Height));
  };
}

}  // namespace

int ComposeCellVignel(ComposerState& state, TPrinter& printer, ComposerHost& host, int cellWidth,
                      int cellHeight) {
  const int dpiX = GetDeviceCaps(printer.Handle(), LOGPIXELSX);
  const int dpiY = GetDeviceCaps(printer.Handle(), LOGPIXELSY);
  const int pageWidth = printer.PageWidth();
  const int pageHeight = printer.PageHeight();
  if (cellWidth <= 0 || cellHeight <= 0 || cellWidth > pageWidth || cellHeight > pageHeight) {
    throw Exception("A vignel of " + std::to_string(cellWidth) + " x " +
                    std::to_string(cellHeight) + " pixels does not fit the printable area of " +
                    std::to_string(pageWidth) + " x " + std::to_string(pageHeight) + " pixels");
  }
  state.DpiX = dpiX;
  state.DpiY = dpiY;
  state.PageWidth = pageWidth;
  state.PageHeight = pageHeight;
  state.PrintReady = 'n';

  const BorderKind border = BorderKindOf(host.BorderStyle());
  const int inset = PictureInset(border, dpiX);
  LoadSourceImage(state, host,
                  PlaceDecodeSize(host, cellWidth - 2 * inset, cellHeight - 2 * inset));
  CropToProportions(*state.SourceBitmap, cellWidth - 2 * inset, cellHeight - 2 * inset);

  state.CellWidth = cellWidth;
  state.CellHeight = cellHeight;
  state.VignelWidth = cellWidth;
  state.VignelHeight = cellHeight;
  RequireVignelAndPrintCopies(
      printer, cellWidth, cellHeight,
      "The vignel (" + std::to_string(cellWidth) + " x " + std::to_string(cellHeight) + " pixels)");
  state.VignelBitmap->SetSize(cellWidth, cellHeight);
  if (host.RecolourBlackChecked()) RecolourBlack(*state.SourceBitmap, host.BorderColor());
  DrawVignels(state, border, host.BorderColor(), dpiX, *state.SourceBitmap);
  state.PrintReady = 'y';

  const int gap = dpiX / 4;
  const int nominalWidth = NominalLength(pageWidth, state.Scale.Across);
  return static_cast<int>((std::int64_t{nominalWidth} + gap) / (std::int64_t{cellWidth} + gap));
}
