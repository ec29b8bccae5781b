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
#include <stdexcept>
#include <string>
#include <utility>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "colour/ColorProfile.h"
#include "decoders/PictureBudget.h"
#include "decoders/PictureFile.h"
#include "decoders/PictureRead.h"
#include "exif/ExifColorSpace.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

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
  ExifOrientation orientation;
  // The embedded ICC profile (libjpeg's malloc'd copy, freed with the session), whether markers of
  // one were there though it could not be put together, and whether Exif says Adobe RGB.
  JOCTET* iccProfile;
  unsigned int iccProfileSize;
  bool iccProfileBroken;
  bool exifAdobeRgb;
  // libjpeg's DCT scaling: the picture comes out at scaleNumerator / 8 of its size.
  unsigned int scaleNumerator;
  // Where the rows go, kRowsPerRead at a time at most.
  RowSink* sink;
};

enum class Step { ReadHeader, StartDecompress, ReadRows };

void ReadAllRows(Session& session) {
  jpeg_decompress_struct& decompressor = session.decompressor;
  while (decompressor.output_scanline < decompressor.output_height) {
    const JDIMENSION first = decompressor.output_scanline;
    JDIMENSION wanted = decompressor.output_height - first;
    if (wanted > kRowsPerRead) wanted = kRowsPerRead;
    std::ptrdiff_t stride = 0;
    unsigned char* firstTarget =
        session.sink->Rows(static_cast<int>(first), static_cast<int>(wanted), stride);
    JSAMPROW rows[kRowsPerRead];
    for (JDIMENSION i = 0; i < wanted; ++i)
      rows[i] = firstTarget + static_cast<std::ptrdiff_t>(i) * stride;
    const JDIMENSION got = jpeg_read_scanlines(&decompressor, rows, wanted);
    session.sink->Written(static_cast<int>(first), static_cast<int>(got));
  }
}

// Whether any APP2 marker is one of an ICC profile's chunks.
bool HasIccMarkers(const jpeg_decompress_struct& decompressor) {
  static constexpr JOCTET kIccSignature[] = {'I', 'C', 'C', '_', 'P', 'R',
                                             'O', 'F', 'I', 'L', 'E', 0};
  for (jpeg_saved_marker_ptr marker = decompressor.marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 2 && marker->data_length >= sizeof kIccSignature &&
        std::equal(std::begin(kIccSignature), std::end(kIccSignature), marker->data))
      return true;
  }
  return false;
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

bool IsCmyk(const jpeg_decompress_struct& decompressor) {
  return decompressor.jpeg_color_space == JCS_CMYK || decompressor.jpeg_color_space == JCS_YCCK;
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
      // A profile whose markers are missing, doubled or out of order cannot be put together.
      if (!jpeg_read_icc_profile(&decompressor, &session.iccProfile, &session.iccProfileSize)) {
        session.iccProfile = nullptr;
        session.iccProfileSize = 0;
        session.iccProfileBroken = HasIccMarkers(decompressor);
      }
      session.exifAdobeRgb = ExifAdobeRgbOf(decompressor);
      session.errors.phase = Phase::Decode;
      break;
    case Step::StartDecompress:
      // libjpeg has no CMYK-to-RGB conversion; CMYK comes out as it is, for the sink to convert.
      decompressor.out_color_space = IsCmyk(decompressor) ? JCS_CMYK : kRowColorSpace;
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
      throw EOverBudget(PictureTooLargeText(decompressor.image_width, decompressor.image_height) +
                        "; decoding it needs more memory than one run may use (" +
                        std::to_string(kMemoryBudgetBytes >> 20) + " MiB)");
    }
    throw EJPEG(code, session_->errors.failureText);
  }
  const jpeg_decompress_struct& Decompressor() const { return session_->decompressor; }
  ExifOrientation Orientation() const { return session_->orientation; }
  void SetMemoryLimit(long bytes) { session_->memoryLimit = bytes; }
  void SetScaleNumerator(unsigned int numerator) { session_->scaleNumerator = numerator; }
  void SetSink(RowSink* sink) { session_->sink = sink; }
  // What the picture says of its colours: its profile or Exif, and how its pixels come out.
  ColourSource ColourSourceOf() const {
    const Session& session = *session_;
    const jpeg_decompress_struct& decompressor = session.decompressor;
    ColourSource source;
    source.Layout = IsCmyk(decompressor)                             ? PixelLayout::AdobeCmyk
                    : decompressor.jpeg_color_space == JCS_GRAYSCALE ? PixelLayout::Grey32
                                                                     : PixelLayout::Rgb32;
    if (session.iccProfile != nullptr)
      source.Profile.assign(session.iccProfile, session.iccProfile + session.iccProfileSize);
    source.ProfileUnreadable = session.iccProfileBroken;
    source.ExifAdobeRgb = session.exifAdobeRgb;
    return source;
  }

 private:
  // On the heap: the jump buffer and the decompressor together are a few kilobytes.
  std::unique_ptr<Session> session_;
  std::unique_ptr<FileSource> fileSource_;
};

