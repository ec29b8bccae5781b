#pragma once
// Reads a decoded picture's corners and centre, so that a picture smaller than it claims to be
// shows up as an out-of-bounds read; the decoder itself has written every pixel under
// AddressSanitizer's eye.

#include <cstdint>

#include "graphics/Bitmap.h"

// Where the pixels read go, so that the reads are not optimised away.
inline volatile std::uint32_t touchedPixels;

inline void TouchPicture(const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  const int right = bitmap.Width() - 1;
  const int bottom = bitmap.Height() - 1;
  touchedPixels = bitmap.ScanLine(0)[0] ^ bitmap.ScanLine(0)[right] ^ bitmap.ScanLine(bottom)[0] ^
                  bitmap.ScanLine(bottom)[right] ^ bitmap.ScanLine(bottom / 2)[right / 2];
}
