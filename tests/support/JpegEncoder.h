#pragma once
// One libjpeg encoder for the tests and the benchmarks, which make their JPEG pictures themselves
// instead of keeping files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Color.h"

// A marker written after the JFIF header: its code (0xE1 for APP1, 0xE2 for APP2 ...) and its
// payload, at most 65533 bytes.
struct JpegMarker {
  int Code = 0;
  std::vector<std::uint8_t> Payload;
};

struct JpegSettings {
  int quality = 75;  // libjpeg's own default
  bool progressive = false;
  bool grey = false;  // one component, the red part of each colour; otherwise RGB
  // Four components stored as given (Adobe applications store them inverted: 255 is no ink), with
  // the Adobe marker; rows are filled with width x 4 bytes.
  bool cmyk = false;
  // Every component at full resolution (4:4:4) instead of libjpeg's default 2:1 chroma subsampling.
  bool fullChroma = false;
  std::vector<JpegMarker> markers = {};
};

// Fills one row of samples, top row first: width x 3 bytes (R, G, B) or, grey, width bytes (CMYK:
// width x 4).
using JpegRowFiller = std::function<void(int y, std::uint8_t* samples)>;

// The encoded file, its rows filled by fillRow in order from the top.
std::vector<std::uint8_t> EncodeJpegRows(int width, int height, const JpegSettings& settings,
                                         const JpegRowFiller& fillRow);

// The encoded file of a picture whose pixel (x, y) is colourAt(x, y).
std::vector<std::uint8_t> EncodeJpeg(int width, int height, const JpegSettings& settings,
                                     const std::function<TColor(int x, int y)>& colourAt);

// Writes bytes as the whole of the file at path; throws std::runtime_error when it cannot.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
