#pragma once
// The vignels of a batch after the first: each of the first vignel's size, whatever the shape of
// its own picture.

#include "PrintLayout.h"

struct ComposerState;
class ComposerHost;

// Reads the host's picture and composes a vignel of vignelWidth x vignelHeight device pixels into
// state.VignelBitmap at state's resolution: the picture is fitted inside the frame, centred, its
// proportions kept, white around it. The first vignel's picture, of firstPicture's size, filled
// the frame: a picture of its shape fills it the same way. The decoded picture is let go once the
// vignel is drawn. Returns the size of the vignel the picture fills, its own shape's, inside the
// frame: what the picture prints at.
GridSize ComposeFittedVignel(ComposerState& state, ComposerHost& host, GridSize firstPicture,
                             int vignelWidth, int vignelHeight);
