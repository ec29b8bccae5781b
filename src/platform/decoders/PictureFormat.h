#pragma once
// Telling a picture file's kind from its first bytes, as the command-line tool does (the window
// goes by the file's name).

#include <cstddef>
#include <cstdint>
#include <string>

// Heif: HEIC/HEIF and AVIF, both read through libheif.
enum class PictureFormat { Unknown, Bmp, Jpeg, Png, Tiff, WebP, Gif, Heif };

// The format whose signature data starts with; Unknown for anything else, a short buffer included.
PictureFormat PictureFormatOf(const std::uint8_t* data, std::size_t size);

// The format of the file's first bytes. EFOpenError ("Cannot open file %s") when it cannot be read
// or is not a regular file (a FIFO is refused at once, never waited on).
PictureFormat PictureFormatOfFile(const std::string& fileName);
