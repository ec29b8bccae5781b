#pragma once
// Telling a picture file's kind from its first bytes, as the command-line tool does (the window
// goes by the file's name): sniffed from the open file, which every decoder then reads.

#include <cstddef>
#include <cstdint>

class PictureFile;

// Heif: HEIC/HEIF and AVIF, both read through libheif.
enum class PictureFormat { Unknown, Bmp, Jpeg, Png, Tiff, WebP, Gif, Heif };

// The format whose signature data starts with; Unknown for anything else, a short buffer included.
PictureFormat PictureFormatOf(const std::uint8_t* data, std::size_t size);

// The format of the open file's first bytes (its position is left alone).
PictureFormat PictureFormatOf(const PictureFile& file);
