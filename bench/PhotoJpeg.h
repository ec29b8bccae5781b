#pragma once
// A photo-like test picture, made here so that nothing large is kept in the repository.

#include <memory>
#include <string>

// Writes a width x height baseline JPEG (quality 90) of smooth gradients, soft shapes and fine noise,
// which compresses about as a photograph does.
void WritePhotoJpeg(const std::string& fileName, int width, int height);

// The file decoded with libjpeg's default settings into 32-bit BGRA rows, as nothing but libjpeg
// does it. Returns the pixel bytes, width x height x 4.
std::unique_ptr<unsigned char[]> DecodeJpegPlain(const std::string& fileName, int& width, int& height);
