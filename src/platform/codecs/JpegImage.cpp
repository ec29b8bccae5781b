#include "codecs/JpegImage.h"

// libjpeg reports failures through error_exit, which must not return. Ours longjmps back to the single
// setjmp in RunStep, where only plain C data is alive; the C++ side turns the message code into
// EJPEG once RunStep has returned. The decompressor object itself is owned by a small RAII session
// one frame further out, so it is destroyed on every path.

#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

// Format_RGB32 rows hold 32-bit words 0xFFRRGGBB in native byte order. The alpha variants are asked for
// rather than the X ones because libjpeg-turbo leaves the X byte undefined, and Qt expects 0xFF there.
constexpr J_COLOR_SPACE kRowColorSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "rows are laid out for a little- or big-endian machine");

constexpr int kRowsPerRead = 16;

enum class Phase { Header, Decode };

struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg hands us back a pointer to it
  std::jmp_buf jump;
  Phase phase;
  int failureCode;
  // End of data met while the header is read: libjpeg goes on with a fake EOI and then fails with the
  // error that names what was missing, which is the one worth showing.
  int deferredWarning;
};

ErrorManager& ErrorsOf(j_common_ptr common) { return *reinterpret_cast<ErrorManager*>(common->err); }

[[noreturn]] void ExitWithError(j_common_ptr common) {
  ErrorManager& errors = ErrorsOf(common);
  errors.failureCode = errors.pub.msg_code;
  std::longjmp(errors.jump, 1);
}

// A picture cut short or with undecodable entropy data would otherwise come back padded with grey;
// it is refused instead. Other warnings (extraneous bytes between markers, the marker hit after the
// end of data, restart resynchronisation) leave a usable picture and stay silent.
void EmitMessage(j_common_ptr common, int messageLevel) {
  if (messageLevel >= 0) return;  // trace messages
  ErrorManager& errors = ErrorsOf(common);
  const int code = errors.pub.msg_code;
  if (code != JWRN_JPEG_EOF && code != JWRN_HUFF_BAD_CODE) return;
  if (errors.phase == Phase::Header) {
    if (errors.deferredWarning == 0) errors.deferredWarning = code;
    return;
  }
  errors.failureCode = code;
  std::longjmp(errors.jump, 1);
}

void OutputNothing(j_common_ptr) {}

// Plain C data only: RunStep's setjmp must not have anything with a destructor alive across it.
struct Session {
  jpeg_decompress_struct decompressor;
  ErrorManager errors;
  const unsigned char* data;
  unsigned long dataSize;
  bool cmyk;
  unsigned char* firstRow;  // the bitmap's rows, for ReadRows
  std::ptrdiff_t rowStride;
};

enum class Step { ReadHeader, StartDecompress, ReadRows };

// Adobe-inverted CMYK as libjpeg returns it for Adobe files (YCCK included), rendered as RGB the way
// libjpeg's own ppm writer does: R = round(C * K / 255), and so on. 255 is odd, so there are no ties and
// the integer form rounds exactly like the floating-point one.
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

void ReadAllRows(Session& session) {
  jpeg_decompress_struct& decompressor = session.decompressor;
  while (decompressor.output_scanline < decompressor.output_height) {
    const JDIMENSION first = decompressor.output_scanline;
    JDIMENSION wanted = decompressor.output_height - first;
    if (wanted > kRowsPerRead) wanted = kRowsPerRead;
    JSAMPROW rows[kRowsPerRead];
    for (JDIMENSION i = 0; i < wanted; ++i)
      rows[i] = session.firstRow + static_cast<std::ptrdiff_t>(first + i) * session.rowStride;
    const JDIMENSION got = jpeg_read_scanlines(&decompressor, rows, wanted);
    if (session.cmyk)
      CmykRowsToRgb(rows[0], session.rowStride, static_cast<int>(got), decompressor.output_width);
  }
}

