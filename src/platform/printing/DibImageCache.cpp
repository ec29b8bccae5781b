/*
 * Hands out one kept picture per distinct DIB, comparing pixels with those kept before it pays for
 * a decode.
 */
#include "printing/DibImageCache.h"

#include <cstdint>
#include <string>
#include <utility>

#include "graphics/MemoryBudget.h"

const QImage* DibImageCache::Decode(const BITMAPINFOHEADER& info, const void* bits,
                                    bool* decoded) {
  if (decoded != nullptr) *decoded = false;
  const std::uint64_t size = DibImageSize(info);
  // Refused headers must leave here, because DibEqualsImage below reads the rows without checking
  // the header itself.
  if (size == 0 || bits == nullptr) return nullptr;
  // Pictures of another size differ at once; one of the same size almost always in its first rows.
  for (const QImage& kept : images_) {
    if (DibEqualsImage(info, bits, kept)) return &kept;
  }
  const std::int64_t height = info.biHeight < 0 ? -std::int64_t{info.biHeight} : info.biHeight;
  // Asked before DibToImage allocates, so a picture over the budget raises with the cache
  // unchanged.
  RequirePixelBytes(BitmapBytes(info.biWidth, height),
                    "The printer's own copy of a " + std::to_string(info.biWidth) + " x " +
                        std::to_string(height) + " pixel bitmap");
  QImage image;
  if (!DibToImage(info, bits, size, image)) return nullptr;
  if (decoded != nullptr) *decoded = true;
  return &images_.emplace_back(std::move(image));
}
