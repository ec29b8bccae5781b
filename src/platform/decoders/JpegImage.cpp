#include "decoders/JpegImage.h"

// libjpeg reports failures through error_exit, which must not return. Ours longjmps back to the
// single setjmp in RunStep, where only plain C data is alive; the C++ side turns the message code
// into EJPEG once RunStep has returned. The decompressor object itself is owned by a small RAII
// session one frame further out, so it is destroyed on every path. A file is fed to libjpeg through
// a source of our own that reads it a block at a time as libjpeg asks, so bytes after the picture
// (or a file that never ends) are never read.

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "colour/ColorProfile.h"
#include "colour/RowHandOff.h"
#include "decoders/PictureFile.h"
#include "exif/ExifColorSpace.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

// What loading reads of a picture before it is decoded.
struct JpegHeader {
  int width;
  int height;
  bool grayscale;
  ExifOrientation orientation;
};

namespace {

// Format_RGB32 rows hold 32-bit words 0xFFRRGGBB in native byte order. The alpha variants are asked
// for rather than the X ones because libjpeg-turbo leaves the X byte undefined, and Qt expects 0xFF
// there.
constexpr J_COLOR_SPACE kRowColorSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "rows are laid out for a little- or big-endian machine");

constexpr int kRowsPerRead = 16;
// libjpeg-turbo scales by scale_num / scale_denom in eighths, 1/8 to 8/8 for a reduction.
constexpr unsigned int kScaleDenominator = 8;
constexpr std::size_t kSourceBlockSize = 64 * 1024;

// Failures of our own, told apart from libjpeg's message codes (which are never negative).
constexpr int kTooManyScans = -1;
constexpr int kReadFailed = -2;

enum class Phase { Header, Decode };

struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg hands us back a pointer to it
  std::jmp_buf jump;
  Phase phase;
  int failureCode;
  char failureText[JMSG_LENGTH_MAX];
  // End of data met while the header is read: libjpeg goes on with a fake EOI and then fails with
  // the error that names what was missing, which is the one worth showing.
  int deferredWarning;
  char deferredText[JMSG_LENGTH_MAX];
};

ErrorManager& ErrorsOf(j_common_ptr common) {
  return *reinterpret_cast<ErrorManager*>(common->err);
}

[[noreturn]] void FailWith(j_common_ptr common, int code) {
  ErrorManager& errors = ErrorsOf(common);
  errors.failureCode = code;
  if (code >= 0) errors.pub.format_message(common, errors.failureText);
  std::longjmp(errors.jump, 1);
}

[[noreturn]] void ExitWithError(j_common_ptr common) {
  FailWith(common, ErrorsOf(common).pub.msg_code);
}

// A picture cut short or with undecodable entropy data would otherwise come back padded with grey;
// it is refused instead. Other warnings (extraneous bytes between markers, the marker hit after the
// end of data, restart resynchronisation, a scan that repeats another) leave a usable picture and
// stay silent.
void EmitMessage(j_common_ptr common, int messageLevel) {
  if (messageLevel >= 0) return;  // trace messages
  ErrorManager& errors = ErrorsOf(common);
  const int code = errors.pub.msg_code;
  if (code != JWRN_JPEG_EOF && code != JWRN_HUFF_BAD_CODE) return;
  if (errors.phase == Phase::Header) {
    if (errors.deferredWarning == 0) {
      errors.deferredWarning = code;
      errors.pub.format_message(common, errors.deferredText);
    }
    return;
  }
  FailWith(common, code);
}

void OutputNothing(j_common_ptr) {}

// libjpeg-turbo's advice against files of endless scans: count them in the progress monitor, which
// libjpeg calls as it consumes input.
void CountScans(j_common_ptr common) {
  const auto* decompressor = reinterpret_cast<j_decompress_ptr>(common);
  if (decompressor->input_scan_number > kMostJpegScans) FailWith(common, kTooManyScans);
}

// A file read a block at a time as libjpeg wants more, the way libjpeg's own stdio source does it:
// an empty file is an error, and a file that ends early gets a fake EOI after a warning (which
// EmitMessage turns into a refusal once the header is read).
struct FileSource {
  jpeg_source_mgr pub;  // first member: libjpeg hands us back a pointer to it
  PictureFile* file;
  bool startOfFile;
  bool readFailed;
  JOCTET block[kSourceBlockSize];
};

