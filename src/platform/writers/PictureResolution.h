#pragma once
// The resolution a written picture declares, so that other programs print it at its size.

// Dots per inch across and down; 0 for a picture that declares none.
struct PictureResolution {
  int DpiX = 0;
  int DpiY = 0;
  bool Known() const { return DpiX > 0 && DpiY > 0; }
};

// Dots per inch in pixels per metre, rounded, as PNG and BMP keep them.
constexpr unsigned PixelsPerMetre(int dpi) {
  return static_cast<unsigned>((static_cast<double>(dpi) / 0.0254) + 0.5);
}
