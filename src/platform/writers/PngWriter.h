#pragma once
// PNG output for sheets and vignels: 8-bit RGB marked sRGB, written for speed (each row filtered by
// its left neighbour, ISA-L's deflate at its fastest level, the stream compressed on every core),
// which for a mostly white sheet of repeated pictures costs a third more bytes than the usual
// settings and a fraction of the time (bench/PngBench.cpp compares it with zlib and libpng).

#include <string>

#include "writers/PictureResolution.h"

class PendingFile;
class PixelRows;
class TBitmap;

// Writes bitmap to fileName through a PendingFile, replacing it, with its resolution in a pHYs
// chunk when it is known. EFCreateError ("Cannot create file %s", with the reason: the system's,
// or the compressor's own when it fails) when the file cannot be created or written.
void WritePngFile(const std::string& fileName, const TBitmap& bitmap,
                  const PictureResolution& resolution = {});
// The same, for rows that are produced as they are written (top row first).
void WritePngFile(const std::string& fileName, PixelRows& rows,
                  const PictureResolution& resolution = {});
// Writes the PNG into file, which the caller commits.
void WritePng(PendingFile& file, PixelRows& rows, const PictureResolution& resolution = {});