void StartSource(j_decompress_ptr decompressor) {
  reinterpret_cast<FileSource*>(decompressor->src)->startOfFile = true;
}

boolean FillSource(j_decompress_ptr decompressor) {
  auto& source = *reinterpret_cast<FileSource*>(decompressor->src);
  std::size_t got = 0;
  // Nothing may be thrown through libjpeg's C frames: a failed read is noted and handed over as one
  // of our own failure codes.
  try {
    got = source.file->Read(source.block, sizeof source.block);
  } catch (...) {
    source.readFailed = true;
  }
  if (source.readFailed) FailWith(reinterpret_cast<j_common_ptr>(decompressor), kReadFailed);
  if (got == 0) {
    if (source.startOfFile) ERREXIT(decompressor, JERR_INPUT_EMPTY);
    WARNMS(decompressor, JWRN_JPEG_EOF);
    static const JOCTET fakeEoi[] = {0xFF, JPEG_EOI};
    source.pub.next_input_byte = fakeEoi;
    source.pub.bytes_in_buffer = sizeof fakeEoi;
  } else {
    source.pub.next_input_byte = source.block;
    source.pub.bytes_in_buffer = got;
  }
  source.startOfFile = false;
  return TRUE;
}

void SkipSource(j_decompress_ptr decompressor, long count) {
  jpeg_source_mgr& source = *decompressor->src;
  if (count <= 0) return;
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    FillSource(decompressor);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void EndSource(j_decompress_ptr) {}

// Plain C data only: RunStep's setjmp must not have anything with a destructor alive across it.
struct Session {
  jpeg_decompress_struct decompressor;
  ErrorManager errors;
  jpeg_progress_mgr progress;
  FileSource* fileSource;  // the file's source, or null for data in memory
  const unsigned char* data;
  unsigned long dataSize;
  long memoryLimit;  // libjpeg's share of the memory budget, 0 for no limit
  bool cmyk;
  ExifOrientation orientation;
  // The embedded ICC profile (libjpeg's malloc'd copy, freed with the session), and whether Exif
  // says Adobe RGB; the conversion they ask for, if any, runs on each batch of rows as decoded.
  JOCTET* iccProfile;
  unsigned int iccProfileSize;
  bool exifAdobeRgb;
  // Whether the rows are converted to sRGB through a profile (on another thread, as they come),
  // which a CMYK picture's plain rendering then leaves to that conversion.
  bool convertsColour;
  // Where the rows of an upright picture are handed to be converted once decoded.
  RowHandOff* conversion;
  // libjpeg's DCT scaling: the picture comes out at scaleNumerator / 8 of its size.
  unsigned int scaleNumerator;
  // Where rows go: straight into the bitmap when the picture is stored upright, otherwise through
  // rowBuffer into their upright places.
  unsigned char* firstRow;
  std::ptrdiff_t rowStride;
  unsigned char* rowBuffer;
};

enum class Step { ReadHeader, StartDecompress, ReadRows };

// Adobe-inverted CMYK as libjpeg returns it for Adobe files (YCCK included), rendered as RGB the
// way libjpeg's own ppm writer does: R = round(C * K / 255), and so on. 255 is odd, so there are no
// ties and the integer form rounds exactly like the floating-point one.
void CmykRowsToRgb(unsigned char* row, std::ptrdiff_t stride, int rows, JDIMENSION width) {
  for (int r = 0; r < rows; ++r, row += stride) {
    auto* pixel = reinterpret_cast<std::uint32_t*>(row);
    const unsigned char* sample = row;
    for (JDIMENSION x = 0; x < width; ++x, sample += 4) {
      const unsigned k = sample[3];
      const unsigned red = (sample[0] * k + 127) / 255;
      const unsigned green = (sample[1] * k + 127) / 255;
      const unsigned blue = (sample[2] * k + 127) / 255;
      pixel[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
  }
}

// Copies stored rows first .. first + count - 1 (count of them, one after the other in rows) to
// their places in the upright picture.
void PlaceUpright(const Session& session, const unsigned char* rows, JDIMENSION first,
                  JDIMENSION count) {
  const jpeg_decompress_struct& decompressor = session.decompressor;
  const std::ptrdiff_t pixelsPerRow = session.rowStride / 4;
  auto* upright = reinterpret_cast<std::uint32_t*>(session.firstRow);
  for (JDIMENSION r = 0; r < count; ++r) {
    const auto* stored = reinterpret_cast<const std::uint32_t*>(rows) +
                         static_cast<std::ptrdiff_t>(r) * decompressor.output_width;
    const UprightRow place = UprightRowOf(session.orientation, first + r, decompressor.output_width,
                                          decompressor.output_height);
    std::uint32_t* target = upright + place.firstY * pixelsPerRow + place.firstX;
    const std::ptrdiff_t step = place.stepY * pixelsPerRow + place.stepX;
    for (JDIMENSION x = 0; x < decompressor.output_width; ++x, target += step) *target = stored[x];
  }
}

void ReadAllRows(Session& session) {
  jpeg_decompress_struct& decompressor = session.decompressor;
  const bool upright = session.orientation == ExifOrientation::kUpright;
  const std::ptrdiff_t bufferStride = static_cast<std::ptrdiff_t>(decompressor.output_width) * 4;
  while (decompressor.output_scanline < decompressor.output_height) {
    const JDIMENSION first = decompressor.output_scanline;
    JDIMENSION wanted = decompressor.output_height - first;
    if (wanted > kRowsPerRead) wanted = kRowsPerRead;
    JSAMPROW rows[kRowsPerRead];
    const std::ptrdiff_t stride = upright ? session.rowStride : bufferStride;
    unsigned char* firstTarget =
        upright ? session.firstRow + static_cast<std::ptrdiff_t>(first) * stride
                : session.rowBuffer;
    for (JDIMENSION i = 0; i < wanted; ++i)
      rows[i] = firstTarget + static_cast<std::ptrdiff_t>(i) * stride;
    const JDIMENSION got = jpeg_read_scanlines(&decompressor, rows, wanted);
    if (session.convertsColour) {
      // Converted while the next rows decode; a turned picture's once it is upright.
      if (session.conversion != nullptr)
        session.conversion->Hand(static_cast<int>(first), static_cast<int>(got));
    } else if (session.cmyk) {
      CmykRowsToRgb(rows[0], stride, static_cast<int>(got), decompressor.output_width);
    }
    if (!upright) PlaceUpright(session, session.rowBuffer, first, got);
  }
}

bool ExifAdobeRgbOf(const jpeg_decompress_struct& decompressor) {
  for (jpeg_saved_marker_ptr marker = decompressor.marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && ExifSaysAdobeRgb(marker->data, marker->data_length))
      return true;
  }
  return false;
}

ExifOrientation OrientationOf(const jpeg_decompress_struct& decompressor) {
  static constexpr JOCTET kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr marker = decompressor.marker_list; marker != nullptr;
       marker = marker->next) {
    // The first Exif block counts; an APP1 of some other kind (XMP) is passed over.
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < sizeof kExifSignature ||
        !std::equal(std::begin(kExifSignature), std::end(kExifSignature), marker->data))
      continue;
    return OrientationFromApp1(marker->data, marker->data_length);
  }
  return ExifOrientation::kUpright;
}

