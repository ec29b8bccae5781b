#include "decoders/BmpReader.h"

// BMP reading: the file header, the information header (Windows 3.x to v5, OS/2 1.x and 2.x), the
// bit-field masks and the colour table. Every field is checked here, before the picture is
// allocated; the pixel decoders then only ever see a layout they can handle.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "decoders/BmpDecode.h"
#include "decoders/PictureFile.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

using bmp::ByteCursor;
using bmp::Compression;
using bmp::PixelLayout;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kOs2V1HeaderSize = 12;

// biCompression values. OS/2 2.x reuses 3 and 4 for Huffman 1D and RLE24, which we do not read.
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

enum class HeaderKind { kOs2V1, kOs2V2, kWindows };

struct BmpHeaders {
  std::uint32_t bfOffBits = 0;
  std::uint32_t biSize = 0;
  HeaderKind kind = HeaderKind::kWindows;
  std::int64_t biWidth = 0;
  std::int64_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biClrUsed = 0;
  // Bit-field masks given inside a 52-byte or longer Windows header.
  bool masksInHeader = false;
  std::uint32_t headerMasks[3] = {0, 0, 0};
};

void ReadFileHeader(ByteCursor& cursor, BmpHeaders& headers) {
  if (!cursor.Has(kFileHeaderSize)) throw EReadError();
  const std::uint8_t b = cursor.ReadU8();
  const std::uint8_t m = cursor.ReadU8();
  if (b != 'B' || m != 'M') throw EInvalidGraphic();
  cursor.ReadU32();  // bfSize: too often wrong to be worth checking
  cursor.ReadU32();  // bfReserved1, bfReserved2
  headers.bfOffBits = cursor.ReadU32();
}

HeaderKind ClassifyInfoHeader(std::uint32_t biSize) {
  switch (biSize) {
    case kOs2V1HeaderSize:
      return HeaderKind::kOs2V1;
    case 40:   // BITMAPINFOHEADER
    case 52:   // BITMAPV2INFOHEADER
    case 56:   // BITMAPV3INFOHEADER
    case 108:  // BITMAPV4HEADER
    case 124:  // BITMAPV5HEADER
      return HeaderKind::kWindows;
    default:
      // OS/2 2.x headers may be cut short anywhere from 16 to their full 64 bytes.
      if (biSize >= 16 && biSize <= 64) return HeaderKind::kOs2V2;
      throw EInvalidGraphic();
  }
}

// Reads the fields common to the Windows and OS/2 2.x headers that fit in biSize bytes; fields the
// header is too short to hold stay zero.
void ReadLongInfoHeader(ByteCursor header, BmpHeaders& headers) {
  headers.biWidth = header.ReadI32();
  headers.biHeight = header.ReadI32();
  headers.biPlanes = header.ReadU16();
  headers.biBitCount = header.ReadU16();
  if (header.Has(4)) headers.biCompression = header.ReadU32();
  if (header.Has(16)) {
    header.Skip(12);  // biSizeImage, biXPelsPerMeter, biYPelsPerMeter: no part in decoding
    headers.biClrUsed = header.ReadU32();
  }
  if (headers.kind != HeaderKind::kWindows || headers.biSize < 52) return;
  header.Skip(4);  // biClrImportant
  for (std::uint32_t& mask : headers.headerMasks) mask = header.ReadU32();
  headers.masksInHeader = true;
}

void ReadInfoHeader(ByteCursor& cursor, BmpHeaders& headers) {
  headers.biSize = cursor.ReadU32();
  headers.kind = ClassifyInfoHeader(headers.biSize);
  const std::size_t rest = headers.biSize - 4;
  if (!cursor.Has(rest)) throw EReadError();
  ByteCursor header(cursor.Here(), rest);
  cursor.Skip(rest);
  if (headers.kind != HeaderKind::kOs2V1) {
    ReadLongInfoHeader(header, headers);
    return;
  }
  headers.biWidth = header.ReadU16();
  headers.biHeight = header.ReadU16();
  headers.biPlanes = header.ReadU16();
  headers.biBitCount = header.ReadU16();
}

Compression CheckCompression(const BmpHeaders& headers) {
  const std::uint32_t compression = headers.biCompression;
  const int bitCount = headers.biBitCount;
  if (compression == BI_RGB) return Compression::kNone;
  if (compression == BI_RLE8 && bitCount == 8) return Compression::kRle8;
  if (compression == BI_RLE4 && bitCount == 4) return Compression::kRle4;
  const bool bitFields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  if (headers.kind == HeaderKind::kWindows && bitFields && (bitCount == 16 || bitCount == 32))
    return Compression::kBitFields;
  throw EInvalidGraphic();
}

