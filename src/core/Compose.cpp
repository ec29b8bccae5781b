#include "Compose.h"

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Errors.h"
#include "graphics/Image.h"
#include "printing/Printer.h"
#include "Border.h"
#include "Layout.h"
#include "Picture.h"
#include "Preview.h"

namespace {

// The screen shows the vignel at 100 pixels per inch: device pixels to hundredths of an inch.
int DisplayLength(int devicePixels, int dpi) {
  return Div(static_cast<long long>(devicePixels) * 1000, dpi) / 10;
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

void LoadSourceImage(ComposerState& state, ComposerHost& host) {
  state.VignelBitmap.reset();
  state.VignelBitmap = std::make_unique<TBitmap>();
  state.VignelBitmap->SetHandleType(bmDIB);

  LoadPicture(host, host.PictureFileName(), state.SourceBitmap);
  state.SourceWidth = state.SourceBitmap->Width();
  state.SourceHeight = state.SourceBitmap->Height();

  host.SetCaption(ApplicationTitle);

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

  LoadSourceImage(state, host);
  ComputeLayout(state, printer, host.VignelsAcross());
  state.VignelWidth = Div(static_cast<long long>(state.VignelHeight) * state.CellWidth, state.CellHeight);
  state.VignelBitmap->SetSize(state.VignelWidth, state.VignelHeight);

  if (host.RecolourBlackChecked()) RecolourBlack(*state.SourceBitmap, host.BorderColor());
  DrawBorder(BorderKindOf(host.BorderStyle()), host.BorderColor(), state.DpiX, state.VignelWidth,
             state.VignelHeight, *state.SourceBitmap, *state.VignelBitmap);

  ShowVignel(state, host.MainImage());
  PreviewAction(state, host);
}

void PreviewAction(ComposerState& state, ComposerHost& host) {
  // Print Preview before any composition has made a vignel shows empty, white tiles.
  const TBitmap noVignel;
  const TBitmap& vignel = state.VignelBitmap ? *state.VignelBitmap : noVignel;
  DrawPreview(state, host.PreviewImage(), host.VignelsAcross(), Rect(0, 0, state.CellWidth, state.CellHeight),
              state.CellWidth, state.CellHeight, vignel);
  state.PrintReady = 'y';
}