void UseSource(Session& session) {
  jpeg_decompress_struct& decompressor = session.decompressor;
  if (session.fileSource == nullptr) {
    jpeg_mem_src(&decompressor, session.data, session.dataSize);
    return;
  }
  FileSource& source = *session.fileSource;
  source.pub.init_source = StartSource;
  source.pub.fill_input_buffer = FillSource;
  source.pub.skip_input_data = SkipSource;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = EndSource;
  source.pub.bytes_in_buffer = 0;
  source.pub.next_input_byte = nullptr;
  decompressor.src = &source.pub;
}

// Returns false with errors.failureCode set when libjpeg gave up or warned of damaged data.
bool RunStep(Session& session, Step step) {
  jpeg_decompress_struct& decompressor = session.decompressor;
  if (setjmp(session.errors.jump)) return false;
  switch (step) {
    case Step::ReadHeader:
      session.errors.phase = Phase::Header;
      jpeg_create_decompress(&decompressor);
      decompressor.progress = &session.progress;
      UseSource(session);
      jpeg_save_markers(&decompressor, JPEG_APP0 + 1, 0xFFFF);
      // ICC_PROFILE markers, which a large profile spreads over several.
      jpeg_save_markers(&decompressor, JPEG_APP0 + 2, 0xFFFF);
      jpeg_read_header(&decompressor, TRUE);
      if (session.errors.deferredWarning != 0) {
        session.errors.failureCode = session.errors.deferredWarning;
        std::copy(std::begin(session.errors.deferredText), std::end(session.errors.deferredText),
                  session.errors.failureText);
        return false;
      }
      session.orientation = OrientationOf(decompressor);
      // A profile whose markers are missing, doubled or out of order reads as no profile.
      if (!jpeg_read_icc_profile(&decompressor, &session.iccProfile, &session.iccProfileSize)) {
        session.iccProfile = nullptr;
        session.iccProfileSize = 0;
      }
      session.exifAdobeRgb = ExifAdobeRgbOf(decompressor);
      session.errors.phase = Phase::Decode;
      break;
    case Step::StartDecompress:
      // libjpeg has no CMYK-to-RGB conversion; CMYK comes out as it is and is rendered per row.
      session.cmyk =
          decompressor.jpeg_color_space == JCS_CMYK || decompressor.jpeg_color_space == JCS_YCCK;
      decompressor.out_color_space = session.cmyk ? JCS_CMYK : kRowColorSpace;
      decompressor.scale_num = session.scaleNumerator;
      decompressor.scale_denom = kScaleDenominator;
      // libjpeg has no backing store here, so a multi-scan file whose coefficients would need more
      // than this fails with JERR_NO_BACKING_STORE instead of allocating them.
      decompressor.mem->max_memory_to_use = session.memoryLimit;
      jpeg_start_decompress(&decompressor);
      break;
    case Step::ReadRows:
      ReadAllRows(session);
      jpeg_finish_decompress(&decompressor);
      break;
  }
  return true;
}

