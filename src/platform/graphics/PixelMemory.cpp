#include "graphics/PixelMemory.h"

#include "graphics/MemoryBudget.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = std::size_t{4} << 10;
// A buffer of a megabyte and more is placed on a huge page boundary (below that the ordinary
// allocator does as well). A decoded photo or a vignel is a few megabytes, each faulted in 4 KiB
// at a time otherwise.
constexpr std::size_t kHugeThreshold = std::size_t{1} << 20;
// Freed buffers kept for the next pictures: every composition makes a decoded picture and a vignel
// of the sizes the last one made, and memory the kernel has to zero and fault in again costs more
// than the drawing into it. A few, of bounded total size, so an idle program does not sit on much.
constexpr std::size_t kMaxKeptBuffers = 3;
constexpr std::size_t kMaxKeptBytes = std::size_t{160} << 20;

struct Buffer {
  void* pixels;
  std::size_t size;
};

// A picture's pixels and what they count against the memory budget.
struct Pixels {
  Buffer buffer;
  std::size_t counted;
  bool pooled;
};

class BufferPool {
 public:
  // A kept buffer of at least size bytes and not wastefully larger, or a new one; nullptr when the
  // memory is not there.
  void* Acquire(std::size_t size, std::size_t& granted) {
    {
      const std::lock_guard lock(mutex_);
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->size >= size && it->size / 2 <= size) {
          const Buffer buffer = *it;
          kept_.erase(it);
          keptBytes_ -= buffer.size;
          granted = buffer.size;
          return buffer.pixels;
        }
      }
    }
    // posix_memalign, unlike aligned_alloc, takes a size that is not a multiple of the alignment.
    void* pixels = nullptr;
    if (::posix_memalign(&pixels, kHugePage, size) != 0) return nullptr;
    // Only advice: without huge pages the buffer works the same.
    ::madvise(pixels, size, MADV_HUGEPAGE);
    granted = size;
    return pixels;
  }

  void Release(const Buffer& buffer) {
    {
      const std::lock_guard lock(mutex_);
      if (buffer.size <= kMaxKeptBytes) {
        // The oldest make room for the newest, which are the likeliest to be asked for again.
        while (!kept_.empty() &&
               (kept_.size() >= kMaxKeptBuffers || keptBytes_ + buffer.size > kMaxKeptBytes)) {
          std::free(kept_.front().pixels);
          keptBytes_ -= kept_.front().size;
          kept_.erase(kept_.begin());
        }
        kept_.push_back(buffer);
        keptBytes_ += buffer.size;
        return;
      }
    }
    std::free(buffer.pixels);
  }

 private:
  std::mutex mutex_;
  std::vector<Buffer> kept_;
  std::size_t keptBytes_ = 0;
};

BufferPool& Pool() {
  // Never destroyed: images may still be released while the program exits.
  static BufferPool* pool = new BufferPool;
  return *pool;
}

void ReleasePixels(void* info) {
  auto* pixels = static_cast<Pixels*>(info);
  if (pixels->pooled) {
    Pool().Release(pixels->buffer);
  } else {
    std::free(pixels->buffer.pixels);
  }
  CountPixelBytes(-static_cast<std::int64_t>(pixels->counted));
  delete pixels;
}

// An image that Qt allocated, kept alive by the counted image that shares its pixels.
struct ForeignPixels {
  QImage image;
  std::int64_t counted;
};

void ReleaseForeignPixels(void* info) {
  auto* pixels = static_cast<ForeignPixels*>(info);
  CountPixelBytes(-pixels->counted);
  delete pixels;
}

}  // namespace

QImage CountedImage(QImage image) {
  if (image.isNull()) return image;
  const QImage::Format format = image.format();
  const int width = image.width();
  const int height = image.height();
  const qsizetype stride = image.bytesPerLine();
  const std::int64_t bytes = static_cast<std::int64_t>(image.sizeInBytes());
  auto* foreign = new ForeignPixels{std::move(image), bytes};
  // bits() on the only reference does not copy; the holder keeps the buffer alive.
  uchar* data = foreign->image.bits();
  CountPixelBytes(bytes);
  QImage counted(data, width, height, stride, format, ReleaseForeignPixels, foreign);
  if (counted.isNull()) ReleaseForeignPixels(foreign);
  return counted;
}

QImage AllocateRgb32(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  // Small pictures too come from here rather than from QImage itself, so that every picture's
  // pixels are counted against the budget.
  const bool pooled = bytes >= kHugeThreshold;
  Pixels* pixels = new (std::nothrow) Pixels{{nullptr, 0}, bytes, pooled};
  if (pixels == nullptr) return QImage();
  if (pooled) {
    // Whole huge pages when that wastes little (under half of one, or an eighth of the buffer);
    // otherwise the last part, less than one, is in ordinary pages.
    const std::size_t huge = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t spare = huge - bytes;
    const std::size_t rounded =
        spare < kHugePage / 2 || spare <= bytes / 8 ? huge : (bytes + kPage - 1) / kPage * kPage;
    pixels->buffer.pixels = Pool().Acquire(rounded, pixels->buffer.size);
  } else {
    pixels->buffer.pixels = std::malloc(bytes);
    pixels->buffer.size = bytes;
  }
  if (pixels->buffer.pixels == nullptr) {
    delete pixels;
    return QImage();
  }
  CountPixelBytes(static_cast<std::int64_t>(bytes));
  QImage image(static_cast<uchar*>(pixels->buffer.pixels), width, height,
               static_cast<qsizetype>(stride), QImage::Format_RGB32, ReleasePixels, pixels);
  if (image.isNull()) ReleasePixels(pixels);
  return image;
}
