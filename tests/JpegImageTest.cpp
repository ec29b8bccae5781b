// The JPEG reader: every conformance JPEG against libjpeg's reference decode or its message code,
// plus small pictures encoded here for orientation, colour and size limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "JpegEncoder.h"
#include "TestSupport.h"
#include "decoders/JpegImage.h"
#include "exif/ExifOrientation.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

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

// The picture a quarter turn clockwise, as Exif Orientation 6 asks to show it.
Pnm TurnedRight(const Pnm& stored) {
  Pnm turned = stored;
  turned.width = stored.height;
  turned.height = stored.width;
  for (int y = 0; y < turned.height; ++y) {
    for (int x = 0; x < turned.width; ++x) {
      const std::size_t from =
          (static_cast<std::size_t>(stored.height - 1 - x) * stored.width + y) * stored.channels;
      const std::size_t to = (static_cast<std::size_t>(y) * turned.width + x) * stored.channels;
      std::copy_n(&stored.samples[from], stored.channels, &turned.samples[to]);
    }
  }
  return turned;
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
          &reference
               .samples[(static_cast<std::size_t>(y) * reference.width + x) * reference.channels];
      const int expected[3] = {sample[0], sample[reference.channels == 3 ? 1 : 0],
                               sample[reference.channels == 3 ? 2 : 0]};
      const int actual[3] = {static_cast<int>((row[x] >> 16) & 0xFF),
                             static_cast<int>((row[x] >> 8) & 0xFF),
                             static_cast<int>(row[x] & 0xFF)};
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
    // libjpeg's reference decode ignores Exif; ours turns a picture stored on its side upright.
    const bool turnedRight = row.path.find("exif-orientation-6") != std::string::npos;
    TJPEGImage jpeg;
    ASSERT_NO_THROW(jpeg.LoadFromFile((FixturesDir() / row.path).string()));
    EXPECT_EQ(jpeg.Width(), turnedRight ? row.height : row.width);
    EXPECT_EQ(jpeg.Height(), turnedRight ? row.width : row.height);
    TBitmap bitmap;
    ASSERT_NO_THROW(jpeg.DecodeInto(bitmap));
    Pnm reference;
    ASSERT_TRUE(ReadPnm(FixturesDir() / row.reference, reference)) << row.reference;
    if (turnedRight) reference = TurnedRight(reference);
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
      {"greyscale", 1, false, RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170),
       RGB(255, 255, 255)},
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
    ASSERT_NO_THROW(jpeg.LoadFromMemory(
        EncodeJpeg(kWidth, kHeight, FinestJpeg(c.components, c.progressive), quadrantColour)));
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
  std::vector<std::uint8_t> data =
      EncodeJpeg(16, 16, FinestJpeg(3, false), [](int, int) { return clRed; });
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
  const std::string names[] = {(dir.Path() / "missing.jpg").string(), (dir.Path()).string()};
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

// ---- Exif orientation
// ----------------------------------------------------------------------------

struct IfdEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // a SHORT sits in the first two bytes of the field
};

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

// An APP1 payload: "Exif\0\0", a TIFF header in the given byte order, IFD0 at offset 8 holding
// entries, and nextIfd as its link to the next IFD.
std::vector<std::uint8_t> ExifPayload(bool littleEndian, const std::vector<IfdEntry>& entries,
                                      std::uint32_t nextIfd = 0) {
  std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
      const int shift = littleEndian ? 8 * k : 8 * (bytes - 1 - k);
      out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  out.push_back(littleEndian ? 'I' : 'M');
  out.push_back(littleEndian ? 'I' : 'M');
  put(42, 2);
  put(8, 4);
  put(static_cast<std::uint32_t>(entries.size()), 2);
  for (const IfdEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.type, 2);
    put(entry.count, 4);
    if (entry.type == kShort) {
      put(entry.value, 2);
      put(0, 2);
    } else {
      put(entry.value, 4);
    }
  }
  put(nextIfd, 4);
  return out;
}

