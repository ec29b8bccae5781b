#pragma once
// PNG output for sheets and vignels: 8-bit RGB, written for speed (each row filtered by its left
// neighbour, zlib at its fastest level, the stream compressed on every core), which for a mostly
// white sheet of repeated pictures costs a third more bytes than the usual settings and a fraction
// of the time.

#include <string>

class PixelRows;
class TBitmap;

// Writes bitmap to fileName, replacing it. EFCreateError ("Cannot create file %s") when the file cannot
// be created or written.
void WritePngFile(const std::string& fileName, const TBitmap& bitmap);
// The same, for rows that are produced as they are written (top row first).
void WritePngFile(const std::string& fileName, PixelRows& rows);
