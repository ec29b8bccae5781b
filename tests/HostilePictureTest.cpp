// Pictures built to hurt: headers that claim huge sizes in tiny files, pictures that are merely
// large, and the inputs the fuzzers once crashed on (tests/data/regress), all through LoadPicture.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "JpegEncoder.h"
#include "Picture.h"
#include "PrintSheet.h"
#include "TestSupport.h"
#include "decoders/BmpReader.h"
#include "decoders/JpegImage.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "printing/CapturePrinter.h"
#include "printing/Dib.h"
#include "printing/Printer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutLe(Bytes& out, std::size_t at, std::uint32_t value, int size) {
  for (int k = 0; k < size; ++k) out[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// A BMP with a 40-byte header and a 256-entry grey palette; pixel data as given.
Bytes BmpFile(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t compression,
              const Bytes& pixels) {
  const std::size_t paletteSize = bitCount <= 8 ? (std::size_t{4} << bitCount) : 0;
  const std::size_t offset = 14 + 40 + paletteSize;
  Bytes file(offset, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe(file, 2, static_cast<std::uint32_t>(offset + pixels.size()), 4);
  PutLe(file, 10, static_cast<std::uint32_t>(offset), 4);
  PutLe(file, 14, 40, 4);
  PutLe(file, 18, static_cast<std::uint32_t>(width), 4);
  PutLe(file, 22, static_cast<std::uint32_t>(height), 4);
  PutLe(file, 26, 1, 2);
  PutLe(file, 28, static_cast<std::uint32_t>(bitCount), 2);
  PutLe(file, 30, compression, 4);
  for (std::size_t index = 0; index < paletteSize / 4; ++index) {
    const auto grey = static_cast<std::uint8_t>(index);
    file[54 + 4 * index] = file[55 + 4 * index] = file[56 + 4 * index] = grey;
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// width x height of one grey level, JPEG-compressed; progressive when asked.
Bytes EncodeGreyJpeg(int width, int height, bool progressive) {
  return EncodeJpegRows(
      width, height, JpegSettings{.progressive = progressive},
      [width](int, std::uint8_t* samples) { std::fill_n(samples, width * 3, 90); });
}

// A small JPEG whose frame header is then made to claim width x height.
Bytes JpegClaiming(int width, int height, bool progressive) {
  Bytes file = EncodeGreyJpeg(16, 16, progressive);
  for (std::size_t at = 2; at + 9 < file.size(); ++at) {
    if (file[at] == 0xFF && (file[at + 1] == 0xC0 || file[at + 1] == 0xC2)) {
      file[at + 5] = static_cast<std::uint8_t>(height >> 8);
      file[at + 6] = static_cast<std::uint8_t>(height);
      file[at + 7] = static_cast<std::uint8_t>(width >> 8);
      file[at + 8] = static_cast<std::uint8_t>(width);
      return file;
    }
  }
  ADD_FAILURE() << "no frame header in the encoded picture";
  return file;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Loads the file as the composition does and returns the error text, or "" when it loaded.
std::string LoadError(const fs::path& path, std::unique_ptr<TBitmap>& picture) {
  PlainComposerHost host;
  try {
    LoadPicture(host, path.string(), picture);
  } catch (const Exception& error) {
    return error.what();
  }
  return "";
}

struct ChildOutcome {
  bool exitedNormally = false;
  long growthKiB = -1;  // peak resident size reached in the child minus the size it started with
  std::string message;
};

// Runs load in a child process, so that the peak resident size it reaches is its own and a crash or
// a kill for memory is reported instead of taking the test program with it.
ChildOutcome RunInChild(const std::function<std::string()>& load) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string message = load();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + message;
    if (::write(channel[1], report.data(), report.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[256];
  ssize_t got;
  while ((got = ::read(channel[0], chunk, sizeof chunk)) > 0)
    report.append(chunk, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildOutcome outcome;
  outcome.exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::size_t newline = report.find('\n');
  if (newline != std::string::npos) {
    outcome.growthKiB = std::stol(report.substr(0, newline));
    outcome.message = report.substr(newline + 1);
  }
  return outcome;
}

struct BombCase {
  const char* name;
  const char* fileName;
  std::function<Bytes()> make;
  std::string message;
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

class SizeBombTest : public testing::TestWithParam<BombCase> {};

// A tiny file claiming tens of thousands of pixels each way is refused by name before the picture
// is allocated: the load stays far below 200 MiB and leaves an empty picture.
TEST_P(SizeBombTest, RefusedWithinBoundedMemory) {
  const BombCase& c = GetParam();
  TempDir dir;
  const fs::path path = dir.Path() / c.fileName;
  WriteFile(path, c.make());
  ASSERT_LT(fs::file_size(path), 4096u) << "the bomb is meant to be tiny";

  const ChildOutcome outcome = RunInChild([&] {
    std::unique_ptr<TBitmap> picture;
    std::string message = LoadError(path, picture);
    if (!picture || !picture->Empty()) message += " (and the picture was not left empty)";
    return message;
  });

  std::string expected = c.message;
  const std::size_t size = expected.find("{size}");
  if (size != std::string::npos) expected.replace(size, 6, std::to_string(fs::file_size(path)));
  ASSERT_TRUE(outcome.exitedNormally) << "the load crashed or was killed";
  EXPECT_EQ(outcome.message, expected);
  EXPECT_GE(outcome.growthKiB, 0);
  EXPECT_LT(outcome.growthKiB, 200 * 1024)
      << "peak memory grew by " << outcome.growthKiB / 1024 << " MiB";
}

Bytes RleEndOfBitmap() { return {0, 1}; }

// Delta escapes down the left edge, past the last of rows, writing nothing.
Bytes RleDeltasOnly(int rows) {
  Bytes pixels;
  for (int y = 0; y < rows; y += 255) pixels.insert(pixels.end(), {0, 2, 0, 255});
  return pixels;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SizeBombTest,
    testing::Values(
        BombCase{"BmpUncompressed", "bomb.bmp",
                 [] { return BmpFile(30000, 30000, 24, 0, Bytes(64, 0)); },
                 "Picture too large: 30000 x 30000 pixels"},
        BombCase{"BmpTopDown", "bomb.bmp",
                 [] { return BmpFile(40000, -20000, 32, 0, Bytes(64, 0)); },
                 "Picture too large: 40000 x 20000 pixels"},
        BombCase{"BmpRle8EndsAtOnce", "bomb.bmp",
                 [] { return BmpFile(20000, 20000, 8, 1, RleEndOfBitmap()); },
                 "Picture too large: 20000 x 20000 pixels"},
        BombCase{"BmpLargestWidthAndHeight", "bomb.bmp",
                 [] { return BmpFile(0x7FFFFFFF, 0x7FFFFFFF, 1, 0, Bytes(64, 0)); },
                 "Picture too large: 2147483647 x 2147483647 pixels"},
        BombCase{"JpegBaseline", "bomb.jpg", [] { return JpegClaiming(30000, 30000, false); },
                 "Picture too large: 30000 x 30000 pixels"},
        BombCase{"JpegProgressive", "bomb.jpg", [] { return JpegClaiming(20000, 40000, true); },
                 "Picture too large: 20000 x 40000 pixels"},
        BombCase{"JpegLargestFrame", "bomb.jpeg", [] { return JpegClaiming(65500, 65500, true); },
                 "Picture too large: 65500 x 65500 pixels"},
        // Under the size limit, but with nothing behind the header.
        BombCase{
            "BmpOneColumnAtTheLimit", "bomb.bmp",
            [] { return BmpFile(1, 268435456, 24, 0, Bytes(12, 0)); },
            "Picture claims 1 x 268435456 pixels, more than its {size} bytes of data can hold"},
        BombCase{
            "BmpRle8UnderTheLimitEndsAtOnce", "bomb.bmp",
            [] { return BmpFile(16000, 16000, 8, 1, RleEndOfBitmap()); },
            "Picture claims 16000 x 16000 pixels, more than its {size} bytes of data can hold"},
        BombCase{
            "BmpRle8OnlyDeltas", "bomb.bmp",
            [] { return BmpFile(16000, 16000, 8, 1, RleDeltasOnly(16000)); },
            "Picture claims 16000 x 16000 pixels, more than its {size} bytes of data can hold"},
        BombCase{
            "JpegUnderTheLimitCutShort", "bomb.jpg",
            [] { return JpegClaiming(14423, 15872, false); },
            "Picture claims 14423 x 15872 pixels, more than its {size} bytes of data can hold"},
        BombCase{
            "JpegProgressiveUnderTheLimit", "bomb.jpg",
            [] { return JpegClaiming(16000, 16000, true); },
            "Picture claims 16000 x 16000 pixels, more than its {size} bytes of data can hold"}),
    [](const testing::TestParamInfo<BombCase>& row) { return std::string(row.param.name); });

// A picture of more than 64 MiB must bring at least a quarter of its pixels: cut short a little it
// still loads with the missing rows white, cut to less it is refused. Both storage kinds count what
// the file really holds.
struct CutCase {
  const char* name;
  bool rle;
  int percentOfRows;
  bool loads;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutShortTest : public testing::TestWithParam<CutCase> {};

// 5000 x 5000 (100 MB in memory) whose first rows in the file are palette entry 1 (grey 1), and
// which ends after the given share of its rows.
Bytes CutShortBmp(bool rle, int percentOfRows) {
  constexpr int kSide = 5000;
  const int rows = kSide * percentOfRows / 100;
  Bytes pixels;
  if (rle) {
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < kSide; x += 250) pixels.insert(pixels.end(), {250, 1});
      pixels.insert(pixels.end(), {0, 0});
    }
    pixels.insert(pixels.end(), {0, 1});
    return BmpFile(kSide, kSide, 8, 1, pixels);
  }
  const std::size_t stride = (kSide + 31) / 32 * 4;
  pixels.assign(stride * static_cast<std::size_t>(rows), 0xFF);
  return BmpFile(kSide, kSide, 1, 0, pixels);
}

TEST_P(CutShortTest, LoadsOnlyWithAQuarterOfItsPixels) {
  const CutCase& c = GetParam();
  TempDir dir;
  const fs::path path = dir.Path() / "cut.bmp";
  WriteFile(path, CutShortBmp(c.rle, c.percentOfRows));
  std::unique_ptr<TBitmap> picture;
  const std::string error = LoadError(path, picture);
  ASSERT_TRUE(picture);
  if (!c.loads) {
    EXPECT_EQ(error, "Picture claims 5000 x 5000 pixels, more than its " +
                         std::to_string(fs::file_size(path)) + " bytes of data can hold");
    EXPECT_TRUE(picture->Empty());
    return;
  }
  ASSERT_EQ(error, "");
  ASSERT_EQ(picture->Width(), 5000);
  EXPECT_EQ(picture->Pixel(4999, 4999), RGB(1, 1, 1)) << "the file's first row is the bottom one";
  EXPECT_EQ(picture->Pixel(0, 0), clWhite) << "rows the file does not reach stay white";
}

INSTANTIATE_TEST_SUITE_P(Bmp, CutShortTest,
                         testing::Values(CutCase{"UncompressedThirtyPercent", false, 30, true},
                                         CutCase{"UncompressedTwentyPercent", false, 20, false},
                                         CutCase{"Rle8ThirtyPercent", true, 30, true},
                                         CutCase{"Rle8TwentyPercent", true, 20, false}),
                         [](const testing::TestParamInfo<CutCase>& row) {
                           return std::string(row.param.name);
                         });

// 12000 x 9000 in 8-bit RLE: every row one run of grey 200 with a black run of 100 at its start,
// every 1000th row all white from palette entry 255.
Bytes LargeRleBmp(int width, int height) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t level = y % 1000 == 0 ? 255 : 200;
    int x = 0;
    if (level == 200) {
      pixels.insert(pixels.end(), {100, 0});
      x = 100;
    }
    while (x < width) {
      const int run = std::min(255, width - x);
      pixels.push_back(static_cast<std::uint8_t>(run));
      pixels.push_back(level);
      x += run;
    }
    pixels.insert(pixels.end(), {0, 0});
  }
  pixels.insert(pixels.end(), {0, 1});
  return BmpFile(width, height, 8, 1, pixels);
}

// A picture that is merely large (12000 x 9000, some 400 MiB in memory) is not mistaken for a bomb:
// it loads in full, as BMP and as JPEG.
TEST(LargePictureTest, TwelveThousandByNineThousandLoads) {
  constexpr int kWidth = 12000;
  constexpr int kHeight = 9000;
  TempDir dir;
  {
    SCOPED_TRACE("BMP, 8-bit RLE");
    const fs::path path = dir.Path() / "large.bmp";
    WriteFile(path, LargeRleBmp(kWidth, kHeight));
    std::unique_ptr<TBitmap> picture;
    ASSERT_EQ(LoadError(path, picture), "");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), kWidth);
    ASSERT_EQ(picture->Height(), kHeight);
    // Row 0 of the file is the bottom row of the picture.
    EXPECT_EQ(picture->Pixel(kWidth - 1, kHeight - 1), clWhite);
    EXPECT_EQ(picture->Pixel(0, kHeight - 1), clWhite);
    EXPECT_EQ(picture->Pixel(99, 0), clBlack);
    EXPECT_EQ(picture->Pixel(100, 0), RGB(200, 200, 200));
    EXPECT_EQ(picture->Pixel(kWidth - 1, kHeight / 2), RGB(200, 200, 200));
    fs::remove(path);
  }
  {
    SCOPED_TRACE("JPEG, progressive");
    const fs::path path = dir.Path() / "large.jpg";
    WriteFile(path, EncodeGreyJpeg(kWidth, kHeight, true));
    std::unique_ptr<TBitmap> picture;
    ASSERT_EQ(LoadError(path, picture), "");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), kWidth);
    ASSERT_EQ(picture->Height(), kHeight);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{kWidth / 2, 17}}) {
      const TColor pixel = picture->Pixel(x, y);
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      EXPECT_NEAR(GetRValue(pixel), 90, 2);
      EXPECT_NEAR(GetGValue(pixel), 90, 2);
      EXPECT_NEAR(GetBValue(pixel), 90, 2);
    }
  }
}

