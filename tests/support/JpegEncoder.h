#pragma once
// One libjpeg encoder for the tests and the benchmarks, which make their JPEG pictures themselves
// instead of keeping files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "graphics/Color.h"

struct JpegSettings {
  int quality = 75;  // libjpeg's own default
  bool progressive = false;
  bool grey = false;  // one component, the red part of each colour; otherwise RGB
  // Every component at full resolution (4:4:4) instead of libjpeg's default 2:1 chroma subsampling.
  bool fullChroma = false;
};

// Fills one row of samples, top row first: width x 3 bytes (R, G, B) or, grey, width bytes.
using JpegRowFiller = std::function<void(int y, std::uint8_t* samples)>;

// The encoded file, its rows filled by fillRow in order from the top.
std::vector<std::uint8_t> EncodeJpegRows(int width, int height, const JpegSettings& settings,
                                         const JpegRowFiller& fillRow);

// The encoded file of a picture whose pixel (x, y) is colourAt(x, y).
std::vector<std::uint8_t> EncodeJpeg(int width, int height, const JpegSettings& settings,
                                     const std::function<TColor(int x, int y)>& colourAt);

// Writes bytes as the whole of the file at path; throws std::runtime_error when it cannot.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
