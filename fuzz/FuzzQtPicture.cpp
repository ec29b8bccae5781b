// The PNG, TIFF, WebP and GIF path as the command-line tool takes it: the bytes are written to a
// temporary file of no telling name, and LoadPicture tells its kind by its first bytes, checks what
// it claims against its bytes and the memory budget, and reads it through Qt's readers.

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "PictureEntry.h"
#include "PictureKind.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  // Qt's readers need an application object; offscreen, as the tool runs.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int qtArgc = 1;
  static QGuiApplication application(qtArgc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = FuzzFolder("/tmp/fuzz_qt_picture.XXXXXX");
  PlainComposerHost host;
  host.PictureKinds = PictureKindRule::ByContent;
  std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>();
  LoadFuzzPicture(folder + "/picture", data, size, host, picture);
  ReleaseFuzzPicture(picture);
  return 0;
}
