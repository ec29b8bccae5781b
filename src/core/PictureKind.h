#pragma once
// Which reader a picture file goes to: the window and the tool decide it by this one rule.

#include <string>

// OtherFormat: a picture Qt's readers or libheif take (PNG, TIFF, WebP, GIF, HEIC, AVIF), which
// only the tool reads, told by its first bytes.
enum class PictureKind { Jpeg, Bmp, Placeholder, OtherFormat };

// The kind follows the name alone, never the contents: a file's own name containing ".jp" is a
// JPEG, else one containing ".bmp" a BMP; any other name composes the placeholder picture. Folders
// do not count, so "holiday.jpgs/cat" is no JPEG.
PictureKind KindFromName(const std::string& fileName);
