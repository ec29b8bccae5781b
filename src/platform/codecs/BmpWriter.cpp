#include "codecs/BmpWriter.h"

// BMP writing: 24-bit, bottom-up, BI_RGB with a 40-byte BITMAPINFOHEADER, the form every reader
// takes. The file is written beside its target under a unique name, flushed to disk and renamed
// over the target, so a failure never leaves a half-written picture in place of the old one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/PixelRows.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// 72 dots per inch, the density most programs assume for a picture that names none.
constexpr std::uint32_t kPixelsPerMetre = 2835;
// Rows are gathered into buffers of about this size before each write.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

std::size_t RowStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

void PutU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* out, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) out[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::array<std::uint8_t, kHeadersSize> MakeHeaders(int width, int height) {
  const std::uint32_t biSizeImage = static_cast<std::uint32_t>(RowStride(width) * height);
  std::array<std::uint8_t, kHeadersSize> headers{};
  std::uint8_t* file = headers.data();
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file + 2, static_cast<std::uint32_t>(kHeadersSize) + biSizeImage);  // bfSize
  PutU32(file + 10, static_cast<std::uint32_t>(kHeadersSize));               // bfOffBits
  std::uint8_t* info = file + kFileHeaderSize;
  PutU32(info + 0, static_cast<std::uint32_t>(kInfoHeaderSize));  // biSize
  PutU32(info + 4, static_cast<std::uint32_t>(width));            // biWidth
  PutU32(info + 8, static_cast<std::uint32_t>(height));           // biHeight: bottom-up
  PutU16(info + 12, 1);                                           // biPlanes
  PutU16(info + 14, 24);                                          // biBitCount
  PutU32(info + 20, biSizeImage);                                 // biCompression 0 = BI_RGB
  PutU32(info + 24, kPixelsPerMetre);
  PutU32(info + 28, kPixelsPerMetre);
  return headers;
}

// One bitmap row as stored: B, G, R per pixel, then zero padding to the stride.
void EncodeRow(const std::uint32_t* pixels, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 3) {
    out[0] = static_cast<std::uint8_t>(pixels[x]);
    out[1] = static_cast<std::uint8_t>(pixels[x] >> 8);
    out[2] = static_cast<std::uint8_t>(pixels[x] >> 16);
  }
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WritePixels(int fd, PixelRows& rows) {
  const int width = rows.Width();
  const std::size_t stride = RowStride(width);
  const int rowsPerChunk = static_cast<int>(std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(stride, 1)));
  std::vector<std::uint8_t> chunk(stride * static_cast<std::size_t>(std::min(rowsPerChunk, rows.Height())));
  for (int row = rows.Height() - 1; row >= 0;) {
    const int count = std::min(rowsPerChunk, row + 1);
    for (int index = 0; index < count; ++index)
      EncodeRow(rows.Row(row - index), width, chunk.data() + stride * index);
    if (!WriteAll(fd, chunk.data(), stride * count)) return false;
    row -= count;
  }
  return true;
}

// The temporary file beside the target; removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const std::filesystem::path targetPath(target);
    const std::string name = "." + targetPath.filename().string() + ".XXXXXX";
    path_ = (targetPath.parent_path() / name).string();
    fd_ = ::mkstemp(path_.data());
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_ && fd_ != kNeverOpened) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Gives the file the permissions a newly created one would have, flushes it and renames it.
  bool Commit(const std::string& target) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = kClosed;
    if (::close(fd) != 0) return false;
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    renamed_ = true;
    return true;
  }

 private:
  static constexpr int kNeverOpened = -1;
  static constexpr int kClosed = -2;

  std::string path_;
  int fd_ = kNeverOpened;
  bool renamed_ = false;
};

}  // namespace

void WriteBmpFile(const std::string& fileName, PixelRows& rows) {
  TemporaryFile file(fileName);
  if (!file.Opened()) throw EFCreateError(fileName);
  const auto headers = MakeHeaders(rows.Width(), rows.Height());
  if (!WriteAll(file.Descriptor(), headers.data(), headers.size()) || !WritePixels(file.Descriptor(), rows) ||
      !file.Commit(fileName)) {
    throw EFCreateError(fileName);
  }
}

void WriteBmpFile(const std::string& fileName, const TBitmap& bitmap) {
  BitmapRows rows(bitmap);
  WriteBmpFile(fileName, rows);
}
