// The Exif reader on arbitrary APP1 payloads, and the upright placement it leads to: every stored
// pixel of a small picture must land inside the upright one, each on a place of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exif/ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the bytes given, so that AddressSanitizer sees a read one past them.
  const std::vector<std::uint8_t> payload(data, data + size);
  const ExifOrientation orientation = OrientationFromApp1(payload.data(), payload.size());
  const int value = static_cast<int>(orientation);
  if (value < 1 || value > 8) __builtin_trap();

  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  const int uprightWidth = SwapsSides(orientation) ? kHeight : kWidth;
  const int uprightHeight = SwapsSides(orientation) ? kWidth : kHeight;
  std::vector<int> hits(static_cast<std::size_t>(kWidth) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    const UprightRow row = UprightRowOf(orientation, y, kWidth, kHeight);
    for (int x = 0; x < kWidth; ++x) {
      const std::int64_t uprightX = row.firstX + row.stepX * x;
      const std::int64_t uprightY = row.firstY + row.stepY * x;
      if (uprightX < 0 || uprightY < 0 || uprightX >= uprightWidth || uprightY >= uprightHeight)
        __builtin_trap();
      if (++hits[static_cast<std::size_t>(uprightY * uprightWidth + uprightX)] != 1)
        __builtin_trap();
    }
  }
  return 0;
}
