/*
 * Compresses pictures to JPEG in memory with libjpeg and writes byte vectors to disk. EncodeJpeg
 * turns a colour function into a row filler and hands it to EncodeJpegRows, which drives the
 * compressor through its fixed sequence: destination, image description, defaults, overrides,
 * start, markers, rows, finish. WriteBytes stands apart and saves any byte vector.
 */
#include "JpegEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

std::vector<std::uint8_t> EncodeJpegRows(int width, int height, const JpegSettings& settings,
                                         const JpegRowFiller& fillRow) {
  // cmyk wins over grey when both are set, here and in the colour space below.
  const int components = settings.cmyk ? 4 : settings.grey ? 1 : 3;
  jpeg_compress_struct compressor{};
  jpeg_error_mgr errors{};
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &buffer, &size);
  compressor.image_width = static_cast<JDIMENSION>(width);
  compressor.image_height = static_cast<JDIMENSION>(height);
  compressor.input_components = components;
  compressor.in_color_space = settings.cmyk ? JCS_CMYK : settings.grey ? JCS_GRAYSCALE : JCS_RGB;
  // Derives its defaults from in_color_space, so that must be set first; quality, sampling and
  // progression come after because this call would reset them.
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, settings.quality, TRUE);
  if (settings.fullChroma) {
    for (int c = 0; c < compressor.num_components; ++c) {
      compressor.comp_info[c].h_samp_factor = 1;
      compressor.comp_info[c].v_samp_factor = 1;
    }
  }
  if (settings.progressive) jpeg_simple_progression(&compressor);
  jpeg_start_compress(&compressor, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
  for (const JpegMarker& marker : settings.markers) {
    jpeg_write_marker(&compressor, marker.Code, marker.Payload.data(),
                      static_cast<unsigned int>(marker.Payload.size()));
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (compressor.next_scanline < compressor.image_height) {
    fillRow(static_cast<int>(compressor.next_scanline), row.data());
    JSAMPROW rowPointer = row.data();
    jpeg_write_scanlines(&compressor, &rowPointer, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  // jpeg_finish_compress has flushed the last bytes and set buffer and size. jpeg_mem_dest leaves
  // the malloc'ed buffer to the caller, so it outlives the compressor and is freed here after
  // copying.
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

std::vector<std::uint8_t> EncodeJpeg(int width, int height, const JpegSettings& settings,
                                     const std::function<TColor(int x, int y)>& colourAt) {
  return EncodeJpegRows(width, height, settings, [&](int y, std::uint8_t* samples) {
    for (int x = 0; x < width; ++x) {
      const TColor colour = colourAt(x, y);
      if (settings.grey) {
        samples[x] = static_cast<std::uint8_t>(GetRValue(colour));
      } else {
        // Three bytes a pixel: x = 2 fills samples[6] to samples[8].
        samples[x * 3] = static_cast<std::uint8_t>(GetRValue(colour));
        samples[x * 3 + 1] = static_cast<std::uint8_t>(GetGValue(colour));
        samples[x * 3 + 2] = static_cast<std::uint8_t>(GetBValue(colour));
      }
    }
  });
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so a failed open, write or final flush all end up here.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}
