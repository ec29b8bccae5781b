#include "PixelMemory.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this the ordinary allocator does well enough, and rounding up to whole huge pages would
// waste a noticeable share.
constexpr std::size_t kHugeThreshold = std::size_t{8} << 20;

void ReleasePixels(void* pixels) { std::free(pixels); }

}  // namespace

QImage AllocateRgb32(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (bytes < kHugeThreshold) return QImage(width, height, QImage::Format_RGB32);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* pixels = std::aligned_alloc(kHugePage, rounded);
  if (pixels == nullptr) return QImage();
  // Only advice: without huge pages the buffer works the same.
  ::madvise(pixels, rounded, MADV_HUGEPAGE);
  QImage image(static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(stride),
               QImage::Format_RGB32, ReleasePixels, pixels);
  if (image.isNull()) std::free(pixels);
  return image;
}