// Returns false with errors.failureCode set when libjpeg gave up or warned of damaged data.
bool RunStep(Session& session, Step step) {
  jpeg_decompress_struct& decompressor = session.decompressor;
  if (setjmp(session.errors.jump)) return false;
  switch (step) {
    case Step::ReadHeader:
      session.errors.phase = Phase::Header;
      jpeg_create_decompress(&decompressor);
      jpeg_mem_src(&decompressor, session.data, session.dataSize);
      jpeg_read_header(&decompressor, TRUE);
      if (session.errors.deferredWarning != 0) {
        session.errors.failureCode = session.errors.deferredWarning;
        return false;
      }
      session.errors.phase = Phase::Decode;
      break;
    case Step::StartDecompress:
      // libjpeg has no CMYK-to-RGB conversion; CMYK comes out as it is and is rendered per row.
      session.cmyk = decompressor.jpeg_color_space == JCS_CMYK ||
                     decompressor.jpeg_color_space == JCS_YCCK;
      decompressor.out_color_space = session.cmyk ? JCS_CMYK : kRowColorSpace;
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
  explicit DecompressSession(const std::vector<std::uint8_t>& data) : session_(std::make_unique<Session>()) {
    session_->decompressor.err = jpeg_std_error(&session_->errors.pub);
    session_->errors.pub.error_exit = ExitWithError;
    session_->errors.pub.emit_message = EmitMessage;
    session_->errors.pub.output_message = OutputNothing;
    session_->data = data.data();
    session_->dataSize = static_cast<unsigned long>(data.size());
  }
  ~DecompressSession() { jpeg_destroy_decompress(&session_->decompressor); }
  DecompressSession(const DecompressSession&) = delete;
  DecompressSession& operator=(const DecompressSession&) = delete;

  void Run(Step step) {
    if (!RunStep(*session_, step)) throw EJPEG(session_->errors.failureCode);
  }
  const jpeg_decompress_struct& Decompressor() const { return session_->decompressor; }
  void SetRows(unsigned char* firstRow, std::ptrdiff_t rowStride) {
    session_->firstRow = firstRow;
    session_->rowStride = rowStride;
  }

 private:
  // On the heap: the jump buffer and the decompressor together are a few kilobytes.
  std::unique_ptr<Session> session_;
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"),
                                                             std::fclose);
  if (!file) throw EFOpenError(fileName);
  std::vector<std::uint8_t> data;
  std::error_code sizeUnknown;
  const auto expectedSize = std::filesystem::file_size(fileName, sizeUnknown);
  if (!sizeUnknown) data.reserve(static_cast<std::size_t>(expectedSize));
  std::uint8_t chunk[64 * 1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    data.insert(data.end(), chunk, chunk + got);
  // A directory opens fine on Linux and only fails here.
  if (std::ferror(file.get())) throw EFOpenError(fileName);
  return data;
}

// The densest a baseline or progressive file gets is one flat colour: a few bits per 8 x 8 block,
// some 170 pixels per byte in colour and 250 in grey. A file claiming more than eight times that
// many pixels per byte is not a picture but a header with nothing behind it. (Arithmetic coding can
// pack a flat picture tighter still; a flat picture of that size is no photograph.)
constexpr std::uint64_t kMostPixelsPerByte = 2048;

bool CanHold(std::size_t fileBytes, JDIMENSION width, JDIMENSION height) {
  return std::uint64_t{fileBytes} * kMostPixelsPerByte >= std::uint64_t{width} * height;
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  std::vector<std::uint8_t> data;
  try {
    data = ReadWholeFile(fileName);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  LoadFromMemory(std::move(data));
}

void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data) {
  int width;
  int height;
  bool grayscale;
  {
    DecompressSession session(data);
    session.Run(Step::ReadHeader);
    const jpeg_decompress_struct& header = session.Decompressor();
    // libjpeg caps both sides at 65500, so they fit an int.
    width = static_cast<int>(header.image_width);
    height = static_cast<int>(header.image_height);
    grayscale = header.jpeg_color_space == JCS_GRAYSCALE;
  }
  data_ = std::move(data);
  width_ = width;
  height_ = height;
  grayscale_ = grayscale;
}

void TJPEGImage::DecodeInto(TBitmap& bitmap) const {
  bitmap.AllocateForDecode(0, 0);
  if (data_.empty()) return;
  try {
    DecompressSession session(data_);
    session.Run(Step::ReadHeader);
    const jpeg_decompress_struct& decompressor = session.Decompressor();
    // Before start_decompress: a multi-scan file makes libjpeg buffer every coefficient there.
    TBitmap::CheckPictureSize(decompressor.image_width, decompressor.image_height);
    if (TBitmap::NeedsDataCheck(decompressor.image_width, decompressor.image_height) &&
        !CanHold(data_.size(), decompressor.image_width, decompressor.image_height))
      TBitmap::RefuseUnbackedPicture(decompressor.image_width, decompressor.image_height, data_.size());
    session.Run(Step::StartDecompress);
    bitmap.AllocateForDecode(static_cast<int>(decompressor.output_width),
                             static_cast<int>(decompressor.output_height));
    QImage& image = bitmap.Image();
    session.SetRows(image.bits(), image.bytesPerLine());
    session.Run(Step::ReadRows);
  } catch (...) {
    // A failed decode leaves an empty picture, not a half-written one.
    bitmap.AllocateForDecode(0, 0);
    throw;
  }
}
