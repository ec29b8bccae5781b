// Phone photos: HEIC and AVIF files made here with heif-enc, read by the built vignelsheet by
// their first bytes, and the reader's own handling of the container's rotation.

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VignelSheetToolFixture.h"
#include "colour/ColorProfile.h"
#include "decoders/HeifPicture.h"
#include "decoders/PictureRead.h"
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

// libheif's encoder: a width x height picture that fill paints (RGB bytes), coded as compression
// says, with what options sets (its orientation) and the nclx description, when given. Empty when
// libheif has no such encoder here.
struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};

struct HeifMaking {
  heif_compression_format Compression = heif_compression_HEVC;
  int Width = 60;
  int Height = 40;
  std::function<void(int x, int y, std::uint8_t* rgb)> Fill;
  heif_orientation Orientation = heif_orientation_normal;
  const heif_color_profile_nclx* Nclx = nullptr;
};

std::vector<std::uint8_t> EncodeHeif(const HeifMaking& making) {
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), making.Compression, &encoder).code !=
      heif_error_Ok)
    return {};
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(making.Width, making.Height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &image);
  heif_image_add_plane(image, heif_channel_interleaved, making.Width, making.Height, 8);
  int stride = 0;
  std::uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < making.Height; ++y) {
    for (int x = 0; x < making.Width; ++x) making.Fill(x, y, pixels + y * stride + x * 3);
  }
  if (making.Nclx != nullptr) heif_image_set_nclx_color_profile(image, making.Nclx);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = making.Orientation;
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

// A file whose container turns its picture: the stored picture is 60 x 40 with a black strip on
// its left, and the container turns it a quarter clockwise.
std::vector<std::uint8_t> TurnedHeic() {
  HeifMaking making;
  making.Fill = [](int x, int, std::uint8_t* pixel) {
    const bool strip = x < 10;
    pixel[0] = strip ? 0 : 30;
    pixel[1] = strip ? 0 : 160;
    pixel[2] = strip ? 0 : 60;
  };
  making.Orientation = heif_orientation_rotate_90_cw;
  return EncodeHeif(making);
}

fs::path WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The reader applies the container's rotation: 60 x 40 stored, 40 x 60 read, the strip on top.
TEST(HeifReaderTest, TurnedAsTheContainerSays) {
  const std::vector<std::uint8_t> bytes = TurnedHeic();
  if (bytes.empty()) GTEST_SKIP() << "libheif has no HEVC encoder here to make the picture";
  TempDir dir;
  const fs::path path = WriteFile(dir.Path() / "turned.heic", bytes);
  TBitmap bitmap;
  ReadPictureFile(path.string(), PictureFormat::Heif, bitmap);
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
    ReadPictureFile(path.string(), PictureFormat::Heif, bitmap);
    ADD_FAILURE() << "read";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()).rfind(path.string() + " cannot be read as HEIF: ", 0), 0u)
        << error.what();
  }
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_THROW(ReadPictureFile((dir.Path() / "absent.heic").string(), PictureFormat::Heif, bitmap),
               EFOpenError);
}

// HEIF files put together box by box (ISO/IEC 14496-12 and 23008-12), around a picture that
// libheif's HEVC encoder codes: its decoder configuration (hvcC) and its coded data.
std::string Box(const char* type, const std::string& body) {
  std::string box(4, '\0');
  const std::uint32_t size = static_cast<std::uint32_t>(8 + body.size());
  for (int k = 0; k < 4; ++k) box[k] = static_cast<char>(size >> (24 - 8 * k));
  return box + type + body;
}
std::string FullBox(const char* type, int version, int flags, const std::string& body) {
  return Box(type, std::string{static_cast<char>(version), static_cast<char>(flags >> 16),
                               static_cast<char>(flags >> 8), static_cast<char>(flags)} +
                       body);
}
std::string Be(std::uint32_t value, int bytes) {
  std::string out;
  for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>(value >> (8 * k));
  return out;
}

struct CodedPicture {
  std::string CodecBox;  // the whole hvcC box
  std::string Coded;     // what the picture's mdat holds
};

// A 64 x 64 picture that fill paints, coded; empty when there is no HEVC encoder here.
CodedPicture CodeWithHevc(std::function<void(int x, int y, std::uint8_t* rgb)> fill) {
  HeifMaking making;
  making.Width = making.Height = 64;
  making.Fill = std::move(fill);
  const std::vector<std::uint8_t> bytes = EncodeHeif(making);
  const std::string file(bytes.begin(), bytes.end());
  const std::size_t hvcC = file.find("hvcC");
  const std::size_t mdat = file.rfind("mdat");
  if (file.empty() || hvcC == std::string::npos || mdat == std::string::npos) return {};
  const auto boxAt = [&file](std::size_t typeAt) {
    const auto byte = [&](std::size_t at) { return std::uint32_t{std::uint8_t(file[at])}; };
    const std::uint32_t size =
        byte(typeAt - 4) << 24 | byte(typeAt - 3) << 16 | byte(typeAt - 2) << 8 | byte(typeAt - 1);
    return file.substr(typeAt - 4, size);
  };
  return {boxAt(hvcC), boxAt(mdat).substr(8)};
}

