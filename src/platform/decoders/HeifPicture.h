#pragma once
// HEIC/HEIF and AVIF files, the photos phones take, read through libheif, which is opened the
// first time one is read. The window goes by the file's name and never reads them; the tool does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoders/PictureDecoder.h"

class PictureFile;
class TBitmap;

// Whether data starts with an ISO base media "ftyp" box whose brands say HEIF or AVIF.
bool IsHeifSignature(const std::uint8_t* data, std::size_t size);

// The decoder over file: the primary image, turned and mirrored as the container says (by
// libheif), transparent parts laid on white, converted to sRGB through its ICC profile ("prof" or
// "rICC") or through one made from its "nclx" description (none leaves the pixels as sRGB). A file
// of over 256 MiB, one listing more images than the largest picture has tiles, or one libheif
// cannot read, raises Exception "NAME cannot be read as HEIF: reason".
std::unique_ptr<PictureDecoder> MakeHeifDecoder(PictureFile& file);
