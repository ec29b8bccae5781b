#include "graphics/PaperRows.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
}

PaperRows::PaperRows(PixelRows& area, int paperWidth, int paperHeight, int left, int top)
    : area_(area),
      width_(std::max(paperWidth, 0)),
      height_(std::max(paperHeight, 0)),
      left_(left),
      top_(top),
      row_(static_cast<std::size_t>(width_), kWhite) {}

const std::uint32_t* PaperRows::Row(int y) {
  const int areaY = y - top_;
  // The part of the area's row that lies on the paper, in paper columns [first, last).
  const int from = std::max(0, -left_);
  const int to = std::min(area_.Width(), width_ - left_);
  if (areaY < 0 || areaY >= area_.Height() || from >= to) {
    std::fill(row_.begin(), row_.end(), kWhite);
    return row_.data();
  }
  const int first = left_ + from;
  const int last = left_ + to;
  // Only the margins are whitened: the area's pixels cover the rest.
  std::fill(row_.begin(), row_.begin() + first, kWhite);
  std::fill(row_.begin() + last, row_.end(), kWhite);
  const std::uint32_t* source = area_.Row(areaY);
  std::copy(source + from, source + to, row_.begin() + first);
  return row_.data();
}
