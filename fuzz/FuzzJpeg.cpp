// The JPEG reader on arbitrary bytes, the way a picture is loaded: the header parsed by TJPEGImage,
// the picture decoded by DecodeInto. The same bytes go through both of its sources, memory and a
// file read as libjpeg consumes it, and must come out the same; the scan limit, the memory budget
// and the Exif orientation are on both ways. Our own exceptions are the normal answer to a bad
// file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TouchPicture.h"
#include "decoders/JpegImage.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

struct Outcome {
  std::string error;  // empty when the picture loaded
  int width = 0;
  int height = 0;
};

// load fills jpeg; the decoded picture is checked against the size jpeg announced.
template <typename Load>
Outcome Decode(TBitmap& bitmap, Load load) {
  Outcome outcome;
  try {
    TJPEGImage jpeg;
    load(jpeg);
    jpeg.DecodeInto(bitmap);
    if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) __builtin_trap();
  } catch (const Exception& error) {
    // A refused picture leaves nothing half-decoded behind.
    if (!bitmap.Empty()) __builtin_trap();
    outcome.error = error.what();
    return outcome;
  }
  TouchPicture(bitmap);
  outcome.width = bitmap.Width();
  outcome.height = bitmap.Height();
  return outcome;
}

// The bytes as a file of their own, kept in memory.
int FileOf(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz_jpeg", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(fd, data + written, size - written);
    if (count <= 0) std::abort();
    written += static_cast<std::size_t>(count);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap fromMemory;
  const Outcome memory = Decode(fromMemory, [&](TJPEGImage& jpeg) {
    jpeg.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
  });

  const int fd = FileOf(data, size);
  TBitmap fromFile;
  const Outcome file = Decode(fromFile, [&](TJPEGImage& jpeg) {
    jpeg.LoadFromFile("/proc/self/fd/" + std::to_string(fd));
  });
  ::close(fd);

  // An empty buffer is "nothing loaded" in memory but an empty file on disk; otherwise both agree.
  if (size > 0 &&
      (memory.error != file.error || memory.width != file.width || memory.height != file.height))
    __builtin_trap();
  if (memory.error.empty() && file.error.empty() && size > 0 &&
      fromMemory.Image() != fromFile.Image())
    __builtin_trap();
  return 0;
}
