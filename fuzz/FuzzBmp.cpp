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
  // Every decoded pixel must be readable: this touches the whole picture under AddressSanitizer.
  std::uint32_t mix = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) mix ^= row[x];
  }
  sink = mix;
  return 0;
}