// ---- Files that are not pictures at all ---------------------------------------------------------

// Bytes read by this process so far, as the kernel counts them.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long long value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return -1;
}

struct NotAFileCase {
  const char* name;
  const char* fileName;
  // Makes the thing at path: a FIFO, a link to a device, a folder.
  std::function<void(const fs::path&)> make;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class NotAFileTest : public testing::TestWithParam<NotAFileCase> {};

// A name that leads to a FIFO, a device or a folder is refused before anything is read: a FIFO
// would otherwise block in open() for ever and /dev/zero would be read until memory ran out.
TEST_P(NotAFileTest, IsRefusedAsCannotOpen) {
  TempDir dir;
  const fs::path path = dir.Path() / GetParam().fileName;
  GetParam().make(path);
  const ChildOutcome outcome = RunInChild([&] {
    // Only a guard, so that a reader that blocks fails this test instead of hanging it.
    ::alarm(60);
    // And one that reads without end runs out of room here rather than taking the machine's.
    const rlimit room{rlim_t{4} << 30, rlim_t{4} << 30};
    ::setrlimit(RLIMIT_AS, &room);
    std::unique_ptr<TBitmap> picture;
    return LoadError(path, picture);
  });
  ASSERT_TRUE(outcome.exitedNormally) << "the load hung, crashed or was killed";
  EXPECT_EQ(outcome.message, "Cannot open file " + path.string());
}

INSTANTIATE_TEST_SUITE_P(
    Readers, NotAFileTest,
    testing::Values(
        NotAFileCase{"FifoNamedJpeg", "x.jpg",
                     [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        NotAFileCase{"FifoNamedBmp", "x.bmp",
                     [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        NotAFileCase{"ZeroDeviceNamedJpeg", "z.jpg",
                     [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        NotAFileCase{"ZeroDeviceNamedBmp", "z.bmp",
                     [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        NotAFileCase{"FolderNamedJpeg", "f.jpg",
                     [](const fs::path& p) { fs::create_directory(p); }}),
    [](const testing::TestParamInfo<NotAFileCase>& row) { return std::string(row.param.name); });

// A valid JPEG followed by a long trailer: the reader stops where libjpeg stops, at the end of the
// picture, and never reads the rest. (The trailer is a hole in a sparse file: it costs no disk.)
TEST(JpegStreamTest, BytesAfterThePictureAreNeverRead) {
  TempDir dir;
  const fs::path path = dir.Path() / "trailer.jpg";
  const Bytes picture = EncodeGreyJpeg(64, 64, true);
  WriteFile(path, picture);
  constexpr std::uintmax_t kTrailer = std::uintmax_t{256} << 20;
  fs::resize_file(path, picture.size() + kTrailer);
  const long long before = BytesReadSoFar();
  ASSERT_GE(before, 0) << "/proc/self/io cannot be read";
  std::unique_ptr<TBitmap> loaded;
  ASSERT_EQ(LoadError(path, loaded), "");
  ASSERT_EQ(loaded->Width(), 64);
  const long long read = BytesReadSoFar() - before;
  // Twice over (the header, then the decode), in blocks of 64 KiB.
  EXPECT_LT(read, 1 << 20) << read << " bytes read for a picture of " << picture.size();
}

// ---- Progressive files of endless scans
// ----------------------------------------------------------

// A progressive JPEG of exactly `scans` scans: libjpeg's simple progression (10 scans for colour),
// its last scan (a refinement) then repeated. libjpeg only warns of such a repeat and decodes every
// copy in full.
Bytes JpegWithScans(int scans) {
  const Bytes file = EncodeGreyJpeg(16, 16, true);
  std::vector<std::size_t> scanStarts;
  for (std::size_t at = 2; at + 1 < file.size(); ++at) {
    if (file[at] == 0xFF && file[at + 1] == 0xDA) scanStarts.push_back(at);
  }
  const std::size_t end = file.size() - 2;  // EOI
  if (scanStarts.empty() || static_cast<int>(scanStarts.size()) > scans) {
    ADD_FAILURE() << "the encoder made " << scanStarts.size() << " scans";
    return file;
  }
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
  const Bytes lastScan(file.begin() + static_cast<std::ptrdiff_t>(scanStarts.back()),
                       file.begin() + static_cast<std::ptrdiff_t>(end));
  for (int extra = static_cast<int>(scanStarts.size()); extra < scans; ++extra)
    out.insert(out.end(), lastScan.begin(), lastScan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

struct ScanCase {
  const char* name;
  int scans;
  bool loads;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanLimitTest : public testing::TestWithParam<ScanCase> {};

// Up to kMostJpegScans scans load; one more is refused with a message that says why.
TEST_P(ScanLimitTest, ManyScansAreRefused) {
  TempDir dir;
  const fs::path path = dir.Path() / "scans.jpg";
  WriteFile(path, JpegWithScans(GetParam().scans));
  std::unique_ptr<TBitmap> picture;
  const std::string error = LoadError(path, picture);
  if (GetParam().loads) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(picture->Width(), 16);
  } else {
    EXPECT_EQ(
        error,
        "JPEG file has more than 500 scans; it is refused, since decoding it could take minutes");
    EXPECT_TRUE(picture->Empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Scans, ScanLimitTest,
                         testing::Values(ScanCase{"TenAsEncoded", 10, true},
                                         ScanCase{"AtTheLimit", kMostJpegScans, true},
                                         ScanCase{"OneOverTheLimit", kMostJpegScans + 1, false},
                                         ScanCase{"ThreeThousand", 3000, false}),
                         [](const testing::TestParamInfo<ScanCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- The memory budget
// ---------------------------------------------------------------------------

// Counts bytes as taken for as long as it lives, as if other pictures held them.
class TakenBytes {
 public:
  explicit TakenBytes(std::int64_t bytes) : bytes_(bytes) { CountPixelBytes(bytes_); }
  ~TakenBytes() { CountPixelBytes(-bytes_); }
  TakenBytes(const TakenBytes&) = delete;
  TakenBytes& operator=(const TakenBytes&) = delete;

 private:
  std::int64_t bytes_;
};

struct BudgetCase {
  const char* name;
  bool progressive;
  std::string message;  // empty: it loads
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class JpegBudgetTest : public testing::TestWithParam<BudgetCase> {};

// With room left for the picture itself and a little more, a baseline file decodes, but a
// progressive one, whose coefficients libjpeg must hold as well (6 bytes a pixel at 4:4:4), is
// refused before libjpeg allocates them.
TEST_P(JpegBudgetTest, LibjpegsBuffersShareTheBudget) {
  constexpr int kSide = 512;
  TempDir dir;
  const fs::path path = dir.Path() / "budget.jpg";
  WriteFile(path, EncodeGreyJpeg(kSide, kSide, GetParam().progressive));
  const std::int64_t left = BitmapBytes(kSide, kSide) + (std::int64_t{256} << 10);
  const TakenBytes taken(PixelBytesLeft() - left);
  std::unique_ptr<TBitmap> picture;
  EXPECT_EQ(LoadError(path, picture), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegBudgetTest,
    testing::Values(
        BudgetCase{"BaselineFits", false, ""},
        BudgetCase{
            "ProgressiveCoefficientsDoNot", true,
            "Picture too large: 512 x 512 pixels; decoding it needs more memory than one run "
            "may use (1536 MiB)"}),
    [](const testing::TestParamInfo<BudgetCase>& row) { return std::string(row.param.name); });

// ---- Vignels far taller than the page
// ------------------------------------------------------------

// A 1-pixel-wide picture's rows as greys that change from row to row, so that where each row lands
// can be checked.
void WriteStripBmp(const fs::path& path, int height) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    const auto grey = static_cast<std::uint8_t>(y * 7);
    pixels.insert(pixels.end(), {grey, 0, 0, 0});
  }
  WriteFile(path, BmpFile(1, height, 8, 0, pixels));
}

struct DibRecord {
  std::vector<int> rows;  // of every DIB the job was sent
};

// A capture printer's job that also notes the height of every DIB it is sent.
class RecordingJob final : public PrintJob {
 public:
  RecordingJob(std::unique_ptr<PrintJob> job, std::shared_ptr<DibRecord> record)
      : job_(std::move(job)), record_(std::move(record)) {}
  int Width() const override { return job_->Width(); }
  int Height() const override { return job_->Height(); }
  void FillRect(const TRect& rect, TColor color) override { job_->FillRect(rect, color); }
  void StretchDraw(const TRect& dest, const TBitmap& source) override {
    job_->StretchDraw(dest, source);
  }
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override {
    job_->TextOut(x, y, text, font, background);
  }
  bool DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) override {
    record_->rows.push_back(std::abs(info.biHeight));
    return job_->DrawDib(dest, info, bits);
  }
  void Finish() override { job_->Finish(); }
  void Abort() noexcept override { job_->Abort(); }

 private:
  std::unique_ptr<PrintJob> job_;
  std::shared_ptr<DibRecord> record_;
};

class RecordingPrinter final : public PrinterBackend {
 public:
  RecordingPrinter(const PageGeometry& geometry, std::shared_ptr<CaptureLog> log,
                   std::shared_ptr<DibRecord> record)
      : capture_(geometry, std::move(log)), record_(std::move(record)) {}
  std::string Name() const override { return capture_.Name(); }
  PageGeometry Geometry() override { return capture_.Geometry(); }
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    return std::make_unique<RecordingJob>(capture_.StartJob(title, abortCheck), record_);
  }

 private:
  CapturePrinter capture_;
  std::shared_ptr<DibRecord> record_;
};

PageGeometry SmallPage() {
  PageGeometry geometry;
  geometry.DpiX = geometry.DpiY = 100;
  geometry.PageWidth = 400;
  geometry.PageHeight = 500;
  geometry.PhysicalWidth = 425;
  geometry.PhysicalHeight = 525;
  geometry.OffsetX = geometry.OffsetY = 12;
  return geometry;
}

// Vignels far taller than the page print as one row cut off by the page edge: the printer is sent
// only the rows that reach the page, and the page shows them exactly as the whole vignel would.
TEST(TallVignelTest, OnlyTheRowsOnThePageAreCopiedForThePrinter) {
  TempDir dir;
  const fs::path path = dir.Path() / "strip.bmp";
  WriteStripBmp(path, 100);
  auto log = std::make_shared<CaptureLog>();
  auto record = std::make_shared<DibRecord>();
  TPrinter printer(std::make_unique<RecordingPrinter>(SmallPage(), log, record));
  PlainComposerHost host;
  host.FileName = path.string();
  host.Across = 2;
  host.Border = bkNone;
  ComposerState state;
  ASSERT_NO_THROW(ComposeVignel(state, printer, host));
  // Cells of (400 - 2 x 25) div 2 = 175 px; the vignel is 175 x 17500.
  ASSERT_EQ(state.VignelBitmap->Height(), 17500);
  ASSERT_NO_THROW(PrintDeviceSheet(state, printer, 2));

  ASSERT_EQ(record->rows.size(), 2u);
  for (const int rows : record->rows) EXPECT_EQ(rows, 500);
  ASSERT_EQ(log->Jobs.size(), 1u);
  const TBitmap& page = log->Jobs.back().Page;
  for (const int left : {0, 200}) {
    for (const int y : {0, 1, 174, 175, 350, 499}) {
      SCOPED_TRACE("column at " + std::to_string(left) + ", row " + std::to_string(y));
      EXPECT_EQ(page.Pixel(left + 87, y), state.VignelBitmap->Pixel(87, y));
    }
  }
}

// A vignel that would not fit the memory budget is refused before it is allocated, with its size in
// inches: a 1 x 900 picture at 300 dpi, 2 across, would be 3375 inches tall.
TEST(TallVignelTest, VignelOverTheBudgetIsRefusedNamingItsInches) {
  TempDir dir;
  const fs::path path = dir.Path() / "strip.bmp";
  WriteStripBmp(path, 900);
  PageGeometry geometry;
  geometry.DpiX = geometry.DpiY = 300;
  geometry.PageWidth = 2400;
  geometry.PageHeight = 3150;
  geometry.PhysicalWidth = 2550;
  geometry.PhysicalHeight = 3300;
  geometry.OffsetX = geometry.OffsetY = 75;
  const ChildOutcome outcome = RunInChild([&] {
    TPrinter printer(std::make_unique<CapturePrinter>(geometry));
    PlainComposerHost host;
    host.FileName = path.string();
    host.Across = 2;
    ComposerState state;
    try {
      ComposeVignel(state, printer, host);
    } catch (const Exception& error) {
      return std::string(error.what());
    }
    return std::string("composed");
  });
  ASSERT_TRUE(outcome.exitedNormally);
  EXPECT_EQ(outcome.message,
            "Vignel too large: 3.75 x 3375.00 in (1125 x 1012500 pixels) needs more than the 1024 "
            "MiB one picture "
            "may have");
  EXPECT_LT(outcome.growthKiB, 100 * 1024);
}

// Every input a fuzzer once crashed on, hung on or blew its memory limit with loads or is refused
// with one of our errors, within bounded memory, under the sanitizers too. The folder names the
// reader: bmp/ files are read as .bmp, jpeg/ files as .jpg, png/ files as .png.
TEST(RegressionInputTest, EachIsLoadedOrRefused) {
  const fs::path root = VIGNEL_REGRESS_DIR;
  TempDir dir;
  int replayed = 0;
  for (const auto& [folder, extension] :
       {std::pair{"bmp", ".bmp"}, std::pair{"jpeg", ".jpg"}, std::pair{"png", ".png"}}) {
    if (!fs::is_directory(root / folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      const fs::path copy = dir.Path() / (entry.path().stem().string() + extension);
      fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
      const ChildOutcome outcome = RunInChild([&] {
        std::unique_ptr<TBitmap> picture;
        const std::string error = LoadError(copy, picture);
        if (!picture) return std::string("no picture left");
        if (!error.empty() && !picture->Empty())
          return "refused with \"" + error + "\" but kept pixels";
        return std::string();
      });
      ASSERT_TRUE(outcome.exitedNormally) << "the load crashed or was killed";
      EXPECT_EQ(outcome.message, "");
      // They are all small files; none may cost what a picture of hundreds of megabytes would.
      EXPECT_LT(outcome.growthKiB, 200 * 1024)
          << "peak memory grew by " << outcome.growthKiB / 1024 << " MiB";
      ++replayed;
    }
  }
  if (replayed == 0) GTEST_SKIP() << "no regression inputs under " << root;
}

}  // namespace
