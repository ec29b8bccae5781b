#pragma once
// The TIFF structure an Exif block carries (Exif 2.3, section 4.6): the payload is "Exif\0\0" and a
// TIFF file: a byte-order mark ("II" little-endian, "MM" big-endian), 42, and the offset of IFD0
// from the start of the TIFF header. An IFD is a 16-bit entry count and 12-byte entries: tag, type,
// count, then the value itself when it fits in 4 bytes. Every read is bounded by the block.

#include <cstddef>
#include <cstdint>
#include <optional>

class ExifTiff {
 public:
  static constexpr std::size_t kEntrySize = 12;

  // The TIFF inside an Exif block (the bytes after an APP1 segment's length field, or a PNG eXIf or
  // WebP EXIF chunk with its signature), or nothing when data is not one.
  static std::optional<ExifTiff> Open(const std::uint8_t* data, std::size_t size);

  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // The caller checks Has first.
  std::uint16_t U16(std::size_t offset) const;
  std::uint32_t U32(std::size_t offset) const;
  const std::uint8_t* At(std::size_t offset) const { return data_ + offset; }

  std::size_t FirstIfd() const { return U32(4); }
  // The offset of the first entry of the IFD at ifd with this tag, if it is there.
  std::optional<std::size_t> Find(std::size_t ifd, std::uint16_t tag) const;

 private:
  ExifTiff(const std::uint8_t* data, std::size_t size, bool littleEndian)
      : data_(data), size_(size), littleEndian_(littleEndian) {}

  const std::uint8_t* data_;
  std::size_t size_;
  bool littleEndian_;
};
