// The JPEG reader: every conformance JPEG against libjpeg's reference decode or its message code,
// plus small pictures encoded here for orientation, colour and size limits.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "codecs/JpegImage.h"
#include "JpegEncoder.h"
#include "TestSupport.h"

namespace {

// One JPEG row of expected.tsv.
struct ManifestRow {
  std::string path;
  std::string format;
  std::string expect;
  int width = 0;
  int height = 0;
  std::string reference;
  std::string error;
};

std::vector<ManifestRow> ReadJpegRows() {
  std::vector<ManifestRow> rows;
  std::ifstream tsv(FixturesDir() / "expected.tsv");
  std::string line;
  std::getline(tsv, line);  // column names
  while (std::getline(tsv, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    if (fields.size() < 8 || fields[0].rfind("jpeg/", 0) != 0) continue;
    ManifestRow row;
    row.path = fields[0];
    row.format = fields[2];
    row.expect = fields[3];
    row.width = fields[4].empty() ? 0 : std::stoi(fields[4]);
    row.height = fields[5].empty() ? 0 : std::stoi(fields[5]);
    // CMYK rows also list the raw CMYK decode after a ';': the RGB rendering comes first.
    row.reference = fields[6].substr(0, fields[6].find(';'));
    row.error = fields[7];
    rows.push_back(row);
  }
  return rows;
}

// A P5 (grey) or P6 (RGB) file with maxval 255.
struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> samples;
};

bool ReadPnm(const std::filesystem::path& path, Pnm& pnm) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> pnm.width >> pnm.height >> maxValue;
  in.get();
  if (!in || maxValue != 255 || (magic != "P5" && magic != "P6")) return false;
  pnm.channels = magic == "P5" ? 1 : 3;
  pnm.samples.resize(static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels);
  in.read(reinterpret_cast<char*>(pnm.samples.data()),
          static_cast<std::streamsize>(pnm.samples.size()));
  return static_cast<bool>(in);
}

