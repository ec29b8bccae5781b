// LoadPicture on a real file: the bytes are written to a temporary file named .bmp when they start
// with "BM" and .jpg otherwise, so both readers run behind the name test, the file reading and the
// replacement of the caller's bitmap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "PictureEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = FuzzFolder("/tmp/fuzz_picture.XXXXXX");
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  PlainComposerHost host;
  host.PrintBlank = size > 2 && (data[size - 1] & 1) != 0;
  std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>();
  picture->SetSize(3, 3);
  LoadFuzzPicture(folder + (bmp ? "/picture.bmp" : "/Picture.JPG"), data, size, host, picture);
  if (host.PrintBlank && !picture->Empty() &&
      picture->Pixel(picture->Width() - 1, picture->Height() - 1) != clWhite)
    __builtin_trap();
  ReleaseFuzzPicture(picture);
  return 0;
}
