#pragma once
// The window's rule for a picture file's kind: by its name, BMP and JPEG only. (The tool goes by
// the first bytes; both rules lead into the same reading, core/Picture.cpp.)

#include <string>

enum class PictureKind { Jpeg, Bmp, Placeholder };

// The kind follows the name alone, never the contents: a file's own name containing ".jp" is a
// JPEG, else one containing ".bmp" a BMP; any other name composes the placeholder picture. Folders
// do not count, so "holiday.jpgs/cat" is no JPEG.
PictureKind KindFromName(const std::string& fileName);