// Owns one decompressor from its header to its destruction, also when an exception leaves.
class DecompressSession {
 public:
  // Reads from file when there is one, from data otherwise.
  DecompressSession(PictureFile* file, const std::vector<std::uint8_t>& data)
      : session_(std::make_unique<Session>()) {
    session_->decompressor.err = jpeg_std_error(&session_->errors.pub);
    session_->errors.pub.error_exit = ExitWithError;
    session_->errors.pub.emit_message = EmitMessage;
    session_->errors.pub.output_message = OutputNothing;
    session_->progress.progress_monitor = CountScans;
    session_->scaleNumerator = kScaleDenominator;
    if (file != nullptr) {
      file->Rewind();
      fileSource_ = std::make_unique<FileSource>();
      fileSource_->file = file;
      session_->fileSource = fileSource_.get();
    }
    session_->data = data.data();
    session_->dataSize = static_cast<unsigned long>(data.size());
  }
  ~DecompressSession() {
    jpeg_destroy_decompress(&session_->decompressor);
    std::free(session_->iccProfile);
  }
  DecompressSession(const DecompressSession&) = delete;
  DecompressSession& operator=(const DecompressSession&) = delete;

  void Run(Step step) {
    if (RunStep(*session_, step)) return;
    const int code = session_->errors.failureCode;
    const jpeg_decompress_struct& decompressor = session_->decompressor;
    if (code == kReadFailed) throw EReadError();
    if (code == kTooManyScans) {
      throw EInvalidGraphic("JPEG file has more than " + std::to_string(kMostJpegScans) +
                            " scans; it is refused, since decoding it could take minutes");
    }
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
      throw EOverBudget("Picture too large: " + std::to_string(decompressor.image_width) + " x " +
                        std::to_string(decompressor.image_height) +
                        " pixels; decoding it needs more memory than one run may use (" +
                        std::to_string(kMemoryBudgetBytes >> 20) + " MiB)");
    }
    throw EJPEG(code, session_->errors.failureText);
  }
  const jpeg_decompress_struct& Decompressor() const { return session_->decompressor; }
  ExifOrientation Orientation() const { return session_->orientation; }
  void SetMemoryLimit(long bytes) { session_->memoryLimit = bytes; }
  void SetScaleNumerator(unsigned int numerator) { session_->scaleNumerator = numerator; }
  // What the picture says of its colours: its profile or Exif, and how its pixels come out. Known
  // once the decompression has started.
  ColourSource ColourSourceOf() const {
    const Session& session = *session_;
    ColourSource source;
    source.Layout = session.cmyk ? PixelLayout::AdobeCmyk
                    : session.decompressor.jpeg_color_space == JCS_GRAYSCALE ? PixelLayout::Grey32
                                                                             : PixelLayout::Rgb32;
    if (session.iccProfile != nullptr)
      source.Profile.assign(session.iccProfile, session.iccProfile + session.iccProfileSize);
    source.ExifAdobeRgb = session.exifAdobeRgb;
    return source;
  }
  void SetConvertsColour(bool converts) { session_->convertsColour = converts; }
  bool Cmyk() const { return session_->cmyk; }
  // Where decoded rows of an upright picture are handed to be converted; null to leave them.
  void SetConversion(RowHandOff* conversion) { session_->conversion = conversion; }
  // Where the decoded rows go: the bitmap's pixels, and a buffer of kRowsPerRead rows when the
  // picture must be turned upright.
  void SetRows(unsigned char* firstRow, std::ptrdiff_t rowStride) {
    session_->firstRow = firstRow;
    session_->rowStride = rowStride;
    if (session_->orientation == ExifOrientation::kUpright) return;
    const std::size_t bufferSize =
        std::size_t{session_->decompressor.output_width} * 4 * kRowsPerRead;
    rowBuffer_ = std::make_unique<unsigned char[]>(bufferSize);
    session_->rowBuffer = rowBuffer_.get();
  }

 private:
  // On the heap: the jump buffer and the decompressor together are a few kilobytes.
  std::unique_ptr<Session> session_;
  std::unique_ptr<FileSource> fileSource_;
  std::unique_ptr<unsigned char[]> rowBuffer_;
};

