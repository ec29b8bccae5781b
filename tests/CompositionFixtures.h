#pragma once
// Printers and picture files for the composition, layout and preview tests.

#include <filesystem>
#include <memory>

#include "graphics/Color.h"

class TPrinter;

// A capture printer of the given resolution (both ways) and printable page, in device pixels.
std::unique_ptr<TPrinter> MakeCapturePrinter(int dpi, int pageWidth, int pageHeight);

// A picture of one colour written as a Windows BMP file.
void WriteBmpPicture(const std::filesystem::path& path, int width, int height, TColor color);

// A picture of one colour written as a baseline JPEG file (colours come back only approximately).
void WriteJpegPicture(const std::filesystem::path& path, int width, int height, TColor color);
