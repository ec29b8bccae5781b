/*
 * Draws the vignel at its composed size and, for a printer with a scale correction, a second time
 * at the corrected size, then hands the printing code whichever fits. DrawVignels fills the
 * bitmaps held in the state, and VignelFor only reads them, so drawing must come first.
 */
#include "ScaledVignel.h"

#include <memory>
#include <string>

#include "Border.h"
#include "ComposerState.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

void DrawVignels(ComposerState& state, BorderKind kind, TColor color, int dpi,
                 const TBitmap& picture) {
  DrawBorder(kind, color, dpi, state.VignelWidth, state.VignelHeight, picture,
             *state.VignelBitmap);
  // Dropped before anything below can throw, so a refused or failed drawing leaves no earlier
  // scaled vignel for VignelFor to return.
  state.ScaledVignelBitmap.reset();
  if (state.Scale.IsNone()) return;
  const int width = ScaledLength(state.VignelWidth, state.Scale.Across);
  const int height = ScaledLength(state.VignelHeight, state.Scale.Down);
  RequirePixelBytes(BitmapBytes(width, height), "The scaled vignel (" + std::to_string(width) +
                                                    " x " + std::to_string(height) + " pixels)");
  // Kept local until the border is drawn, so the state never holds a half-drawn bitmap.
  auto scaled = std::make_unique<TBitmap>();
  scaled->SetHandleType(bmDIB);
  scaled->SetSize(width, height);
  // The border's lengths are fractions of an inch: at the resolution the scale gives the page
  // across, they land as near as whole pixels can on the lengths asked.
  DrawBorder(kind, color, ScaledLength(dpi, state.Scale.Across), width, height, picture, *scaled);
  state.ScaledVignelBitmap = std::move(scaled);
}

const TBitmap& VignelFor(const ComposerState& state, const PrinterScale& scale) {
  if (scale.IsNone()) {
    if (!state.VignelBitmap) throw Exception("There is no vignel to print");
    return *state.VignelBitmap;
  }
  if (!state.ScaledVignelBitmap || !(state.Scale == scale))
    throw Exception("There is no vignel drawn for the printer's scale");
  return *state.ScaledVignelBitmap;
}