// Checks the geometry and format fields and the picture size; nothing has been allocated yet.
void CheckFields(const BmpHeaders& headers, PixelLayout& layout) {
  if (headers.biWidth <= 0 || headers.biHeight == 0 || headers.biHeight == INT_MIN)
    throw EInvalidGraphic();
  if (headers.biPlanes != 1) throw EInvalidGraphic();
  switch (headers.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      throw EInvalidGraphic();
  }
  layout.compression = CheckCompression(headers);
  layout.width = static_cast<int>(headers.biWidth);
  layout.height = static_cast<int>(std::abs(headers.biHeight));
  layout.topDown = headers.biHeight < 0;
  layout.bitCount = headers.biBitCount;
  TBitmap::CheckPictureSize(layout.width, layout.height);
}

// Masks come from the header itself (52 bytes and longer), from the 12 or 16 bytes after a 40-byte
// header, or are the BI_RGB defaults. Channels must not overlap and must fit the pixel.
void ReadMasks(ByteCursor& cursor, const BmpHeaders& headers, PixelLayout& layout) {
  std::uint32_t masks[3];
  if (layout.compression != Compression::kBitFields) {
    const bool is16 = layout.bitCount == 16;
    masks[0] = is16 ? 0x7C00 : 0xFF0000;
    masks[1] = is16 ? 0x03E0 : 0x00FF00;
    masks[2] = is16 ? 0x001F : 0x0000FF;
  } else if (headers.masksInHeader) {
    std::copy(std::begin(headers.headerMasks), std::end(headers.headerMasks), masks);
  } else {
    for (std::uint32_t& mask : masks) mask = cursor.ReadU32();
    if (headers.biCompression == BI_ALPHABITFIELDS) cursor.ReadU32();
  }
  if (layout.bitCount != 16 && layout.bitCount != 32) return;
  const std::uint32_t pixelBits = layout.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  if ((masks[0] | masks[1] | masks[2]) == 0) throw EInvalidGraphic();
  if ((masks[0] & masks[1]) || (masks[1] & masks[2]) || (masks[0] & masks[2]))
    throw EInvalidGraphic();
  for (const std::uint32_t mask : masks) {
    if ((mask & ~pixelBits) != 0 || !bmp::ChannelMask(mask).Contiguous()) throw EInvalidGraphic();
  }
  layout.red = bmp::ChannelMask(masks[0]);
  layout.green = bmp::ChannelMask(masks[1]);
  layout.blue = bmp::ChannelMask(masks[2]);
}

// Reads as many colour-table entries as the bit depth can index. With biClrUsed 0 the table is
// the full 2^bits, unless bfOffBits leaves room for fewer (old OS/2 writers did that). Indices the
// table does not cover stay black.
void ReadColourTable(ByteCursor& cursor, const BmpHeaders& headers, PixelLayout& layout) {
  if (layout.bitCount > 8) return;
  const std::size_t entrySize = headers.kind == HeaderKind::kOs2V1 ? 3 : 4;
  std::size_t count = std::size_t{1} << layout.bitCount;
  if (headers.biClrUsed != 0) {
    count = std::min<std::size_t>(count, headers.biClrUsed);
  } else if (headers.bfOffBits > cursor.Offset()) {
    count = std::min(count, (headers.bfOffBits - cursor.Offset()) / entrySize);
  }
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint32_t blue = cursor.ReadU8();
    const std::uint32_t green = cursor.ReadU8();
    const std::uint32_t red = cursor.ReadU8();
    if (entrySize == 4) cursor.ReadU8();
    layout.palette[index] = 0xFF000000u | (red << 16) | (green << 8) | blue;
  }
}

PixelLayout ReadHeaders(ByteCursor& cursor, std::size_t& pixelOffset) {
  BmpHeaders headers;
  ReadFileHeader(cursor, headers);
  ReadInfoHeader(cursor, headers);
  PixelLayout layout;
  CheckFields(headers, layout);
  ReadMasks(cursor, headers, layout);
  ReadColourTable(cursor, headers, layout);
  // A zero bfOffBits is taken to mean "right after the colour table".
  pixelOffset = headers.bfOffBits != 0 ? headers.bfOffBits : cursor.Offset();
  return layout;
}

// A large picture must carry at least a quarter of its pixels: a file cut short by a little still
// loads, a few bytes claiming a gigabyte do not.
bool GivesEnoughPixels(const PixelLayout& layout, const ByteCursor& pixels) {
  const std::int64_t pixelCount = std::int64_t{layout.width} * layout.height;
  if (layout.compression == Compression::kRle8 || layout.compression == Compression::kRle4)
    return bmp::RleGivesPixels(layout, pixels, pixelCount / 4);
  const std::int64_t stride = (std::int64_t{layout.width} * layout.bitCount + 31) / 32 * 4;
  return static_cast<std::int64_t>(pixels.Remaining()) >= stride * layout.height / 4;
}

}  // namespace