// The JPEG with an APP1 segment of payload put right after its SOI.
std::vector<std::uint8_t> WithApp1(std::vector<std::uint8_t> jpeg,
                                   const std::vector<std::uint8_t>& payload) {
  const std::size_t length = payload.size() + 2;
  std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// The upright picture every orientation must give: 48 x 32, four quadrants of different colours,
// so that each of the eight turns and mirrors is told from the others.
constexpr int kUprightWidth = 48;
constexpr int kUprightHeight = 32;

TColor UprightColour(int x, int y) {
  if (y < kUprightHeight / 2) return x < kUprightWidth / 2 ? clRed : RGB(0, 255, 0);
  return x < kUprightWidth / 2 ? clBlue : clWhite;
}

struct OrientationCase {
  const char* name;
  int orientation;
  // Where stored pixel (x, y) of a storedWidth x storedHeight picture is seen, as the Exif
  // standard words it ("the 0th row is the visual right-hand side", ...).
  std::function<std::pair<int, int>(int x, int y, int storedWidth, int storedHeight)> seenAt;
};

void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class ExifOrientationTest : public testing::TestWithParam<OrientationCase> {};

// One picture stored in each of the eight ways, with the Exif tag that says so, in either byte
// order, decodes to the same upright picture, pixel for pixel within JPEG noise.
TEST_P(ExifOrientationTest, EveryStoredWayGivesTheUprightPicture) {
  const OrientationCase& c = GetParam();
  const bool sideways = c.orientation >= 5;
  const int storedWidth = sideways ? kUprightHeight : kUprightWidth;
  const int storedHeight = sideways ? kUprightWidth : kUprightHeight;
  const auto storedColour = [&](int x, int y) {
    const auto [seenX, seenY] = c.seenAt(x, y, storedWidth, storedHeight);
    return UprightColour(seenX, seenY);
  };
  const std::vector<std::uint8_t> stored =
      EncodeJpeg(storedWidth, storedHeight, FinestJpeg(3, false), storedColour);
  for (const bool littleEndian : {true, false}) {
    SCOPED_TRACE(littleEndian ? "little-endian Exif" : "big-endian Exif");
    TJPEGImage jpeg;
    ASSERT_NO_THROW(jpeg.LoadFromMemory(WithApp1(
        stored, ExifPayload(littleEndian, {{kOrientation, kShort, 1,
                                            static_cast<std::uint32_t>(c.orientation)}}))));
    EXPECT_EQ(static_cast<int>(jpeg.Orientation()), c.orientation);
    EXPECT_EQ(jpeg.Width(), kUprightWidth);
    EXPECT_EQ(jpeg.Height(), kUprightHeight);
    TBitmap bitmap;
    ASSERT_NO_THROW(jpeg.DecodeInto(bitmap));
    ASSERT_EQ(bitmap.Width(), kUprightWidth);
    ASSERT_EQ(bitmap.Height(), kUprightHeight);
    long mismatches = 0;
    for (int y = 0; y < kUprightHeight; ++y) {
      for (int x = 0; x < kUprightWidth; ++x) {
        const TColor want = UprightColour(x, y);
        const TColor got = bitmap.Pixel(x, y);
        const bool near = std::abs(GetRValue(got) - GetRValue(want)) <= 8 &&
                          std::abs(GetGValue(got) - GetGValue(want)) <= 8 &&
                          std::abs(GetBValue(got) - GetBValue(want)) <= 8;
        if (!near && mismatches++ == 0)
          ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EightWays, ExifOrientationTest,
    testing::Values(
        OrientationCase{"Upright", 1,
                        [](int x, int y, int, int) {
                          return std::pair{x, y};
                        }},
        OrientationCase{"Mirrored", 2,
                        [](int x, int y, int w, int) {
                          return std::pair{w - 1 - x, y};
                        }},
        OrientationCase{"UpsideDown", 3,
                        [](int x, int y, int w, int h) {
                          return std::pair{w - 1 - x, h - 1 - y};
                        }},
        OrientationCase{"Flipped", 4,
                        [](int x, int y, int, int h) {
                          return std::pair{x, h - 1 - y};
                        }},
        // 5: the 0th row is the visual left-hand side, the 0th column the visual top.
        OrientationCase{"Transposed", 5,
                        [](int x, int y, int, int) {
                          return std::pair{y, x};
                        }},
        // 6: the 0th row is the visual right-hand side, the 0th column the visual top.
        OrientationCase{"StoredTurnedLeft", 6,
                        [](int x, int y, int, int h) {
                          return std::pair{h - 1 - y, x};
                        }},
        // 7: the 0th row is the visual right-hand side, the 0th column the visual bottom.
        OrientationCase{"Transverse", 7,
                        [](int x, int y, int w, int h) {
                          return std::pair{h - 1 - y, w - 1 - x};
                        }},
        // 8: the 0th row is the visual left-hand side, the 0th column the visual bottom.
        OrientationCase{"StoredTurnedRight", 8,
                        [](int x, int y, int w, int) {
                          return std::pair{y, w - 1 - x};
                        }}),
    [](const testing::TestParamInfo<OrientationCase>& row) { return std::string(row.param.name); });

struct HostileExifCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> payload;
  int orientation;  // what it must give
};

void PrintTo(const HostileExifCase& c, std::ostream* os) { *os << c.name; }

class HostileExifTest : public testing::TestWithParam<HostileExifCase> {};

// Exif blocks built to mislead: each gives the orientation it holds, or "as stored", never a read
// outside the block or a loop; the picture around it decodes either way.
TEST_P(HostileExifTest, FailsSafe) {
  const std::vector<std::uint8_t> payload = GetParam().payload();
  EXPECT_EQ(static_cast<int>(OrientationFromApp1(payload.data(), payload.size())),
            GetParam().orientation);
  // Also straight from a buffer of exactly its size, so that the sanitizers see any read past it.
  const std::unique_ptr<std::uint8_t[]> exact = std::make_unique<std::uint8_t[]>(payload.size());
  std::copy(payload.begin(), payload.end(), exact.get());
  EXPECT_EQ(static_cast<int>(OrientationFromApp1(exact.get(), payload.size())),
            GetParam().orientation);

  TJPEGImage jpeg;
  ASSERT_NO_THROW(jpeg.LoadFromMemory(
      WithApp1(EncodeJpeg(24, 16, FinestJpeg(3, false), UprightColour), payload)));
  TBitmap bitmap;
  ASSERT_NO_THROW(jpeg.DecodeInto(bitmap));
  const bool sideways = GetParam().orientation >= 5;
  EXPECT_EQ(bitmap.Width(), sideways ? 16 : 24);
}

// An XMP block in an APP1 segment of its own before the Exif one does not hide the Exif
// orientation.
TEST(ExifInJpegTest, XmpSegmentBeforeExifIsPassedOver) {
  const std::string xmpHeader = "http://ns.adobe.com/xap/1.0/";
  std::vector<std::uint8_t> xmp(xmpHeader.begin(), xmpHeader.end());
  xmp.push_back(0);
  const std::vector<std::uint8_t> exif = ExifPayload(false, {{kOrientation, kShort, 1, 8}});
  // Each goes right after the SOI, so the XMP one, put in last, comes first.
  TJPEGImage jpeg;
  ASSERT_NO_THROW(jpeg.LoadFromMemory(
      WithApp1(WithApp1(EncodeJpeg(24, 16, FinestJpeg(3, false), UprightColour), exif), xmp)));
  EXPECT_EQ(jpeg.Orientation(), ExifOrientation::kTurnedRight);
  EXPECT_EQ(jpeg.Width(), 16);
  EXPECT_EQ(jpeg.Height(), 24);
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::vector<std::uint8_t> with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

// Offsets below count from the start of the payload: "Exif\0\0" is 6 bytes, the TIFF header 8 more,
// so IFD0's entry count is at 14 and its first entry at 16.
const IfdEntry kTurned{kOrientation, kShort, 1, 6};
const IfdEntry kOtherTag{0x010F, kShort, 1, 1};  // Make, any value

INSTANTIATE_TEST_SUITE_P(
    Blocks, HostileExifTest,
    testing::Values(
        HostileExifCase{"LittleEndianSix", [] { return ExifPayload(true, {kTurned}); }, 6},
        HostileExifCase{"BigEndianSix", [] { return ExifPayload(false, {kTurned}); }, 6},
        HostileExifCase{"AfterAnotherTag",
                        [] {
                          return ExifPayload(false, {kOtherTag, {kOrientation, kShort, 1, 3}});
                        },
                        3},
        HostileExifCase{"FirstOfTwoOrientationsCounts",
                        [] {
                          return ExifPayload(true, {{kOrientation, kShort, 1, 3}, kTurned});
                        },
                        3},
        HostileExifCase{"NotExif",
                        [] {
                          return Patched(ExifPayload(true, {kTurned}), 0, {'X', 'M', 'P'});
                        },
                        1},
        HostileExifCase{"CutInsideTheTiffHeader",
                        [] {
                          auto bytes = ExifPayload(true, {kTurned});
                          bytes.resize(10);
                          return bytes;
                        },
                        1},
        HostileExifCase{"UnknownByteOrder",
                        [] {
                          return Patched(ExifPayload(true, {kTurned}), 6, {'I', 'M'});
                        },
                        1},
        HostileExifCase{"NotFortyTwo",
                        [] {
                          return Patched(ExifPayload(true, {kTurned}), 8, {43, 0});
                        },
                        1},
        HostileExifCase{
            "IfdOffsetPastTheEnd",
            [] {
              return Patched(ExifPayload(true, {kTurned}), 10, {0xF0, 0xFF, 0xFF, 0xFF});
            },
            1},
        HostileExifCase{"IfdOffsetAtTheLastByte",
                        [] {
                          return Patched(ExifPayload(false, {kTurned}), 10, {0, 0, 0, 25});
                        },
                        1},
        HostileExifCase{"IfdAtTheTiffHeaderItself",
                        [] {
                          return Patched(ExifPayload(true, {kTurned}), 10, {0, 0, 0, 0});
                        },
                        1},
        HostileExifCase{"EntryCountPastTheEnd",
                        [] {
                          return Patched(ExifPayload(true, {kOtherTag}), 14, {0xFF, 0xFF});
                        },
                        1},
        HostileExifCase{"OrientationEntryCutShort",
                        [] {
                          auto bytes = ExifPayload(false, {kOtherTag, kTurned});
                          bytes.resize(bytes.size() - 4 - 3);  // the link, then part of the entry
                          return bytes;
                        },
                        1},
        HostileExifCase{"NextIfdLoopsToItself", [] { return ExifPayload(true, {kOtherTag}, 8); },
                        1},
        HostileExifCase{"OrientationOnlyInIfd1",
                        [] {
                          // IFD0 (one entry, 18 bytes) links to an IFD1 right after it that holds
                          // the tag.
                          auto bytes = ExifPayload(false, {kOtherTag}, 8 + 2 + 12 + 4);
                          const auto ifd1 = ExifPayload(false, {kTurned});
                          bytes.insert(bytes.end(), ifd1.begin() + 14, ifd1.end());
                          return bytes;
                        },
                        1},
        HostileExifCase{"LongInsteadOfShort",
                        [] {
                          return ExifPayload(true, {{kOrientation, kLong, 1, 6}});
                        },
                        1},
        HostileExifCase{"CountOfTwo",
                        [] {
                          return ExifPayload(false, {{kOrientation, kShort, 2, 6}});
                        },
                        1},
        HostileExifCase{"ValueZero",
                        [] {
                          return ExifPayload(true, {{kOrientation, kShort, 1, 0}});
                        },
                        1},
        HostileExifCase{"ValueNine",
                        [] {
                          return ExifPayload(false, {{kOrientation, kShort, 1, 9}});
                        },
                        1},
        HostileExifCase{"ValueWithHighBitsSet",
                        [] {
                          return ExifPayload(true, {{kOrientation, kShort, 1, 0x8006}});
                        },
                        1}),
    [](const testing::TestParamInfo<HostileExifCase>& row) { return std::string(row.param.name); });

// ---- Decoding at a reduced scale
// ----------------------------------------------------------------------------

struct ReducedCase {
  const char* name;
  int orientation;     // of a picture 800 x 600 upright
  DecodeSize least;    // asked of the upright picture
  DecodeSize decoded;  // what it must give, upright
};

void PrintTo(const ReducedCase& c, std::ostream* os) { *os << c.name; }

class ReducedDecodeTest : public testing::TestWithParam<ReducedCase> {};

// The largest of libjpeg's reductions that keeps the least size each way of the upright picture
// (sides rounded up, as libjpeg rounds them), the picture turned upright as at full size, and the
// picture's own size still what Width and Height say.
TEST_P(ReducedDecodeTest, KeepsTheLeastSizeOfTheUprightPicture) {
  const ReducedCase& c = GetParam();
  constexpr int kWide = 800;
  constexpr int kHigh = 600;
  const bool sideways = c.orientation >= 5;
  const auto quadrant = [](int x, int y) {
    if (y < kHigh / 2) return x < kWide / 2 ? clRed : RGB(0, 255, 0);
    return x < kWide / 2 ? clBlue : clWhite;
  };
  // Orientation 6 shows stored pixel (x, y) at (storedHeight - 1 - y, x).
  const std::vector<std::uint8_t> stored =
      sideways ? EncodeJpeg(kHigh, kWide, FinestJpeg(3, false),
                            [&](int x, int y) { return quadrant(kWide - 1 - y, x); })
               : EncodeJpeg(kWide, kHigh, FinestJpeg(3, false), quadrant);
  TJPEGImage jpeg;
  ASSERT_NO_THROW(jpeg.LoadFromMemory(WithApp1(
      stored,
      ExifPayload(true, {{kOrientation, kShort, 1, static_cast<std::uint32_t>(c.orientation)}}))));
  std::vector<DecodeSize> asked;
  TBitmap bitmap;
  ASSERT_NO_THROW(jpeg.DecodeInto(bitmap, [&](int width, int height) {
    asked.push_back({width, height});
    return c.least;
  }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Width, kWide);
  EXPECT_EQ(asked[0].Height, kHigh);
  EXPECT_EQ(bitmap.Width(), c.decoded.Width);
  EXPECT_EQ(bitmap.Height(), c.decoded.Height);
  EXPECT_EQ(jpeg.Width(), kWide);
  EXPECT_EQ(jpeg.Height(), kHigh);
  // Upright: the middle of each quadrant has its colour.
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  struct Probe {
    int x;
    int y;
    TColor colour;
  };
  const Probe probes[] = {{w / 4, h / 4, clRed},
                          {3 * w / 4, h / 4, RGB(0, 255, 0)},
                          {w / 4, 3 * h / 4, clBlue},
                          {3 * w / 4, 3 * h / 4, clWhite}};
  for (const Probe& probe : probes) {
    const TColor got = bitmap.Pixel(probe.x, probe.y);
    SCOPED_TRACE("at " + std::to_string(probe.x) + ", " + std::to_string(probe.y));
    EXPECT_NEAR(GetRValue(got), GetRValue(probe.colour), 8);
    EXPECT_NEAR(GetGValue(got), GetGValue(probe.colour), 8);
    EXPECT_NEAR(GetBValue(got), GetBValue(probe.colour), 8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ReducedDecodeTest,
    testing::Values(ReducedCase{"NothingAskedGivesAnEighth", 1, {0, 0}, {100, 75}},
                    ReducedCase{"ExactlyAQuarter", 1, {200, 150}, {200, 150}},
                    ReducedCase{"OnePixelMoreWidthTakesThreeEighths", 1, {201, 10}, {300, 225}},
                    ReducedCase{"HeightDecidesWhenItNeedsMore", 1, {10, 226}, {400, 300}},
                    ReducedCase{"SevenEighthsRoundedUp", 1, {601, 0}, {700, 525}},
                    ReducedCase{"MoreThanSevenEighthsIsTheWholePicture", 1, {701, 0}, {800, 600}},
                    ReducedCase{"MoreThanThePictureIsTheWholePicture", 1, {5000, 5000}, {800, 600}},
                    // Stored 600 x 800 on its side: the least size is of the upright picture.
                    ReducedCase{"StoredOnItsSideWidthDecides", 6, {301, 10}, {400, 300}},
                    ReducedCase{"StoredOnItsSideHeightDecides", 6, {10, 151}, {300, 225}}),
    [](const testing::TestParamInfo<ReducedCase>& row) { return std::string(row.param.name); });

}  // namespace
