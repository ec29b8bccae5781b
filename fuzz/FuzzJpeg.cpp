// The JPEG reader on arbitrary bytes, the way a picture is loaded: the header parsed by TJPEGImage,
// the picture decoded by TBitmap::Assign. Our own exceptions are the normal answer to a bad file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bitmap.h"
#include "Errors.h"
#include "JpegImage.h"

namespace {
volatile std::uint32_t sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap bitmap;
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
    bitmap.Assign(jpeg);
    if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) __builtin_trap();
  } catch (const Exception&) {
    // A refused picture leaves nothing half-decoded behind.
    if (!bitmap.Empty()) __builtin_trap();
    return 0;
  }
  // The corners and the centre are enough to show the picture is as large as it claims; the decoder
  // itself has written every pixel under AddressSanitizer's eye.
  std::uint32_t mix = 0;
  if (!bitmap.Empty()) {
    const int right = bitmap.Width() - 1;
    const int bottom = bitmap.Height() - 1;
    mix = bitmap.ScanLine(0)[0] ^ bitmap.ScanLine(0)[right] ^ bitmap.ScanLine(bottom)[0] ^
          bitmap.ScanLine(bottom)[right] ^ bitmap.ScanLine(bottom / 2)[right / 2];
  }
  sink = mix;
  return 0;
}
