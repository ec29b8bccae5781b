/*
 * Little-endian reads that check their bounds first: Require throws EReadError before the offset
 * moves, so a failed read consumes nothing, the offset never passes the size, and the subtraction
 * in Has cannot wrap.
 */
#include "decoders/BmpDecode.h"

#include "graphics/Errors.h"

namespace bmp {

void ByteCursor::Require(std::size_t count) const {
  if (!Has(count)) throw EReadError();
}

void ByteCursor::Skip(std::size_t count) {
  Require(count);
  offset_ += count;
}

std::uint8_t ByteCursor::ReadU8() {
  Require(1);
  return data_[offset_++];
}

std::uint16_t ByteCursor::ReadU16() {
  Require(2);
  const std::uint16_t value =
      static_cast<std::uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
  offset_ += 2;
  return value;
}

std::uint32_t ByteCursor::ReadU32() {
  Require(4);
  // Bytes are widened before shifting.
  const std::uint32_t value =
      std::uint32_t{data_[offset_]} | (std::uint32_t{data_[offset_ + 1]} << 8) |
      (std::uint32_t{data_[offset_ + 2]} << 16) | (std::uint32_t{data_[offset_ + 3]} << 24);
  offset_ += 4;
  return value;
}

}  // namespace bmp
