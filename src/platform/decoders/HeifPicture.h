#pragma once
// HEIC/HEIF and AVIF files, the photos phones take, read through libheif (the tool only; the
// window goes by the file's name and reads BMP and JPEG alone).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// Whether data starts with an ISO base media "ftyp" box whose brands say HEIF or AVIF.
bool IsHeifSignature(const std::uint8_t* data, std::size_t size);

// What ReadHeifPicture found beside the pixels.
struct HeifPictureInfo {
  // The primary image's ICC profile as stored ("prof" or "rICC"), or one made from its "nclx"
  // description; empty when it has none, or an sRGB one (the pixels are then taken as sRGB).
  std::vector<std::uint8_t> IccProfile;
};

// Decodes the file's primary image into bitmap: turned and mirrored as the container says,
// transparent parts laid on white. The size is checked before anything is decoded, against
// TBitmap::kMaxPixelBytes (EInvalidGraphic "Picture too large: W x H pixels") and the memory budget
// (EOverBudget). A file libheif cannot read raises Exception "NAME cannot be read as HEIF: reason";
// a file that cannot be opened EFOpenError.
HeifPictureInfo ReadHeifPicture(const std::string& fileName, TBitmap& bitmap);
