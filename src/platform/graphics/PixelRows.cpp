/*
 * Passes size and row requests straight on to the bitmap it refers to.
 */
#include "graphics/PixelRows.h"

#include "graphics/Bitmap.h"

int BitmapRows::Width() const { return bitmap_.Width(); }
int BitmapRows::Height() const { return bitmap_.Height(); }
const std::uint32_t* BitmapRows::Row(int y) { return bitmap_.ScanLine(y); }