// The densest a baseline or progressive file gets is one flat colour: a few bits per 8 x 8 block,
// some 170 pixels per byte in colour and 250 in grey. A file claiming more than eight times that
// many pixels per byte is not a picture but a header with nothing behind it. (Arithmetic coding can
// pack a flat picture tighter still; a flat picture of that size is no photograph.)
constexpr std::uint64_t kMostPixelsPerByte = 2048;

bool CanHold(std::uint64_t fileBytes, JDIMENSION width, JDIMENSION height) {
  return fileBytes * kMostPixelsPerByte >= std::uint64_t{width} * height;
}

struct UprightSize {
  int width;
  int height;
};

UprightSize UprightSizeOf(const jpeg_decompress_struct& header, ExifOrientation orientation) {
  // libjpeg caps both sides at 65500, so they fit an int.
  const int width = static_cast<int>(header.image_width);
  const int height = static_cast<int>(header.image_height);
  return SwapsSides(orientation) ? UprightSize{height, width} : UprightSize{width, height};
}

// A side of length decoded at numerator / 8, as libjpeg rounds it: up.
int ScaledSide(int length, unsigned int numerator) {
  return static_cast<int>((std::int64_t{length} * numerator + kScaleDenominator - 1) /
                          kScaleDenominator);
}

// The largest reduction that still keeps least in each direction of the upright picture.
unsigned int ScaleNumeratorFor(UprightSize size, DecodeSize least) {
  for (unsigned int numerator = 1; numerator < kScaleDenominator; ++numerator) {
    if (ScaledSide(size.width, numerator) >= least.Width &&
        ScaledSide(size.height, numerator) >= least.Height)
      return numerator;
  }
  return kScaleDenominator;
}

// The picture's upright size, colours and orientation, from its headers alone; the picture comes
// from file when there is one, else from data.
JpegHeader ReadJpegHeader(PictureFile* file, const std::vector<std::uint8_t>& data) {
  DecompressSession session(file, data);
  session.Run(Step::ReadHeader);
  const jpeg_decompress_struct& header = session.Decompressor();
  const ExifOrientation orientation = session.Orientation();
  const UprightSize size = UprightSizeOf(header, orientation);
  return JpegHeader{size.width, size.height, header.jpeg_color_space == JCS_GRAYSCALE, orientation};
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  file_.reset();
  data_.clear();
  auto file = std::make_unique<PictureFile>(fileName);
  name_ = fileName;
  const JpegHeader header = ReadJpegHeader(file.get(), data_);
  file_ = std::move(file);
  TakeHeader(header);
}

