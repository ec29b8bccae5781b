#include "decoders/PictureClaims.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "decoders/PictureFile.h"
#include "decoders/PngChunks.h"

namespace {

// The most pixels one byte of each format's data can give:
// PNG: deflate inflates one byte into at most 1032, and a pixel takes at least one bit.
// GIF: an LZW code of at least 3 bits stands for at most 4096 pixels.
// TIFF and WebP: CCITT fax runs and WebP's lossless codes can in theory say more; no real
// picture of either kind packs more than a deflate stream does, so they are held to PNG's bound.
std::int64_t MostPixelsPerByte(PictureFormat format) {
  constexpr std::int64_t kDeflate = 1032 * 8;
  constexpr std::int64_t kLzw = 4096 * 8 / 3;
  return format == PictureFormat::Gif ? kLzw : kDeflate;
}

// Reads a file front to back through a small window, never holding more of it.
class ForwardReader {
 public:
  explicit ForwardReader(PictureFile& file) : file_(file), buffer_(64 * 1024) {}

  // False at the end of the file.
  bool Byte(std::uint8_t& value) {
    if (at_ == filled_ && !Refill()) return false;
    value = buffer_[at_++];
    return true;
  }
  bool Skip(std::size_t count) {
    while (count > 0) {
      if (at_ == filled_ && !Refill()) return false;
      const std::size_t step = std::min(count, filled_ - at_);
      at_ += step;
      count -= step;
    }
    return true;
  }
  // Data sub-blocks: lengths and data up to the zero-length terminator.
  bool SubBlocks() {
    for (;;) {
      std::uint8_t length = 0;
      if (!Byte(length)) return false;
      if (length == 0) return true;
      if (!Skip(length)) return false;
    }
  }

 private:
  bool Refill() {
    filled_ = file_.ReadAt(offset_, buffer_.data(), buffer_.size());
    offset_ += filled_;
    at_ = 0;
    return filled_ > 0;
  }

  PictureFile& file_;
  std::uint64_t offset_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

std::size_t ColourTableBytes(std::uint8_t packed) {
  return (packed & 0x80) != 0 ? 3 * (std::size_t{2} << (packed & 7)) : 0;
}

}  // namespace

bool ClaimIsBacked(PictureFormat format, std::uint64_t fileBytes, std::int64_t width,
                   std::int64_t height) {
  return static_cast<std::int64_t>(fileBytes) >= width * height / MostPixelsPerByte(format);
}

void GifScreenSize(PictureFile& gif, std::int64_t& width, std::int64_t& height) {
  std::uint8_t head[10] = {};
  const bool whole = gif.ReadAt(0, head, sizeof head) == sizeof head;
  width = whole ? head[6] | head[7] << 8 : 0;
  height = whole ? head[8] | head[9] << 8 : 0;
}

bool WebPIsWhole(PictureFile& webp) {
  std::uint8_t head[8] = {};
  if (webp.ReadAt(0, head, sizeof head) != sizeof head) return false;
  const std::uint64_t riffBytes = std::uint64_t{head[4]} | std::uint64_t{head[5]} << 8 |
                                  std::uint64_t{head[6]} << 16 | std::uint64_t{head[7]} << 24;
  return webp.Size() >= 8 + riffBytes;
}

bool PngChunksBeforePixelsAreWhole(PictureFile& png) {
  bool whole = true;
  WalkPngChunks(png, [&](const PngChunk& chunk) {
    if (chunk.Is("IDAT")) return false;
    whole = chunk.FitsIn(png.Size(), kPngCrcBytes);
    return whole;
  });
  return whole;
}

// The layout is GIF89a's: header, logical screen descriptor, global colour table, then
// extensions and image descriptors, each image followed by its LZW data in sub-blocks.
bool GifFirstPictureIsWhole(PictureFile& file) {
  ForwardReader gif(file);
  std::uint8_t screen[13];
  for (std::uint8_t& byte : screen) {
    if (!gif.Byte(byte)) return false;
  }
  if (!gif.Skip(ColourTableBytes(screen[10]))) return false;
  for (;;) {
    std::uint8_t introducer = 0;
    if (!gif.Byte(introducer)) return false;
    if (introducer == 0x21) {
      if (!gif.Skip(1) || !gif.SubBlocks()) return false;
      continue;
    }
    // A trailer before any picture, or bytes of no block, are for the reader to refuse.
    if (introducer != 0x2C) return true;
    std::uint8_t descriptor[9];
    for (std::uint8_t& byte : descriptor) {
      if (!gif.Byte(byte)) return false;
    }
    return gif.Skip(ColourTableBytes(descriptor[8])) && gif.Skip(1) && gif.SubBlocks();
  }
}
