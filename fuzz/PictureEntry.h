#pragma once
// The way in that the LoadPicture targets share: the fuzzer's bytes as a file in a temporary folder
// of this run, read by LoadPicture as the program reads a picture, and what must hold afterwards.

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
#include "graphics/MemoryBudget.h"

// A new folder for the run's files, made from a mkdtemp pattern.
inline std::string FuzzFolder(const char* pattern) {
  std::string name = pattern;
  if (::mkdtemp(name.data()) == nullptr) std::abort();
  return name;
}

// Loads the bytes, written to path, into picture as host reads pictures. A failed load leaves the
// caller a new, empty picture, and never none.
inline void LoadFuzzPicture(const std::string& path, const std::uint8_t* data, std::size_t size,
                            PlainComposerHost& host, std::unique_ptr<TBitmap>& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  try {
    LoadPicture(host, path, picture);
  } catch (const Exception&) {
    if (!picture || !picture->Empty()) __builtin_trap();
  }
  ::unlink(path.c_str());
  if (!picture) __builtin_trap();
}

// Every pixel counted on the way in is given back once the picture goes.
inline void ReleaseFuzzPicture(std::unique_ptr<TBitmap>& picture) {
  picture.reset();
  if (PixelBytesInUse() != 0) __builtin_trap();
}
