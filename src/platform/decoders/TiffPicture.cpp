#include "decoders/TiffPicture.h"

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>

#include "colour/ColorProfile.h"
#include "decoders/LibraryMessages.h"
#include "decoders/PictureClaims.h"
#include "decoders/PictureDevice.h"
#include "decoders/PictureFile.h"
#include "decoders/QtPicture.h"
#include "exif/ExifOrientation.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

// libtiff's complaints, kept for the message instead of going to the standard error. Its handlers
// are global, so they are put in place for one read at a time and put back after.
std::string* libtiffWords = nullptr;

void KeepLibtiffWords(const char* module, const char* format, va_list arguments) {
  if (libtiffWords == nullptr) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (!libtiffWords->empty()) *libtiffWords += "; ";
  if (module != nullptr && *module != '\0') *libtiffWords += std::string(module) + ": ";
  *libtiffWords += text;
}

void DropLibtiffWarning(const char*, const char*, va_list) {}

class LibtiffHandlers {
 public:
  explicit LibtiffHandlers(std::string& words)
      : error_(TIFFSetErrorHandler(KeepLibtiffWords)),
        warning_(TIFFSetWarningHandler(DropLibtiffWarning)) {
    libtiffWords = &words;
  }
  ~LibtiffHandlers() {
    libtiffWords = nullptr;
    TIFFSetErrorHandler(error_);
    TIFFSetWarningHandler(warning_);
  }
  LibtiffHandlers(const LibtiffHandlers&) = delete;
  LibtiffHandlers& operator=(const LibtiffHandlers&) = delete;

 private:
  TIFFErrorHandler error_;
  TIFFErrorHandler warning_;
};

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff's RGBA pixels (A, B, G, R from the high byte down, colour premultiplied by alpha) as
// opaque 0xFFRRGGBB laid on white, in place.
void LayOnWhite(TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t white = 255 - TIFFGetA(pixel);
      row[x] = 0xFF000000u | (TIFFGetR(pixel) + white) << 16 | (TIFFGetG(pixel) + white) << 8 |
               (TIFFGetB(pixel) + white);
    }
  }
}

// A floating-point sample as 8 bits, 0.0 to 1.0 being black to white.
std::uint32_t FloatToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<std::uint32_t>(value * 255.0f + 0.5f);
}

// libtiff's RGBA interface does not read floating-point samples: 32-bit grey or RGB(A) in strips,
// samples interleaved, are read here row by row (alpha laid on white).
void ReadFloatRows(TIFF* tiff, int width, int height, RowSink& sink, std::string& words) {
  std::uint16_t samples = 1;
  std::uint16_t bits = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3;
  if (bits != 32 || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff) || !(grey || rgb) ||
      samples == 0 || samples > 4)
    throw Exception(
        "floating-point samples are read only as 32-bit grey or RGB, interleaved, in strips");
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  if (rowBytes < static_cast<tmsize_t>(width) * samples * 4)
    throw Exception("its rows are shorter than its width");
  std::vector<float> row(static_cast<std::size_t>(rowBytes + 3) / 4);
  const bool alpha = (grey && samples == 2) || (rgb && samples == 4);
  for (int y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
      throw Exception(words.empty() ? std::string("a row cannot be read") : words);
    std::ptrdiff_t stride = 0;
    auto* pixels = reinterpret_cast<std::uint32_t*>(sink.Rows(y, 1, stride));
    for (int x = 0; x < width; ++x) {
      const float* sample = row.data() + static_cast<std::size_t>(x) * samples;
      std::uint32_t red = FloatToByte(sample[0]);
      std::uint32_t green = rgb ? FloatToByte(sample[1]) : red;
      std::uint32_t blue = rgb ? FloatToByte(sample[2]) : red;
      if (photometric == PHOTOMETRIC_MINISWHITE) red = green = blue = 255 - red;
      if (alpha) {
        const std::uint32_t opacity = FloatToByte(sample[samples - 1]);
        red = (red * opacity + 255 * (255 - opacity) + 127) / 255;
        green = (green * opacity + 255 * (255 - opacity) + 127) / 255;
        blue = (blue * opacity + 255 * (255 - opacity) + 127) / 255;
      }
      pixels[x] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
    sink.Written(y, 1);
  }
}

