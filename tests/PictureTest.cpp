// Loading the chosen picture (JPEG, BMP or the placeholder), the blank option and recolouring.

#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ComposerHost.h"
#include "CompositionFixtures.h"
#include "Picture.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

enum class Content { None, Bmp, Jpeg };

// The sizes tell which reader took the file.
constexpr int kBmpWidth = 5, kBmpHeight = 3;
constexpr int kJpegWidth = 8, kJpegHeight = 6;
constexpr int kPlaceholderSide = 400;

void WriteContent(const std::filesystem::path& path, Content content) {
  std::filesystem::create_directories(path.parent_path());
  if (content == Content::Bmp) WriteBmpPicture(path, kBmpWidth, kBmpHeight, clRed);
  if (content == Content::Jpeg) WriteJpegPicture(path, kJpegWidth, kJpegHeight, clRed);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct NameCase {
  const char* name;
  const char* file;  // under a fresh folder; empty: no file chosen
  Content content;
  int width;
  int height;
};

class PictureNameTest : public testing::TestWithParam<NameCase> {};

// The file's own name decides the reader: ".jp" anywhere means JPEG, else ".bmp" means BMP, in any
// letter case; any other name gives the placeholder without opening a file; folder names do not
// count.
TEST_P(PictureNameTest, ChoosesTheReaderFromTheFileName) {
  const NameCase& c = GetParam();
  TempDir dir;
  const std::string fileName = *c.file ? (dir.Path() / c.file).string() : std::string();
  if (*c.file) WriteContent(dir.Path() / c.file, c.content);
  PlainComposerHost host;
  std::unique_ptr<TBitmap> bitmap;

  LoadPicture(host, fileName, bitmap);

  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), c.width);
  EXPECT_EQ(bitmap->Height(), c.height);
  if (c.width == kPlaceholderSide) {
    EXPECT_EQ(bitmap->Pixel(0, 0), clYellow);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, PictureNameTest,
    testing::Values(
        NameCase{"NoFileChosen", "", Content::None, kPlaceholderSide, kPlaceholderSide},
        NameCase{"UpperCaseJpg", "PHOTO.JPG", Content::Jpeg, kJpegWidth, kJpegHeight},
        NameCase{"Jpeg", "photo.jpeg", Content::Jpeg, kJpegWidth, kJpegHeight},
        NameCase{"Jpe", "photo.jpe", Content::Jpeg, kJpegWidth, kJpegHeight},
        NameCase{"UpperCaseBmp", "photo.BMP", Content::Bmp, kBmpWidth, kBmpHeight},
        NameCase{"JpegTestComesFirst", "picture.bmp.jpg", Content::Jpeg, kJpegWidth, kJpegHeight},
        NameCase{"JpInTheMiddle", "photo.jpg.bmp", Content::Jpeg, kJpegWidth, kJpegHeight},
        NameCase{"Png", "photo.png", Content::None, kPlaceholderSide, kPlaceholderSide},
        NameCase{"Gif", "photo.gif", Content::None, kPlaceholderSide, kPlaceholderSide},
        NameCase{"NoExtension", "photo", Content::None, kPlaceholderSide, kPlaceholderSide},
        NameCase{"BmpInFolderNamedLikeJpeg", "holiday.jpgs/cat.bmp", Content::Bmp, kBmpWidth,
                 kBmpHeight},
        NameCase{"JpegInFolderNamedLikeBmp", "old.BMP.d/cat.jpg", Content::Jpeg, kJpegWidth,
                 kJpegHeight},
        NameCase{"OtherInFolderNamedLikeBmp", "scans.bmp/photo.png", Content::None,
                 kPlaceholderSide, kPlaceholderSide}),
    [](const testing::TestParamInfo<NameCase>& row) { return std::string(row.param.name); });

struct BlankCase {
  const char* name;
  const char* file;
  Content content;
  int width;
  int height;
};

class BlankTest : public testing::TestWithParam<BlankCase> {};

// With "Print Blank Vignels" ticked the picture keeps its size and turns all white.
TEST_P(BlankTest, WhitensThePicture) {
  const BlankCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path path = dir.Path() / c.file;
  if (c.content == Content::Jpeg) WriteJpegPicture(path, c.width, c.height, clBlack);
  if (c.content == Content::Bmp) WriteBmpPicture(path, c.width, c.height, clBlack);
  PlainComposerHost host;
  host.PrintBlank = true;
  std::unique_ptr<TBitmap> bitmap;

  LoadPicture(host, c.content == Content::None ? std::string() : path.string(), bitmap);

  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Width(), c.width);
  ASSERT_EQ(bitmap->Height(), c.height);
  EXPECT_EQ(CountPixels(*bitmap, clWhite, 0, 0, c.width, c.height),
            static_cast<long>(c.width) * c.height);
}

