#include "writers/TiffWriter.h"

// libtiff writes through its own descriptor, a duplicate of the pending file's, and reports through
// handlers of this file only (never the process-wide ones, which print to stderr). Rows are
// written one by one; libtiff gathers them into strips of about 64 KiB, so a sheet of any size
// costs a strip of memory.

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "colour/ColorProfile.h"
#include "graphics/PixelRows.h"
#include "writers/PendingFile.h"

namespace {

constexpr std::size_t kStripBytes = std::size_t{64} << 10;

struct Messages {
  std::string firstError;
};

int KeepError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
  auto& messages = *static_cast<Messages*>(userData);
  if (messages.firstError.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    messages.firstError = std::string(module != nullptr ? module : "libtiff") + ": " + text;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The reason for a failed call: the system's when there is one, else libtiff's.
[[noreturn]] void FailWith(PendingFile& file, int error, const Messages& messages) {
  if (error != 0) file.Fail(error);
  file.Fail(messages.firstError.empty() ? std::string("libtiff could not write the picture")
                                        : messages.firstError);
}

}  // namespace

void WriteTiff(PendingFile& file, PixelRows& rows, const PictureResolution& resolution) {
  const int width = rows.Width();
  const int height = rows.Height();
  if (width <= 0 || height <= 0) file.Fail("a TIFF picture cannot be empty");
  const int fd = ::dup(file.Descriptor());
  if (fd < 0) file.Fail(errno);

  Messages messages;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  errno = 0;
  // BigTIFF ("w8") only where the classic format's 4 GiB would not do.
  const std::uint64_t rawBytes =
      std::uint64_t{3} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const char* mode = rawBytes > (std::uint64_t{3} << 30) ? "w8" : "w";
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFFdOpenExt(fd, file.TempName().c_str(), mode, options));
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    const int error = errno;
    ::close(fd);
    FailWith(file, error, messages);
  }

  TIFF* out = tiff.get();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const auto stripRows =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kStripBytes / rowBytes));
  const std::vector<std::uint8_t>& profile = SrgbProfileBytes();
  bool ok = TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3) &&
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
            TIFFSetField(out, TIFFTAG_ZIPQUALITY, 1) &&
            TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, stripRows);
  if (ok && resolution.Known()) {
    ok = TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(resolution.DpiX)) &&
         TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(resolution.DpiY));
  }
  if (ok && !profile.empty()) {
    ok = TIFFSetField(out, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
                      profile.data());
  }
  if (!ok) FailWith(file, 0, messages);

  std::vector<std::uint8_t> samples(rowBytes);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* pixels = rows.Row(y);
    for (int x = 0; x < width; ++x) {
      samples[3 * x] = static_cast<std::uint8_t>(pixels[x] >> 16);
      samples[3 * x + 1] = static_cast<std::uint8_t>(pixels[x] >> 8);
      samples[3 * x + 2] = static_cast<std::uint8_t>(pixels[x]);
    }
    errno = 0;
    if (TIFFWriteScanline(out, samples.data(), static_cast<std::uint32_t>(y), 0) < 0)
      FailWith(file, errno, messages);
  }
  errno = 0;
  if (!TIFFFlush(out)) FailWith(file, errno, messages);
  // TIFFClose closes the duplicate; a failure to write its last bytes is already seen by the flush.
}