// 8-bit CMYK, interleaved, in strips: the inks of each row as lcms takes them (Adobe's inverted
// bytes, 255 being no ink), for the sink to convert through the picture's profile.
void ReadCmykRows(TIFF* tiff, int width, int height, RowSink& sink, std::string& words) {
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  if (rowBytes < static_cast<tmsize_t>(width) * 4)
    throw Exception("its rows are shorter than its width");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  for (int y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
      throw Exception(words.empty() ? std::string("a row cannot be read") : words);
    std::ptrdiff_t stride = 0;
    unsigned char* inks = sink.Rows(y, 1, stride);
    for (std::size_t at = 0; at < static_cast<std::size_t>(width) * 4; ++at)
      inks[at] = static_cast<std::uint8_t>(255 - row[at]);
    sink.Written(y, 1);
  }
}

// libtiff reads the open file through these; the handle is the PictureFile.
PictureFile& FileOf(thandle_t handle) { return *static_cast<PictureFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  try {
    return static_cast<tmsize_t>(
        FileOf(handle).Read(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)));
  } catch (const EReadError&) {
    return -1;
  }
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const off_t at = ::lseek(FileOf(handle).Descriptor(), static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return FileOf(handle).Size(); }
// Mapped, as libtiff's own tools read: read through the file instead, libtiff 4.5 refuses
// uncompressed tiles whose size is not a multiple of 1 KiB.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  const PictureFile& file = FileOf(handle);
  if (file.Size() == 0) return 0;
  void* mapped = ::mmap(nullptr, file.Size(), PROT_READ, MAP_PRIVATE, file.Descriptor(), 0);
  if (mapped == MAP_FAILED) return 0;
  *base = mapped;
  *size = file.Size();
  return 1;
}
void UnmapProc(thandle_t, void* base, toff_t size) { ::munmap(base, size); }

std::unique_ptr<TIFF, TiffCloser> OpenTiff(PictureFile& file) {
  file.Rewind();
  return std::unique_ptr<TIFF, TiffCloser>(TIFFClientOpen(file.Name().c_str(), "r", &file, ReadProc,
                                                          WriteProc, SeekProc, CloseProc, SizeProc,
                                                          MapProc, UnmapProc));
}

constexpr std::uint32_t kMostProfileBytes = std::uint32_t{16} << 20;

std::vector<std::uint8_t> ProfileOf(TIFF* tiff) {
  std::uint32_t count = 0;
  void* data = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data) || data == nullptr ||
      count > kMostProfileBytes)
    return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

bool IsCmyk(TIFF* tiff) {
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t inkSet = INKSET_CMYK;
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
  return photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK;
}

// A TIFF through Qt's reader where it reads it, else through libtiff: Qt keeps only RGB profiles,
// and has libtiff convert CMYK plainly, so a CMYK TIFF with a profile is read through libtiff, its
// inks converted through the profile; Qt's reader refuses layouts libtiff itself reads
// (uncompressed tiles, floating point), which then come this way too. Either way the rows come as
// stored, and the sink turns them by the orientation tag.
class TiffDecoder final : public PictureDecoder {
 public:
  explicit TiffDecoder(PictureFile& file) : file_(file), device_(file) {}

