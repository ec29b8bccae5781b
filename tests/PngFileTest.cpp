// The PNG writer: what it writes reads back pixel for pixel, also when the picture spans many
// compressed segments, and its IDAT data is one zlib stream whose checksum holds; it says its
// pixels are sRGB and, when it is given one, its resolution; a file it cannot create is named.

#include <gtest/gtest.h>

#include <zlib.h>

#include <QColorSpace>
#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "writers/PngWriter.h"

namespace fs = std::filesystem;

namespace {

// Noise with flat stretches, so both literals and long matches occur.
void PaintNoise(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  std::mt19937 random(42);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x)
      row[x] = (y / 16) % 3 == 0 ? 0xFF336699u : 0xFF000000u | (random() & 0xFFFFFFu);
  }
}

std::uint32_t BigEndian(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Each chunk's type and data, in file order; fails the test on a bad chunk CRC.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Chunks(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian(&file[at]);
    const std::uint8_t* type = &file[at + 4];
    EXPECT_EQ(static_cast<std::uint32_t>(crc32(0, type, length + 4)),
              BigEndian(&file[at + 8 + length]))
        << "chunk at " << at;
    chunks.emplace_back(std::string(type, type + 4),
                        std::vector<std::uint8_t>(type + 4, type + 4 + length));
    at += 12 + length;
  }
  return chunks;
}

// The IDAT chunks' data, joined; fails the test on a bad chunk CRC.
std::vector<std::uint8_t> IdatStream(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian(&file[at]);
    const std::uint8_t* type = &file[at + 4];
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, type, length + 4));
    EXPECT_EQ(crc, BigEndian(&file[at + 8 + length])) << "chunk at " << at;
    if (std::string(type, type + 4) == "IDAT")
      stream.insert(stream.end(), type + 4, type + 4 + length);
    at += 12 + length;
  }
  return stream;
}

struct SizeCase {
  int Width;
  int Height;
};

class PngFileTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PngFileTest, ReadsBackExactly) {
  const SizeCase size = GetParam();
  TempDir dir;
  TBitmap bitmap;
  PaintNoise(bitmap, size.Width, size.Height);
  const fs::path path = dir.Path() / "out.png";
  WritePngFile(path.string(), bitmap);

  QImage read = QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
  // The file says sRGB; the bitmap carries no colour space, which QImage's comparison would count.
  EXPECT_TRUE(read.colorSpace() == QColorSpace(QColorSpace::SRgb));
  read.setColorSpace(QColorSpace());
  ASSERT_EQ(read.size(), bitmap.Image().size());
  EXPECT_EQ(read, bitmap.Image());

  // uncompress checks the zlib header and the Adler-32 of everything, across the segment joins.
  const std::vector<std::uint8_t> stream = IdatStream(path);
  uLongf inflatedSize = static_cast<uLongf>((size.Width * 3 + 1) * size.Height);
  std::vector<std::uint8_t> inflated(inflatedSize + 1);
  uLongf capacity = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(
      uncompress(inflated.data(), &capacity, stream.data(), static_cast<uLong>(stream.size())),
      Z_OK);
  EXPECT_EQ(capacity, inflatedSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngFileTest,
                         testing::Values(SizeCase{1, 1}, SizeCase{3, 5},
                                         // Several segments of compressed rows.
                                         SizeCase{2000, 900}),
                         [](const testing::TestParamInfo<SizeCase>& row) {
                           return std::to_string(row.param.Width) + "x" +
                                  std::to_string(row.param.Height);
                         });

// sRGB (perceptual) before the pixels, and the resolution as pixels per metre: 300 dpi is 11811.
TEST(PngFileChunkTest, SaysSrgbAndItsResolution) {
  TempDir dir;
  TBitmap bitmap;
  PaintNoise(bitmap, 7, 5);
  const fs::path path = dir.Path() / "out.png";
  WritePngFile(path.string(), bitmap, PictureResolution{300, 600});
  const auto chunks = Chunks(path);
  std::vector<std::string> types;
  for (const auto& chunk : chunks) types.push_back(chunk.first);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "sRGB", "gAMA", "pHYs", "IDAT", "IEND"}));
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks[1].second, std::vector<std::uint8_t>{0});
  const std::vector<std::uint8_t>& physical = chunks[3].second;
  ASSERT_EQ(physical.size(), 9u);
  EXPECT_EQ(BigEndian(&physical[0]), 11811u);
  EXPECT_EQ(BigEndian(&physical[4]), 23622u);
  EXPECT_EQ(physical[8], 1);
  // Qt reads the same density back.
  const QImage read(QString::fromStdString(path.string()));
  EXPECT_EQ(read.dotsPerMeterX(), 11811);
  EXPECT_EQ(read.dotsPerMeterY(), 23622);
}

TEST(PngFileFailureTest, UnwritablePlaceNamesTheFile) {
  TempDir dir;
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  const std::string path = (dir.Path() / "missing" / "out.png").string();
  try {
    WritePngFile(path, bitmap);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
  }
}

}  // namespace