// A HEIC of the one coded picture with the colour box colr among its properties, as phones write
// the nclx description (libheif's encoder here puts it in the HEVC stream alone, where libheif's
// reader does not look).
std::string HeicWithColourBox(const CodedPicture& picture, const std::string& colr) {
  const std::string ftyp = Box("ftyp", std::string("heic\0\0\0\0mif1heic", 16));
  const std::string properties =
      Box("ipco", picture.CodecBox + FullBox("ispe", 0, 0, Be(64, 4) + Be(64, 4)) + colr) +
      FullBox("ipma", 0, 0, Be(1, 4) + Be(1, 2) + '\3' + '\x81' + '\2' + '\3');
  const auto meta = [&](std::uint32_t codedAt) {
    return FullBox(
        "meta", 0, 0,
        FullBox("hdlr", 0, 0, Be(0, 4) + "pict" + std::string(13, '\0')) +
            FullBox("pitm", 0, 0, Be(1, 2)) +
            FullBox("iloc", 1, 0,
                    std::string{0x44, 0} + Be(1, 2) + Be(1, 2) + Be(0, 2) + Be(0, 2) + Be(1, 2) +
                        Be(codedAt, 4) + Be(static_cast<std::uint32_t>(picture.Coded.size()), 4)) +
            FullBox("iinf", 0, 0,
                    Be(1, 2) + FullBox("infe", 2, 0, Be(1, 2) + Be(0, 2) + "hvc1" + '\0')) +
            Box("iprp", properties));
  };
  const std::size_t metaSize = meta(0).size();
  return ftyp + meta(static_cast<std::uint32_t>(ftyp.size() + metaSize + 8)) +
         Box("mdat", picture.Coded);
}

// Pictures described by an nclx colour box instead of a profile: their numbers are in the colours
// it names, and read as sRGB. (200, 50, 50) in Display P3 is (218, 24, 40) in sRGB; the same
// numbers under BT.709's camera curve are (206, 66, 66). What the program cannot convert is said,
// and the numbers are kept.
struct NclxCase {
  const char* Name;
  heif_compression_format Compression;
  std::uint16_t Primaries;
  std::uint16_t Transfer;
  QRgb Expected;
  bool Warned;
};

void PrintTo(const NclxCase& row, std::ostream* out) { *out << row.Name; }

class HeifNclxTest : public testing::TestWithParam<NclxCase> {};

