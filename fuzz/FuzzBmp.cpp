// The BMP reader on arbitrary bytes. Our own exceptions are the reader's normal answer to a bad file;
// anything else (a crash, a sanitizer report, another exception, a huge allocation) is a finding.

#include <cstddef>
#include <cstdint>

#include "Bitmap.h"
#include "BmpCodec.h"
#include "Errors.h"

namespace {
volatile std::uint32_t sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap bitmap;
  try {
    DecodeBmp(data, size, bitmap);
  } catch (const Exception&) {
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
