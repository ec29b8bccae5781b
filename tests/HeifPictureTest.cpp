// Phone photos: HEIC and AVIF files made here with heif-enc, read by the built vignelsheet by
// their first bytes, and the reader's own handling of the container's rotation.

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VignelSheetToolFixture.h"
#include "decoders/HeifPicture.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

namespace fs = std::filesystem;

using tooltest::HeifEncHasEncoder;
using tooltest::RunProgram;
using tooltest::ToolRun;

std::set<std::string> FileNamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

// Three upright bands: an opaque colour, black at half opacity, fully transparent; and a black
// strip along the top, so that a picture turned over shows.
QImage BandedPicture() {
  QImage picture(240, 160, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const int band = x * 3 / picture.width();
      QRgb colour = band == 0   ? qRgba(200, 40, 90, 255)
                    : band == 1 ? qRgba(0, 0, 0, 128)
                                : qRgba(0, 0, 0, 0);
      if (y < 16) colour = qRgba(0, 0, 0, 255);
      picture.setPixel(x, y, colour);
    }
  }
  return picture;
}

bool Near(QRgb actual, QRgb expected, int tolerance) {
  return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
         std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
         std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

class HeifToolTest : public tooltest::VignelSheetToolTest {
 protected:
  // Writes the banded picture as name through heif-enc (AVIF when avif); the PNG it starts from is
  // removed again.
  void MakeWithHeifEnc(const std::string& name, bool avif) const {
    const fs::path png = dir_.Path() / "source.png";
    ASSERT_TRUE(BandedPicture().save(QString::fromStdString(png.string()), "PNG"));
    std::vector<std::string> arguments{"-q", "95", "-o", name, "source.png"};
    if (avif) arguments.insert(arguments.begin(), "-A");
    const ToolRun run = RunProgram("heif-enc", arguments, dir_.Path());
    fs::remove(png);
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  }

  QImage Load(const std::string& name) const {
    return QImage(QString::fromStdString((dir_.Path() / name).string()))
        .convertToFormat(QImage::Format_RGB32);
  }
};

struct PhoneCase {
  const char* Name;
  const char* Kind;  // as heif-enc lists its encoders
  bool Avif;
};

void PrintTo(const PhoneCase& row, std::ostream* out) { *out << row.Name; }

class HeifToolFormatTest : public HeifToolTest, public testing::WithParamInterface<PhoneCase> {};

// A file under a name that says nothing of its kind is read by its first bytes: upright, its
// transparent third on white, the half-transparent one mid grey, the black strip at the top.
TEST_P(HeifToolFormatTest, ReadByItsFirstBytes) {
  const PhoneCase& c = GetParam();
  if (!HeifEncHasEncoder(c.Kind))
    GTEST_SKIP() << "heif-enc (libheif-examples) with a " << c.Kind
                 << " encoder is needed to make the picture";
  MakeWithHeifEnc("photo", c.Avif);
  const ToolRun run = Run({"photo", "--border", "none", "--output", "sheet.png", "--vignel",
                           "one.png", "--across", "2"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const QImage vignel = Load("one.png");
  ASSERT_FALSE(vignel.isNull());
  // The vignel keeps the picture's 3:2 shape.
  EXPECT_NEAR(static_cast<double>(vignel.width()) / vignel.height(), 1.5, 0.02);
  const int y = vignel.height() * 2 / 3;
  const int tolerance = 14;  // lossy coding, and 4:2:0 colour at the bands' edges
  EXPECT_TRUE(Near(vignel.pixel(vignel.width() / 6, y), qRgb(200, 40, 90), tolerance))
      << std::hex << vignel.pixel(vignel.width() / 6, y);
  EXPECT_TRUE(Near(vignel.pixel(vignel.width() / 2, y), qRgb(127, 127, 127), tolerance))
      << std::hex << vignel.pixel(vignel.width() / 2, y);
  EXPECT_TRUE(Near(vignel.pixel(vignel.width() * 5 / 6, y), qRgb(255, 255, 255), tolerance))
      << std::hex << vignel.pixel(vignel.width() * 5 / 6, y);
  EXPECT_TRUE(
      Near(vignel.pixel(vignel.width() * 5 / 6, vignel.height() / 40), qRgb(0, 0, 0), tolerance))
      << "the black strip is not at the top";
  // The sheet holds the vignel.
  const QImage sheet = Load("sheet.png");
  ASSERT_FALSE(sheet.isNull());
  EXPECT_GT(sheet.width(), vignel.width());
}

INSTANTIATE_TEST_SUITE_P(Phones, HeifToolFormatTest,
                         testing::Values(PhoneCase{"Heic", "HEIC", false},
                                         PhoneCase{"Avif", "AVIF", true}),
                         [](const testing::TestParamInfo<PhoneCase>& row) {
                           return std::string(row.param.Name);
                         });

// A HEIC cut short is refused by name with libheif's reason, and nothing is written.
TEST_F(HeifToolTest, BrokenHeicIsRefusedAndNothingWritten) {
  if (!HeifEncHasEncoder("HEIC"))
    GTEST_SKIP() << "heif-enc (libheif-examples) with a HEIC encoder is needed to make the picture";
  MakeWithHeifEnc("whole.heic", false);
  std::ifstream in(dir_.Path() / "whole.heic", std::ios::binary);
  std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(bytes.size(), 200u);
  bytes.resize(bytes.size() / 3);
  std::ofstream(dir_.Path() / "broken.heic", std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  fs::remove(dir_.Path() / "whole.heic");

  const ToolRun run = Run({"broken.heic", "--output", "sheet.png", "--vignel", "one.png"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("vignelsheet: broken.heic cannot be read as HEIF: ", 0), 0u) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(FileNamesIn(dir_.Path()), std::set<std::string>{"broken.heic"});
}

// A HEIC whose image box claims 10000 x 10000 pixels while its coded picture is 240 x 160: the
// claim passes the size checks (400 MB of pixels fit the budget), libheif decodes what is coded,
// and the difference is refused with nothing written.
TEST_F(HeifToolTest, HeicWhoseSizeLiesIsRefused) {
  if (!HeifEncHasEncoder("HEIC"))
    GTEST_SKIP() << "heif-enc (libheif-examples) with a HEIC encoder is needed to make the picture";
  MakeWithHeifEnc("small.heic", false);
  std::ifstream in(dir_.Path() / "small.heic", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // "ispe": a version and flags, then the width and height, four bytes each.
  const std::size_t ispe = bytes.find("ispe");
  ASSERT_NE(ispe, std::string::npos);
  for (const std::size_t at : {ispe + 8, ispe + 12}) {
    const std::uint32_t side = 10000;
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(side >> (24 - 8 * k));
  }
  std::ofstream(dir_.Path() / "huge.heic", std::ios::binary) << bytes;
  fs::remove(dir_.Path() / "small.heic");
  const ToolRun run = Run({"huge.heic", "--output", "sheet.png"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "vignelsheet: huge.heic cannot be read as HEIF: the decoded picture is not the size "
            "the file gives\n");
  EXPECT_EQ(FileNamesIn(dir_.Path()), std::set<std::string>{"huge.heic"});
}

// An ftyp box tells HEIF and AVIF by their brands, major or compatible; other ISO media do not
// count.
TEST(HeifSignatureTest, BrandsDecide) {
  const auto box = [](const std::string& brands) {
    std::string bytes("\0\0\0\0ftyp", 8);
    bytes += brands;
    bytes[3] = static_cast<char>(bytes.size());
    return bytes;
  };
  const auto isHeif = [](const std::string& bytes) {
    return IsHeifSignature(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_TRUE(isHeif(box(std::string("heic\0\0\0\0mif1heic", 16))));
  EXPECT_TRUE(isHeif(box(std::string("avif\0\0\0\0avifmif1", 16))));
  EXPECT_TRUE(isHeif(box(std::string("isom\0\0\0\0mif1", 12))));
  EXPECT_FALSE(isHeif(box(std::string("isom\0\0\0\0isomavc1", 16))));  // a video
  EXPECT_FALSE(isHeif(box(std::string("mp42\0\0\0\0", 8))));
  EXPECT_FALSE(isHeif(std::string("\0\0\0\x18"
                                  "ftyp"
                                  "heic",
                                  12)
                          .substr(0, 11)));  // cut short
}

// libheif's encoder, for a file whose container turns its picture: the stored picture is 60 x 40
// with a black strip on its left, and the container turns it a quarter clockwise.
struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};

std::vector<std::uint8_t> TurnedHeic() {
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code !=
      heif_error_Ok)
    return {};
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(60, 40, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, 60, 40, 8);
  int stride = 0;
  std::uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      std::uint8_t* pixel = pixels + y * stride + x * 3;
      const bool strip = x < 10;
      pixel[0] = strip ? 0 : 30;
      pixel[1] = strip ? 0 : 160;
      pixel[2] = strip ? 0 : 60;
    }
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = heif_orientation_rotate_90_cw;
  const heif_error encoded =
      heif_context_encode_image(context.get(), image, encoder, options, nullptr);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  if (encoded.code != heif_error_Ok) return {};
  std::vector<std::uint8_t> bytes;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  };
  if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok) return {};
  return bytes;
}

// The reader applies the container's rotation: 60 x 40 stored, 40 x 60 read, the strip on top.
TEST(HeifReaderTest, TurnedAsTheContainerSays) {
  const std::vector<std::uint8_t> bytes = TurnedHeic();
  if (bytes.empty()) GTEST_SKIP() << "libheif has no HEVC encoder here to make the picture";
  TempDir dir;
  const fs::path path = dir.Path() / "turned.heic";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  TBitmap bitmap;
  ReadHeifPicture(path.string(), bitmap);
  ASSERT_EQ(bitmap.Width(), 40);
  ASSERT_EQ(bitmap.Height(), 60);
  const auto green = [&](int x, int y) { return (bitmap.ScanLine(y)[x] >> 8) & 0xFF; };
  EXPECT_LT(green(20, 3), 40u) << "the strip is not at the top";
  EXPECT_GT(green(20, 40), 120u);
  EXPECT_LT(green(3, 40) + 60, 255u);  // not laid on white: opaque
}

// A file that is no HEIF at all, and one that cannot be opened.
TEST(HeifReaderTest, RefusesWhatIsNotHeif) {
  TempDir dir;
  const fs::path path = dir.Path() / "notes.heic";
  std::ofstream(path) << "not a picture";
  TBitmap bitmap;
  try {
    ReadHeifPicture(path.string(), bitmap);
    ADD_FAILURE() << "read";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()).rfind(path.string() + " cannot be read as HEIF: ", 0), 0u)
        << error.what();
  }
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_THROW(ReadHeifPicture((dir.Path() / "absent.heic").string(), bitmap), EFOpenError);
}

}  // namespace