INSTANTIATE_TEST_SUITE_P(Blank, BlankTest,
                         testing::Values(BlankCase{"Jpeg", "photo.jpg", Content::Jpeg, 800, 600},
                                         BlankCase{"Bmp", "photo.bmp", Content::Bmp, 31, 17},
                                         BlankCase{"Placeholder", "", Content::None, 400, 400}),
                         [](const testing::TestParamInfo<BlankCase>& row) {
                           return std::string(row.param.name);
                         });

// Leftmost column holding a blue pixel in rows [top, bottom), or -1.
int FirstBlueColumn(const TBitmap& b, int top, int bottom) {
  for (int x = 0; x < b.Width(); ++x) {
    if (CountPixels(b, clBlue, x, top, x + 1, bottom) > 0) return x;
  }
  return -1;
}

// The placeholder is 400 x 400 yellow with four lines of blue text, the second and fourth shifted
// right by their leading spaces, and nothing above, left of or below the text cells.
TEST(PlaceholderTest, YellowWithFourBlueLines) {
  PlainComposerHost host;
  std::unique_ptr<TBitmap> bitmap;
  LoadPicture(host, "", bitmap);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Width(), 400);
  ASSERT_EQ(bitmap->Height(), 400);

  struct Line {
    const char* text;
    int top;
    int height;
  };
  const Line lines[] = {{"Your Image", 4, 78},
                        {"   Here", 90, 78},
                        {"Use your own", 170, 70},
                        {"  bitmap/jpeg.", 250, 70}};
  std::vector<int> firstColumns;
  for (const Line& line : lines) {
    SCOPED_TRACE(line.text);
    EXPECT_GT(CountPixels(*bitmap, clBlue, 0, line.top, 400, line.top + line.height), 300);
    firstColumns.push_back(FirstBlueColumn(*bitmap, line.top, line.top + line.height));
    EXPECT_GE(firstColumns.back(), 6);
  }
  EXPECT_GT(firstColumns[1], firstColumns[0] + 40) << "three leading spaces at height 78";
  EXPECT_GT(firstColumns[3], firstColumns[2] + 25) << "two leading spaces at height 70";

  EXPECT_EQ(CountPixels(*bitmap, clYellow, 0, 0, 400, 4), 400 * 4);
  EXPECT_EQ(CountPixels(*bitmap, clYellow, 0, 0, 6, 400), 6 * 400);
  EXPECT_EQ(CountPixels(*bitmap, clYellow, 0, 320, 400, 400), 400 * 80);
}

// An interpreter that can import PIL, or empty. The system's own comes first: a python3 earlier on
// the path may be a version manager's shim without PIL.
const std::string& PythonWithPil() {
  static const std::string found = [] {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
      const std::string probe = std::string(python) + " -c 'import PIL.Image' >/dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return std::string(python);
    }
    return std::string();
  }();
  return found;
}

