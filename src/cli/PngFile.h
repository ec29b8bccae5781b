#pragma once
// PNG output for sheets and vignels: 8-bit RGB, written for speed (each row filtered by its left
// neighbour, zlib at its fastest level, the stream compressed on every core), which for a mostly
// white sheet of repeated pictures costs a third more bytes than the usual settings and a fraction
// of the time.

#include <string>

class PendingFile;
class PixelRows;
class TBitmap;

// Writes bitmap to fileName through a PendingFile, replacing it. EFCreateError ("Cannot create file
// %s", with the reason) when the file cannot be created or written.
void WritePngFile(const std::string& fileName, const TBitmap& bitmap);
// The same, for rows that are produced as they are written (top row first).
void WritePngFile(const std::string& fileName, PixelRows& rows);
// Writes the PNG into file, which the caller commits.
void WritePng(PendingFile& file, PixelRows& rows);
