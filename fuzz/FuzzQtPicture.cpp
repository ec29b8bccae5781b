// The PNG, TIFF, WebP and GIF path as the command-line tool takes it: the bytes are written to a
// temporary file of no telling name, and LoadPicture tells its kind by its first bytes, checks what
// it claims against its bytes and the memory budget, and reads it through Qt's readers.

#include <QGuiApplication>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ComposerHost.h"
#include "Picture.h"
#include "PictureKind.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

namespace {

std::string TemporaryFolder() {
  char pattern[] = "/tmp/fuzz_qt_picture.XXXXXX";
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

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  // Qt's readers need an application object; offscreen, as the tool runs.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int qtArgc = 1;
  static QGuiApplication application(qtArgc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = TemporaryFolder();
  const std::string path = folder + "/picture";
  WriteFile(path, data, size);

  PlainComposerHost host;
  host.PictureKinds = PictureKindRule::ByContent;
  std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>();
  try {
    LoadPicture(host, path, picture);
  } catch (const Exception&) {
    if (!picture || !picture->Empty()) __builtin_trap();
  }
  ::unlink(path.c_str());
  if (!picture) __builtin_trap();
  picture.reset();
  // Every pixel counted on the way in is given back.
  if (PixelBytesInUse() != 0) __builtin_trap();
  return 0;
}
