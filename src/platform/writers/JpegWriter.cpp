#include "writers/JpegWriter.h"

// libjpeg reports failures through error_exit, which must not return: ours longjmps back to the one
// setjmp in Compress, where only plain C data is alive (rows are asked for there, and an exception
// from them leaves through plain frames too). The compressor is destroyed by a small owner one
// frame further out, on every path.

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "colour/ColorProfile.h"
#include "graphics/PixelRows.h"
#include "writers/PendingFile.h"
#include "writers/PendingStream.h"

namespace {

// 0xFFRRGGBB words in memory, which libjpeg-turbo takes as they are.
constexpr J_COLOR_SPACE kRowColorSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
constexpr int kQuality = 95;

struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg hands us back a pointer to it
  std::jmp_buf jump;
  int systemError;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void ExitWithError(j_common_ptr common) {
  auto& errors = *reinterpret_cast<ErrorManager*>(common->err);
  errors.systemError = errno;
  errors.pub.format_message(common, errors.text);
  std::longjmp(errors.jump, 1);
}

void OutputNothing(j_common_ptr) {}

struct Session {
  jpeg_compress_struct compressor;
  ErrorManager errors;
};

bool Compress(Session& session, std::FILE* out, PixelRows& rows,
              const PictureResolution& resolution) {
  jpeg_compress_struct& compressor = session.compressor;
  if (setjmp(session.errors.jump)) return false;
  jpeg_stdio_dest(&compressor, out);
  compressor.image_width = static_cast<JDIMENSION>(rows.Width());
  compressor.image_height = static_cast<JDIMENSION>(rows.Height());
  compressor.input_components = 4;
  compressor.in_color_space = kRowColorSpace;
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, kQuality, TRUE);
  for (int component = 0; component < compressor.num_components; ++component) {
    compressor.comp_info[component].h_samp_factor = 1;
    compressor.comp_info[component].v_samp_factor = 1;
  }
  compressor.write_JFIF_header = TRUE;
  if (resolution.Known()) {
    compressor.density_unit = 1;  // dots per inch
    compressor.X_density = static_cast<UINT16>(resolution.DpiX);
    compressor.Y_density = static_cast<UINT16>(resolution.DpiY);
  }
  jpeg_start_compress(&compressor, TRUE);
  const std::vector<std::uint8_t>& profile = SrgbProfileBytes();
  if (!profile.empty())
    jpeg_write_icc_profile(&compressor, profile.data(), static_cast<unsigned int>(profile.size()));
  for (int y = 0; y < rows.Height(); ++y) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(rows.Row(y)));
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  return true;
}

class CompressSession {
 public:
  CompressSession() : session_(std::make_unique<Session>()) {
    session_->compressor.err = jpeg_std_error(&session_->errors.pub);
    session_->errors.pub.error_exit = ExitWithError;
    session_->errors.pub.output_message = OutputNothing;
    jpeg_create_compress(&session_->compressor);
  }
  ~CompressSession() { jpeg_destroy_compress(&session_->compressor); }
  CompressSession(const CompressSession&) = delete;
  CompressSession& operator=(const CompressSession&) = delete;
  Session& Get() { return *session_; }

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace

void WriteJpeg(PendingFile& file, PixelRows& rows, const PictureResolution& resolution) {
  if (rows.Width() <= 0 || rows.Height() <= 0) file.Fail("a JPEG picture cannot be empty");
  if (rows.Width() > kMaxJpegSide || rows.Height() > kMaxJpegSide) {
    file.Fail("a JPEG picture is at most " + std::to_string(kMaxJpegSide) +
              " pixels a side; this one is " + std::to_string(rows.Width()) + " x " +
              std::to_string(rows.Height()));
  }
  PendingStream stream(file);
  CompressSession session;
  errno = 0;
  if (!Compress(session.Get(), stream.Get(), rows, resolution)) {
    const ErrorManager& errors = session.Get().errors;
    if (errors.pub.msg_code == JERR_FILE_WRITE && errors.systemError != 0)
      file.Fail(errors.systemError);
    file.Fail(std::string("libjpeg: ") + errors.text);
  }
  stream.Close();
}