TEST_P(HeifNclxTest, ReadInItsColours) {
  const NclxCase& row = GetParam();
  const auto patch = [](int, int, std::uint8_t* pixel) {
    pixel[0] = 200;
    pixel[1] = 50;
    pixel[2] = 50;
  };
  std::vector<std::uint8_t> bytes;
  if (row.Compression == heif_compression_HEVC) {
    const CodedPicture picture = CodeWithHevc(patch);
    // colour_type "nclx", the primaries, the transfer curve, matrix BT.601, full range.
    const std::string colr = Box("colr", std::string("nclx") + Be(row.Primaries, 2) +
                                             Be(row.Transfer, 2) + Be(6, 2) + '\x80');
    const std::string file = picture.Coded.empty() ? "" : HeicWithColourBox(picture, colr);
    bytes.assign(file.begin(), file.end());
  } else {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx, row.Primaries);
    heif_nclx_color_profile_set_transfer_characteristics(nclx, row.Transfer);
    heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
    nclx->full_range_flag = 1;
    HeifMaking making;
    making.Compression = row.Compression;
    making.Width = making.Height = 64;
    making.Fill = patch;
    making.Nclx = nclx;
    bytes = EncodeHeif(making);
    heif_nclx_color_profile_free(nclx);
  }
  if (bytes.empty()) GTEST_SKIP() << "libheif has no encoder here to make the picture";
  TempDir dir;
  const fs::path path = WriteFile(dir.Path() / "patch", bytes);
  std::vector<std::string> warnings;
  const ScopedProfileWarnings scope([&](const std::string& text) { warnings.push_back(text); });
  TBitmap bitmap;
  ReadPictureFile(path.string(), PictureFormat::Heif, bitmap);
  ASSERT_EQ(bitmap.Width(), 64);
  const QRgb pixel = bitmap.ScanLine(32)[32];
  EXPECT_TRUE(Near(pixel, row.Expected, 3)) << std::hex << pixel;
  if (row.Warned) {
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], path.string() + ": its colour description (nclx primaries " +
                               std::to_string(row.Primaries) + ", transfer " +
                               std::to_string(row.Transfer) +
                               ") is not one this program converts; the picture is taken as sRGB");
  } else {
    EXPECT_EQ(warnings, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Described, HeifNclxTest,
    testing::Values(
        NclxCase{"HeicDisplayP3", heif_compression_HEVC, 12, 13, qRgb(218, 24, 40), false},
        NclxCase{"AvifDisplayP3", heif_compression_AV1, 12, 13, qRgb(218, 24, 40), false},
        NclxCase{"HeicSrgb", heif_compression_HEVC, 1, 13, qRgb(200, 50, 50), false},
        NclxCase{"AvifUnspecified", heif_compression_AV1, 2, 2, qRgb(200, 50, 50), false},
        NclxCase{"HeicBt709Curve", heif_compression_HEVC, 1, 1, qRgb(206, 66, 66), false},
        NclxCase{"HeicLogCurve", heif_compression_HEVC, 1, 9, qRgb(200, 50, 50), true}),
    [](const testing::TestParamInfo<NclxCase>& row) { return std::string(row.param.Name); });

// A grid of columns x rows references to tiles that all point at the same coded picture: ftyp,
// meta (hdlr, pitm, iloc, iinf, iref, iprp, idat) and mdat. Empty when there is no HEVC encoder.
std::string GridHeic(int columns, int rows) {
  const CodedPicture tile = CodeWithHevc([](int x, int y, std::uint8_t* pixel) {
    pixel[0] = static_cast<std::uint8_t>(x * 4);
    pixel[1] = static_cast<std::uint8_t>(y * 4);
    pixel[2] = 90;
  });
  if (tile.Coded.empty()) return {};
  const std::string& codecBox = tile.CodecBox;
  const std::string& coded = tile.Coded;

  const int tiles = columns * rows;
  const std::string gridData =
      std::string{0, 1, static_cast<char>(rows - 1), static_cast<char>(columns - 1)} +
      Be(columns * 64, 4) + Be(rows * 64, 4);
  std::string entries = FullBox("infe", 2, 0, Be(1, 2) + Be(0, 2) + "grid" + '\0');
  std::string references = Be(1, 2) + Be(tiles, 2);
  std::string associations = Be(1, 2) + '\1' + '\3';  // the grid: its size
  for (int at = 0; at < tiles; ++at) {
    const int item = at + 2;
    entries += FullBox("infe", 2, 1, Be(item, 2) + Be(0, 2) + "hvc1" + '\0');  // hidden
    references += Be(item, 2);
    associations += Be(item, 2) + '\2' + '\x81' + '\2';  // the tile: its codec, its size
  }
  const std::string properties =
      Box("ipco", codecBox + FullBox("ispe", 0, 0, Be(64, 4) + Be(64, 4)) +
                      FullBox("ispe", 0, 0, Be(columns * 64, 4) + Be(rows * 64, 4))) +
      FullBox("ipma", 0, 0, Be(tiles + 1, 4) + associations);
  const std::string ftyp = Box("ftyp", std::string("heic\0\0\0\0mif1heic", 16));
  const auto meta = [&](std::uint32_t codedAt) {
    // iloc version 1: 4-byte offsets and lengths; the grid's description from idat.
    std::string locations = Be(1, 2) + Be(1, 2) + Be(0, 2) + Be(1, 2) + Be(0, 4) +
                            Be(static_cast<std::uint32_t>(gridData.size()), 4);
    for (int at = 0; at < tiles; ++at)
      locations += Be(at + 2, 2) + Be(0, 2) + Be(0, 2) + Be(1, 2) + Be(codedAt, 4) +
                   Be(static_cast<std::uint32_t>(coded.size()), 4);
    return FullBox("meta", 0, 0,
                   FullBox("hdlr", 0, 0, Be(0, 4) + "pict" + std::string(13, '\0')) +
                       FullBox("pitm", 0, 0, Be(1, 2)) +
                       FullBox("iloc", 1, 0, std::string{0x44, 0} + Be(tiles + 1, 2) + locations) +
                       FullBox("iinf", 0, 0, Be(tiles + 1, 2) + entries) +
                       FullBox("iref", 0, 0, Box("dimg", references)) + Box("iprp", properties) +
                       Box("idat", gridData));
  };
  const std::size_t metaSize = meta(0).size();
  return ftyp + meta(static_cast<std::uint32_t>(ftyp.size() + metaSize + 8)) + Box("mdat", coded);
}

// A grid of a few tiles is read whole; one of thousands of tiles, each a picture libheif parses
// before it decodes anything, is refused by the count of pictures the file lists, before libheif
// reads it (it took it seconds, and a minute on a busy machine).
TEST(HeifReaderTest, GridTilesAreCounted) {
  const std::string small = GridHeic(2, 2);
  if (small.empty()) GTEST_SKIP() << "libheif has no HEVC encoder here to make the tiles";
  TempDir dir;
  const fs::path smallPath = WriteFile(dir.Path() / "grid.heic", {small.begin(), small.end()});
  TBitmap bitmap;
  ReadPictureFile(smallPath.string(), PictureFormat::Heif, bitmap);
  EXPECT_EQ(bitmap.Width(), 128);
  EXPECT_EQ(bitmap.Height(), 128);

  const std::string large = GridHeic(80, 60);
  const fs::path largePath = WriteFile(dir.Path() / "tiles.heic", {large.begin(), large.end()});
  try {
    ReadPictureFile(largePath.string(), PictureFormat::Heif, bitmap);
    ADD_FAILURE() << "read";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()),
              largePath.string() +
                  " cannot be read as HEIF: it lists 4801 images (a grid's tiles among them); "
                  "at most 4160 are read");
  }
}

}  // namespace