// The densest a baseline or progressive file gets is one flat colour: a few bits per 8 x 8 block,
// some 170 pixels per byte in colour and 250 in grey. A file claiming more than eight times that
// many pixels per byte is not a picture but a header with nothing behind it. (Arithmetic coding can
// pack a flat picture tighter still; a flat picture of that size is no photograph.)
constexpr std::uint64_t kMostPixelsPerByte = 2048;

// libjpeg through the picture pipeline: the header read by one session, which then decodes.
class JpegDecoder final : public PictureDecoder {
 public:
  // Reads from file when there is one, from data otherwise; either must outlive the decoder.
  JpegDecoder(PictureFile* file, const std::vector<std::uint8_t>& data)
      : file_(file), data_(data) {}

  PictureHeader Header() override {
    session_ = std::make_unique<DecompressSession>(file_, data_);
    session_->Run(Step::ReadHeader);
    const jpeg_decompress_struct& decompressor = session_->Decompressor();
    PictureHeader header;
    // libjpeg caps both sides at 65500, so they fit an int.
    header.StoredWidth = static_cast<int>(decompressor.image_width);
    header.StoredHeight = static_cast<int>(decompressor.image_height);
    header.Orientation = session_->Orientation();
    header.Colour = session_->ColourSourceOf();
    header.ScaleDenominator = kScaleDenominator;
    header.Delivery = RowDelivery::Batches;
    header.RowsPerBatch = kRowsPerRead;
    header.FileBytes = file_ != nullptr ? file_->Size() : data_.size();
    header.DataCanHoldPixels = header.FileBytes * kMostPixelsPerByte >=
                               std::uint64_t{decompressor.image_width} * decompressor.image_height;
    return header;
  }

  void Decode(const DecodePlan& plan, RowSink& sink) override {
    session_->SetScaleNumerator(plan.ScaleNumerator);
    // libjpeg's buffers share what the picture leaves of the budget.
    session_->SetMemoryLimit(static_cast<long>(plan.LibraryBytesLeft));
    session_->Run(Step::StartDecompress);
    const jpeg_decompress_struct& decompressor = session_->Decompressor();
    if (decompressor.output_width != static_cast<JDIMENSION>(plan.StoredWidth) ||
        decompressor.output_height != static_cast<JDIMENSION>(plan.StoredHeight))
      throw std::logic_error("libjpeg scaled otherwise than planned");
    session_->SetSink(&sink);
    session_->Run(Step::ReadRows);
  }

 private:
  PictureFile* file_;
  const std::vector<std::uint8_t>& data_;
  std::unique_ptr<DecompressSession> session_;
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeJpegDecoder(PictureFile& file) {
  static const std::vector<std::uint8_t> kNoData;
  return std::make_unique<JpegDecoder>(&file, kNoData);
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  file_.reset();
  data_.clear();
  auto file = std::make_unique<PictureFile>(fileName);
  name_ = fileName;
  JpegDecoder decoder(file.get(), data_);
  TakeHeader(decoder.Header());
  file_ = std::move(file);
}

void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data) {
  JpegDecoder decoder(nullptr, data);
  const PictureHeader header = decoder.Header();
  file_.reset();
  data_ = std::move(data);
  TakeHeader(header);
}

void TJPEGImage::TakeHeader(const PictureHeader& header) {
  const DecodeSize upright = UprightSizeOf(header);
  width_ = upright.Width;
  height_ = upright.Height;
  orientation_ = header.Orientation;
}

void TJPEGImage::DecodeInto(TBitmap& bitmap, const LeastDecodeSize& least) const {
  bitmap.AllocateForDecode(0, 0);
  if (!file_ && data_.empty()) return;
  JpegDecoder decoder(file_.get(), data_);
  ReadPicture(decoder, name_, bitmap, least);
}
