/*
 * Packs and unpacks colours and converts them to and from bitmap pixel words, with constexpr
 * arithmetic and no state. Red and blue trade places between the two layouts.
 */
#pragma once
// Colours are 24-bit values in the order 0x00BBGGRR.

#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;

constexpr int GetRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
// Each channel keeps only its low eight bits, so 256 becomes 0 instead of spilling into its
// neighbour.
constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Pixels in a bitmap are stored as QImage::Format_RGB32 words, 0xFFRRGGBB.
constexpr std::uint32_t ColorToPixel(TColor c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
}
// The top byte is dropped, so 0xFFFF0000 gives 0x0000FF, which is clRed.
constexpr TColor PixelToColor(std::uint32_t p) {
  return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
             static_cast<int>(p & 0xFF));
}
