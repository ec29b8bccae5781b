#pragma once
// JPEG output for sheets and vignels, through libjpeg: quality 95 with every colour component at
// full resolution (4:4:4), so that a frame's thin lines keep their colour; the resolution in the
// JFIF header, and the sRGB profile embedded.

#include "writers/PictureResolution.h"

class PendingFile;
class PixelRows;

// The largest side libjpeg writes.
inline constexpr int kMaxJpegSide = 65500;

// Writes rows (top row first, each asked for once) into file, which the caller commits.
// EFCreateError naming the file, with the system's reason or libjpeg's, when it cannot be written
// or a side is larger than kMaxJpegSide.
void WriteJpeg(PendingFile& file, PixelRows& rows, const PictureResolution& resolution = {});
