// The PNG writer's compressor, chosen here: a Letter sheet at 300 dpi (24 photo vignels on white
// paper) written by our writer (ISA-L's fastest level, segments compressed on every core), by
// zlib at its fastest level on one stream (the writer's rows, filtered alike), and by libpng at its
// fastest settings. "bytes" is the file's size, "mpix_per_s" the pixels written per second of
// wall time.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PhotoJpeg.h"
#include "graphics/Bitmap.h"
#include "graphics/PixelRows.h"
#include "writers/PendingFile.h"
#include "writers/PngWriter.h"

namespace {

namespace fs = std::filesystem;

// Letter is 8.5 x 11 inches: 8.5 * 300 = 2550 and 11 * 300 = 3300.
constexpr int kSheetWidth = 2550;
constexpr int kSheetHeight = 3300;

// The process id in the name keeps benchmark runs going on at the same time from overwriting each
// other's files.
std::string ScratchName(const char* name) {
  return (fs::temp_directory_path() /
          ("vignel-png-bench-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

// Draws the sheet on the first call and returns the same bitmap afterwards, so the benchmarks all
// compress identical pixels. The JPEG is needed only until it is decoded, and is removed at once.
const TBitmap& Sheet() {
  static TBitmap sheet;
  if (sheet.Empty()) {
    const std::string photoName = ScratchName("photo.jpg");
    WritePhotoJpeg(photoName, 2000, 1500);
    const QImage photo = DecodeJpegPlain(photoName);
    fs::remove(photoName);
    sheet.SetSize(kSheetWidth, kSheetHeight);
    QImage& page = sheet.Image();
    page.fill(0xFFFFFFFFu);
    // Paints directly into the bitmap's own image. The painter goes out of scope before the
    // return, so painting has ended by the time a caller reads the pixels.
    QPainter painter(&page);
    // The 2000 x 1500 photo is scaled to 525 x 393 in each cell. The last column ends at 41 + 3 *
    // 600 + 525 = 2366 and the last row at 41 + 5 * 468 + 393 = 2774, both inside the sheet.
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 4; ++column)
        painter.drawImage(QRect(41 + column * 600, 41 + row * 468, 525, 393), photo);
    }
  }
  return sheet;
}

// The writer's own filtering: type 1 (Sub) on every row.
std::vector<std::uint8_t> FilteredRows(const TBitmap& bitmap) {
  // Three bytes per pixel plus the filter type byte that starts every PNG row: 2550 * 3 + 1 =
  // 7651.
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * 3 + 1;
  std::vector<std::uint8_t> filtered(rowBytes * static_cast<std::size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* pixels = bitmap.ScanLine(y);
    std::uint8_t* out = filtered.data() + rowBytes * static_cast<std::size_t>(y);
    *out++ = 1;
    // PNG takes the pixel before the first one in a row as zero, so the first pixel is stored
    // unchanged and no row depends on another.
    std::uint32_t left = 0;
    for (int x = 0; x < bitmap.Width(); ++x, out += 3) {
      // The cast keeps the low eight bits, which drops the channels above and gives the modulo 256
      // difference PNG wants: 10 after 20 is stored as 246.
      out[0] = static_cast<std::uint8_t>((pixels[x] >> 16) - (left >> 16));
      out[1] = static_cast<std::uint8_t>((pixels[x] >> 8) - (left >> 8));
      out[2] = static_cast<std::uint8_t>(pixels[x] - left);
      left = pixels[x];
    }
  }
  return filtered;
}

// One iteration is 2550 * 3300 = 8.415 megapixels. The total over all iterations is marked as a
// rate, so the library divides it by the elapsed time.
void Report(benchmark::State& state, double bytes) {
  state.counters["bytes"] = bytes;
  state.counters["mpix_per_s"] =
      benchmark::Counter(static_cast<double>(kSheetWidth) * kSheetHeight * 1e-6 *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Creating the file, writing it and committing it are all inside the timed loop. The size is read
// after the loop, from the file the last iteration left under this name.
void BM_PngOurWriterIsal(benchmark::State& state) {
  const std::string name = ScratchName("ours.png");
  for (auto _ : state) {
    PendingFile file(name);
    BitmapRows rows(Sheet());
    WritePng(file, rows, {300, 300});
    file.Commit();
  }
  Report(state, static_cast<double>(fs::file_size(name)));
  fs::remove(name);
}

void BM_PngZlibFastest(benchmark::State& state) {
  // Filtering is done before the loop, so the time is that of compression alone, with no file
  // written.
  const std::vector<std::uint8_t> filtered = FilteredRows(Sheet());
  // compressBound gives the worst-case size, so the output fits even if the data does not shrink.
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(filtered.size())));
  uLongf size = 0;
  for (auto _ : state) {
    // compress2 takes the buffer's capacity in size and leaves the compressed length there, so it
    // is set again each time; otherwise the next pass would be offered only the last result's
    // length.
    size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()),
              Z_BEST_SPEED);
    benchmark::DoNotOptimize(out.data());
  }
  // This counts the zlib stream alone, without the PNG signature and chunks.
  Report(state, static_cast<double>(size));
}

void BM_PngLibpngFastest(benchmark::State& state) {
  const std::string name = ScratchName("libpng.png");
  const TBitmap& sheet = Sheet();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(sheet.Width()) * 3);
  for (auto _ : state) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back here, so this has to be set before the calls
    // that write.
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      png_destroy_write_struct(&png, &info);
      std::fclose(file);
      break;
    }
    png_init_io(png, file);
    // Level and filter must be chosen before the first row is written; they match the fastest
    // level and Sub filter of the zlib benchmark.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(sheet.Width()),
                 static_cast<png_uint_32>(sheet.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < sheet.Height(); ++y) {
      const std::uint32_t* pixels = sheet.ScanLine(y);
      // libpng is told the rows are 8-bit RGB, so each 32-bit pixel is repacked into three bytes
      // and its top byte dropped. This repacking is part of the measured time.
      for (int x = 0; x < sheet.Width(); ++x) {
        row[3 * x] = static_cast<std::uint8_t>(pixels[x] >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(pixels[x] >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(pixels[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so the size read after the loop is complete.
    std::fclose(file);
  }
  Report(state, static_cast<double>(fs::file_size(name)));
  fs::remove(name);
}

// Wall time is used because processor time of the main thread would miss work done on other
// threads. The fixed count makes each benchmark process the same number of sheets.
BENCHMARK(BM_PngOurWriterIsal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PngZlibFastest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PngLibpngFastest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
