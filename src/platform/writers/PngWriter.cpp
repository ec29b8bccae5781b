#include "writers/PngWriter.h"

// The PNG is written here rather than through libpng so that its one zlib stream can be compressed
// on several cores: the rows are cut into segments, each deflated on its own thread with the end of
// the segment before it as its dictionary (so matches across the cut are still found), ended on a
// byte boundary with a sync flush, and the pieces are written in order, the way parallel gzip
// tools do it. The file is byte for byte a normal PNG: one zlib stream over IDAT chunks.

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/PixelRows.h"
#include "writers/PendingFile.h"
#include "writers/PendingStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows are compressed in segments of about this many input bytes.
constexpr std::size_t kSegmentBytes = std::size_t{1} << 20;
// deflate's window: the most of a previous segment a match can reach back into.
constexpr std::size_t kWindowBytes = std::size_t{32} << 10;
// ISA-L's level 1: dynamic Huffman codes, at several times the speed of zlib's fastest level.
constexpr int kLevel = 1;
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_DEFAULT;

// A failure of the compressor itself, named as ISA-L names it.
class CompressorError : public std::runtime_error {
 public:
  CompressorError(const char* call, int code)
      : std::runtime_error(std::string("the PNG compressor failed (") + call + " returned " +
                           CodeName(code) + ")") {}

 private:
  static std::string CodeName(int code) {
    switch (code) {
      case INVALID_FLUSH:
        return "INVALID_FLUSH";
      case INVALID_PARAM:
        return "INVALID_PARAM";
      case STATELESS_OVERFLOW:
        return "STATELESS_OVERFLOW";
      case ISAL_INVALID_OPERATION:
        return "ISAL_INVALID_OPERATION";
      case ISAL_INVALID_STATE:
        return "ISAL_INVALID_STATE";
      case ISAL_INVALID_LEVEL:
        return "ISAL_INVALID_LEVEL";
      case ISAL_INVALID_LEVEL_BUF:
        return "ISAL_INVALID_LEVEL_BUF";
      default:
        return std::to_string(code);
    }
  }
};

