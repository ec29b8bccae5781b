#include "PngFile.h"

// libpng reports failures through its error function, which must not return: ours longjmps back to
// the setjmp in EncodeRows, across which only plain C data is alive.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Errors.h"
#include "PixelRows.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Plain C data only: EncodeRows's setjmp must not have anything with a destructor alive across it.
struct Encoding {
  png_structp png;
  png_infop info;
  std::FILE* file;
  PixelRows* rows;
  png_bytep row;  // width x 3 bytes
};

bool EncodeRows(Encoding& encoding) {
  if (setjmp(png_jmpbuf(encoding.png))) return false;
  PixelRows& rows = *encoding.rows;
  png_init_io(encoding.png, encoding.file);
  png_set_IHDR(encoding.png, encoding.info, static_cast<png_uint_32>(rows.Width()),
               static_cast<png_uint_32>(rows.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(encoding.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(encoding.png, 1);
  png_write_info(encoding.png, encoding.info);
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint32_t* pixels = rows.Row(y);
    png_bytep out = encoding.row;
    for (int x = 0; x < rows.Width(); ++x, out += 3) {
      out[0] = static_cast<png_byte>(pixels[x] >> 16);
      out[1] = static_cast<png_byte>(pixels[x] >> 8);
      out[2] = static_cast<png_byte>(pixels[x]);
    }
    png_write_row(encoding.png, encoding.row);
  }
  png_write_end(encoding.png, nullptr);
  return true;
}

}  // namespace

void WritePngFile(const std::string& fileName, PixelRows& rows) {
  // PNG has no empty picture; nothing this program writes is one.
  if (rows.Width() <= 0 || rows.Height() <= 0) throw EFCreateError(fileName);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "wb"));
  if (!file) throw EFCreateError(fileName);
  std::vector<png_byte> row(static_cast<std::size_t>(rows.Width()) * 3);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (png == nullptr) throw EOutOfMemory();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw EOutOfMemory();
  }
  Encoding encoding{png, info, file.get(), &rows, row.data()};
  bool encoded;
  try {
    encoded = EncodeRows(encoding);
  } catch (...) {
    // Producing a row can fail (out of memory); libpng's state goes with it.
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  const bool closed = std::fclose(file.release()) == 0;
  if (!encoded || !closed) throw EFCreateError(fileName);
}

void WritePngFile(const std::string& fileName, const TBitmap& bitmap) {
  BitmapRows rows(bitmap);
  WritePngFile(fileName, rows);
}
