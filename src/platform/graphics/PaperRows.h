#pragma once
// The rows of a whole sheet of paper: white, with a printable area's rows at their place on it.
// The area's rows are asked for in order as the paper's are, so a page drawn band by band stays
// that way; one row of the paper's width is all this adds.

#include <cstdint>
#include <vector>

#include "graphics/PixelRows.h"

class PaperRows final : public PixelRows {
 public:
  // area's top left corner lies at (left, top) on a paper of paperWidth x paperHeight pixels; what
  // of it reaches past the paper's edges is cut off.
  PaperRows(PixelRows& area, int paperWidth, int paperHeight, int left, int top);
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const std::uint32_t* Row(int y) override;

 private:
  PixelRows& area_;
  int width_;
  int height_;
  int left_;
  int top_;
  std::vector<std::uint32_t> row_;
};