void PutU32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// One chunk: length, type, data, CRC of type and data.
bool WriteChunk(std::FILE* file, const char (&type)[5], const std::uint8_t* data,
                std::size_t size) {
  std::uint8_t head[8];
  PutU32(head, static_cast<std::uint32_t>(size));
  std::copy_n(type, 4, head + 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32_z(crc, data, size);
  std::uint8_t tail[4];
  PutU32(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(head, 1, 8, file) == 8 &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

// A row as PNG stores it with filter type 1 (Sub): each byte minus the same channel's byte one
// pixel to the left. Photographs and flat paper both shrink well under it and it costs one
// subtraction.
void FilterRow(const std::uint32_t* pixels, int width, std::uint8_t* out) {
  *out++ = 1;
  std::uint8_t red = 0, green = 0, blue = 0;
  for (int x = 0; x < width; ++x, out += 3) {
    const auto r = static_cast<std::uint8_t>(pixels[x] >> 16);
    const auto g = static_cast<std::uint8_t>(pixels[x] >> 8);
    const auto b = static_cast<std::uint8_t>(pixels[x]);
    out[0] = static_cast<std::uint8_t>(r - red);
    out[1] = static_cast<std::uint8_t>(g - green);
    out[2] = static_cast<std::uint8_t>(b - blue);
    red = r;
    green = g;
    blue = b;
  }
}

struct Segment {
  Bytes Compressed;
  uLong Adler = 1;
  std::size_t Length = 0;
};

// Raw deflate of input at ISA-L's fast level, primed with the end of the previous segment; the last
// segment ends the stream, the others end on a byte boundary so that the next can follow straight
// on.
Segment Deflate(std::shared_ptr<const Bytes> input, std::shared_ptr<const Bytes> previous,
                bool last) {
  Segment segment;
  segment.Length = input->size();
  segment.Adler = adler32_z(1, input->data(), input->size());
  isal_zstream stream;
  isal_deflate_init(&stream);
  std::vector<std::uint8_t> levelBuffer(kLevelBufferBytes);
  stream.level = kLevel;
  stream.level_buf = levelBuffer.data();
  stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
  stream.gzip_flag = IGZIP_DEFLATE;
  if (previous && !previous->empty()) {
    const std::size_t keep = std::min(kWindowBytes, previous->size());
    if (isal_deflate_set_dict(&stream,
                              const_cast<std::uint8_t*>(previous->data() + previous->size() - keep),
                              static_cast<std::uint32_t>(keep)) != COMP_OK) {
      throw CompressorError("isal_deflate_set_dict", INVALID_PARAM);
    }
  }
  stream.end_of_stream = last ? 1 : 0;
  stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
  stream.next_in = const_cast<std::uint8_t*>(input->data());
  stream.avail_in = static_cast<std::uint32_t>(input->size());
  // Incompressible data grows by a few bytes per stored block; start with room for that.
  segment.Compressed.resize(input->size() + input->size() / 64 + 1024);
  std::size_t produced = 0;
  for (;;) {
    stream.next_out = segment.Compressed.data() + produced;
    stream.avail_out = static_cast<std::uint32_t>(segment.Compressed.size() - produced);
    const int status = isal_deflate(&stream);
    if (status != COMP_OK) throw CompressorError("isal_deflate", status);
    produced = segment.Compressed.size() - stream.avail_out;
    const bool done = last ? stream.internal_state.state == ZSTATE_END
                           : stream.avail_in == 0 && stream.internal_state.state == ZSTATE_NEW_HDR;
    if (done) break;
    if (stream.avail_out == 0) segment.Compressed.resize(segment.Compressed.size() * 2);
  }
  segment.Compressed.resize(produced);
  return segment;
}

class PngEncoder {
 public:
  PngEncoder(PixelRows& rows, std::FILE* file, const PictureResolution& resolution)
      : rows_(rows), file_(file), resolution_(resolution) {}

  bool Write() {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13] = {};
    PutU32(header, static_cast<std::uint32_t>(rows_.Width()));
    PutU32(header + 4, static_cast<std::uint32_t>(rows_.Height()));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    if (std::fwrite(kSignature, 1, 8, file_) != 8 ||
        !WriteChunk(file_, "IHDR", header, sizeof header) || !WriteColourAndSize())
      return false;

    const std::size_t rowBytes = static_cast<std::size_t>(rows_.Width()) * 3 + 1;
    const int rowsPerSegment = static_cast<int>(std::max<std::size_t>(1, kSegmentBytes / rowBytes));
    const std::size_t inFlight = std::max(2u, std::min(std::thread::hardware_concurrency(), 8u));
    // zlib header: deflate with a 32 KiB window, a fast level; no preset dictionary.
    pending_ = {0x78, 0x01};
    std::shared_ptr<const Bytes> previous;
    for (int top = 0; top < rows_.Height(); top += rowsPerSegment) {
      const int count = std::min(rowsPerSegment, rows_.Height() - top);
      auto input = std::make_shared<Bytes>(rowBytes * static_cast<std::size_t>(count));
      for (int row = 0; row < count; ++row)
        FilterRow(rows_.Row(top + row), rows_.Width(),
                  input->data() + rowBytes * static_cast<std::size_t>(row));
      const bool last = top + count >= rows_.Height();
      segments_.push_back(Start(input, previous, last));
      previous = input;
      while (segments_.size() >= inFlight) {
        if (!WriteNextSegment()) return false;
      }
    }
    while (!segments_.empty()) {
      if (!WriteNextSegment()) return false;
    }
    std::uint8_t trailer[4];
    PutU32(trailer, static_cast<std::uint32_t>(adler_));
    pending_.insert(pending_.end(), trailer, trailer + 4);
    return WriteChunk(file_, "IDAT", pending_.data(), pending_.size()) &&
           WriteChunk(file_, "IEND", nullptr, 0);
  }

  // Waits for whatever is still being compressed, so that no thread outlives the rows it reads.
  ~PngEncoder() {
    for (auto& segment : segments_) {
      if (segment.valid()) segment.wait();
    }
  }

 private:
  // The pixels are sRGB (the readers convert to it), with the gAMA that goes with it for readers
  // that know no sRGB chunk; the size in pixels per metre when it is known.
  bool WriteColourAndSize() {
    const std::uint8_t perceptual = 0;
    std::uint8_t gamma[4];
    PutU32(gamma, 45455);
    if (!WriteChunk(file_, "sRGB", &perceptual, 1) || !WriteChunk(file_, "gAMA", gamma, 4))
      return false;
    if (!resolution_.Known()) return true;
    std::uint8_t physical[9];
    PutU32(physical, PixelsPerMetre(resolution_.DpiX));
    PutU32(physical + 4, PixelsPerMetre(resolution_.DpiY));
    physical[8] = 1;  // the unit is the metre
    return WriteChunk(file_, "pHYs", physical, sizeof physical);
  }

  // Appends the oldest segment to the stream; the stream goes out in IDAT chunks of at least a
  // segment's size, the zlib header riding in the first.
  bool WriteNextSegment() {
    Segment segment = segments_.front().get();
    segments_.pop_front();
    adler_ = adler32_combine(adler_, segment.Adler, static_cast<z_off_t>(segment.Length));
    pending_.insert(pending_.end(), segment.Compressed.begin(), segment.Compressed.end());
    if (segments_.empty()) return true;  // the last one waits for the trailer
    const bool written = WriteChunk(file_, "IDAT", pending_.data(), pending_.size());
    pending_.clear();
    return written;
  }

  // On a thread of its own where one can be had, else when its result is wanted.
  static std::future<Segment> Start(std::shared_ptr<const Bytes> input,
                                    std::shared_ptr<const Bytes> previous, bool last) {
    try {
      return std::async(std::launch::async, Deflate, input, previous, last);
    } catch (const std::system_error&) {
      return std::async(std::launch::deferred, Deflate, input, previous, last);
    }
  }

  PixelRows& rows_;
  std::FILE* file_;
  PictureResolution resolution_;
  std::deque<std::future<Segment>> segments_;
  Bytes pending_;
  uLong adler_ = 1;
};

}  // namespace

void WritePng(PendingFile& file, PixelRows& rows, const PictureResolution& resolution) {
  // PNG has no empty picture; nothing this program writes is one.
  if (rows.Width() <= 0 || rows.Height() <= 0) file.Fail("a PNG picture cannot be empty");
  PendingStream stream(file);
  bool written;
  try {
    PngEncoder encoder(rows, stream.Get(), resolution);
    written = encoder.Write();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  } catch (const CompressorError& error) {
    file.Fail(error.what());
  }
  if (!written) file.Fail(errno);
  stream.Close();
}

void WritePngFile(const std::string& fileName, PixelRows& rows,
                  const PictureResolution& resolution) {
  PendingFile file(fileName);
  WritePng(file, rows, resolution);
  file.Commit();
}

void WritePngFile(const std::string& fileName, const TBitmap& bitmap,
                  const PictureResolution& resolution) {
  BitmapRows rows(bitmap);
  WritePngFile(fileName, rows, resolution);
}
