// LoadPicture on a real file: the bytes are written to a temporary file named .bmp when they start
// with "BM" and .jpg otherwise, so both readers run behind the name test, the file reading and the
// replacement of the caller's bitmap.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ComposerHost.h"
#include "Picture.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

std::string TemporaryFolder() {
  char pattern[] = "/tmp/fuzz_picture.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = TemporaryFolder();
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  const std::string path = folder + (bmp ? "/picture.bmp" : "/Picture.JPG");
  WriteFile(path, data, size);

  PlainComposerHost host;
  host.PrintBlank = size > 2 && (data[size - 1] & 1) != 0;
  std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>();
  picture->SetSize(3, 3);
  try {
    LoadPicture(host, path, picture);
  } catch (const Exception&) {
    // A failed load leaves the caller a new, empty picture.
    if (!picture || !picture->Empty()) __builtin_trap();
  }
  ::unlink(path.c_str());
  if (!picture) __builtin_trap();
  if (host.PrintBlank && !picture->Empty() &&
      picture->Pixel(picture->Width() - 1, picture->Height() - 1) != clWhite)
    __builtin_trap();
  return 0;
}
