#pragma once
// What one run of the program may spend on pictures: the decoded picture, the vignel, the page
// image, the copies the printer path makes and libjpeg's own buffers, all at once. Every bitmap's
// pixels are counted as they are allocated and freed; whatever would take the total past the budget
// is refused before it is allocated, with a message that says what was too large.

#include <cstdint>
#include <string>

#include "graphics/Errors.h"

// 1.5 GiB: a 1 GiB picture (the largest TBitmap holds) with room to print it, on a machine of 4
// GiB.
inline constexpr std::int64_t kMemoryBudgetBytes = std::int64_t{3} << 29;

// Something would take the pictures in memory past kMemoryBudgetBytes.
class EOverBudget : public Exception {
 public:
  explicit EOverBudget(const std::string& message) : Exception(message) {}
};

// Bytes of pixels held now by every bitmap of the process.
std::int64_t PixelBytesInUse();
// What may still be allocated within the budget (never negative).
std::int64_t PixelBytesLeft();

// Throws EOverBudget("<what> needs N MiB; one run may use 1536 MiB, of which M MiB are taken") when
// bytes more would not fit the budget.
void RequirePixelBytes(std::int64_t bytes, const std::string& what);

// Bytes of a width x height bitmap (4 per pixel), 0 for negative sizes.
constexpr std::int64_t BitmapBytes(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 ? width * height * 4 : 0;
}

// For the pixel allocator: counts bytes taken (positive) or given back (negative).
void CountPixelBytes(std::int64_t delta);

// Bytes of pictures that no bitmap holds (a DIB handed to a printer, the copies Qt's PDF writer
// makes of a picture), required as RequirePixelBytes requires them and counted for as long as the
// object lives.
class PixelBytesHeld {
 public:
  PixelBytesHeld(std::int64_t bytes, const std::string& what);
  ~PixelBytesHeld() { CountPixelBytes(-bytes_); }
  PixelBytesHeld(const PixelBytesHeld&) = delete;
  PixelBytesHeld& operator=(const PixelBytesHeld&) = delete;

 private:
  std::int64_t bytes_;
};
