#include "BatchCompose.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Border.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "Picture.h"
#include "ScaledVignel.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/MemoryBudget.h"

namespace {

// Where a picture of sourceWidth x sourceHeight goes inside a frame of insideWidth x insideHeight
// that the first picture, of firstWidth x firstHeight, fills: the largest rectangle of its
// proportions within the first picture's, centred, then stretched onto the frame as the first
// picture is. A picture of the first's shape fills the frame as the first does, and every picture
// takes the frame's rounding as the first does.
TRect FittedRect(int sourceWidth, int sourceHeight, int firstWidth, int firstHeight,
                 int insideWidth, int insideHeight) {
  std::int64_t width = firstWidth;
  std::int64_t height = firstHeight;
  // Wider than the first: its full width and less height; taller: its full height.
  if (std::int64_t{sourceWidth} * firstHeight > std::int64_t{sourceHeight} * firstWidth) {
    height = (std::int64_t{sourceHeight} * firstWidth + sourceWidth / 2) / sourceWidth;
  } else {
    width = (std::int64_t{sourceWidth} * firstHeight + sourceHeight / 2) / sourceHeight;
  }
  const std::int64_t onFrameWidth =
      std::max<std::int64_t>((width * insideWidth + firstWidth / 2) / firstWidth, 1);
  const std::int64_t onFrameHeight =
      std::max<std::int64_t>((height * insideHeight + firstHeight / 2) / firstHeight, 1);
  const int left = static_cast<int>((insideWidth - onFrameWidth) / 2);
  const int top = static_cast<int>((insideHeight - onFrameHeight) / 2);
  return Rect(left, top, left + static_cast<int>(onFrameWidth),
              top + static_cast<int>(onFrameHeight));
}

// The least decoded size for a picture fitted into the frame as FittedRect fits it: twice its
// place each way. The recoloured picture keeps the full decode, as the first one's does.
LeastDecodeSize FittedDecodeSize(ComposerHost& host, GridSize first, int insideWidth,
                                 int insideHeight) {
  if (host.Decoding() != PictureDecode::PlaceSize || host.RecolourBlackChecked() ||
      insideWidth <= 0 || insideHeight <= 0 || first.Width <= 0 || first.Height <= 0)
    return {};
  return [first, insideWidth, insideHeight](int width, int height) {
    if (width <= 0 || height <= 0) return DecodeSize{width, height};
    const TRect fitted =
        FittedRect(width, height, first.Width, first.Height, insideWidth, insideHeight);
    return LeastForDrawnSize(width, height, fitted.Right - fitted.Left, fitted.Bottom - fitted.Top);
  };
}

// The picture, of own size (it may have been decoded smaller), replaced by one of the inside's
// size, white, with the picture fitted into it, so the border draws it at its place as it draws
// the first picture. The place goes by the picture's own size, so a reduced decode lands where the
// full one would. The decoded picture goes first, so only the inside-sized one remains. Returns
// the fitted picture's size.
GridSize FitIntoInside(TBitmap& picture, GridSize own, GridSize first, int insideWidth,
                       int insideHeight) {
  const TRect fitted =
      FittedRect(own.Width, own.Height, first.Width, first.Height, insideWidth, insideHeight);
  const GridSize size{fitted.Right - fitted.Left, fitted.Bottom - fitted.Top};
  if (size.Width == insideWidth && size.Height == insideHeight) return size;
  TBitmap framed;
  framed.SetHandleType(bmDIB);
  framed.SetSize(insideWidth, insideHeight);
  framed.Canvas().StretchDraw(fitted, picture);
  picture.Assign(framed);
  return size;
}

}  // namespace

GridSize ComposeFittedVignel(ComposerState& state, ComposerHost& host, GridSize firstPicture,
                             int vignelWidth, int vignelHeight) {
  state.PrintReady = 'n';
  const BorderKind border = BorderKindOf(host.BorderStyle());
  const int inset = PictureInset(border, state.DpiX);
  const int insideWidth = vignelWidth - 2 * inset;
  const int insideHeight = vignelHeight - 2 * inset;
  LoadSourceImage(state, host, FittedDecodeSize(host, firstPicture, insideWidth, insideHeight));
  TBitmap& picture = *state.SourceBitmap;

  state.VignelWidth = vignelWidth;
  state.VignelHeight = vignelHeight;
  RequirePixelBytes(BitmapBytes(vignelWidth, vignelHeight),
                    "The vignel (" + std::to_string(vignelWidth) + " x " +
                        std::to_string(vignelHeight) + " pixels)");
  state.VignelBitmap->SetSize(vignelWidth, vignelHeight);
  if (host.RecolourBlackChecked()) RecolourBlack(picture, host.BorderColor());
  GridSize printed{vignelWidth, vignelHeight};
  if (insideWidth > 0 && insideHeight > 0 && !picture.Empty() && firstPicture.Width > 0 &&
      firstPicture.Height > 0) {
    const GridSize fitted = FitIntoInside(picture, GridSize{state.SourceWidth, state.SourceHeight},
                                          firstPicture, insideWidth, insideHeight);
    printed = GridSize{fitted.Width + 2 * inset, fitted.Height + 2 * inset};
  }
  DrawVignels(state, border, host.BorderColor(), state.DpiX, picture);
  state.SourceBitmap.reset();
  state.PrintReady = 'y';
  return printed;
}
