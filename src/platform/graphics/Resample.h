#pragma once
// Picture scaling behind StretchDraw. Each axis is scaled on its own: area averaging when it
// shrinks (every source pixel weighted by the exact fraction of it that a destination pixel
// covers), bilinear when it grows, a plain copy when its size is kept.

#include "graphics/Canvas.h"

class QImage;

// Scales the whole of source into destRect of dest, both QImage::Format_RGB32. Only the part of
// destRect that lies inside dest is computed and written. A null source or an empty or inverted
// destRect writes nothing. source and dest must not share pixels.
void StretchImage(const QImage& source, QImage& dest, const TRect& destRect);
