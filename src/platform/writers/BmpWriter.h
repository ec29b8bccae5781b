#pragma once
// Windows BMP files: our own writer.

#include <cstdint>
#include <string>

#include "writers/PictureResolution.h"

class PendingFile;
class PixelRows;
class TBitmap;

// The format keeps sizes in 32-bit fields, so no BMP file is larger than this.
constexpr std::uint64_t kMaxBmpFileBytes = 0xFFFFFFFFu;
// The size of the file WriteBmpFile writes for a picture of width x height pixels.
std::uint64_t BmpFileBytes(int width, int height);

// Writes bitmap as a 24-bit bottom-up BMP: to a temporary file in the same directory, then
// renamed over fileName. Raises EFCreateError ("Cannot create file %s", with the reason) when that
// fails or the picture is too large for the format; an existing file of that name is then left as
// it was. The resolution goes into the header as pixels per metre; none known says 72 dpi.
void WriteBmpFile(const std::string& fileName, const TBitmap& bitmap,
                  const PictureResolution& resolution = {});
// The same, for rows that are produced as they are written (bottom row first).
void WriteBmpFile(const std::string& fileName, PixelRows& rows,
                  const PictureResolution& resolution = {});
// Writes the BMP into file, which the caller commits.
void WriteBmp(PendingFile& file, PixelRows& rows, const PictureResolution& resolution = {});
