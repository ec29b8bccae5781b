#pragma once
// How small a picture may be decoded: a reader that can decode at a reduced scale asks the rule,
// once it knows the picture's upright size, for the least size the picture must keep in each
// direction, and decodes at the smallest scale it offers that keeps at least that much. Without a
// rule, pictures are decoded at their own size. Only JPEG has such a scale (libjpeg's DCT scaling);
// of Qt's readers for PNG, TIFF, WebP and GIF none decodes smaller (the PNG reader's scaled size
// is the whole picture shrunk afterwards, a coarser resample than ours), nor does libheif, so those
// pictures are read whole.

#include <functional>

struct DecodeSize {
  int Width = 0;  // upright pixels
  int Height = 0;
};

// Given the picture's own upright size, the least upright size its decoded pixels may have.
using LeastDecodeSize = std::function<DecodeSize(int uprightWidth, int uprightHeight)>;