// a.bmp as another reader sees it: "W H" then one "r g b" per pixel, row by row.
std::string ReadBackWithPil(const std::string& python, const std::filesystem::path& file) {
  const std::filesystem::path out = file.parent_path() / "pil.txt";
  const std::string command =
      python +
      " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert(\"RGB\"); "
      "print(*im.size); [print(*p) for p in im.getdata()]' '" +
      file.string() + "' > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return "python failed";
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RecolourCase {
  const char* name;
  TColor color;
};

class RecolourTest : public testing::TestWithParam<RecolourCase> {};

// Only pixels exactly 0x000000 take the colour; the result, saved as the window saves it ("a.bmp"
// in the current folder), is seen by another reader with the same pixels.
TEST_P(RecolourTest, ReplacesExactBlackAndWritesABmp) {
  const RecolourCase& c = GetParam();
  const TColor before[] = {clBlack, 0x010101, clWhite, clRed, clBlack, 0x000001};
  TBitmap picture;
  picture.SetSize(3, 2);
  for (int i = 0; i < 6; ++i) picture.SetPixel(i % 3, i / 3, before[i]);
  TempDir dir;
  ScopedCurrentDir inDir(dir.Path());

  RecolourBlack(picture, c.color);
  WindowFilesHost().SaveRecolouredPicture(picture);

  std::string expected = "3 2\n";
  for (int i = 0; i < 6; ++i) {
    const TColor want = before[i] == clBlack ? c.color : before[i];
    EXPECT_EQ(picture.Pixel(i % 3, i / 3), want) << "pixel " << i;
    expected += std::to_string(GetRValue(want)) + " " + std::to_string(GetGValue(want)) + " " +
                std::to_string(GetBValue(want)) + "\n";
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(dir.Path() / "a.bmp"));
  const std::string& python = PythonWithPil();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL not found; a.bmp not read back";
  EXPECT_EQ(ReadBackWithPil(python, dir.Path() / "a.bmp"), expected);
}

INSTANTIATE_TEST_SUITE_P(Colours, RecolourTest,
                         testing::Values(RecolourCase{"Green", clGreen},
                                         RecolourCase{"BlackChangesNothing", clBlack},
                                         RecolourCase{"NearBlack", 0x010101}),
                         [](const testing::TestParamInfo<RecolourCase>& row) {
                           return std::string(row.param.name);
                         });

// When "a.bmp" cannot be written the error names it, and the picture is already recoloured.
TEST(RecolourFailureTest, CannotCreateABmp) {
  TBitmap picture;
  FillBitmap(picture, 2, 2, clBlack);
  TempDir dir;
  ScopedCurrentDir inDir(dir.Path());
  std::filesystem::create_directory(dir.Path() / "a.bmp");

  try {
    RecolourBlack(picture, clGreen);
    WindowFilesHost().SaveRecolouredPicture(picture);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file a.bmp");
  }
  EXPECT_EQ(picture.Pixel(1, 1), clGreen);
}

struct FailureCase {
  const char* name;
  const char* file;
  std::string bytes;    // the file's content; "-": no file
  std::string message;  // "%s" stands for the full file name
};

class LoadFailureTest : public testing::TestWithParam<FailureCase> {};

// A file that cannot be opened or decoded fails with the reader's message and leaves an empty
// picture in the variable, without the blank option applied.
TEST_P(LoadFailureTest, LeavesAnEmptyPicture) {
  const FailureCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path path = dir.Path() / c.file;
  if (c.bytes != "-") WriteBytes(path, c.bytes);
  PlainComposerHost host;
  host.PrintBlank = true;
  auto bitmap = std::make_unique<TBitmap>();
  FillBitmap(*bitmap, 3, 3, clRed);
  std::string message = c.message;
  if (const auto at = message.find("%s"); at != std::string::npos)
    message.replace(at, 2, path.string());

  try {
    LoadPicture(host, path.string(), bitmap);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(bitmap->Width(), 0);
  EXPECT_EQ(bitmap->Height(), 0);
}

const std::string kNotAPicture(120, 'x');

INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    testing::Values(FailureCase{"MissingBmp", "missing.bmp", "-", "Cannot open file %s"},
                    FailureCase{"MissingJpeg", "missing.jpg", "-", "Cannot open file %s"},
                    FailureCase{"TextNamedBmp", "notes.bmp", kNotAPicture,
                                "Bitmap image is not valid"},
                    FailureCase{"BmpEndingInFileHeader", "short.bmp", "BM", "Stream read error"},
                    FailureCase{"TextNamedJpeg", "notes.jpg", kNotAPicture,
                                "JPEG error #" + std::to_string(JERR_NO_SOI)},
                    FailureCase{"EmptyJpeg", "empty.jpg", "",
                                "JPEG error #" + std::to_string(JERR_INPUT_EMPTY)},
                    FailureCase{"BmpNamedJpegInBmpFolder", "x.bmp.d/cat.jpg", "BM" + kNotAPicture,
                                "JPEG error #" + std::to_string(JERR_NO_SOI)}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// A zero-byte file with a BMP name loads as a 0 x 0 picture without an error.
TEST(ZeroByteBmpTest, LoadsEmpty) {
  TempDir dir;
  WriteBytes(dir.Path() / "empty.bmp", "");
  PlainComposerHost host;
  host.PrintBlank = true;
  std::unique_ptr<TBitmap> bitmap;
  LoadPicture(host, (dir.Path() / "empty.bmp").string(), bitmap);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 0);
  EXPECT_EQ(bitmap->Height(), 0);
}

struct FixtureCase {
  const char* file;  // under the conformance folder
  int width;
  int height;
  const char* error;  // nullptr: loads
};

// Conformance pictures reach the readers through the same name rules.
TEST(FixturePictureTest, LoadsThroughTheNameRules) {
  if (FixturesDir().empty())
    GTEST_SKIP() << "conformance pictures not found (pass their folder as argv[1])";
  const FixtureCase cases[] = {{"jpeg/good/baseline-420.jpg", 97, 61, nullptr},
                               {"jpeg/good/gray-progressive.jpg", 97, 61, nullptr},
                               {"bmpsuite/g/pal8.bmp", 127, 64, nullptr},
                               {"bmp-extra/trunc-colour-table.bmp", 0, 0, "Stream read error"},
                               {"bmp-extra/jpeg-renamed.bmp", 0, 0, "Bitmap image is not valid"},
                               {"jpeg/bad/no-sof.jpg", 0, 0, "JPEG error #62"}};
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    PlainComposerHost host;
    std::unique_ptr<TBitmap> bitmap;
    try {
      LoadPicture(host, (FixturesDir() / c.file).string(), bitmap);
      EXPECT_EQ(c.error, nullptr);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error ? c.error : "no error");
    }
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), c.width);
    EXPECT_EQ(bitmap->Height(), c.height);
  }
}

}  // namespace
