#pragma once
// A photo-like test picture, made here so that nothing large is kept in the repository.

#include <QImage>

#include <memory>
#include <string>

// Writes a width x height baseline JPEG (quality 90) of smooth gradients, soft shapes and fine
// noise, which compresses about as a photograph does.
void WritePhotoJpeg(const std::string& fileName, int width, int height);

// The file decoded with libjpeg's default settings into 32-bit BGRA rows, as nothing but libjpeg
// does it. The rows are in the kind of memory our bitmaps get (AllocateRgb32), so that comparing
// with it measures what the work adds to decoding, not how its memory was obtained.
QImage DecodeJpegPlain(const std::string& fileName);
