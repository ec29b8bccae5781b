#pragma once
// The picture framed in one of the three border styles.

#include "ComposerHost.h"
#include "graphics/Color.h"

class TBitmap;

// Draws source with a border of the given kind into dest, which is vignelWidth x vignelHeight
// pixels; the border's lengths are fractions of an inch at dpi.
void DrawBorder(BorderKind kind, TColor color, int dpi, int vignelWidth, int vignelHeight,
                const TBitmap& source, TBitmap& dest);

// How far the picture lies inside the vignel's edge on every side for a border of kind at dpi.
int PictureInset(BorderKind kind, int dpi);