void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data) {
  const JpegHeader header = ReadJpegHeader(nullptr, data);
  file_.reset();
  data_ = std::move(data);
  TakeHeader(header);
}

void TJPEGImage::TakeHeader(const JpegHeader& header) {
  width_ = header.width;
  height_ = header.height;
  grayscale_ = header.grayscale;
  orientation_ = header.orientation;
}

void TJPEGImage::DecodeInto(TBitmap& bitmap, const LeastDecodeSize& least) const {
  bitmap.AllocateForDecode(0, 0);
  if (!file_ && data_.empty()) return;
  try {
    DecompressSession session(file_.get(), data_);
    session.Run(Step::ReadHeader);
    const jpeg_decompress_struct& decompressor = session.Decompressor();
    // The checks see the picture as it will be held: upright.
    const UprightSize size = UprightSizeOf(decompressor, session.Orientation());
    // Before start_decompress: a multi-scan file makes libjpeg buffer every coefficient there.
    TBitmap::CheckPictureSize(size.width, size.height);
    const std::uint64_t fileBytes = file_ ? file_->Size() : data_.size();
    if (TBitmap::NeedsDataCheck(size.width, size.height) &&
        !CanHold(fileBytes, decompressor.image_width, decompressor.image_height))
      TBitmap::RefuseUnbackedPicture(size.width, size.height, fileBytes);
    const unsigned int numerator =
        least ? ScaleNumeratorFor(size, least(size.width, size.height)) : kScaleDenominator;
    session.SetScaleNumerator(numerator);
    const UprightSize decoded{ScaledSide(size.width, numerator),
                              ScaledSide(size.height, numerator)};
    // libjpeg's buffers and the picture itself share what is left of the budget. The message names
    // the picture's own size, which is what its user knows it by.
    const std::int64_t pictureBytes = BitmapBytes(decoded.width, decoded.height);
    RequirePixelBytes(pictureBytes, "Picture too large: " + std::to_string(size.width) + " x " +
                                        std::to_string(size.height) + " pixels");
    session.SetMemoryLimit(
        static_cast<long>(std::max<std::int64_t>(PixelBytesLeft() - pictureBytes, 1)));
    session.Run(Step::StartDecompress);
    // The conversion to sRGB the picture asks for is made aside while the first rows decode. A
    // CMYK picture's is waited for at once: without one, its rows are rendered plainly.
    const bool cmyk = session.Cmyk();
    PendingColorTransform colour;
    ColourSource source = session.ColourSourceOf();
    if (source.Wanted()) colour = MakeColorTransformAside(std::move(source), name_);
    const bool convertsColour = cmyk ? AwaitColorTransform(colour) != nullptr : colour.valid();
    session.SetConvertsColour(convertsColour);
    const UprightSize output = SwapsSides(session.Orientation())
                                   ? UprightSize{static_cast<int>(decompressor.output_height),
                                                 static_cast<int>(decompressor.output_width)}
                                   : UprightSize{static_cast<int>(decompressor.output_width),
                                                 static_cast<int>(decompressor.output_height)};
    bitmap.AllocateForDecode(output.width, output.height);
    QImage& image = bitmap.Image();
    unsigned char* const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    session.SetRows(pixels, stride);
    // The colours are converted on a second thread: an upright picture's rows while the next ones
    // decode, a turned picture's in two halves once it stands upright. Either way the decoder's
    // rows are converted in place, so memory does not grow.
    const int width = output.width;
    const RowHandOff::Work convert = [&colour, pixels, stride, width](int first, int count) {
      const ColorTransform* transform = AwaitColorTransform(colour);
      if (transform != nullptr) transform->ConvertRows(pixels, stride, width, first, count);
    };
    const bool upright = session.Orientation() == ExifOrientation::kUpright;
    RowHandOff conversion(convert);
    if (convertsColour && upright) session.SetConversion(&conversion);
    session.Run(Step::ReadRows);
    conversion.Finish();
    if (convertsColour && !upright)
      WorkRowsInTwo(output.height, static_cast<std::size_t>(stride), convert);
  } catch (...) {
    // A failed decode leaves an empty picture, not a half-written one.
    bitmap.AllocateForDecode(0, 0);
    throw;
  }
}
