#pragma once
// The vignel as a printer with a scale correction must be sent it: drawn from the picture at its
// scaled size (the picture resampled once, the border's lines whole pixels), never the composed
// vignel stretched, which would blur both.

#include "ComposerHost.h"
#include "SheetScale.h"
#include "graphics/Color.h"

struct ComposerState;
class TBitmap;

// Draws picture framed by the border of kind into state.VignelBitmap (VignelWidth x VignelHeight,
// already sized), and, when state.Scale is not none, into a new state.ScaledVignelBitmap of the
// scaled size; without a scale that one is let go.
void DrawVignels(ComposerState& state, BorderKind kind, TColor color, int dpi,
                 const TBitmap& picture);

// The vignel to send a printer of scale: the composed one, or the scaled one when it was drawn
// for that scale. Raises Exception when there is none for it.
const TBitmap& VignelFor(const ComposerState& state, const PrinterScale& scale);
