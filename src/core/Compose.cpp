#include "Compose.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Border.h"
#include "ScaledVignel.h"
#include "Layout.h"
#include "Picture.h"
#include "Preview.h"
#include "PrintBitmap.h"
#include "SheetLayout.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "graphics/Image.h"
#include "graphics/MemoryBudget.h"
#include "printing/Printer.h"

namespace {

// The screen shows the vignel at 100 pixels per inch: device pixels to hundredths of an inch.
int DisplayLength(int devicePixels, int dpi) {
  return Div(static_cast<long long>(devicePixels) * 1000, dpi) / 10;
}

std::string Inches(int pixels, int dpi) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", dpi > 0 ? static_cast<double>(pixels) / dpi : 0.0);
  return text;
}

// A picture of an extreme shape makes a vignel far taller than the page; the page cuts it off, but
// the vignel itself is drawn whole (the window shows it whole), so it must fit the memory budget,
// with what printing it will take.
void CheckVignelSize(const ComposerState& state, TPrinter& printer) {
  const std::int64_t bytes = BitmapBytes(state.VignelWidth, state.VignelHeight);
  const std::string what = "Vignel too large: " + Inches(state.VignelWidth, state.DpiX) + " x " +
                           Inches(state.VignelHeight, state.DpiY) + " in (" +
                           std::to_string(state.VignelWidth) + " x " +
                           std::to_string(state.VignelHeight) + " pixels)";
  if (bytes > TBitmap::kMaxPixelBytes) {
    throw EOverBudget(what + " needs more than the " +
                      std::to_string(TBitmap::kMaxPixelBytes >> 20) + " MiB one picture may have");
  }
  RequireVignelAndPrintCopies(printer, state.VignelWidth, state.VignelHeight, what);
}

// The least decoded size for a vignel laid out as ComputeLayout lays it out: twice the picture's
// place inside the border each way. The recoloured picture is saved at the picture's own size, so
// recolouring keeps the full decode.
LeastDecodeSize PlaceDecodeSize(TPrinter& printer, ComposerHost& host, int dpiX) {
  if (host.Decoding() != PictureDecode::PlaceSize || host.RecolourBlackChecked() || dpiX <= 0)
    return {};
  const int across = host.VignelsAcross();
  if (across <= 0) return {};
  const int cellWidth = CellWidthFor(printer.PageWidth(), dpiX, across);
  const int inset = PictureInset(BorderKindOf(host.BorderStyle()), dpiX);
  return [cellWidth, inset](int width, int height) {
    if (cellWidth <= 0 || width <= 0 || height <= 0) return DecodeSize{width, height};
    const std::int64_t cellHeight = CellHeightFor(cellWidth, width, height);
    return LeastForDrawnSize(width, height, cellWidth - 2 * inset, cellHeight - 2 * inset);
  };
}

void ShowVignel(const ComposerState& state, TImage& mainImage) {
  const int displayWidth = DisplayLength(state.VignelWidth, state.DpiX);
  const int displayHeight = DisplayLength(state.VignelHeight, state.DpiY);
  mainImage.SetWidth(displayWidth);
  mainImage.SetHeight(displayHeight);
  mainImage.Canvas().StretchDraw(Rect(0, 0, displayWidth, displayHeight), *state.VignelBitmap);
  mainImage.Changed();
}

}  // namespace

void LoadSourceImage(ComposerState& state, ComposerHost& host, const LeastDecodeSize& least) {
  state.VignelBitmap.reset();
  state.VignelBitmap = std::make_unique<TBitmap>();
  state.VignelBitmap->SetHandleType(bmDIB);

  // The layout and every message go by the picture's own size, also when it was decoded smaller.
  const DecodeSize ownSize = LoadPicture(host, host.PictureFileName(), state.SourceBitmap, least);
  state.SourceWidth = ownSize.Width;
  state.SourceHeight = ownSize.Height;

  host.ShowProgramTitle();
  if (!host.ShowsImages()) return;

  TImage& mainImage = host.MainImage();
  TCanvas& canvas = mainImage.Canvas();
  canvas.Brush.Color = clWhite;
  canvas.FillRect(Rect(0, 0, mainImage.Width(), mainImage.Height()));
  mainImage.Changed();
}

void ComposeVignel(ComposerState& state, TPrinter& printer, ComposerHost& host) {
  // Both are read before anything changes, so a missing printer leaves the state as it was.
  const int dpiX = GetDeviceCaps(printer.Handle(), LOGPIXELSX);
  const int dpiY = GetDeviceCaps(printer.Handle(), LOGPIXELSY);
  state.DpiX = dpiX;
  state.DpiY = dpiY;
  state.PrintReady = 'n';

  LoadSourceImage(state, host, PlaceDecodeSize(printer, host, dpiX));
  ComputeLayout(state, printer, host.VignelsAcross());
  state.VignelWidth =
      Div(static_cast<long long>(state.VignelHeight) * state.CellWidth, state.CellHeight);
  CheckVignelSize(state, printer);
  state.VignelBitmap->SetSize(state.VignelWidth, state.VignelHeight);

  if (host.RecolourBlackChecked()) {
    RecolourBlack(*state.SourceBitmap, host.BorderColor());
    host.SaveRecolouredPicture(*state.SourceBitmap);
  }
  DrawVignels(state, BorderKindOf(host.BorderStyle()), host.BorderColor(), state.DpiX,
              *state.SourceBitmap);

  if (!host.ShowsImages()) {
    state.PrintReady = 'y';
    return;
  }
  ShowVignel(state, host.MainImage());
  PreviewAction(state, host);
}

void PreviewAction(ComposerState& state, ComposerHost& host) {
  // Print Preview before any composition has made a vignel shows empty, white tiles.
  const TBitmap noVignel;
  const TBitmap& vignel = state.VignelBitmap ? *state.VignelBitmap : noVignel;
  DrawPreview(state, host.PreviewImage(), host.VignelsAcross(),
              Rect(0, 0, state.CellWidth, state.CellHeight), state.CellWidth, state.CellHeight,
              vignel, host.StartPlace());
  state.PrintReady = 'y';
}
