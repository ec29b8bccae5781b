#pragma once
// Windows BMP files: our own writer.

#include <string>

class PixelRows;
class TBitmap;

// Writes bitmap as a 24-bit bottom-up BMP: to a temporary file in the same directory, then
// renamed over fileName. Raises EFCreateError ("Cannot create file %s") when that fails;
// an existing file of that name is then left as it was.
void WriteBmpFile(const std::string& fileName, const TBitmap& bitmap);
// The same, for rows that are produced as they are written (bottom row first).
void WriteBmpFile(const std::string& fileName, PixelRows& rows);
