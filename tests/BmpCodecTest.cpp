// BMP reader and writer: the conformance pictures against their reference renderings, small built
// files for the faults the pictures do not pin down, and the writer's round trip and failure modes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "decoders/BmpReader.h"
#include "decoders/PictureRead.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "writers/BmpWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kInvalid = "Bitmap image is not valid";
constexpr const char* kShort = "Stream read error";
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Reference pictures: PPM (P6) and PAM (P7, RGB_ALPHA), 8 bits a sample.

struct Reference {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, top row first
  std::vector<std::uint8_t> alpha;    // 255 for PPM
};

std::optional<Reference> ReadPnm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  Reference ref;
  int depth = 3;
  int maxval = 0;
  if (magic == "P6") {
    in >> ref.width >> ref.height >> maxval;
    in.get();
  } else if (magic == "P7") {
    for (std::string key; in >> key && key != "ENDHDR";) {
      if (key == "WIDTH")
        in >> ref.width;
      else if (key == "HEIGHT")
        in >> ref.height;
      else if (key == "DEPTH")
        in >> depth;
      else if (key == "MAXVAL")
        in >> maxval;
      else
        in.ignore(INT_MAX, '\n');
    }
    in.get();
  }
  if (!in || maxval != 255 || ref.width <= 0 || ref.height <= 0 || (depth != 3 && depth != 4))
    return std::nullopt;
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(ref.width) * ref.height * depth);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  if (!in) return std::nullopt;
  for (std::size_t at = 0; at < samples.size(); at += depth) {
    ref.pixels.push_back(0xFF000000u | (samples[at] << 16) | (samples[at + 1] << 8) |
                         samples[at + 2]);
    ref.alpha.push_back(depth == 4 ? samples[at + 3] : 255);
  }
  return ref;
}

// Compares bitmap with the first reference where that is opaque and, when a second reference is
// given, only where the two references agree (pixels a format leaves undefined). Returns a
// description of the mismatches, empty when there are none.
std::string CompareWithReferences(const TBitmap& bitmap, const std::vector<Reference>& refs,
                                  int tolerance) {
  const Reference& ref = refs.front();
  if (bitmap.Width() != ref.width || bitmap.Height() != ref.height) {
    return "size " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) +
           ", reference " + std::to_string(ref.width) + "x" + std::to_string(ref.height);
  }
  long mismatches = 0;
  std::ostringstream first;
  for (int y = 0; y < ref.height; ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < ref.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * ref.width + x;
      if (ref.alpha[at] != 255) continue;
      if (refs.size() > 1 && refs[1].pixels[at] != ref.pixels[at]) continue;
      for (int shift = 0; shift < 24; shift += 8) {
        const int got = (row[x] >> shift) & 0xFF;
        const int want = (ref.pixels[at] >> shift) & 0xFF;
        if (std::abs(got - want) <= tolerance) continue;
        if (mismatches++ == 0)
          first << "first at (" << x << ", " << y << "): got " << std::hex << row[x] << ", want "
                << ref.pixels[at] << std::dec;
        break;
      }
    }
  }
  if (mismatches == 0) return "";
  return std::to_string(mismatches) + " pixels differ; " + first.str();
}

// ---- The conformance table (expected.tsv), one case per BMP row.

