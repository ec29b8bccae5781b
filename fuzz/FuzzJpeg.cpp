// The JPEG reader on arbitrary bytes, the way a picture is loaded: the header parsed by TJPEGImage,
// the picture decoded by TBitmap::Assign. Our own exceptions are the normal answer to a bad file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "TouchPicture.h"
#include "codecs/JpegImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap bitmap;
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
    jpeg.DecodeInto(bitmap);
    if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) __builtin_trap();
  } catch (const Exception&) {
    // A refused picture leaves nothing half-decoded behind.
    if (!bitmap.Empty()) __builtin_trap();
    return 0;
  }
  TouchPicture(bitmap);
  return 0;
}
