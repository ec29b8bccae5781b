/*
 * Keeps one process-wide atomic count of pixel bytes and refuses requests that would pass the
 * budget. Checking and counting are separate steps: RequirePixelBytes reserves nothing and
 * CountPixelBytes refuses nothing.
 */
#include "graphics/MemoryBudget.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::int64_t> bytesInUse{0};

// Rounds up: 1 byte shows as 1 MiB, 1048577 bytes as 2 MiB.
std::string Mebibytes(std::int64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

}  // namespace

std::int64_t PixelBytesInUse() { return bytesInUse.load(std::memory_order_relaxed); }

std::int64_t PixelBytesLeft() {
  return std::max<std::int64_t>(0, kMemoryBudgetBytes - PixelBytesInUse());
}

void RequirePixelBytes(std::int64_t bytes, const std::string& what) {
  if (bytes <= PixelBytesLeft()) return;
  std::string message =
      what + " needs " + Mebibytes(bytes) + "; one run may use " + Mebibytes(kMemoryBudgetBytes);
  if (PixelBytesInUse() > 0) message += ", of which " + Mebibytes(PixelBytesInUse()) + " are taken";
  throw EOverBudget(message);
}

void CountPixelBytes(std::int64_t delta) { bytesInUse.fetch_add(delta, std::memory_order_relaxed); }

PixelBytesHeld::PixelBytesHeld(std::int64_t bytes, const std::string& what) : bytes_(bytes) {
  // Must come before the counting: if it throws, the destructor does not run and nothing would be
  // given back.
  RequirePixelBytes(bytes, what);
  CountPixelBytes(bytes);
}
