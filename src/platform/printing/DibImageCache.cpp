#include "printing/DibImageCache.h"

#include <utility>

const QImage* DibImageCache::Decode(const BITMAPINFOHEADER& info, const void* bits) {
  const std::uint64_t size = DibImageSize(info);
  if (size == 0 || bits == nullptr) return nullptr;
  // Pictures of another size differ at once; one of the same size almost always in its first rows.
  for (const QImage& kept : images_) {
    if (DibEqualsImage(info, bits, kept)) return &kept;
  }
  QImage decoded;
  if (!DibToImage(info, bits, size, decoded)) return nullptr;
  return &images_.emplace_back(std::move(decoded));
}