// Compares every pixel; reports how many differ by more than tolerance and the first of them.
void ExpectMatchesReference(const TBitmap& bitmap, const Pnm& reference, int tolerance) {
  ASSERT_EQ(bitmap.Width(), reference.width);
  ASSERT_EQ(bitmap.Height(), reference.height);
  long mismatches = 0;
  long opaqueMissing = 0;
  std::string first;
  for (int y = 0; y < reference.height; ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < reference.width; ++x) {
      const std::uint8_t* sample =
          &reference.samples[(static_cast<std::size_t>(y) * reference.width + x) * reference.channels];
      const int expected[3] = {sample[0], sample[reference.channels == 3 ? 1 : 0],
                               sample[reference.channels == 3 ? 2 : 0]};
      const int actual[3] = {static_cast<int>((row[x] >> 16) & 0xFF),
                             static_cast<int>((row[x] >> 8) & 0xFF), static_cast<int>(row[x] & 0xFF)};
      if ((row[x] >> 24) != 0xFF) ++opaqueMissing;
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(expected[c] - actual[c]) <= tolerance;
      if (!same && mismatches++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
                std::to_string(actual[0]) + "," + std::to_string(actual[1]) + "," +
                std::to_string(actual[2]) + " want " + std::to_string(expected[0]) + "," +
                std::to_string(expected[1]) + "," + std::to_string(expected[2]);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first difference at " << first;
  EXPECT_EQ(opaqueMissing, 0) << "pixels whose top byte is not 0xFF";
}

enum class FailsAt { Load, Decode };

// What each damaged file must give. Truncations and undecodable entropy data are refused with the
// warning libjpeg raised first, a file missing only its EOI included.
struct ExpectedFailure {
  const char* path;
  int code;
  FailsAt when;
};

const ExpectedFailure kExpectedFailures[] = {
    {"jpeg/bad/empty.jpg", JERR_INPUT_EMPTY, FailsAt::Load},
    {"jpeg/bad/trunc-1-byte.jpg", JERR_NO_SOI, FailsAt::Load},
    {"jpeg/bad/trunc-soi-only.jpg", JERR_NO_IMAGE, FailsAt::Load},
    {"jpeg/bad/trunc-in-dqt.jpg", JERR_NO_IMAGE, FailsAt::Load},
    {"jpeg/bad/trunc-in-dht.jpg", JERR_SOF_NO_SOS, FailsAt::Load},
    {"jpeg/bad/trunc-before-sos.jpg", JERR_SOF_NO_SOS, FailsAt::Load},
    {"jpeg/bad/trunc-after-sos-header.jpg", JWRN_JPEG_EOF, FailsAt::Decode},
    {"jpeg/bad/trunc-mid-scan.jpg", JWRN_JPEG_EOF, FailsAt::Decode},
    {"jpeg/bad/trunc-no-eoi.jpg", JWRN_JPEG_EOF, FailsAt::Decode},
    {"jpeg/bad/corrupt-scan-huffman.jpg", JWRN_HUFF_BAD_CODE, FailsAt::Decode},
    {"jpeg/bad/no-dqt.jpg", JERR_NO_QUANT_TABLE, FailsAt::Decode},
    {"jpeg/bad/no-sof.jpg", JERR_SOS_NO_SOF, FailsAt::Load},
    {"jpeg/bad/zero-width.jpg", JERR_EMPTY_IMAGE, FailsAt::Load},
    {"jpeg/bad/png-renamed.jpg", JERR_NO_SOI, FailsAt::Load},
    {"jpeg/bad/bmp-renamed.jpg", JERR_NO_SOI, FailsAt::Load},
    {"jpeg/bad/random-bytes.jpg", JERR_NO_SOI, FailsAt::Load},
    {"jpeg/bad/12bit-precision.jpg", JERR_BAD_PRECISION, FailsAt::Load},
};

const ExpectedFailure* FindExpectedFailure(const std::string& path) {
  for (const ExpectedFailure& failure : kExpectedFailures)
    if (path == failure.path) return &failure;
  return nullptr;
}

bool Decodes(const ManifestRow& row) {
  return row.expect == "decode" || row.expect == "decode?" || row.expect == "jpeg-silent";
}

// Runs body and checks it throws EJPEG with code and its "JPEG error #N" text.
void ExpectJpegError(const std::function<void()>& body, int code) {
  try {
    body();
    ADD_FAILURE() << "no error, wanted JPEG error #" << code;
  } catch (const EJPEG& error) {
    EXPECT_EQ(error.Code(), code);
    EXPECT_EQ(std::string(error.what()), "JPEG error #" + std::to_string(code));
  }
}

// Quality 100 at 4:4:4: components 3 (RGB) or 1 (grey).
JpegSettings FinestJpeg(int components, bool progressive) {
  return JpegSettings{
      .quality = 100, .progressive = progressive, .grey = components == 1, .fullChroma = true};
}

// Every good file, and the damaged one libjpeg cannot notice, equals libjpeg's own decode.
TEST(JpegImageTest, ConformanceFilesMatchTheirReferenceDecode) {
  if (FixturesDir().empty()) GTEST_SKIP() << "no fixture folder given on the command line";
  int checked = 0;
  for (const ManifestRow& row : ReadJpegRows()) {
    if (!Decodes(row)) continue;
    SCOPED_TRACE(row.path);
    ++checked;
    TJPEGImage jpeg;
    ASSERT_NO_THROW(jpeg.LoadFromFile((FixturesDir() / row.path).string()));
    EXPECT_EQ(jpeg.Width(), row.width);
    EXPECT_EQ(jpeg.Height(), row.height);
    EXPECT_EQ(jpeg.Grayscale(), row.format.find("GRAYSCALE") != std::string::npos);
    TBitmap bitmap;
    ASSERT_NO_THROW(jpeg.DecodeInto(bitmap));
    Pnm reference;
    ASSERT_TRUE(ReadPnm(FixturesDir() / row.reference, reference)) << row.reference;
    const bool cmyk = row.format.find("CMYK") != std::string::npos ||
                      row.format.find("YCCK") != std::string::npos;
    ExpectMatchesReference(bitmap, reference, cmyk ? 1 : 0);
  }
  EXPECT_GT(checked, 0) << "no decodable JPEG rows in expected.tsv";
}

// Every damaged file fails with the expected libjpeg code, at load or at decode, and a failed
// decode leaves an empty picture.
TEST(JpegImageTest, DamagedFilesFailWithLibjpegMessageCode) {
  if (FixturesDir().empty()) GTEST_SKIP() << "no fixture folder given on the command line";
  int checked = 0;
  for (const ManifestRow& row : ReadJpegRows()) {
    if (Decodes(row)) continue;
    SCOPED_TRACE(row.path);
    const ExpectedFailure* failure = FindExpectedFailure(row.path);
    ASSERT_NE(failure, nullptr) << "no expected outcome for expect = " << row.expect;
    ++checked;
#if JPEG_LIB_VERSION == 62
    // The manifest's numbers were taken with the 6.2 ABI.
    if (row.expect == "jpeg-error") {
      EXPECT_EQ(row.error, "JPEG error #" + std::to_string(failure->code));
    }
#endif
    const std::string path = (FixturesDir() / row.path).string();
    TJPEGImage jpeg;
    if (failure->when == FailsAt::Load) {
      ExpectJpegError([&] { jpeg.LoadFromFile(path); }, failure->code);
      continue;
    }
    ASSERT_NO_THROW(jpeg.LoadFromFile(path));
    if (row.width > 0) {
      EXPECT_EQ(jpeg.Width(), row.width);
      EXPECT_EQ(jpeg.Height(), row.height);
    }
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    ExpectJpegError([&] { jpeg.DecodeInto(bitmap); }, failure->code);
    EXPECT_TRUE(bitmap.Empty());
  }
  EXPECT_EQ(checked, static_cast<int>(std::size(kExpectedFailures)))
      << "some expected failures name no row of expected.tsv";
}

// Quadrants of known colours come back in place and in the right channels, whatever the encoding.
TEST(JpegImageTest, EncodedQuadrantsKeepTheirPlaceAndColour) {
  struct Case {
    const char* name;
    int components;
    bool progressive;
    TColor topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {"baseline RGB", 3, false, clRed, RGB(0, 255, 0), clBlue, clWhite},
      {"progressive RGB", 3, true, clYellow, clBlack, clAqua, RGB(255, 0, 255)},
      {"greyscale", 1, false, RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170), RGB(255, 255, 255)},
  };
  constexpr int kWidth = 48;
  constexpr int kHeight = 32;
  constexpr int kTolerance = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto quadrantColour = [&](int x, int y) {
      if (y < kHeight / 2) return x < kWidth / 2 ? c.topLeft : c.topRight;
      return x < kWidth / 2 ? c.bottomLeft : c.bottomRight;
    };
    TJPEGImage jpeg;
    ASSERT_NO_THROW(jpeg.LoadFromMemory(EncodeJpeg(kWidth, kHeight, FinestJpeg(c.components, c.progressive),
                                                   quadrantColour)));
    EXPECT_EQ(jpeg.Grayscale(), c.components == 1);
    TBitmap bitmap;
    ASSERT_NO_THROW(jpeg.DecodeInto(bitmap));
    ASSERT_EQ(bitmap.Width(), kWidth);
    ASSERT_EQ(bitmap.Height(), kHeight);
    for (const int y : {kHeight / 4, kHeight * 3 / 4}) {
      for (const int x : {kWidth / 4, kWidth * 3 / 4}) {
        const TColor want = quadrantColour(x, y);
        const TColor got = bitmap.Pixel(x, y);
        SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        EXPECT_NEAR(GetRValue(got), GetRValue(want), kTolerance);
        EXPECT_NEAR(GetGValue(got), GetGValue(want), kTolerance);
        EXPECT_NEAR(GetBValue(got), GetBValue(want), kTolerance);
        if (c.components == 1) {
          EXPECT_EQ(GetRValue(got), GetGValue(got));
          EXPECT_EQ(GetRValue(got), GetBValue(got));
        }
      }
    }
  }
}