struct FixtureRow {
  std::string path;
  std::string expect;
  int width = 0;
  int height = 0;
  std::vector<std::string> references;  // PNM copies, relative to the picture folder
  std::string notes;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

std::vector<FixtureRow> ReadFixtureRows() {
  std::vector<FixtureRow> rows;
  if (FixturesDir().empty()) return rows;
  std::ifstream in(FixturesDir() / "expected.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = Split(line, '\t');
    if (cells.size() < 7 || !cells[0].ends_with(".bmp")) continue;
    FixtureRow row{cells[0], cells[3], 0, 0, {}, cells.size() > 8 ? cells[8] : ""};
    if (!cells[4].empty()) row.width = std::stoi(cells[4]);
    if (!cells[5].empty()) row.height = std::stoi(cells[5]);
    const std::size_t bar = cells[6].find("|| ");
    if (bar != std::string::npos) row.references = Split(cells[6].substr(bar + 3), ';');
    rows.push_back(row);
  }
  return rows;
}

// "+-N" in the notes is the allowed difference per channel; without it, a mask layout with a 5- or
// 6-bit colour channel ("6-17-5-4") allows 1, as references widen those by a different rounding.
int ToleranceFromNotes(const std::string& notes) {
  const auto isDigit = [&](std::size_t at) {
    return at < notes.size() && std::isdigit(static_cast<unsigned char>(notes[at]));
  };
  for (std::size_t at = notes.find("+-"); at != std::string::npos; at = notes.find("+-", at + 1)) {
    if (isDigit(at + 2)) return std::stoi(notes.substr(at + 2));
  }
  // The first "A-B-C" of numbers is a mask layout.
  for (std::size_t start = 0; start < notes.size(); ++start) {
    if (!isDigit(start) || (start > 0 && isDigit(start - 1))) continue;
    std::vector<std::string> fields;
    std::size_t pos = start;
    while (fields.size() < 3) {
      std::size_t end = pos;
      while (isDigit(end)) ++end;
      if (end == pos) break;
      fields.push_back(notes.substr(pos, end - pos));
      if (fields.size() == 3 || end >= notes.size() || notes[end] != '-') break;
      pos = end + 1;
    }
    if (fields.size() < 3) continue;
    for (const std::string& field : fields) {
      if (field == "5" || field == "6") return 1;
    }
    return 0;
  }
  return 0;
}

std::string CaseName(const testing::TestParamInfo<FixtureRow>& row) {
  std::string name = row.param.path;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class BmpConformance : public testing::TestWithParam<FixtureRow> {
 protected:
  // Loads the row's file; returns the error message, empty when it loaded.
  std::string Load(TBitmap& bitmap) {
    try {
      ReadPictureFile((FixturesDir() / GetParam().path).string(), PictureFormat::Bmp, bitmap);
    } catch (const Exception& error) {
      return error.what();
    }
    return "";
  }

  void ExpectMatchesReferences(const TBitmap& bitmap) {
    const FixtureRow& row = GetParam();
    if (row.references.empty()) return;
    std::vector<Reference> refs;
    for (const std::string& name : row.references) {
      std::optional<Reference> ref = ReadPnm(FixturesDir() / name);
      ASSERT_TRUE(ref.has_value()) << "unreadable reference " << name;
      refs.push_back(*ref);
    }
    if (refs.size() > 1) refs.resize(2);  // the two renderings of undefined pixels
    EXPECT_EQ(CompareWithReferences(bitmap, refs, ToleranceFromNotes(row.notes)), "");
  }
};

// Each picture meets its row's expectation: the reference pixels, the exact error, or no crash.
TEST_P(BmpConformance, MeetsExpectation) {
  const FixtureRow& row = GetParam();
  SCOPED_TRACE(row.path + ": " + row.notes);
  TBitmap bitmap;
  const std::string error = Load(bitmap);
  if (row.expect == "decode" || row.expect == "decode?") {
    ASSERT_EQ(error, "");
    ASSERT_EQ(bitmap.Width(), row.width);
    ASSERT_EQ(bitmap.Height(), row.height);
    ExpectMatchesReferences(bitmap);
  } else if (row.expect == "invalid") {
    EXPECT_EQ(error, kInvalid);
  } else if (row.expect == "short") {
    EXPECT_EQ(error, kShort);
  } else if (row.expect == "empty") {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
  } else if (row.expect == "invalid?" || row.expect == "robust") {
    // Either outcome passes; a picture we do produce must still be the right one.
    if (error.empty()) ExpectMatchesReferences(bitmap);
  } else {
    FAIL() << "unknown expectation " << row.expect;
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BmpConformance);
INSTANTIATE_TEST_SUITE_P(Pictures, BmpConformance, testing::ValuesIn(ReadFixtureRows()), CaseName);

// The picture set is there when the test is run as registered; its absence must be visible.
TEST(BmpConformanceSet, IsPresent) {
  if (FixturesDir().empty()) GTEST_SKIP() << "no picture folder given: conformance cases not run";
  EXPECT_GT(ReadFixtureRows().size(), 90u);
}

// ---- Small built files.

struct Fields {
  std::int32_t biWidth = 2;
  std::int32_t biHeight = 2;
  std::uint16_t biBitCount = 24;
  std::uint32_t biCompression = 0;
  std::uint32_t biClrUsed = 0;
  std::uint16_t biPlanes = 1;
  std::uint32_t biSize = 40;
  std::uint32_t tableBytes = 0;   // masks and colour table between the headers and the pixels
  std::uint16_t bfType = 0x4D42;  // "BM"
};

constexpr void PutLe(std::uint8_t* out, std::uint32_t value, int bytes) {
  for (int index = 0; index < bytes; ++index)
    out[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// "BM" file header and a BITMAPINFOHEADER-shaped info header of biSize bytes (the fields beyond 40
// stay zero) at the start of out.
constexpr void PutHeaders(const Fields& f, std::uint8_t* out) {
  PutLe(out, f.bfType, 2);
  PutLe(out + 10, 14 + f.biSize + f.tableBytes, 4);  // bfOffBits
  PutLe(out + 14, f.biSize, 4);
  PutLe(out + 18, static_cast<std::uint32_t>(f.biWidth), 4);
  PutLe(out + 22, static_cast<std::uint32_t>(f.biHeight), 4);
  PutLe(out + 26, f.biPlanes, 2);
  PutLe(out + 28, f.biBitCount, 2);
  PutLe(out + 30, f.biCompression, 4);
  PutLe(out + 46, f.biClrUsed, 4);
}

// A whole file: headers of a 40-byte info header, then body (masks, colour table, pixels).
template <std::size_t BodySize>
constexpr std::array<std::uint8_t, 54 + BodySize> MakeBmp(
    const Fields& fields, const std::array<std::uint8_t, BodySize>& body) {
  std::array<std::uint8_t, 54 + BodySize> file{};
  PutHeaders(fields, file.data());
  for (std::size_t index = 0; index < BodySize; ++index) file[54 + index] = body[index];
  return file;
}

template <std::size_t Size>
void Decode(const std::array<std::uint8_t, Size>& file, TBitmap& bitmap) {
  DecodeBmp(file.data(), file.size(), bitmap);
}

std::string DecodeError(const std::vector<std::uint8_t>& file) {
  TBitmap bitmap;
  try {
    DecodeBmp(file.data(), file.size(), bitmap);
  } catch (const Exception& error) {
    return error.what();
  }
  return "";
}

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// A 3-entry colour table (B, G, R, 0 each: 0 red, 1 green, 2 blue) followed by pixel bytes.
template <std::size_t PixelBytes>
constexpr std::array<std::uint8_t, 12 + PixelBytes> AfterTable(
    const std::array<std::uint8_t, PixelBytes>& pixels) {
  std::array<std::uint8_t, 12 + PixelBytes> body{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF,
                                                 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};
  for (std::size_t index = 0; index < PixelBytes; ++index) body[12 + index] = pixels[index];
  return body;
}

// A picture declaring 50000 x 50000 in a 60-byte file is refused before anything is allocated: the
// bitmap it was to go into keeps its old picture.
TEST(BmpReader, RefusesSizeBombBeforeAllocating) {
  constexpr auto kBomb =
      MakeBmp({.biWidth = 50000, .biHeight = 50000}, std::array<std::uint8_t, 6>{});
  static_assert(kBomb.size() == 60);
  TBitmap bitmap;
  FillBitmap(bitmap, 3, 2, 0x0000FF);
  try {
    Decode(kBomb, bitmap);
    FAIL() << "a 10 GB picture was accepted";
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Picture too large: 50000 x 50000 pixels");
  }
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(CountPixels(bitmap, 0x0000FF, 0, 0, 3, 2), 6);
}

// A file cut inside its pixel data keeps the pixels it has; the rest, down to the last partial
// pixel, is white.
TEST(BmpReader, TruncatedPixelDataLeavesWhite) {
  // 2 x 2, 24 bits, bottom-up: the bottom row (8 bytes with padding) and 5 bytes of the top row.
  constexpr auto kCut = MakeBmp(
      {},
      std::array<std::uint8_t, 13>{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // bottom: red, green
                                   0xFF, 0x00, 0x00, 0x11, 0x22});  // top: blue, then 2 of 3 bytes
  static_assert(kCut.size() == 54 + 8 + 5);
  TBitmap bitmap;
  Decode(kCut, bitmap);
  ASSERT_EQ(bitmap.Width(), 2);
  ASSERT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.ScanLine(1)[0], kRed);
  EXPECT_EQ(bitmap.ScanLine(1)[1], kGreen);
  EXPECT_EQ(bitmap.ScanLine(0)[0], kBlue);
  EXPECT_EQ(bitmap.ScanLine(0)[1], kWhite);
}

// Colour-table indices the table does not cover come out black.
TEST(BmpReader, IndexBeyondColourTableIsBlack) {
  // 4 x 1, 8 bits, a 3-entry table; indices 0, 2, 3, 255.
  constexpr auto kFile =
      MakeBmp({.biWidth = 4, .biHeight = 1, .biBitCount = 8, .biClrUsed = 3, .tableBytes = 12},
              AfterTable(std::array<std::uint8_t, 4>{0, 2, 3, 255}));
  static_assert(kFile.size() == 54 + 12 + 4);
  TBitmap bitmap;
  Decode(kFile, bitmap);
  ASSERT_EQ(bitmap.Width(), 4);
  const std::uint32_t* row = bitmap.ScanLine(0);
  EXPECT_EQ(row[0], kRed);
  EXPECT_EQ(row[1], kBlue);
  EXPECT_EQ(row[2], kBlack);
  EXPECT_EQ(row[3], kBlack);
}

// Runs, absolute runs and deltas that would leave the row or the picture are clipped: nothing
// spills into the next row, and pixels never reached stay white.
TEST(BmpReader, RleOverflowIsClipped) {
  // 4 x 2 RLE8, bottom-up. Bottom row: a run of 9 red (clipped at 4). Top row: an absolute run of
  // 5 (green, blue, green, blue, green) clipped at 4, then a delta far past the row's end and a
  // run of blue that must land nowhere.
  constexpr auto kRle8 =
      MakeBmp({.biWidth = 4,
               .biHeight = 2,
               .biBitCount = 8,
               .biCompression = 1,
               .biClrUsed = 3,
               .tableBytes = 12},
              AfterTable(std::array<std::uint8_t, 20>{9, 0, 0, 0, 0,   5, 1, 2, 1, 2,
                                                      1, 0, 0, 2, 200, 0, 3, 2, 0, 1}));
  static_assert(kRle8.size() == 54 + 12 + 20);
  TBitmap bitmap;
  Decode(kRle8, bitmap);
  ASSERT_EQ(bitmap.Width(), 4);
  ASSERT_EQ(bitmap.Height(), 2);
  const std::uint32_t* bottom = bitmap.ScanLine(1);
  const std::uint32_t* top = bitmap.ScanLine(0);
  EXPECT_EQ(std::vector<std::uint32_t>(bottom, bottom + 4),
            (std::vector<std::uint32_t>{kRed, kRed, kRed, kRed}));
  EXPECT_EQ(std::vector<std::uint32_t>(top, top + 4),
            (std::vector<std::uint32_t>{kGreen, kBlue, kGreen, kBlue}));
}

// RLE4: runs alternate the two nibbles, a delta skips pixels (left white), an early end of bitmap
// leaves the rest white.
TEST(BmpReader, Rle4DeltaAndEarlyEndLeaveWhite) {
  // 5 x 2 RLE4, bottom-up. Bottom row: run of 3 of nibbles (0, 1): red, green, red; delta (1, 0);
  // run of 3 of (2, 2) clipped to the last pixel. Then end of bitmap: the top row stays white.
  constexpr auto kRle4 =
      MakeBmp({.biWidth = 5,
               .biHeight = 2,
               .biBitCount = 4,
               .biCompression = 2,
               .biClrUsed = 3,
               .tableBytes = 12},
              AfterTable(std::array<std::uint8_t, 10>{3, 0x01, 0, 2, 1, 0, 3, 0x22, 0, 1}));
  static_assert(kRle4.size() == 54 + 12 + 10);
  TBitmap bitmap;
  Decode(kRle4, bitmap);
  ASSERT_EQ(bitmap.Width(), 5);
  const std::uint32_t* bottom = bitmap.ScanLine(1);
  EXPECT_EQ(std::vector<std::uint32_t>(bottom, bottom + 5),
            (std::vector<std::uint32_t>{kRed, kGreen, kRed, kWhite, kBlue}));
  EXPECT_EQ(CountPixels(bitmap, clWhite, 0, 0, 5, 1), 5);
}

// Bit-field channels of any width are widened exactly (value * 255 / max, rounded), not shifted.
TEST(BmpReader, BitFieldsScaleExactly) {
  // 2 x 1, 16 bits, masks red 0xC000 (2 bits), green 0x3800 (3 bits), blue 0x0001 (1 bit).
  constexpr auto kFile =
      MakeBmp({.biWidth = 2, .biHeight = 1, .biBitCount = 16, .biCompression = 3, .tableBytes = 12},
              std::array<std::uint8_t, 16>{0x00, 0xC0, 0, 0, 0x00, 0x38, 0, 0, 0x01, 0, 0, 0, 0x01,
                                           0x48, 0x00, 0xF0});  // pixels 0x4801 and 0xF000
  static_assert(kFile.size() == 54 + 12 + 4);
  TBitmap bitmap;
  Decode(kFile, bitmap);
  ASSERT_EQ(bitmap.Width(), 2);
  // 0x4801: red 1/3 -> 85, green 1/7 -> 36, blue 1 -> 255. 0xF000: red 3 -> 255, green 6/7 -> 219.
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0xFF5524FFu);
  EXPECT_EQ(bitmap.ScanLine(0)[1], 0xFFFFDB00u);
}

struct HeaderFault {
  const char* name;
  Fields fields;
  std::vector<std::uint8_t> body;
  std::size_t keepBytes;  // the file is cut to this length; 0 keeps it whole
  const char* error;
};

std::vector<std::uint8_t> Build(const HeaderFault& fault) {
  std::vector<std::uint8_t> file(14 + std::max<std::size_t>(fault.fields.biSize, 40));
  PutHeaders(fault.fields, file.data());
  file.resize(14 + fault.fields.biSize);
  file.insert(file.end(), fault.body.begin(), fault.body.end());
  if (fault.keepBytes != 0) file.resize(fault.keepBytes);
  return file;
}

const std::vector<std::uint8_t> kPixels2x2(16, 0x80);

// Each header fault gives its exact error (and a sound header next to them decodes).
TEST(BmpReader, HeaderFaultsGiveTheirError) {
  const HeaderFault faults[] = {
      {"sound 2 x 2", {}, kPixels2x2, 0, ""},
      {"one byte", {}, {}, 1, kShort},
      {"ends inside file header", {}, {}, 10, kShort},
      {"ends inside info header", {}, {}, 30, kShort},
      {"not BM", {.bfType = 0x4142}, kPixels2x2, 0, kInvalid},
      {"info header 66 bytes", {.biSize = 66}, kPixels2x2, 0, kInvalid},
      {"info header 8 bytes", {.biSize = 8}, kPixels2x2, 0, kInvalid},
      {"width 0", {.biWidth = 0}, kPixels2x2, 0, kInvalid},
      {"width negative", {.biWidth = -2}, kPixels2x2, 0, kInvalid},
      {"height 0", {.biHeight = 0}, kPixels2x2, 0, kInvalid},
      {"height INT_MIN", {.biHeight = INT_MIN}, kPixels2x2, 0, kInvalid},
      {"planes 2", {.biPlanes = 2}, kPixels2x2, 0, kInvalid},
      {"2 bits", {.biBitCount = 2}, kPixels2x2, 0, kInvalid},
      {"64 bits", {.biBitCount = 64}, kPixels2x2, 0, kInvalid},
      {"RLE8 at 4 bits", {.biBitCount = 4, .biCompression = 1}, kPixels2x2, 0, kInvalid},
      {"bit-fields at 24 bits", {.biCompression = 3, .tableBytes = 12}, kPixels2x2, 0, kInvalid},
      {"BI_JPEG", {.biCompression = 4}, kPixels2x2, 0, kInvalid},
      {"BI_PNG", {.biCompression = 5}, kPixels2x2, 0, kInvalid},
      {"overlapping masks",
       {.biBitCount = 16, .biCompression = 3, .tableBytes = 12},
       {0x00, 0xF8, 0, 0, 0x00, 0x0F, 0, 0, 0x1F, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
       0,
       kInvalid},
      {"broken mask",
       {.biBitCount = 16, .biCompression = 3, .tableBytes = 12},
       {0x00, 0xA8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
       0,
       kInvalid},
      {"mask wider than pixel",
       {.biBitCount = 16, .biCompression = 3, .tableBytes = 12},
       {0x00, 0x00, 0x1F, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
       0,
       kInvalid},
      {"no colour masks",
       {.biBitCount = 16, .biCompression = 3, .tableBytes = 12},
       std::vector<std::uint8_t>(20, 0),
       0,
       kInvalid},
      {"ends inside masks",
       {.biBitCount = 16, .biCompression = 3, .tableBytes = 12},
       {0x00, 0x7C, 0, 0, 0xE0, 0x03},
       0,
       kShort},
      {"ends inside colour table",
       {.biBitCount = 8, .biClrUsed = 16, .tableBytes = 64},
       std::vector<std::uint8_t>(40, 0),
       0,
       kShort},
  };
  for (const HeaderFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    EXPECT_EQ(DecodeError(Build(fault)), fault.error);
  }
}

// A zero-length buffer is an empty picture, not an error.
TEST(BmpReader, ZeroBytesGiveEmptyPicture) {
  TBitmap bitmap;
  FillBitmap(bitmap, 2, 2, clRed);
  DecodeBmp(nullptr, 0, bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

// Files that cannot be opened name themselves in the error.
TEST(BmpReader, UnopenableFileNamesItself) {
  TempDir dir;
  for (const fs::path& path : {dir.Path() / "missing.bmp", dir.Path()}) {
    SCOPED_TRACE(path.string());
    TBitmap bitmap;
    try {
      ReadPictureFile(path.string(), PictureFormat::Bmp, bitmap);
      FAIL() << "no error";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + path.string());
    }
  }
}

// ---- The writer.

std::uint32_t PatternPixel(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>((x * 37 + y * 11) % 256) << 16 |
         static_cast<std::uint32_t>((x * 5 + y * 91) % 256) << 8 |
         static_cast<std::uint32_t>((x ^ y) * 29 % 256);
}

void FillPattern(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = PatternPixel(x, y);
  }
}

long CountEntries(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (std::uint32_t{bytes[at + 3]} << 24);
}

// Written files are 24-bit bottom-up BI_RGB with exact sizes and read back pixel for pixel, at
// every row padding (widths 1 to 4) and at a size that spans several write chunks.
TEST(BmpWriter, RoundTrips) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 5}, {1600, 700}};
  TempDir dir;
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TBitmap original;
    FillPattern(original, width, height);
    const fs::path path = dir.Path() / "round.bmp";
    WriteBmpFile(path.string(), original);
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), 54 + stride * height);
    EXPECT_EQ(Le32(bytes, 2), bytes.size());            // bfSize
    EXPECT_EQ(Le32(bytes, 10), 54u);                    // bfOffBits
    EXPECT_EQ(Le32(bytes, 22), std::uint32_t(height));  // biHeight > 0: bottom-up
    EXPECT_EQ(bytes[28], 24);                           // biBitCount
    EXPECT_EQ(Le32(bytes, 30), 0u);                     // BI_RGB
    EXPECT_EQ(Le32(bytes, 38), 2835u);                  // biXPelsPerMeter
    TBitmap copy;
    ReadPictureFile(path.string(), PictureFormat::Bmp, copy);
    ASSERT_EQ(copy.Width(), width);
    ASSERT_EQ(copy.Height(), height);
    long differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) differing += copy.ScanLine(y)[x] != PatternPixel(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
}

// A relative name lands in the current directory, replaces an older file and gets the usual
// permissions of a new file rather than those of a private temporary one.
TEST(BmpWriter, ReplacesFileInCurrentDirectory) {
  TempDir dir;
  const ScopedCurrentDir inside(dir.Path());
  std::ofstream(dir.Path() / "a.bmp") << "old content";
  const mode_t previousMask = ::umask(022);
  TBitmap bitmap;
  FillPattern(bitmap, 3, 3);
  WriteBmpFile("a.bmp", bitmap);
  ::umask(previousMask);
  TBitmap copy;
  ReadPictureFile("a.bmp", PictureFormat::Bmp, copy);
  EXPECT_EQ(copy.Width(), 3);
  struct stat info {};
  ASSERT_EQ(::stat("a.bmp", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(CountEntries(dir.Path()), 1);
}

// An empty bitmap writes the 54 header bytes of a 0 x 0 picture (which no reader, ours included,
// takes as a picture).
TEST(BmpWriter, EmptyBitmapWritesHeadersOnly) {
  TempDir dir;
  const fs::path path = dir.Path() / "empty.bmp";
  TBitmap empty;
  WriteBmpFile(path.string(), empty);
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(Le32(bytes, 18), 0u);
  EXPECT_EQ(Le32(bytes, 22), 0u);
  EXPECT_EQ(DecodeError(bytes), kInvalid);
}

struct WriteFailureCase {
  const char* name;
  const char* target;  // inside the test's folder
  bool readOnlyDirectory;
};

class BmpWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

// Where the file cannot be made, the error names it, an existing target keeps its content and no
// temporary file is left behind.
TEST_P(BmpWriteFailure, LeavesTargetAndNoTemporary) {
  const WriteFailureCase& c = GetParam();
  if (c.readOnlyDirectory && ::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir dir;
  fs::create_directories(dir.Path() / "taken" / "inside");
  fs::create_directories(dir.Path() / "locked");
  std::ofstream(dir.Path() / "locked" / "a.bmp") << "old content";
  TBitmap bitmap;
  FillPattern(bitmap, 5, 4);
  const fs::path target = dir.Path() / c.target;
  const fs::path parent = target.parent_path();
  if (c.readOnlyDirectory) fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
  const long before = fs::exists(parent) ? CountEntries(parent) : 0;
  try {
    WriteBmpFile(target.string(), bitmap);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + target.string());
  }
  if (fs::exists(parent)) {
    EXPECT_EQ(CountEntries(parent), before);
  }
  if (c.readOnlyDirectory) {
    EXPECT_EQ(ReadBytes(target).size(), std::string("old content").size());
  }
  EXPECT_TRUE(fs::is_directory(dir.Path() / "taken" / "inside"));
}

INSTANTIATE_TEST_SUITE_P(
    BmpWriter, BmpWriteFailure,
    testing::Values(WriteFailureCase{"MissingDirectory", "missing/a.bmp", false},
                    WriteFailureCase{"TargetIsADirectory", "taken", false},
                    WriteFailureCase{"ReadOnlyDirectory", "locked/a.bmp", true}),
    [](const testing::TestParamInfo<WriteFailureCase>& row) {
      return std::string(row.param.name);
    });

// Python with Pillow, when installed: Debian's own first, since a private Python may lack it.
std::string FindPythonWithPil() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// An independent decoder reads our files to the same pixels.
TEST(BmpWriter, ReadableByPillow) {
  const std::string python = FindPythonWithPil();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL not installed";
  TempDir dir;
  const fs::path bmp = dir.Path() / "written.bmp";
  const fs::path ppm = dir.Path() / "decoded.ppm";
  TBitmap bitmap;
  FillPattern(bitmap, 7, 5);
  WriteBmpFile(bmp.string(), bitmap);
  const std::string command = python +
                              " -c 'import sys; from PIL import Image; "
                              "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2])' '" +
                              bmp.string() + "' '" + ppm.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::optional<Reference> decoded = ReadPnm(ppm);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(CompareWithReferences(bitmap, {*decoded}, 0), "");
}

}  // namespace
