#include "CellCompose.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <utility>

#include "Border.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "Picture.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "printing/Printer.h"

namespace {

// The middle of picture with the proportions of width x height, as large as the picture allows.
void CropToProportions(TBitmap& picture, int width, int height) {
  const int sourceWidth = picture.Width();
  const int sourceHeight = picture.Height();
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return;
  int keptWidth = sourceWidth;
  int keptHeight = sourceHeight;
  // Wider than the frame: the sides go; taller: the top and bottom.
  if (std::int64_t{sourceWidth} * height > std::int64_t{sourceHeight} * width) {
    keptWidth = static_cast<int>((std::int64_t{sourceHeight} * width + height / 2) / height);
  } else {
    keptHeight = static_cast<int>((std::int64_t{sourceWidth} * height + width / 2) / width);
  }
  if (keptWidth < 1) keptWidth = 1;
  if (keptHeight < 1) keptHeight = 1;
  if (keptWidth == sourceWidth && keptHeight == sourceHeight) return;
  QImage middle = picture.Image().copy((sourceWidth - keptWidth) / 2,
                                       (sourceHeight - keptHeight) / 2, keptWidth, keptHeight);
  if (middle.isNull()) throw EOutOfMemory();
  picture.Adopt(std::move(middle));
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

  LoadSourceImage(state, host);
  const BorderKind border = BorderKindOf(host.BorderStyle());
  const int inset = PictureInset(border, dpiX);
  CropToProportions(*state.SourceBitmap, cellWidth - 2 * inset, cellHeight - 2 * inset);

  state.CellWidth = cellWidth;
  state.CellHeight = cellHeight;
  state.VignelWidth = cellWidth;
  state.VignelHeight = cellHeight;
  RequirePixelBytes(
      BitmapBytes(cellWidth, cellHeight),
      "The vignel (" + std::to_string(cellWidth) + " x " + std::to_string(cellHeight) + " pixels)");
  state.VignelBitmap->SetSize(cellWidth, cellHeight);
  if (host.RecolourBlackChecked()) RecolourBlack(*state.SourceBitmap, host.BorderColor());
  DrawBorder(border, host.BorderColor(), dpiX, cellWidth, cellHeight, *state.SourceBitmap,
             *state.VignelBitmap);
  state.PrintReady = 'y';

  const int gap = dpiX / 4;
  return static_cast<int>((std::int64_t{pageWidth} + gap) / (std::int64_t{cellWidth} + gap));
}