// A header claiming 60000 x 60000 loads, but decoding refuses it with the size error and leaves an
// empty picture instead of asking for 14 GB.
TEST(JpegImageTest, AbsurdSizeIsRefusedBeforeAllocating) {
  std::vector<std::uint8_t> data = EncodeJpeg(16, 16, FinestJpeg(3, false), [](int, int) { return clRed; });
  std::size_t sof = 0;
  for (std::size_t i = 2; i + 8 < data.size() && sof == 0; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC0) sof = i;
  ASSERT_NE(sof, 0u) << "no SOF0 marker in the encoded picture";
  // SOF0: marker, length (2), precision (1), height (2), width (2), big-endian.
  for (const std::size_t field : {sof + 5, sof + 7}) {
    data[field] = 60000 >> 8;
    data[field + 1] = 60000 & 0xFF;
  }
  TJPEGImage jpeg;
  ASSERT_NO_THROW(jpeg.LoadFromMemory(data));
  EXPECT_EQ(jpeg.Width(), 60000);
  EXPECT_EQ(jpeg.Height(), 60000);
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  try {
    jpeg.DecodeInto(bitmap);
    ADD_FAILURE() << "a 60000 x 60000 picture was decoded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(std::string(error.what()), "Picture too large: 60000 x 60000 pixels");
  }
  EXPECT_TRUE(bitmap.Empty());
}

// A file that cannot be read gives "Cannot open file <name>".
TEST(JpegImageTest, UnreadableFileCannotBeOpened) {
  TempDir dir;
  const std::string names[] = {(dir.Path() / "missing.jpg").string(),
                               (dir.Path()).string()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TJPEGImage jpeg;
    try {
      jpeg.LoadFromFile(name);
      ADD_FAILURE() << "loaded";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + name);
    }
  }
}

// A decoder that never loaded anything gives an empty picture, replacing what the bitmap held.
TEST(JpegImageTest, NothingLoadedDecodesToEmptyPicture) {
  TJPEGImage jpeg;
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  ASSERT_NO_THROW(jpeg.DecodeInto(bitmap));
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