  PictureHeader Header() override {
    {
      LibtiffHandlers handlers(words_);
      tiff_ = OpenTiff(file_);
      if (!tiff_) throw Unreadable(words_);
      TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width_);
      TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height_);
      TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ORIENTATION, &orientation_);
      TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat_);
      profile_ = ProfileOf(tiff_.get());
      cmyk_ = IsCmyk(tiff_.get());
      std::uint16_t photometric = PHOTOMETRIC_RGB;
      TIFFGetField(tiff_.get(), TIFFTAG_PHOTOMETRIC, &photometric);
      grey_ = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    }
    throughQt_ = !(cmyk_ && !profile_.empty()) && sampleFormat_ != SAMPLEFORMAT_IEEEFP;
    PictureHeader header;
    if (throughQt_) {
      // Kept from the standard error while Qt reads: libtiff's words under Qt are not ours to
      // print.
      libraryMessages_.emplace();
      device_.seek(0);
      reader_.setDevice(&device_);
      reader_.setFormat("tiff");
      reader_.setAutoTransform(false);
      const QSize size = reader_.size();
      // libtiff's own words (what it could not read) say more than Qt's "Unknown error".
      if (size.isValid() && !size.isEmpty())
        header.LibraryBytes = QtLibraryBytes(reader_, size.width(), size.height());
      else
        throughQt_ = false;
    }
    if (!throughQt_) libraryMessages_.reset();
    if (!throughQt_) LibtiffChecks();
    if (width_ == 0 || height_ == 0) throw Unreadable("the picture has no pixels");
    header.StoredWidth = static_cast<int>(std::min<std::uint32_t>(width_, INT32_MAX));
    header.StoredHeight = static_cast<int>(std::min<std::uint32_t>(height_, INT32_MAX));
    TBitmap::CheckPictureSize(width_, height_);
    if (orientation_ > ORIENTATION_TOPLEFT && orientation_ <= ORIENTATION_LEFTBOT)
      header.Orientation = static_cast<ExifOrientation>(orientation_);
    header.FileBytes = file_.Size();
    header.DataCanHoldPixels =
        ClaimIsBacked(PictureFormat::Tiff, header.FileBytes, width_, height_);
    header.Colour = LibtiffColour();
    header_ = header;
    return header;
  }

  void Decode(const DecodePlan& plan, RowSink& sink) override {
    if (throughQt_) {
      LimitQtAllocation(reader_, plan);
      QImage image;
      if (reader_.read(&image)) {
        libraryMessages_.reset();
        ColourSource colour;
        colour.Profile = profile_;
        HandQtImage(std::move(image), std::move(colour), sink);
        return;
      }
      libraryMessages_.reset();
      throughQt_ = false;
      LibtiffChecks();
      sink.ReviseColour(LibtiffColour());
    }
    LibtiffHandlers handlers(words_);
    const int width = static_cast<int>(width_);
    const int height = static_cast<int>(height_);
    try {
      if (cmykRows_) {
        ReadCmykRows(tiff_.get(), width, height, sink, words_);
      } else if (sampleFormat_ == SAMPLEFORMAT_IEEEFP) {
        ReadFloatRows(tiff_.get(), width, height, sink, words_);
      } else {
        TBitmap& frame = sink.Frame();
        // Asked for in the file's own orientation, libtiff leaves the rows as stored, first row
        // first; the turn is the sink's (libtiff would flip, but never transpose, 5 to 8).
        const int stored = header_.Orientation == ExifOrientation::kUpright
                               ? ORIENTATION_TOPLEFT
                               : static_cast<int>(header_.Orientation);
        if (!TIFFReadRGBAImageOriented(tiff_.get(), width_, height_, frame.ScanLine(0), stored, 0))
          throw Exception(words_);
        LayOnWhite(frame);
        sink.Written(0, height);
      }
    } catch (const Exception& error) {
      throw Unreadable(error.what());
    }
  }

 private:
  // What libtiff's own reading needs, checked before it is chosen.
  void LibtiffChecks() {
    LibtiffHandlers handlers(words_);
    char reason[1024] = {};
    if (sampleFormat_ != SAMPLEFORMAT_IEEEFP && !TIFFRGBAImageOK(tiff_.get(), reason))
      throw Unreadable(reason);
    if (!cmyk_ || profile_.empty()) return;
    std::uint16_t samples = 1;
    std::uint16_t bits = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_PLANARCONFIG, &planar);
    cmykRows_ = samples == 4 && bits == 8 && planar == PLANARCONFIG_CONTIG &&
                sampleFormat_ == SAMPLEFORMAT_UINT && !TIFFIsTiled(tiff_.get());
    if (!cmykRows_) {
      WarnProfileNotUsed(file_.Name(), "CMYK other than 8-bit, four inks and in strips");
      profile_.clear();
    }
  }

  // The colours as libtiff's reading gives them: CMYK converted plainly by libtiff, unless read
  // here row by row for the profile.
  ColourSource LibtiffColour() const {
    ColourSource colour;
    if (cmyk_ && !cmykRows_) return colour;
    colour.Profile = profile_;
    colour.Layout = cmykRows_ ? PixelLayout::AdobeCmyk
                    : grey_   ? PixelLayout::Grey32
                              : PixelLayout::Rgb32;
    return colour;
  }

  Exception Unreadable(const std::string& reason) const {
    return Exception(file_.Name() + " cannot be read as TIFF: " +
                     (reason.empty() ? std::string("libtiff cannot read it") : reason));
  }

  PictureFile& file_;
  PictureHeader header_;
  PictureDevice device_;
  QImageReader reader_;
  std::optional<LibraryMessages> libraryMessages_;
  std::string words_;
  std::unique_ptr<TIFF, TiffCloser> tiff_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint16_t orientation_ = ORIENTATION_TOPLEFT;
  std::uint16_t sampleFormat_ = SAMPLEFORMAT_UINT;
  std::vector<std::uint8_t> profile_;
  bool cmyk_ = false;
  bool grey_ = false;
  bool throughQt_ = false;
  bool cmykRows_ = false;  // 8-bit CMYK in strips, read here for its profile
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeTiffDecoder(PictureFile& file) {
  return std::make_unique<TiffDecoder>(file);
}
