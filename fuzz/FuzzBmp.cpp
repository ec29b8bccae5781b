// The BMP reader on arbitrary bytes. Our own exceptions are the reader's normal answer to a bad
// file; anything else (a crash, a sanitizer report, another exception, a huge allocation) is a
// finding.

#include <cstddef>
#include <cstdint>

#include "TouchPicture.h"
#include "decoders/BmpReader.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap bitmap;
  try {
    DecodeBmp(data, size, bitmap);
  } catch (const Exception&) {
    return 0;
  }
  TouchPicture(bitmap);
  return 0;
}
