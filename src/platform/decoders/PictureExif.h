#pragma once
// The Exif orientation of a PNG (its eXIf chunk) or a WebP (its EXIF chunk). Qt's readers leave
// both alone; the picture is turned upright by it as a JPEG is by its APP1 block.

#include "decoders/PictureFormat.h"
#include "exif/ExifOrientation.h"

class PictureFile;

// kUpright for any other format, a file without the chunk, or a chunk that is not a valid Exif
// block. Only the chunk headers are read on the way, and at most 64 KiB of the chunk itself.
ExifOrientation ExifOrientationOf(PictureFile& file, PictureFormat format);
