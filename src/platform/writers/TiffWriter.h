#pragma once
// TIFF output for sheets and vignels, through libtiff: 8-bit RGB, deflate with the horizontal
// predictor at zlib's fastest level, the resolution in inches and the sRGB profile embedded.

#include "writers/PictureResolution.h"

class PendingFile;
class PixelRows;

// Writes rows (top row first, each asked for once) into file, which the caller commits.
// EFCreateError naming the file, with the system's reason or libtiff's, when it cannot be written.
void WriteTiff(PendingFile& file, PixelRows& rows, const PictureResolution& resolution = {});