void DecodeBmp(const std::uint8_t* data, std::size_t size, TBitmap& bitmap) {
  if (size == 0) {
    bitmap.AllocateForDecode(0, 0);
    return;
  }
  ByteCursor cursor(data, size);
  std::size_t pixelOffset = 0;
  const bmp::PixelLayout layout = ReadHeaders(cursor, pixelOffset);
  const ByteCursor pixels(data, size, pixelOffset);
  if (TBitmap::NeedsDataCheck(layout.width, layout.height) && !GivesEnoughPixels(layout, pixels))
    TBitmap::RefuseUnbackedPicture(layout.width, layout.height, size);
  bitmap.AllocateForDecode(layout.width, layout.height);
  if (layout.compression == Compression::kRle8 || layout.compression == Compression::kRle4)
    bmp::DecodeRle(layout, pixels, bitmap);
  else
    bmp::DecodeUncompressed(layout, pixels, bitmap);
}

namespace {

// No picture we accept needs more than its pixels, a colour table and a generous gap before the
// pixels; a larger file is read only that far and anything beyond is never looked at.
constexpr std::int64_t kMaxBytesRead = TBitmap::kMaxPixelBytes + (std::int64_t{1} << 20);

// Headers, masks and colour table together never take more than this.
constexpr std::size_t kMostHeaderBytes = 64 * 1024;

std::size_t RowStride(const PixelLayout& layout) {
  return static_cast<std::size_t>((std::int64_t{layout.width} * layout.bitCount + 31) / 32 * 4);
}

// Uncompressed rows straight from the file into the bitmap, one row's bytes held at a time.
void ReadUncompressedRows(PictureFile& file, const PixelLayout& layout, std::size_t pixelOffset,
                          TBitmap& bitmap) {
  std::vector<std::uint8_t> rowBytes(RowStride(layout));
  bool ended = !file.SeekTo(pixelOffset);
  for (int fileRow = 0; fileRow < layout.height; ++fileRow) {
    std::uint32_t* row = bitmap.ScanLine(layout.TargetRow(fileRow));
    const std::size_t got = ended ? 0 : file.Read(rowBytes.data(), rowBytes.size());
    bmp::DecodeUncompressedRow(layout, rowBytes.data(), got, row);
    ended = got < rowBytes.size();
  }
}

}  // namespace

namespace {

class BmpDecoder final : public PictureDecoder {
 public:
  explicit BmpDecoder(PictureFile& file) : file_(file) {}

  PictureHeader Header() override {
    file_.Rewind();
    head_ = file_.ReadAll(kMostHeaderBytes);
    PictureHeader header;
    header.FileBytes = file_.Size();
    if (head_.empty()) return header;
    ByteCursor cursor(head_.data(), head_.size());
    layout_ = ReadHeaders(cursor, pixelOffset_);
    header.StoredWidth = layout_.width;
    header.StoredHeight = layout_.height;
    // Run-length data is walked twice (is there enough of it, then the pixels), so it is held; the
    // file is then no larger than the picture can need.
    if (layout_.compression == Compression::kRle8 || layout_.compression == Compression::kRle4) {
      file_.Rewind();
      head_ = file_.ReadAll(kMaxBytesRead);
      const ByteCursor pixels(head_.data(), head_.size(), pixelOffset_);
      header.DataCanHoldPixels = !TBitmap::NeedsDataCheck(layout_.width, layout_.height) ||
                                 GivesEnoughPixels(layout_, pixels);
    } else {
      head_.clear();
      const std::uint64_t pixelBytes =
          file_.Size() > pixelOffset_ ? file_.Size() - pixelOffset_ : 0;
      header.DataCanHoldPixels =
          pixelBytes >= RowStride(layout_) * static_cast<std::uint64_t>(layout_.height) / 4;
    }
    return header;
  }

  void Decode(const DecodePlan&, RowSink& sink) override {
    TBitmap& frame = sink.Frame();
    if (head_.empty())
      ReadUncompressedRows(file_, layout_, pixelOffset_, frame);
    else
      bmp::DecodeRle(layout_, ByteCursor(head_.data(), head_.size(), pixelOffset_), frame);
    sink.Written(0, layout_.height);
  }

 private:
  PictureFile& file_;
  std::vector<std::uint8_t> head_;  // the whole file for run-length data
  PixelLayout layout_;
  std::size_t pixelOffset_ = 0;
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeBmpDecoder(PictureFile& file) {
  return std::make_unique<BmpDecoder>(file);
}
