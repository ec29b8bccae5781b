#pragma once
// How small a picture may be decoded: a reader that can decode at a reduced scale (libjpeg's DCT
// scaling, a Qt reader that scales on load) asks the rule, once it knows the picture's upright
// size, for the least size the picture must keep in each direction, and decodes at the smallest
// scale it offers that keeps at least that much. Without a rule, pictures are decoded at their own
// size.

#include <functional>

struct DecodeSize {
  int Width = 0;  // upright pixels
  int Height = 0;
};

// Given the picture's own upright size, the least upright size its decoded pixels may have.
using LeastDecodeSize = std::function<DecodeSize(int uprightWidth, int uprightHeight)>;
