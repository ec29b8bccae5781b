/*
 * Checks an Exif block's signature and TIFF header once, then serves reads and tag searches on it.
 * The view copies nothing, so the block must outlive it, and offsets count from the TIFF header,
 * not from the signature.
 */
#include "exif/ExifTiff.h"

#include <cstring>

namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

std::optional<ExifTiff> ExifTiff::Open(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSignatureSize = sizeof kExifSignature;
  // The 8 bytes beyond the signature are the TIFF header; requiring them here lets U16(2) below
  // and FirstIfd read without Has.
  if (data == nullptr || size < kSignatureSize + 8 ||
      std::memcmp(data, kExifSignature, kSignatureSize) != 0)
    return std::nullopt;
  const std::uint8_t* tiff = data + kSignatureSize;
  bool littleEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    littleEndian = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    littleEndian = false;
  } else {
    return std::nullopt;
  }
  const ExifTiff view(tiff, size - kSignatureSize, littleEndian);
  if (view.U16(2) != 42) return std::nullopt;
  return view;
}

std::uint16_t ExifTiff::U16(std::size_t offset) const {
  const unsigned first = data_[offset];
  const unsigned second = data_[offset + 1];
  // Bytes 01 12 give 0x0112 in an "MM" block and 0x1201 in an "II" one.
  return static_cast<std::uint16_t>(littleEndian_ ? first | second << 8 : first << 8 | second);
}

std::uint32_t ExifTiff::U32(std::size_t offset) const {
  const std::uint32_t first = U16(offset);
  const std::uint32_t second = U16(offset + 2);
  return littleEndian_ ? first | second << 16 : first << 16 | second;
}

std::optional<std::size_t> ExifTiff::Find(std::size_t ifd, std::uint16_t tag) const {
  if (!Has(ifd, 2)) return std::nullopt;
  const std::size_t entries = U16(ifd);
  for (std::size_t index = 0; index < entries; ++index) {
    const std::size_t entry = ifd + 2 + index * kEntrySize;
    // A count claiming more entries than the block holds ends the search here, so the bytes
    // present bound the loop.
    if (!Has(entry, kEntrySize)) break;
    if (U16(entry) == tag) return entry;
  }
  return std::nullopt;
}
