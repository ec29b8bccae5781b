// The built vignelsheet program, run as a process: what it writes, what it prints, how it fails,
// and that it composes exactly what the window's pipeline composes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PaperSize.h"
#include "PrintSheet.h"
#include "SheetExtras.h"
#include "TestSupport.h"
#include "VignelSheetToolFixture.h"
#include "decoders/BmpReader.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

namespace {

namespace fs = std::filesystem;
using tooltest::CommandOutput;
using tooltest::HaveProgram;
using tooltest::PdfInfoField;
using tooltest::RawStart;
using tooltest::ReadWholeFile;
using tooltest::ToolRun;
using tooltest::VignelSheetToolTest;

std::set<std::string> FileNamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

// The pixel at (x, y) as 0x00BBGGRR, or 0xFFFFFFFF outside the picture.
TColor PixelAt(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFFu;
  return PixelToColor(image.pixel(x, y));
}

// A PNG sheet is the whole paper at device resolution, the printable area at its place on it (here
// 75 px in from the top and left), with every vignel of the printed grid at its place and nothing
// beyond the last row; the layout line describes that grid.
TEST_F(VignelSheetToolTest, PngSheetHoldsTheDeviceGrid) {
  const std::string picture = MakePicture("photo.bmp");
  const ToolRun run =
      Run({picture, "--color", "red", "--margin", "0.25in", "--output", "sheet.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi\nwrote sheet.png\n");
  EXPECT_EQ(run.Err, "");

  const QImage sheet = LoadImage("sheet.png");
  ASSERT_EQ(sheet.size(), QSize(2550, 3300));
  EXPECT_EQ(PixelAt(sheet, 74, 75), clWhite);  // the margins
  EXPECT_EQ(PixelAt(sheet, 75, 74), clWhite);
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      const int x = 75 + column * 600;
      const int y = 75 + row * 468;
      EXPECT_EQ(PixelAt(sheet, x, y), clRed);  // box frame, 9 px
      EXPECT_EQ(PixelAt(sheet, x + 524, y + 392), clRed);
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 300), clBlue);        // the picture
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 12), clBlack);        // its black band, right way up
      EXPECT_EQ(PixelAt(sheet, x + 525 + 37, y + 196), clWhite);  // the gap after the column
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 393 + 37), clWhite);  // the gap below the row
    }
  }
  EXPECT_EQ(PixelAt(sheet, 75 + 262, 75 + 6 * 468 + 100), clWhite);  // no seventh row
  EXPECT_EQ(FileNamesIn(dir_.Path()), (std::set<std::string>{"photo.bmp", "sheet.png"}));
}

// A picture far taller than it is wide makes vignels the page cuts off: the sheet is still made,
// one row of their tops, and the tool says by how much they overrun the page.
TEST_F(VignelSheetToolTest, VignelsTallerThanThePageAreWarnedOf) {
  TBitmap picture;
  FillBitmap(picture, 1, 40, clBlue);
  WriteBmpFile(Path("strip.bmp").string(), picture);
  const ToolRun run = Run({"strip.bmp", "--across", "9", "--dpi", "100", "--margin", "0.25in",
                           "--output", "sheet.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Cells of (800 - 9 x 25) div 9 = 63 px; the vignel is 63 x 2520 px, 25.2 in; the page 10.5 in.
  // A 1 x 40 picture that large also prints soft, which the tool says on the next line.
  EXPECT_EQ(
      run.Err.rfind(
          "vignelsheet: warning: vignels are 25.20 in tall; the printable height is 10.50 in\n", 0),
      0u)
      << run.Err;
  EXPECT_NE(run.Err.find("the print will look soft"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out,
            "across 9, rows 1, cell 63x2520 px (0.63x25.20 in), 100 dpi\nwrote sheet.png\n");
  const QImage sheet = LoadImage("sheet.png");
  ASSERT_EQ(sheet.size(), QSize(850, 1100));
  EXPECT_EQ(PixelAt(sheet, 25 + 30, 25 + 1049), clBlue);   // the page edge cuts the pictures
  EXPECT_EQ(PixelAt(sheet, 25 + 30, 25 + 1050), clWhite);  // the bottom margin stays white
}

struct PageCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* Output;
  QSize Size;
  const char* Line;
};

class VignelSheetPageTest : public VignelSheetToolTest,
                            public testing::WithParamInterface<PageCase> {};

// Paper, margin, resolution and orientation give the page size; the cell follows from it. The file
// is the whole paper.
TEST_P(VignelSheetPageTest, PageAndLayout) {
  std::vector<std::string> arguments{MakePicture("photo.bmp"), "--output", GetParam().Output};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string(GetParam().Line) + "\nwrote " + GetParam().Output + "\n");
  EXPECT_EQ(LoadImage(GetParam().Output).size(), GetParam().Size);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, VignelSheetPageTest,
    testing::Values(PageCase{"LetterDefaults",
                             {},
                             "sheet.png",
                             QSize(2550, 3300),
                             "across 4, rows 6, cell 542x406 px (1.81x1.35 in), 300 dpi"},
                    PageCase{"A4At150NoMarginAsBmp",
                             {"--paper", "a4", "--dpi", "150", "--margin", "0", "--across", "2"},
                             "sheet.bmp",
                             QSize(1240, 1754),
                             "across 2, rows 3, cell 583x437 px (3.89x2.91 in), 150 dpi"},
                    PageCase{"LegalLandscapeAt100",
                             {"--paper", "legal", "--landscape", "--margin", "0.5in", "--dpi",
                              "100", "--across", "9"},
                             "sheet.png",
                             QSize(1400, 850),
                             "across 9, rows 6, cell 119x89 px (1.19x0.89 in), 100 dpi"},
                    PageCase{"CustomPaperInMillimetres",
                             {"--paper", "100x150.5mm", "--dpi", "200", "--margin", "2.5"},
                             "sheet.png",
                             QSize(787, 1185),
                             "across 4, rows 7, cell 136x102 px (0.68x0.51 in), 200 dpi"}),
    [](const testing::TestParamInfo<PageCase>& row) { return std::string(row.param.Name); });

// --quiet leaves standard output empty and still writes the sheet.
TEST_F(VignelSheetToolTest, QuietPrintsNothing) {
  const ToolRun run = Run({MakePicture("photo.bmp"), "--quiet", "--output", "sheet.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(fs::exists(Path("sheet.png")));
}

// A PDF sheet is one page of the paper's size with the grid at the printable area's offset, every
// cell drawing the same image object.
TEST_F(VignelSheetToolTest, PdfSheetIsThePaperWithTheGridAtTheOffset) {
  if (!HaveProgram("pdfinfo") || !HaveProgram("pdftocairo") || !HaveProgram("pdfimages"))
    GTEST_SKIP() << "poppler-utils is not installed";
  const ToolRun run = Run(
      {MakePicture("photo.bmp"), "--color", "red", "--margin", "0.25in", "--output", "sheet.pdf"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi\nwrote sheet.pdf\n");

  const std::string pdf = Path("sheet.pdf").string();
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_EQ(PdfInfoField(info, "Pages"), "1") << info;
  EXPECT_EQ(PdfInfoField(info, "Page size"), "612 x 792 pts (letter)") << info;

  // pdfimages lists one line per placement; the eleventh column is the image's object number.
  std::istringstream images(CommandOutput("pdfimages -list '" + pdf + "' | tail -n +3"));
  std::set<std::string> objects;
  int placements = 0;
  for (std::string line; std::getline(images, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
    ASSERT_GE(words.size(), 11u) << line;
    objects.insert(words[10]);
    ++placements;
  }
  EXPECT_EQ(placements, 24);
  EXPECT_EQ(objects.size(), 1u);

  ASSERT_EQ(std::system(
                ("pdftocairo -png -r 300 -singlefile '" + pdf + "' '" + Path("page").string() + "'")
                    .c_str()),
            0);
  const QImage page = LoadImage("page.png");
  ASSERT_EQ(page.size(), QSize(2550, 3300));
  const int offset = 75;
  for (const auto& [column, row] :
       {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 5}, std::pair{3, 5}}) {
    SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
    const int x = offset + column * 600;
    const int y = offset + row * 468;
    EXPECT_EQ(PixelAt(page, x + 4, y + 4), clRed);
    EXPECT_EQ(PixelAt(page, x + 520, y + 388), clRed);
    EXPECT_EQ(PixelAt(page, x + 262, y + 300), clBlue);
    EXPECT_EQ(PixelAt(page, x - 4, y + 196), clWhite);
    EXPECT_EQ(PixelAt(page, x + 262, y - 4), clWhite);
    EXPECT_EQ(PixelAt(page, x + 529, y + 196), clWhite);
  }
}

struct SameAsWindowCase {
  const char* Name;
  const char* Picture;  // in the fixtures folder; a name of another kind gives the placeholder
  std::vector<std::string> Options;
  void (*Configure)(PlainComposerHost&);  // the same options, as the window would hold them
};

class VignelSheetSameAsWindowTest : public VignelSheetToolTest,
                                    public testing::WithParamInterface<SameAsWindowCase> {};

// For the same picture and options the tool's vignel and sheet are, pixel for pixel, what the
// window's composition and device-resolution print give on a printer of the same page.
TEST_P(VignelSheetSameAsWindowTest, VignelAndSheetArePixelEqual) {
  if (FixturesDir().empty()) GTEST_SKIP() << "no fixtures folder given";
  const SameAsWindowCase& c = GetParam();
  const std::string picture = (FixturesDir() / c.Picture).string();
  std::vector<std::string> arguments{picture, "--output", "sheet.png", "--vignel", "one.png"};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  TempDir windowDir;
  ScopedCurrentDir inWindowDir(windowDir.Path());
  const std::optional<PageGeometry> geometry =
      FilePageGeometry(kLetterPaper, Length{35 * Length::kUnitsPerMillimetre / 10}, 300, false);
  ASSERT_TRUE(geometry);
  auto capture = std::make_shared<CaptureLog>();
  TPrinter printer(std::make_unique<CapturePrinter>(*geometry, capture));
  PlainComposerHost host;
  host.FileName = picture;
  c.Configure(host);
  ComposerState state;
  ComposeVignel(state, printer, host);
  ASSERT_TRUE(state.VignelBitmap);
  PrintDeviceSheet(state, printer, host.Across);
  ASSERT_EQ(capture->Jobs.size(), 1u);

  const QImage vignel = LoadImage("one.png");
  EXPECT_EQ(vignel, state.VignelBitmap->Image());
  const QImage sheet = LoadImage("sheet.png");
  ASSERT_EQ(sheet.size(), QSize(geometry->PhysicalWidth, geometry->PhysicalHeight));
  EXPECT_EQ(
      sheet.copy(geometry->OffsetX, geometry->OffsetY, geometry->PageWidth, geometry->PageHeight),
      capture->Jobs.front().Page.Image());
  EXPECT_EQ(fs::exists(Path("a.bmp")), host.RecolourBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Options, VignelSheetSameAsWindowTest,
    testing::Values(
        SameAsWindowCase{"JpegBox", "jpeg/good/baseline-420.jpg", {}, [](PlainComposerHost&) {}},
        SameAsWindowCase{"JpegStampTealThreeAcross",
                         "jpeg/good/baseline-420.jpg",
                         {"--border", "stamp", "--color", "teal", "--across", "3"},
                         [](PlainComposerHost& h) {
                           h.Border = bkStamp;
                           h.Color = RGB(0, 128, 128);
                           h.Across = 3;
                         }},
        SameAsWindowCase{"BmpNoBorderNineAcross",
                         "bmpsuite/g/pal8.bmp",
                         {"--border", "none", "--across", "9"},
                         [](PlainComposerHost& h) {
                           h.Border = bkNone;
                           h.Across = 9;
                         }},
        SameAsWindowCase{"RecolourInRed",
                         "jpeg/good/baseline-420.jpg",
                         {"--recolour", "--color", "#FF0000"},
                         [](PlainComposerHost& h) {
                           h.RecolourBlack = true;
                           h.Color = clRed;
                         }},
        SameAsWindowCase{"BlankStamp",
                         "bmpsuite/g/pal8.bmp",
                         {"--blank", "--border", "stamp"},
                         [](PlainComposerHost& h) {
                           h.PrintBlank = true;
                           h.Border = bkStamp;
                         }}),
    [](const testing::TestParamInfo<SameAsWindowCase>& row) {
      return std::string(row.param.Name);
    });

struct BadPictureCase {
  const char* Name;
  const char* Picture;  // in the fixtures folder
  const char* Message;  // empty: "Cannot open file ", the name and the system's reason; {picture}
                        // stands for the picture's path
};

class VignelSheetBadPictureTest : public VignelSheetToolTest,
                                  public testing::WithParamInterface<BadPictureCase> {};

// A picture that cannot be read fails with the loader's message and exit status 1, and leaves the
// folder as it was: an older sheet untouched, no vignel, no temporary file.
TEST_P(VignelSheetBadPictureTest, FailsCleanly) {
  if (FixturesDir().empty()) GTEST_SKIP() << "no fixtures folder given";
  const std::string picture = (FixturesDir() / GetParam().Picture).string();
  { std::ofstream(Path("sheet.png")) << "older sheet"; }
  const ToolRun run = Run({picture, "--output", "sheet.png", "--vignel", "one.bmp"});
  EXPECT_EQ(run.ExitCode, 1);
  std::string message = *GetParam().Message
                            ? GetParam().Message
                            : "Cannot open file " + picture + ": No such file or directory";
  if (const std::size_t at = message.find("{picture}"); at != std::string::npos)
    message.replace(at, std::strlen("{picture}"), picture);
  EXPECT_EQ(run.Err, "vignelsheet: " + message + "\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(ReadWholeFile(Path("sheet.png")), "older sheet");
  EXPECT_EQ(FileNamesIn(dir_.Path()), std::set<std::string>{"sheet.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, VignelSheetBadPictureTest,
    testing::Values(
        BadPictureCase{"MissingFile", "no-such-picture.jpg", ""},
        BadPictureCase{"BmpEndsInItsHeader", "bmp-extra/trunc-info-header.bmp",
                       "Stream read error: {picture} ends inside its headers, or cannot be read"},
        BadPictureCase{"JpegCutInItsTables", "jpeg/bad/trunc-in-dht.jpg",
                       "JPEG error #59: Invalid JPEG file structure: missing SOS marker"},
        BadPictureCase{"EmptyJpeg", "jpeg/bad/empty.jpg", "JPEG error #42: Empty input file"},
        BadPictureCase{"EmptyBmpHasNoWidth", "bmp-extra/empty.bmp", "Division by zero"}),
    [](const testing::TestParamInfo<BadPictureCase>& row) { return std::string(row.param.Name); });

struct BadUsageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Message;
};

class VignelSheetUsageTest : public VignelSheetToolTest,
                             public testing::WithParamInterface<BadUsageCase> {};

// A bad command line is refused with exit status 2, the reason and a pointer to --help, before
// anything is read or written.
TEST_P(VignelSheetUsageTest, RefusedWithAHint) {
  const ToolRun run = Run(GetParam().Arguments);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err, std::string("vignelsheet: ") + GetParam().Message +
                         "\nTry 'vignelsheet --help' for more information.\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(FileNamesIn(dir_.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, VignelSheetUsageTest,
    testing::Values(
        BadUsageCase{"AcrossTen",
                     {"p.jpg", "--across", "10", "--output", "s.png"},
                     "--across wants a whole number from 2 to 9, not '10'"},
        BadUsageCase{"BadColour",
                     {"p.jpg", "--color", "#12", "--output", "s.png"},
                     "--color wants #RRGGBB or a colour name such as red or navy, not '#12'"},
        BadUsageCase{"NoPicture", {"--output", "s.png"}, "no picture given"},
        BadUsageCase{"PaperSmallerThanTheDefaultMargins",
                     {"p.jpg", "--paper", "1x1mm", "--output", "s.png"},
                     "the default margin of 3.5 mm leaves no printable area on --paper 1x1mm"},
        BadUsageCase{"PaperOverTheLargestSize",
                     {"p.jpg", "--paper", "25401x1mm", "--output", "s.png"},
                     "--paper wants a4, letter, legal, WIDTHxHEIGHTmm or WIDTHxHEIGHTin (each side "
                     "at most 1000 in, 25400 mm), not '25401x1mm'"},
        BadUsageCase{"UnknownOption", {"p.jpg", "--colour", "red"}, "unknown option '--colour'"}),
    [](const testing::TestParamInfo<BadUsageCase>& row) { return std::string(row.param.Name); });

// --help and --version answer on standard output and succeed.
TEST_F(VignelSheetToolTest, HelpAndVersion) {
  const ToolRun help = Run({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Out.rfind("Usage: vignelsheet [options] PICTURE...\n", 0), 0u) << help.Out;
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, std::string("vignelsheet ") + VIGNEL_VERSION + "\n");
}

// Without --output or --printer the sheet goes to the default printer; where the printing system
// cannot be asked which that is, the error says so, as for a printer named, rather than that there
// is no default printer.
TEST_F(VignelSheetToolTest, NoDefaultPrinter) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::string socket = Path("no-cups-here.sock").string();
  environment.insert("CUPS_SERVER", QString::fromStdString(socket));
  environment.remove("PRINTER");
  environment.remove("LPDEST");
  const ToolRun run = Run({MakePicture("photo.bmp")}, environment);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Err,
      "vignelsheet: Printer selected is not valid: cannot reach the printing system (CUPS) at " +
          socket + "\n");
}

// The test page goes to a file like the sheet: the whole paper, its printable area (75 px in) with
// its centre cross.
TEST_F(VignelSheetToolTest, TestPageToAFile) {
  const ToolRun run = Run({"--test-page", "--margin", "0.25in", "--output", "test.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "test page, printable area 2400x3150 px\n"
            "cross at 4.25 x 5.50 in from the paper's left and top edges\n"
            "rulers: measure 0 to 7 in across and 0 to 9 in down, and give both with "
            "--measured\n"
            "wrote test.png\n");
  const QImage page = LoadImage("test.png");
  ASSERT_EQ(page.size(), QSize(2550, 3300));
  EXPECT_EQ(PixelAt(page, 75 + 1200, 75 + 100), clBlack);  // vertical centre line
  EXPECT_EQ(PixelAt(page, 75 + 100, 75 + 1575), clBlack);  // horizontal centre line
  EXPECT_EQ(PixelAt(page, 75 + 1201, 75 + 100), clWhite);
}

// Rows of a kind that a run must refuse or fail on: the message, exit status 1, and the folder left
// holding only what the row put there.
struct FailedRunCase {
  const char* Name;
  // After the picture photo.bmp, made by the test; "{folder}" stands for the work folder's full
  // name, "{name}" for its last part.
  std::vector<std::string> Arguments;
  const char* Message;  // what follows "vignelsheet: " on standard error
  std::function<void(const fs::path& folder)> Prepare = nullptr;
  rlim_t FileSizeLimit = RLIM_INFINITY;
  const char* StandardOutput = "";
  const char* Picture = "photo.bmp";  // read instead of the test's own picture, which is still made
};

void PrintTo(const FailedRunCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetFailedRunTest : public VignelSheetToolTest,
                                 public testing::WithParamInterface<FailedRunCase> {};

// The contents of the regular files in folder, by name.
std::map<std::string, std::string> FileContentsIn(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) contents[entry.path().filename()] = ReadWholeFile(entry.path());
  }
  return contents;
}

// A run that cannot finish its job says why and leaves no file, complete or not, under any name;
// the picture it read, and every other file, is left as it was.
TEST_P(VignelSheetFailedRunTest, SaysWhyAndLeavesNothing) {
  const FailedRunCase& row = GetParam();
  MakePicture("photo.bmp");
  std::vector<std::string> arguments{row.Picture};
  for (std::string argument : row.Arguments) {
    for (const auto& [token, value] : {std::pair<std::string, std::string>{"{folder}", dir_.Path()},
                                       {"{name}", dir_.Path().filename()}}) {
      std::size_t at = argument.find(token);
      for (; at != std::string::npos; at = argument.find(token))
        argument.replace(at, token.size(), value);
    }
    arguments.push_back(argument);
  }
  if (row.Prepare) row.Prepare(dir_.Path());
  const std::set<std::string> before = FileNamesIn(dir_.Path());
  const std::map<std::string, std::string> contents = FileContentsIn(dir_.Path());
  const std::string picture = ReadWholeFile(Path("photo.bmp"));

  RawStart start;
  start.FileSizeLimit = row.FileSizeLimit;
  start.StandardOutput = row.StandardOutput;
  const ToolRun run = RunRaw(arguments, start);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: " + std::string(row.Message) + "\n");
  EXPECT_EQ(FileNamesIn(dir_.Path()), before);
  EXPECT_EQ(ReadWholeFile(Path("photo.bmp")), picture);
  EXPECT_TRUE(FileContentsIn(dir_.Path()) == contents) << "a file was changed";
}

void MakeHardLink(const fs::path& folder) {
  fs::create_hard_link(folder / "photo.bmp", folder / "copy.bmp");
}
void MakeSymbolicLink(const fs::path& folder) {
  fs::create_symlink("photo.bmp", folder / "link.bmp");
}
void MakeFolderNamedJpeg(const fs::path& folder) { fs::create_directory(folder / "folder.jpg"); }
// An a.bmp of an earlier run.
void MakeOldABmp(const fs::path& folder) { std::ofstream(folder / "a.bmp") << "an earlier a.bmp"; }
// A link to v.png, which is not there yet.
void MakeLinkToV(const fs::path& folder) { fs::create_symlink("v.png", folder / "link.png"); }
// 65000 x 1 pixels: at any number across, the vignel's height rounds down to nothing.
void MakeFlatPicture(const fs::path& folder) {
  TBitmap picture;
  FillBitmap(picture, 65000, 1, clBlue);
  WriteBmpFile((folder / "flat.bmp").string(), picture);
}

// 1 x 9000 pixels: the vignel, as wide as a cell, is thousands of times taller.
void MakeTallPicture(const fs::path& folder) {
  TBitmap picture;
  FillBitmap(picture, 1, 9000, clBlue);
  WriteBmpFile((folder / "tall.bmp").string(), picture);
}
// The headers of a 30000 x 30000 24-bit BMP, the pixels left out: refused before they are read.
void MakeHugePicture(const fs::path& folder) {
  const unsigned char headers[] = {'B',  'M',  0x36, 0xBB, 0xEE, 0xA0, 0,    0,    0,
                                   0,    0x36, 0,    0,    0,  // file header
                                   40,   0,    0,    0,    0x30, 0x75, 0,    0,    0x30,
                                   0x75, 0,    0,    1,    0,    24,   0,  // 30000 x 30000, 24 bits
                                   0,    0,    0,    0,    0,    0xBB, 0xEE, 0xA0, 0x13,
                                   0x0B, 0,    0,    0x13, 0x0B, 0,    0,  // BI_RGB, image size
                                   0,    0,    0,    0,    0,    0,    0,    0};
  static_assert(sizeof headers == 54);
  std::ofstream(folder / "huge.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(headers), sizeof headers);
}

// The sheet of a 2048-byte limit is cut short whatever its kind: Qt's PDF writer does not say so.
INSTANTIATE_TEST_SUITE_P(
    Refusals, VignelSheetFailedRunTest,
    testing::Values(
        FailedRunCase{"PdfOnAFullDisk",
                      {"--output", "sheet.pdf"},
                      "Cannot create file sheet.pdf: File too large",
                      nullptr,
                      2048},
        FailedRunCase{"PngOnAFullDisk",
                      {"--output", "sheet.png"},
                      "Cannot create file sheet.png: File too large",
                      nullptr,
                      2048},
        FailedRunCase{"BmpOnAFullDisk",
                      {"--output", "sheet.bmp"},
                      "Cannot create file sheet.bmp: File too large",
                      nullptr,
                      2048},
        FailedRunCase{"TiffOnAFullDisk",
                      {"--output", "sheet.tif"},
                      "Cannot create file sheet.tif: File too large",
                      nullptr,
                      2048},
        FailedRunCase{"JpegOnAFullDisk",
                      {"--output", "sheet.jpg"},
                      "Cannot create file sheet.jpg: File too large",
                      nullptr,
                      2048},
        FailedRunCase{"VignelTiffOnAFullDisk",
                      {"--output", "sheet.pdf", "--vignel", "one.tiff"},
                      "Cannot create file one.tiff: File too large",
                      nullptr,
                      2048},
        FailedRunCase{"JpegSheetOverItsSideLimit",
                      {"--paper", "700x700mm", "--dpi", "2400", "--output", "big.jpg"},
                      "The sheet is too large for a JPEG file: 66142 x 66142 pixels, and a JPEG is "
                      "at most 65500 pixels a side; write big.jpg at a lower --dpi, or as PNG, "
                      "TIFF or PDF"},
        FailedRunCase{"LayoutLineToAFullDevice",
                      {"--output", "sheet.png"},
                      "Cannot write to standard output: No space left on device",
                      nullptr,
                      RLIM_INFINITY,
                      "/dev/full"},
        FailedRunCase{"OutputIsThePicture",
                      {"--output", "photo.bmp"},
                      "--output photo.bmp is the picture itself; the sheet would replace it"},
        FailedRunCase{"OutputIsThePictureByAnotherPath",
                      {"--output", "./photo.bmp"},
                      "--output ./photo.bmp is the picture itself; the sheet would replace it"},
        FailedRunCase{"OutputIsAHardLinkToThePicture",
                      {"--output", "copy.bmp"},
                      "--output copy.bmp is the picture itself; the sheet would replace it",
                      MakeHardLink},
        FailedRunCase{"OutputIsALinkToThePicture",
                      {"--output", "link.bmp"},
                      "--output link.bmp is the picture itself; the sheet would replace it",
                      MakeSymbolicLink},
        FailedRunCase{"VignelIsThePicture",
                      {"--output", "sheet.png", "--vignel", "photo.bmp"},
                      "--vignel photo.bmp is the picture itself; the vignel would replace it"},
        FailedRunCase{"OutputIsTheVignel",
                      {"--output", "same.png", "--vignel", "same.png"},
                      "--output and --vignel name the same file, same.png"},
        FailedRunCase{"VignelIsTheOutputByADotPath",
                      {"--output", "v.png", "--vignel", "./v.png"},
                      "--output and --vignel name the same file, v.png"},
        FailedRunCase{"VignelIsTheOutputByItsFullName",
                      {"--output", "v.png", "--vignel", "{folder}/v.png"},
                      "--output and --vignel name the same file, v.png"},
        FailedRunCase{"VignelIsTheOutputThroughTheParentFolder",
                      {"--output", "v.png", "--vignel", "../{name}/v.png"},
                      "--output and --vignel name the same file, v.png"},
        FailedRunCase{"VignelIsTheOutputThroughALink",
                      {"--output", "v.png", "--vignel", "link.png"},
                      "--output and --vignel name the same file, v.png",
                      MakeLinkToV},
        // The recoloured picture is saved only by a run that succeeds.
        FailedRunCase{"RecolouredRunThatCannotReport",
                      {"--recolour", "--output", "sheet.png"},
                      "Cannot write to standard output: No space left on device",
                      MakeOldABmp,
                      RLIM_INFINITY,
                      "/dev/full"},
        FailedRunCase{"BmpSheetOverFourGiB",
                      {"--paper", "600x600mm", "--dpi", "2400", "--output", "big.bmp"},
                      "The sheet is too large for a BMP file: 56693 x 56693 pixels take 9642345494 "
                      "bytes, and a "
                      "BMP file holds at most 4 GiB (4294967295 bytes); write big.bmp at a lower "
                      "--dpi, or as PNG "
                      "or PDF"},
        FailedRunCase{"OutputFolderMissing",
                      {"--output", "nowhere/sheet.pdf"},
                      "Cannot create file nowhere/sheet.pdf: No such file or directory"},
        FailedRunCase{.Name = "PictureIsAFolder",
                      .Arguments = {"--output", "sheet.png"},
                      .Message = "Cannot open file folder.jpg: is a directory",
                      .Prepare = MakeFolderNamedJpeg,
                      .Picture = "folder.jpg"},
        FailedRunCase{
            .Name = "ZeroPixelVignel",
            .Arguments = {"--across", "9", "--output", "sheet.png"},
            .Message =
                "The picture is 65000 x 1 pixels: at 9 across its vignels would be 199 pixels "
                "wide and 0 pixels tall",
            .Prepare = MakeFlatPicture,
            .Picture = "flat.bmp"},
        FailedRunCase{.Name = "PictureTooLarge",
                      .Arguments = {"--output", "sheet.png"},
                      .Message = "Picture too large: 30000 x 30000 pixels (the picture)",
                      .Prepare = MakeHugePicture,
                      .Picture = "huge.bmp"},
        FailedRunCase{
            .Name = "VignelTooLarge",
            .Arguments = {"--output", "sheet.png"},
            .Message = "Vignel too large: 1.81 x 16260.00 in (542 x 4878000 pixels) needs more "
                       "than the 1024 MiB one picture may have",
            .Prepare = MakeTallPicture,
            .Picture = "tall.bmp"},
        // The vignel with the copies printing makes of it (the DIB handed to the device, its
        // decoded copy, and into a PDF Qt's writer's) is refused before any of them is made.
        FailedRunCase{"PdfSheetPastTheBudget",
                      {"--across", "2", "--dpi", "2400", "--paper", "legal", "--landscape",
                       "--output", "sheet.pdf"},
                      "Vignel too large: 6.61 x 4.96 in (15869 x 11901 pixels) with the copies "
                      "printing makes of it needs 3242 MiB; one run may use 1536 MiB, of which 2 "
                      "MiB are taken"},
        FailedRunCase{"PngSheetPastTheBudget",
                      {"--across", "2", "--dpi", "2400", "--paper", "legal", "--landscape",
                       "--output", "sheet.png"},
                      "Vignel too large: 6.61 x 4.96 in (15869 x 11901 pixels) with the copies "
                      "printing makes of it needs 2162 MiB; one run may use 1536 MiB, of which 2 "
                      "MiB are taken"},
        FailedRunCase{"TiffSheetPastTheBudget",
                      {"--across", "2", "--dpi", "2400", "--paper", "legal", "--landscape",
                       "--output", "sheet.tif"},
                      "Vignel too large: 6.61 x 4.96 in (15869 x 11901 pixels) with the copies "
                      "printing makes of it needs 2162 MiB; one run may use 1536 MiB, of which 2 "
                      "MiB are taken"},
        FailedRunCase{"BmpSheetPastTheBudget",
                      {"--across", "2", "--dpi", "2400", "--paper", "legal", "--landscape",
                       "--output", "sheet.bmp"},
                      "Vignel too large: 6.61 x 4.96 in (15869 x 11901 pixels) with the copies "
                      "printing makes of it needs 2162 MiB; one run may use 1536 MiB, of which 2 "
                      "MiB are taken"},
        FailedRunCase{"JpegSheetPastTheBudget",
                      {"--across", "2", "--dpi", "2400", "--paper", "legal", "--landscape",
                       "--output", "sheet.jpg"},
                      "Vignel too large: 6.61 x 4.96 in (15869 x 11901 pixels) with the copies "
                      "printing makes of it needs 2162 MiB; one run may use 1536 MiB, of which 2 "
                      "MiB are taken"}),
    [](const testing::TestParamInfo<FailedRunCase>& row) { return std::string(row.param.Name); });

// Rows of names and environments a run must take in its stride.
struct WrittenRunCase {
  const char* Name;
  std::string Output;       // --output, as bytes
  std::string WrittenFile;  // where the sheet must land, relative to the work folder
  std::function<void(const fs::path& folder)> Prepare = nullptr;
  std::vector<std::string> Environment = {};
  std::vector<std::string> Unset = {};
};

void PrintTo(const WrittenRunCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetWrittenRunTest : public VignelSheetToolTest,
                                  public testing::WithParamInterface<WrittenRunCase> {};

// The sheet lands, whole, exactly at the name given (file names are bytes), or where a link of that
// name points, with no other file left beside it.
TEST_P(VignelSheetWrittenRunTest, SheetLandsWhereAsked) {
  const WrittenRunCase& row = GetParam();
  const std::string picture = MakePicture("photo.bmp");
  if (row.Prepare) row.Prepare(dir_.Path());
  std::set<std::string> expected = FileNamesIn(dir_.Path());
  expected.insert(fs::path(row.WrittenFile).begin()->string());

  RawStart start;
  start.Environment = row.Environment;
  start.Unset = row.Unset;
  const ToolRun run = RunRaw({picture, "--output", row.Output}, start);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "across 4, rows 6, cell 542x406 px (1.81x1.35 in), 300 dpi\nwrote " +
                         row.Output + "\n");
  EXPECT_EQ(FileNamesIn(dir_.Path()), expected);
  const std::string written = ReadWholeFile(Path(row.WrittenFile));
  if (fs::path(row.WrittenFile).extension() == ".pdf") {
    EXPECT_EQ(written.rfind("%PDF-", 0), 0u);
    EXPECT_NE(written.find("%%EOF", written.size() - 8), std::string::npos)
        << "the PDF is not whole";
  } else {
    EXPECT_EQ(LoadImage(row.WrittenFile).size(), QSize(2550, 3300));
  }
  const fs::path folder = Path(row.WrittenFile).parent_path();
  for (const std::string& name : FileNamesIn(folder))
    EXPECT_NE(name.rfind('.', 0), 0u) << name << " left";
}

void MakeLatin1Folder(const fs::path& folder) { fs::create_directory(folder / "d\xe9j\xe0"); }
void MakeLinkToAnotherFolder(const fs::path& folder) {
  fs::create_directory(folder / "real");
  fs::create_symlink("real/sheet.png", folder / "link.png");
}
const std::string kName255 = std::string(251, 'n') + ".png";
// 245 bytes: a BMP sheet once went through two temporaries, each adding its own suffix.
const std::string kName245 = std::string(241, 'n') + ".bmp";

INSTANTIATE_TEST_SUITE_P(
    Outputs, VignelSheetWrittenRunTest,
    testing::Values(
        WrittenRunCase{"Latin1Name", "caf\xe9.pdf", "caf\xe9.pdf"},
        WrittenRunCase{"Latin1Folder", "d\xe9j\xe0/sheet.pdf", "d\xe9j\xe0/sheet.pdf",
                       MakeLatin1Folder},
        WrittenRunCase{"Name255Bytes", kName255, kName255},
        WrittenRunCase{"Name245BytesAsBmp", kName245, kName245},
        WrittenRunCase{"ThroughALink", "link.png", "real/sheet.png", MakeLinkToAnotherFolder},
        WrittenRunCase{"WaylandWithoutCompositor",
                       "sheet.png",
                       "sheet.png",
                       nullptr,
                       {"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=/nonexistent"},
                       {"WAYLAND_DISPLAY"}},
        WrittenRunCase{"XcbWithoutDisplay",
                       "sheet.png",
                       "sheet.png",
                       nullptr,
                       {"QT_QPA_PLATFORM=xcb"},
                       {"DISPLAY"}},
        WrittenRunCase{
            "PlatformMisspelt", "sheet.png", "sheet.png", nullptr, {"QT_QPA_PLATFORM=ofscreen"}}),
    [](const testing::TestParamInfo<WrittenRunCase>& row) { return std::string(row.param.Name); });

void RenamePhotoToABmp(const fs::path& folder) {
  fs::rename(folder / "photo.bmp", folder / "a.bmp");
}

struct RecolouredPictureCase {
  const char* Name;
  const char* Picture;                           // as the command line names it
  std::function<void(const fs::path&)> Prepare;  // run once the test has made photo.bmp
};

class VignelSheetRecolouredPictureTest : public VignelSheetToolTest,
                                         public testing::WithParamInterface<RecolouredPictureCase> {
};

// With --recolour the recoloured picture is saved as a.bmp, unless a.bmp is the very file the
// picture is read from, by whatever name: then the picture stays as it was, the sheet is made and
// the tool says why there is no a.bmp.
TEST_P(VignelSheetRecolouredPictureTest, NeverReplacesThePicture) {
  MakePicture("photo.bmp");
  GetParam().Prepare(dir_.Path());
  const std::map<std::string, std::string> before = FileContentsIn(dir_.Path());
  const ToolRun run = RunRaw(
      {GetParam().Picture, "--recolour", "--color", "red", "--quiet", "--output", "sheet.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err,
            "vignelsheet: warning: a.bmp is the picture itself; the recoloured picture is not "
            "saved\n");
  std::map<std::string, std::string> after = FileContentsIn(dir_.Path());
  EXPECT_EQ(after.erase("sheet.png"), 1u);
  EXPECT_TRUE(after == before) << "a file was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Names, VignelSheetRecolouredPictureTest,
    testing::Values(RecolouredPictureCase{"PictureIsABmp", "a.bmp", RenamePhotoToABmp},
                    RecolouredPictureCase{"PictureIsABmpByADotPath", "./a.bmp", RenamePhotoToABmp},
                    RecolouredPictureCase{"ABmpIsALinkToThePicture", "photo.bmp",
                                          [](const fs::path& folder) {
                                            fs::create_symlink("photo.bmp", folder / "a.bmp");
                                          }},
                    RecolouredPictureCase{"ABmpIsAHardLinkToThePicture", "photo.bmp",
                                          [](const fs::path& folder) {
                                            fs::create_hard_link(folder / "photo.bmp",
                                                                 folder / "a.bmp");
                                          }}),
    [](const testing::TestParamInfo<RecolouredPictureCase>& row) {
      return std::string(row.param.Name);
    });

// The sheet through a link keeps the link a link.
TEST_F(VignelSheetToolTest, OutputLinkStaysALink) {
  MakeLinkToAnotherFolder(dir_.Path());
  const ToolRun run = RunRaw({MakePicture("photo.bmp"), "--quiet", "--output", "link.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
  EXPECT_EQ(fs::read_symlink(Path("link.png")), "real/sheet.png");
}

struct StopCase {
  const char* Name;
  std::vector<int> Signals;  // sent one right after the other
};

class VignelSheetStoppedTest : public VignelSheetToolTest,
                               public testing::WithParamInterface<StopCase> {};

// Stopped by Ctrl-C, TERM or HUP while it writes, the tool ends by that signal and leaves no
// temporary file behind, also when the signal comes twice at once (as from timeout(1), which
// signals the tool and its process group), and a second one may reach another of its threads while
// the first is being handled.
TEST_P(VignelSheetStoppedTest, LeavesNoTemporary) {
  const std::string picture = MakePicture("photo.bmp");
  const tooltest::FullPipe full;
  ASSERT_TRUE(full.Made());
  RawStart start;
  start.StandardOutput = full.Name();
  const pid_t child = StartRaw({picture, "--output", "sheet.png", "--vignel", "one.bmp"}, start);
  ASSERT_GT(child, 0);
  bool pending = false;
  while (!pending) {
    for (const std::string& name : FileNamesIn(dir_.Path())) pending |= name.rfind('.', 0) == 0;
    if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int status = 0;
    if (!pending && ::waitpid(child, &status, WNOHANG) == child) {
      FAIL() << "the tool ended before it made a temporary file: "
             << ReadWholeFile(logs_.Path() / "err");
    }
  }
  for (const int signalNumber : GetParam().Signals) ::kill(child, signalNumber);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status))
      << "the tool finished before it was stopped, status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam().Signals.front());
  EXPECT_EQ(FileNamesIn(dir_.Path()), std::set<std::string>{"photo.bmp"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, VignelSheetStoppedTest,
    testing::Values(StopCase{"Interrupt", {SIGINT}}, StopCase{"Terminate", {SIGTERM}},
                    StopCase{"HangUp", {SIGHUP}}, StopCase{"InterruptTwice", {SIGINT, SIGINT}},
                    StopCase{"TerminateTwice", {SIGTERM, SIGTERM}}),
    [](const testing::TestParamInfo<StopCase>& row) { return std::string(row.param.Name); });

// A printing system that cannot be reached is said to be so, not taken for a missing queue.
TEST_F(VignelSheetToolTest, UnreachableCupsIsNotAMissingPrinter) {
  const std::string socket = Path("no-cups-here.sock").string();
  RawStart start;
  start.Environment = {"CUPS_SERVER=" + socket};
  const ToolRun run = RunRaw({MakePicture("photo.bmp"), "--printer", "office"}, start);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Err,
      "vignelsheet: Printer selected is not valid: cannot reach the printing system (CUPS) at " +
          socket + "\n");
}

struct SilentCupsCase {
  const char* Name;
  std::vector<std::string> Arguments;  // "PICTURE" stands for a picture made by the test
  bool Silent;                         // a scheduler that never answers; else none at all
};

void PrintTo(const SilentCupsCase& row, std::ostream* out) { *out << row.Name; }

// A printing system that takes the connection and never answers (hung, or behind a firewall that
// drops its answers), or that is not there at all, is said to be so within seconds, for a queue
// named or the default one, when printing and when listing what a printer offers.
class VignelSheetSilentCupsTest : public VignelSheetToolTest,
                                  public testing::WithParamInterface<SilentCupsCase> {
 protected:
  // The run, killed after a minute: libcups on its own waits two to three minutes.
  ToolRun RunBounded(const std::vector<std::string>& arguments, const RawStart& start) const {
    const pid_t child = StartRaw(arguments, start);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "still waiting for the printing system after a minute";
        return ToolRun{};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ToolRun run;
    if (!WIFEXITED(status)) return run;
    run.ExitCode = WEXITSTATUS(status);
    run.Out = ReadWholeFile(logs_.Path() / "out");
    run.Err = ReadWholeFile(logs_.Path() / "err");
    return run;
  }
};

TEST_P(VignelSheetSilentCupsTest, SaysThePrintingSystemDoesNotAnswer) {
  const SilentCupsCase& row = GetParam();
  const std::string socket = Path("cups.sock").string();
  std::optional<SilentServer> server;
  if (row.Silent) {
    server.emplace(socket);
    ASSERT_TRUE(server->Listening());
  }
  std::vector<std::string> arguments = row.Arguments;
  for (std::string& argument : arguments) {
    if (argument == "PICTURE") argument = MakePicture("photo.bmp");
  }
  RawStart start;
  start.Environment = {"CUPS_SERVER=" + socket};
  start.Unset = {"PRINTER", "LPDEST"};
  const ToolRun run = RunBounded(arguments, start);
  EXPECT_EQ(run.ExitCode, 1);
  const std::string why = row.Silent
                              ? "the printing system (CUPS) at " + socket + " does not answer"
                              : "cannot reach the printing system (CUPS) at " + socket;
  EXPECT_EQ(run.Err, "vignelsheet: Printer selected is not valid: " + why + "\n");
  EXPECT_EQ(run.Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cups, VignelSheetSilentCupsTest,
    testing::Values(SilentCupsCase{"NamedPrinter", {"PICTURE", "--printer", "office"}, true},
                    SilentCupsCase{
                        "NamedPrinterOptions", {"--list-options", "--printer", "office"}, true},
                    SilentCupsCase{"DefaultPrinter", {"PICTURE"}, true},
                    SilentCupsCase{"DefaultPrinterOptions", {"--list-options"}, true},
                    SilentCupsCase{"DefaultPrinterOptionsUnreachable", {"--list-options"}, false}),
    [](const testing::TestParamInfo<SilentCupsCase>& row) { return std::string(row.param.Name); });

// ---- Pictures of other kinds, told by their first bytes
// ------------------------------------------

constexpr TColor kOpaqueColor = RGB(200, 40, 90);
constexpr TColor kSecondColor = RGB(30, 60, 200);

// A GIF of width x height whose every frame holds palette indices 0 to 3, row by row. The LZW codes
// stay three bits wide: a clear code before every second pixel keeps the table from growing.
QByteArray GifBytes(int width, int height, const std::vector<TColor>& palette,
                    const std::vector<std::vector<std::uint8_t>>& frames) {
  QByteArray gif("GIF89a");
  const auto put16 = [&gif](int value) {
    gif.append(static_cast<char>(value & 0xFF));
    gif.append(static_cast<char>(value >> 8));
  };
  put16(width);
  put16(height);
  gif.append(static_cast<char>(0xF1));  // a global table of 4 colours
  gif.append('\0');
  gif.append('\0');
  for (int k = 0; k < 4; ++k) {
    const TColor color = k < static_cast<int>(palette.size()) ? palette[k] : clBlack;
    gif.append(static_cast<char>(GetRValue(color)));
    gif.append(static_cast<char>(GetGValue(color)));
    gif.append(static_cast<char>(GetBValue(color)));
  }
  for (const std::vector<std::uint8_t>& indices : frames) {
    gif.append(',');
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    gif.append('\0');
    gif.append('\2');  // minimum code size: codes 4 (clear) and 5 (end) follow the 4 colours
    QByteArray data;
    std::uint32_t bits = 0;
    int bitCount = 0;
    const auto code = [&](std::uint32_t value) {
      bits |= value << bitCount;
      bitCount += 3;
      while (bitCount >= 8) {
        data.append(static_cast<char>(bits & 0xFF));
        bits >>= 8;
        bitCount -= 8;
      }
    };
    for (std::size_t k = 0; k < indices.size(); ++k) {
      if (k % 2 == 0) code(4);
      code(indices[k]);
    }
    code(5);
    if (bitCount > 0) data.append(static_cast<char>(bits & 0xFF));
    for (qsizetype at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      gif.append(static_cast<char>(block.size()));
      gif.append(block);
    }
    gif.append('\0');
  }
  gif.append(';');
  return gif;
}

// Three upright bands: the opaque colour, black at half opacity, and fully transparent.
QImage BandedPicture() {
  QImage picture(402, 300, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const int band = x * 3 / picture.width();
      picture.setPixel(x, y,
                       band == 0   ? qRgba(200, 40, 90, 255)
                       : band == 1 ? qRgba(0, 0, 0, 128)
                                   : qRgba(0, 0, 0, 0));
    }
  }
  return picture;
}

QByteArray Encoded(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(100);  // lossless WebP
  EXPECT_TRUE(writer.write(picture)) << format << ": " << writer.errorString().toStdString();
  return bytes;
}

bool Near(TColor actual, TColor expected, int tolerance) {
  return std::abs(GetRValue(actual) - GetRValue(expected)) <= tolerance &&
         std::abs(GetGValue(actual) - GetGValue(expected)) <= tolerance &&
         std::abs(GetBValue(actual) - GetBValue(expected)) <= tolerance;
}

struct FormatCase {
  const char* Name;
  QByteArray (*Make)();
  TColor Left, Middle, Right;  // the vignel at the middle of each third
  int Tolerance;
};

class VignelSheetFormatTest : public VignelSheetToolTest,
                              public testing::WithParamInterface<FormatCase> {};

// One small generated file per kind, under a name that says nothing of its kind, comes out as the
// picture it holds: transparent parts on white, half-transparent black as mid grey, a GIF's first
// frame only.
TEST_P(VignelSheetFormatTest, ReadByItsFirstBytes) {
  const FormatCase& c = GetParam();
  const QByteArray bytes = c.Make();
  ASSERT_FALSE(bytes.isEmpty());
  { std::ofstream(Path("picture"), std::ios::binary).write(bytes.constData(), bytes.size()); }
  const ToolRun run =
      Run({"picture", "--border", "none", "--output", "sheet.png", "--vignel", "one.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const QImage vignel = LoadImage("one.png");
  ASSERT_FALSE(vignel.isNull());
  const int y = vignel.height() / 2;
  const TColor left = PixelAt(vignel, vignel.width() / 6, y);
  const TColor middle = PixelAt(vignel, vignel.width() / 2, y);
  const TColor right = PixelAt(vignel, vignel.width() * 5 / 6, y);
  EXPECT_TRUE(Near(left, c.Left, c.Tolerance)) << std::hex << left;
  EXPECT_TRUE(Near(middle, c.Middle, c.Tolerance)) << std::hex << middle;
  EXPECT_TRUE(Near(right, c.Right, c.Tolerance)) << std::hex << right;
}

constexpr TColor kHalfBlackOnWhite = RGB(127, 127, 127);

// Indices for the GIF: the left third colour 1, the rest colour 2 (first frame); colour 3 all over
// (second frame).
QByteArray TwoFrameGif() {
  const int width = 402;
  const int height = 300;
  std::vector<std::uint8_t> first(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      first[static_cast<std::size_t>(y) * width + x] = x < width / 3 ? 1 : 2;
  }
  const std::vector<std::uint8_t> second(first.size(), 3);
  return GifBytes(width, height, {clWhite, kOpaqueColor, kSecondColor, clGreen}, {first, second});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VignelSheetFormatTest,
    testing::Values(FormatCase{"Png", [] { return Encoded(BandedPicture(), "png"); }, kOpaqueColor,
                               kHalfBlackOnWhite, clWhite, 1},
                    FormatCase{"Tiff", [] { return Encoded(BandedPicture(), "tiff"); },
                               kOpaqueColor, kHalfBlackOnWhite, clWhite, 1},
                    FormatCase{"WebP", [] { return Encoded(BandedPicture(), "webp"); },
                               kOpaqueColor, kHalfBlackOnWhite, clWhite, 2},
                    FormatCase{"GifFirstFrame", TwoFrameGif, kOpaqueColor, kSecondColor,
                               kSecondColor, 0}),
    [](const testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.Name); });

// A file of no known kind is refused by name with exit status 1, and leaves no output behind; one
// named as a BMP or JPEG still meets that reader and its own message.
TEST_F(VignelSheetToolTest, UnknownContentIsRefused) {
  { std::ofstream(Path("notes.txt")) << "not a picture at all"; }
  { std::ofstream(Path("notes.bmp")) << "not a picture at all"; }
  ToolRun run = Run({"notes.txt", "--output", "sheet.png", "--vignel", "one.png"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Err,
      "vignelsheet: notes.txt is not a picture this program can read (BMP, JPEG, PNG, TIFF, WebP, "
      "GIF, HEIC, AVIF)\n");
  EXPECT_EQ(run.Out, "");
  run = Run({"notes.bmp", "--output", "sheet.png"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: Bitmap image is not valid\n");
  EXPECT_EQ(FileNamesIn(dir_.Path()), (std::set<std::string>{"notes.bmp", "notes.txt"}));
}

// A PNG named like a BMP is read as the PNG it is.
TEST_F(VignelSheetToolTest, PngNamedBmpIsReadAsPng) {
  const QByteArray bytes = Encoded(BandedPicture(), "png");
  { std::ofstream(Path("photo.bmp"), std::ios::binary).write(bytes.constData(), bytes.size()); }
  const ToolRun run =
      Run({"photo.bmp", "--border", "none", "--output", "sheet.png", "--vignel", "one.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const QImage vignel = LoadImage("one.png");
  EXPECT_EQ(PixelAt(vignel, vignel.width() / 6, vignel.height() / 2), kOpaqueColor);
}

// How a run of the tool ended and the most memory it held.
struct MeasuredRun {
  int ExitCode = -1;
  std::string Err;
  long MaxResidentKiB = 0;
};

MeasuredRun RunMeasured(const std::string& tool, const std::vector<std::string>& arguments,
                        const fs::path& errFile) {
  std::vector<std::string> all{tool};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  MeasuredRun run;
  pid_t child = 0;
  if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
      run.ExitCode = WEXITSTATUS(status);
      run.MaxResidentKiB = usage.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Err = ReadWholeFile(errFile);
  return run;
}

// A small real PNG whose header is made to claim width x height, its checksum mended so that only
// the size is a lie.
QByteArray PngClaiming(std::uint32_t width, std::uint32_t height) {
  QImage tiny(1, 1, QImage::Format_RGB32);
  tiny.fill(Qt::white);
  QByteArray png = Encoded(tiny, "png");
  // Signature (8), IHDR length and type (8), then width and height, big-endian.
  const auto put32 = [&png](qsizetype at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<char>(value >> (24 - 8 * k));
  };
  put32(16, width);
  put32(20, height);
  const std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
  put32(29, crc);
  return png;
}

// A small real PNG with an ancillary chunk after its header whose length claims 1.75 GiB, though
// the file ends a few bytes later.
QByteArray PngWithAChunkPastItsEnd() {
  QImage tiny(1, 1, QImage::Format_RGB32);
  tiny.fill(Qt::white);
  QByteArray png = Encoded(tiny, "png");
  // After the signature (8) and IHDR (25): length, "eXIf", and only a little of the data.
  png.insert(33, QByteArray("\x70\x00\x00\x11"
                            "eXIfMM\0*",
                            12));
  return png;
}

struct RefusedPngCase {
  const char* Name;
  QByteArray (*Make)();
  const char* MessageStart;  // empty: "NAME cannot be read as PNG: " and Qt's reason; {picture}
                             // stands for the picture's path
};

class VignelSheetRefusedPngTest : public VignelSheetToolTest,
                                  public testing::WithParamInterface<RefusedPngCase> {};

// AddressSanitizer's shadow memory and quarantine come on top of what the tool itself holds (about
// 400 MiB before it reads anything), so a sanitized tool is held to a bound that still catches a
// picture allocated in full (1 GiB and more).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMostResidentKiB = 700 * 1024;
#else
constexpr long kMostResidentKiB = 200 * 1024;
#endif

// A cut-off PNG and PNGs claiming more pixels than they bring are refused with a clear message,
// exit status 1 and no output, and the tool never holds 200 MiB on the way.
TEST_P(VignelSheetRefusedPngTest, RefusedWithinBoundedMemory) {
  const RefusedPngCase& c = GetParam();
  const QByteArray bytes = c.Make();
  const fs::path picture = Path("bad.png");
  { std::ofstream(picture, std::ios::binary).write(bytes.constData(), bytes.size()); }
  const MeasuredRun run = RunMeasured(
      tool_, {picture.string(), "--output", Path("sheet.png").string()}, Path("err.txt"));
  EXPECT_EQ(run.ExitCode, 1);
  // libpng says its own word on the error output before ours; ours is the last line.
  const std::size_t lastLine = run.Err.rfind('\n', run.Err.size() >= 2 ? run.Err.size() - 2 : 0);
  const std::string last = lastLine == std::string::npos ? run.Err : run.Err.substr(lastLine + 1);
  std::string messageStart = c.MessageStart;
  if (const std::size_t at = messageStart.find("{picture}"); at != std::string::npos)
    messageStart.replace(at, 9, picture.string());
  EXPECT_EQ(last.rfind("vignelsheet: " + messageStart, 0), 0u) << run.Err;
  EXPECT_EQ(run.Err.back(), '\n');
  if (*c.MessageStart == '\0') {
    EXPECT_NE(run.Err.find("vignelsheet: " + picture.string() + " cannot be read as PNG: "),
              std::string::npos)
        << run.Err;
  }
  EXPECT_LT(run.MaxResidentKiB, kMostResidentKiB);
  EXPECT_FALSE(fs::exists(Path("sheet.png")));
}

// Pseudo-random pixels, so that the compressed data is long and a cut lands inside it.
QByteArray HalfOfANoisyPng() {
  QImage noisy(400, 300, QImage::Format_RGB32);
  std::uint32_t state = 12345;
  for (int y = 0; y < noisy.height(); ++y) {
    for (int x = 0; x < noisy.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      noisy.setPixel(x, y, 0xFF000000u | (state >> 8));
    }
  }
  const QByteArray png = Encoded(noisy, "png");
  return png.left(png.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pngs, VignelSheetRefusedPngTest,
    testing::Values(RefusedPngCase{"Truncated", HalfOfANoisyPng, ""},
                    RefusedPngCase{"ClaimsMoreThanTheCap", [] { return PngClaiming(50000, 50000); },
                                   "Picture too large: 50000 x 50000 pixels"},
                    RefusedPngCase{"ClaimsMoreThanItsDataHolds",
                                   [] { return PngClaiming(16000, 16000); },
                                   "Picture claims 16000 x 16000 pixels"},
                    RefusedPngCase{"ChunkClaimsMoreThanTheFileHolds", PngWithAChunkPastItsEnd,
                                   "Stream read error: {picture} ends inside its headers, or "
                                   "cannot be read\n"}),
    [](const testing::TestParamInfo<RefusedPngCase>& row) { return std::string(row.param.Name); });

// ---- The soft-print warning, cut guides and the printer offset
// -------------------------------------

// A picture with too few pixels for its vignel is warned about on the error output, even with
// --quiet, and the sheet is made all the same.
TEST_F(VignelSheetToolTest, SoftPrintWarnsEvenWhenQuiet) {
  TBitmap picture;
  FillBitmap(picture, 200, 150, clBlue);
  WriteBmpFile(Path("small.bmp").string(), picture);
  const ToolRun run = Run({"small.bmp", "--quiet", "--output", "sheet.png"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(
      run.Err,
      "vignelsheet: warning: small.bmp (200 x 150) prints at 1.81 x 1.35 in, 110 x 110 pixels per "
      "inch, fewer than 150 across and down: the print will look soft\n");
  EXPECT_TRUE(fs::exists(Path("sheet.png")));
}

// --cut-guides puts grey dashes in the middle of the gaps of the written sheet, and only with it.
TEST_F(VignelSheetToolTest, CutGuidesInTheWrittenSheet) {
  const std::string picture = MakePicture("picture.bmp");
  ASSERT_EQ(Run({picture, "--border", "none", "--output", "plain.png"}).ExitCode, 0);
  const ToolRun run = Run({picture, "--border", "none", "--cut-guides", "--output", "guides.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Letter with 3.5 mm margins (41 px) at 300 dpi: cells 542 wide, 75-pixel gaps, the guide 37
  // into each.
  const QImage plain = LoadImage("plain.png");
  const QImage guides = LoadImage("guides.png");
  for (const int column : {0, 1, 2, 3}) {
    const int x = 41 + column * 617 + 542 + 37;
    EXPECT_EQ(PixelAt(guides, x, 41), kCutGuideColor) << "column " << column;
    EXPECT_EQ(PixelAt(plain, x, 41), clWhite) << "column " << column;
    EXPECT_EQ(PixelAt(guides, x + 1, 41), clWhite) << "column " << column;
  }
}

// --offset moves the written sheet by whole device pixels: 1 mm and 2 mm at 300 dpi are 12 and 24.
TEST_F(VignelSheetToolTest, OffsetMovesTheWrittenSheet) {
  const std::string picture = MakePicture("picture.bmp");
  ASSERT_EQ(Run({picture, "--cut-guides", "--output", "plain.png"}).ExitCode, 0);
  const ToolRun run = Run({picture, "--cut-guides", "--offset", "1,2", "--output", "moved.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const QImage plain = LoadImage("plain.png");
  const QImage moved = LoadImage("moved.png");
  ASSERT_EQ(plain.size(), moved.size());
  const int width = plain.width() - 12;
  const int height = plain.height() - 24;
  EXPECT_EQ(moved.copy(12, 24, width, height), plain.copy(0, 0, width, height));
  QImage margin(12, plain.height(), QImage::Format_RGB32);
  margin.fill(Qt::white);
  EXPECT_EQ(moved.copy(0, 0, 12, plain.height()), margin);
}

// An offset that pushes the sheet off the printable area is refused: exit status 1, no file.
TEST_F(VignelSheetToolTest, OffsetOffThePageIsRefused) {
  const std::string picture = MakePicture("picture.bmp");
  const ToolRun run = Run({picture, "--offset", "-0.5,0", "--output", "sheet.png"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Err,
      "vignelsheet: The printer offset of -6 x 0 device pixels would push the sheet past the left "
      "edge of the printable area; nothing was printed\n");
  EXPECT_FALSE(fs::exists(Path("sheet.png")));
}

// The test page moves with the offset; where its cross must land stays the middle of the paper.
TEST_F(VignelSheetToolTest, TestPageWithAnOffset) {
  const ToolRun run = Run(
      {"--test-page", "--margin", "0.25in", "--offset", "0.25in,-0.5in", "--output", "test.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "test page, printable area 2400x3150 px\n"
            "cross at 4.25 x 5.50 in from the paper's left and top edges\n"
            "rulers: measure 0 to 7 in across and 0 to 9 in down, and give both with "
            "--measured\n"
            "wrote test.png\n");
  // The printable area starts 75 px into the paper.
  const QImage page = LoadImage("test.png");
  EXPECT_EQ(PixelAt(page, 75 + 1200 + 75, 75 + 100), clBlack);
  EXPECT_EQ(PixelAt(page, 75 + 1200, 75 + 100), clWhite);
  EXPECT_EQ(PixelAt(page, 75 + 100, 75 + 1575 - 150), clBlack);
}

// ---- Hostile and careless use: files that are not files, size bombs, cut-off and odd pictures --

// How a measured run in the work folder ended; a run that had not ended after two minutes was
// killed and has ExitCode -2.
struct WatchedRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
  long MaxResidentKiB = 0;
};

struct HostileUseCase {
  const char* Name;
  // Makes the row's files in the work folder and gives the tool's arguments.
  std::function<std::vector<std::string>(const fs::path& folder)> Prepare;
  int ExitCode;
  std::string ErrStart;  // standard error starts with this, and is one line (empty: nothing said)
  // What must hold of the work folder after the run.
  std::function<void(const fs::path& folder)> Check = nullptr;
  long MostResidentKiB = kMostResidentKiB;
};

void PrintTo(const HostileUseCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetHostileUseTest : public VignelSheetToolTest,
                                  public testing::WithParamInterface<HostileUseCase> {
 protected:
  WatchedRun RunWatched(const std::vector<std::string>& arguments) const {
    const pid_t child = StartRaw(arguments, RawStart());
    WatchedRun run;
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    pid_t ended = 0;
    while ((ended = ::wait4(child, &status, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::wait4(child, &status, 0, &usage);
      run.ExitCode = -2;
    } else if (ended == child && WIFEXITED(status)) {
      run.ExitCode = WEXITSTATUS(status);
    }
    run.MaxResidentKiB = usage.ru_maxrss;
    run.Out = ReadWholeFile(logs_.Path() / "out");
    run.Err = ReadWholeFile(logs_.Path() / "err");
    return run;
  }
};

// Each row is a way the tool was once misused or fooled: it now ends with its exit status and one
// line that says why, never waits on a file, never replaces what is not a regular file, and
// refuses a picture too large for its bytes before it holds 200 MiB.
TEST_P(VignelSheetHostileUseTest, EndsAsItShould) {
  const HostileUseCase& row = GetParam();
  const std::vector<std::string> arguments = row.Prepare(dir_.Path());
  const WatchedRun run = RunWatched(arguments);
  ASSERT_NE(run.ExitCode, -2) << "still running after two minutes";
  EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err;
  if (row.ErrStart.empty()) {
    EXPECT_EQ(run.Err, "");
  } else {
    EXPECT_EQ(run.Err.rfind(row.ErrStart, 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.back(), '\n');
  }
  EXPECT_LT(run.MaxResidentKiB, row.MostResidentKiB);
  if (row.Check) row.Check(dir_.Path());
}

void WriteBytes(const fs::path& path, const QByteArray& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

void Put16(QByteArray& bytes, std::uint32_t value) {
  bytes.append(static_cast<char>(value & 0xFF));
  bytes.append(static_cast<char>(value >> 8));
}

void Put32(QByteArray& bytes, std::uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

// A GIF whose logical screen is 16383 x 16383 and whose only picture is one pixel: Qt's reader
// paints the whole screen.
QByteArray GifScreenBomb(bool transparent) {
  QByteArray gif("GIF89a");
  Put16(gif, 16383);
  Put16(gif, 16383);
  gif.append(static_cast<char>(0x80));  // a global table of 2 colours
  gif.append(2, '\0');
  gif.append("\xFF\xFF\xFF\x00\x00\x00", 6);
  if (transparent) gif.append("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);  // colour 0 transparent
  gif.append(',');
  Put32(gif, 0);
  Put16(gif, 1);
  Put16(gif, 1);
  gif.append('\0');
  // Minimum code size 2; codes clear (4), colour 1, end (5), 3 bits each.
  gif.append("\x02\x02\x4C\x01\x00;", 6);
  return gif;
}
static_assert(sizeof "GIF89a" - 1 + 7 + 6 + 10 + 6 == 35);

// A lossless WebP header claiming 16383 x 16383 pixels, and a few bytes of its stream.
QByteArray WebPLosslessBomb() {
  QByteArray stream;
  stream.append('\x2F');
  Put32(stream, 16382u | 16382u << 14);
  stream.append(8, '\0');
  QByteArray webp("RIFF");
  Put32(webp, static_cast<std::uint32_t>(4 + 8 + stream.size()));
  webp.append("WEBPVP8L");
  Put32(webp, static_cast<std::uint32_t>(stream.size()));
  webp.append(stream);
  return webp;
}

// A 16000 x 16000 RGBA TIFF in one deflate strip of a few dozen bytes.
QByteArray TiffStripBomb() {
  QByteArray deflated = qCompress(QByteArray(4096, '\0'));
  deflated.remove(0, 4);  // qCompress puts the length first; the zlib stream follows
  QByteArray tiff("II*\0", 4);
  Put32(tiff, 8);
  constexpr int kEntries = 10;
  const std::uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4;
  const std::uint32_t dataAt = bitsAt + 8;
  Put16(tiff, kEntries);
  const auto entry = [&tiff](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                             std::uint32_t value) {
    Put16(tiff, tag);
    Put16(tiff, type);
    Put32(tiff, count);
    Put32(tiff, value);
  };
  constexpr std::uint32_t kShort = 3;
  constexpr std::uint32_t kLong = 4;
  entry(256, kLong, 1, 16000);    // ImageWidth
  entry(257, kLong, 1, 16000);    // ImageLength
  entry(258, kShort, 4, bitsAt);  // BitsPerSample
  entry(259, kShort, 1, 8);       // Compression: deflate
  entry(262, kShort, 1, 2);       // PhotometricInterpretation: RGB
  entry(273, kLong, 1, dataAt);   // StripOffsets
  entry(277, kShort, 1, 4);       // SamplesPerPixel
  entry(278, kLong, 1, 16000);    // RowsPerStrip
  entry(279, kLong, 1, static_cast<std::uint32_t>(deflated.size()));  // StripByteCounts
  entry(338, kShort, 1, 2);  // ExtraSamples: unassociated alpha
  Put32(tiff, 0);
  for (int k = 0; k < 4; ++k) Put16(tiff, 8);
  tiff.append(deflated);
  return tiff;
}

// A little-endian TIFF of one IFD: entries as (tag, type, count, value), sorted by tag, then extra
// bytes that values may point into (extraAt() gives where they start).
struct TiffEntry {
  std::uint16_t Tag, Type;
  std::uint32_t Count, Value;
};
constexpr std::uint32_t TiffExtraAt(int entries) { return 8 + 2 + entries * 12 + 4; }
QByteArray TiffOf(const std::vector<TiffEntry>& entries, const QByteArray& extra) {
  QByteArray tiff("II*\0", 4);
  Put32(tiff, 8);
  Put16(tiff, static_cast<std::uint32_t>(entries.size()));
  for (const TiffEntry& entry : entries) {
    Put16(tiff, entry.Tag);
    Put16(tiff, entry.Type);
    Put32(tiff, entry.Count);
    Put32(tiff, entry.Value);
  }
  Put32(tiff, 0);
  return tiff + extra;
}

// 32 x 32 RGB in four uncompressed 16 x 16 tiles, the opaque colour all over.
QByteArray UncompressedTiledTiff() {
  constexpr int kEntries = 11;
  const std::uint32_t bitsAt = TiffExtraAt(kEntries);
  const std::uint32_t offsetsAt = bitsAt + 6;
  const std::uint32_t countsAt = offsetsAt + 16;
  const std::uint32_t tilesAt = countsAt + 16;
  constexpr std::uint32_t kTileBytes = 16 * 16 * 3;
  QByteArray extra;
  for (int k = 0; k < 3; ++k) Put16(extra, 8);
  for (std::uint32_t k = 0; k < 4; ++k) Put32(extra, tilesAt + k * kTileBytes);
  for (int k = 0; k < 4; ++k) Put32(extra, kTileBytes);
  for (std::uint32_t k = 0; k < 4 * 16 * 16; ++k) extra.append("\xC8\x28\x5A", 3);  // 200, 40, 90
  return TiffOf({{256, 4, 1, 32},
                 {257, 4, 1, 32},
                 {258, 3, 3, bitsAt},
                 {259, 3, 1, 1},
                 {262, 3, 1, 2},
                 {277, 3, 1, 3},
                 {284, 3, 1, 1},
                 {322, 3, 1, 16},
                 {323, 3, 1, 16},
                 {324, 4, 4, offsetsAt},
                 {325, 4, 4, countsAt}},
                extra);
}

// 32 x 32 grey of 32-bit floating-point samples: 0.25 on the left half, 1.0 on the right.
QByteArray FloatTiff() {
  constexpr int kEntries = 10;
  const std::uint32_t dataAt = TiffExtraAt(kEntries);
  QByteArray extra;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) Put32(extra, x < 16 ? 0x3E800000u : 0x3F800000u);
  }
  return TiffOf({{256, 4, 1, 32},
                 {257, 4, 1, 32},
                 {258, 3, 1, 32},
                 {259, 3, 1, 1},
                 {262, 3, 1, 1},
                 {273, 4, 1, dataAt},
                 {277, 3, 1, 1},
                 {278, 4, 1, 32},
                 {279, 4, 1, 32 * 32 * 4},
                 {339, 3, 1, 3}},
                extra);
}

// The vignel's colours at the middle of its left and right quarters.
std::function<void(const fs::path&)> VignelColours(TColor left, TColor right) {
  return [left, right](const fs::path& folder) {
    const QImage vignel(QString::fromStdString((folder / "one.png").string()));
    ASSERT_FALSE(vignel.isNull());
    const TColor atLeft = PixelToColor(vignel.pixel(vignel.width() / 4, vignel.height() / 2));
    const TColor atRight = PixelToColor(vignel.pixel(vignel.width() * 3 / 4, vignel.height() / 2));
    EXPECT_TRUE(Near(atLeft, left, 2)) << std::hex << atLeft;
    EXPECT_TRUE(Near(atRight, right, 2)) << std::hex << atRight;
  };
}

// A GIF of one noisy picture, so that its data runs over most of the file.
QByteArray NoisyGif() {
  const int width = 300;
  const int height = 200;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
  std::uint32_t state = 99;
  for (std::uint8_t& index : indices) {
    state = state * 1664525u + 1013904223u;
    index = static_cast<std::uint8_t>(state >> 30);
  }
  return GifBytes(width, height, {clWhite, kOpaqueColor, kSecondColor, clGreen}, {indices});
}

// The TIFF block of an Exif orientation tag: big-endian, IFD0 with the one entry.
QByteArray ExifOrientationBlock(std::uint16_t orientation) {
  return QByteArray("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18) + QByteArray(1, '\0') +
         QByteArray(1, static_cast<char>(orientation)) + QByteArray(6, '\0');
}

// BandedPicture as a PNG with an eXIf chunk after its header saying "turned left" (6).
QByteArray PngTurnedLeft() {
  QByteArray png = Encoded(BandedPicture(), "png");
  const QByteArray data = ExifOrientationBlock(6);
  QByteArray chunk;
  for (int k = 3; k >= 0; --k) chunk.append(static_cast<char>(data.size() >> (8 * k)));
  chunk.append("eXIf");
  chunk.append(data);
  const std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), data.size() + 4));
  for (int k = 3; k >= 0; --k) chunk.append(static_cast<char>(crc >> (8 * k)));
  png.insert(8 + 25, chunk);  // after the signature and IHDR
  return png;
}

// BandedPicture as a lossless WebP in the extended layout, with an EXIF chunk saying "turned left".
QByteArray WebPTurnedLeft() {
  const QByteArray simple = Encoded(BandedPicture(), "webp");
  const QByteArray image = simple.mid(12);  // its one chunk, VP8L
  QByteArray header;
  header.append("VP8X");
  Put32(header, 10);
  header.append(static_cast<char>(0x08 | 0x10));  // Exif and alpha present
  header.append(3, '\0');
  const auto put24 = [&header](std::uint32_t value) {
    for (int k = 0; k < 3; ++k) header.append(static_cast<char>(value >> (8 * k)));
  };
  put24(402 - 1);
  put24(300 - 1);
  QByteArray exif("EXIF");
  const QByteArray data = ExifOrientationBlock(6);
  Put32(exif, static_cast<std::uint32_t>(data.size()));
  exif.append(data);
  const QByteArray body = QByteArray("WEBP") + header + image + exif;
  QByteArray webp("RIFF");
  Put32(webp, static_cast<std::uint32_t>(body.size()));
  return webp + body;
}

std::function<std::vector<std::string>(const fs::path&)> PictureOf(QByteArray (*make)(),
                                                                   const char* name) {
  return [make, name](const fs::path& folder) {
    WriteBytes(folder / name, make());
    return std::vector<std::string>{name, "--output", "sheet.png", "--vignel", "one.png"};
  };
}

void PhotoIn(const fs::path& folder) {
  TBitmap picture;
  FillBitmap(picture, 80, 60, clBlue);
  WriteBmpFile((folder / "photo.bmp").string(), picture);
}

void ExpectFifo(const fs::path& path) {
  EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo) << path << " was replaced";
}

void ExpectNoSheet(const fs::path& folder) {
  EXPECT_FALSE(fs::exists(folder / "sheet.png"));
  EXPECT_FALSE(fs::exists(folder / "one.png"));
}

// The vignel of a 402 x 300 picture turned upright from "turned left" is taller than wide, and its
// opaque band, on the left as stored, is at its top.
void ExpectUprightVignel(const fs::path& folder) {
  const QImage vignel(QString::fromStdString((folder / "one.png").string()));
  ASSERT_FALSE(vignel.isNull());
  EXPECT_GT(vignel.height(), vignel.width());
  EXPECT_TRUE(
      Near(PixelToColor(vignel.pixel(vignel.width() / 2, vignel.height() / 6)), kOpaqueColor, 2));
  EXPECT_TRUE(
      Near(PixelToColor(vignel.pixel(vignel.width() / 2, vignel.height() * 5 / 6)), clWhite, 2));
}

// A 6000 x 6000 24-bit BMP of 108 MB, its pixels left as a hole in the file (black): the picture
// takes 137 MiB, and the file is read row by row beside it, never held whole.
constexpr int kLargeBmpSide = 6000;
std::vector<std::string> MakeLargeSparseBmp(const fs::path& folder) {
  const std::uint32_t stride = kLargeBmpSide * 3;
  const std::uint32_t pixelBytes = stride * kLargeBmpSide;
  QByteArray bmp("BM");
  Put32(bmp, 54 + pixelBytes);
  Put32(bmp, 0);
  Put32(bmp, 54);
  Put32(bmp, 40);
  Put32(bmp, kLargeBmpSide);
  Put32(bmp, kLargeBmpSide);
  Put16(bmp, 1);
  Put16(bmp, 24);
  Put32(bmp, 0);
  Put32(bmp, pixelBytes);
  bmp.append(16, '\0');
  const fs::path path = folder / "large.bmp";
  WriteBytes(path, bmp);
  fs::resize_file(path, 54 + std::uintmax_t{pixelBytes});
  return {"large.bmp", "--dpi", "100", "--output", "sheet.png"};
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's quarantine keeps freed blocks; the plain build is the one that measures.
constexpr long kLargeBmpMostResidentKiB = (137 + 1200) * 1024;
#else
constexpr long kLargeBmpMostResidentKiB = (137 + 80) * 1024;
#endif

// The first vertical guide (the first guide-coloured pixel of the printable area's top row) runs on
// beside the last row of vignels (blue, down the printable area's left edge) to within two dashes
// of its bottom. The sheet is the whole paper: the printable area starts at the first blue pixel.
void ExpectGuidesBesideTheLastRow(const fs::path& folder) {
  const QImage sheet = QImage(QString::fromStdString((folder / "sheet.png").string()))
                           .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(sheet.isNull());
  int top = -1;
  int left = -1;
  for (int y = 0; y < sheet.height() && top < 0; ++y) {
    for (int x = 0; x < sheet.width() && top < 0; ++x) {
      if (PixelAt(sheet, x, y) == clBlue) {
        top = y;
        left = x;
      }
    }
  }
  ASSERT_GE(top, 0) << "no vignel on the sheet";
  int guideX = -1;
  for (int x = left; x < sheet.width() && guideX < 0; ++x) {
    if (PixelAt(sheet, x, top) == kCutGuideColor) guideX = x;
  }
  ASSERT_GE(guideX, 0) << "no vertical guide";
  int lastBlue = -1;
  for (int y = 0; y < sheet.height(); ++y) {
    if (PixelAt(sheet, left + 1, y) == clBlue) lastBlue = y;
  }
  ASSERT_GT(lastBlue, 0);
  int lastGuide = -1;
  for (int y = 0; y < sheet.height(); ++y) {
    if (PixelAt(sheet, guideX, y) == kCutGuideColor) lastGuide = y;
  }
  EXPECT_GT(lastGuide, lastBlue - 2 * 2 * 15)
      << "the guide ends at " << lastGuide << ", the last row at " << lastBlue;
}

INSTANTIATE_TEST_SUITE_P(
    Issue21, VignelSheetHostileUseTest,
    testing::Values(
        HostileUseCase{"PictureIsAFifo",
                       [](const fs::path& folder) {
                         ::mkfifo((folder / "f.png").c_str(), 0600);
                         return std::vector<std::string>{"f.png", "--output", "sheet.png"};
                       },
                       1, "vignelsheet: Cannot open file f.png: not a regular file\n",
                       ExpectNoSheet},
        HostileUseCase{"OutputLinksToAFifo",
                       [](const fs::path& folder) {
                         PhotoIn(folder);
                         ::mkfifo((folder / "pipe").c_str(), 0600);
                         fs::create_symlink("pipe", folder / "out.png");
                         return std::vector<std::string>{"photo.bmp", "--output", "out.png"};
                       },
                       1, "vignelsheet: Cannot create file out.png: not a regular file\n",
                       [](const fs::path& folder) {
                         ExpectFifo(folder / "pipe");
                         EXPECT_TRUE(fs::is_symlink(folder / "out.png"));
                       }},
        HostileUseCase{"VignelIsAFifo",
                       [](const fs::path& folder) {
                         PhotoIn(folder);
                         ::mkfifo((folder / "pipe.png").c_str(), 0600);
                         return std::vector<std::string>{"photo.bmp", "--output", "sheet.png",
                                                         "--vignel", "pipe.png"};
                       },
                       1, "vignelsheet: Cannot create file pipe.png: not a regular file\n",
                       [](const fs::path& folder) {
                         ExpectFifo(folder / "pipe.png");
                         EXPECT_FALSE(fs::exists(folder / "sheet.png"));
                       }},
        HostileUseCase{"OutputIsALinkLoop",
                       [](const fs::path& folder) {
                         PhotoIn(folder);
                         fs::create_symlink("b.png", folder / "a.png");
                         fs::create_symlink("a.png", folder / "b.png");
                         return std::vector<std::string>{"photo.bmp", "--output", "a.png"};
                       },
                       1,
                       "vignelsheet: Cannot create file a.png: Too many levels of symbolic "
                       "links\n",
                       [](const fs::path& folder) {
                         EXPECT_TRUE(fs::is_symlink(folder / "a.png"));
                         EXPECT_TRUE(fs::is_symlink(folder / "b.png"));
                       }},
        HostileUseCase{"GifScreenBomb", PictureOf([] { return GifScreenBomb(false); }, "s.gif"), 1,
                       "vignelsheet: Picture claims 16383 x 16383 pixels, more than its 35 bytes "
                       "of data can hold",
                       ExpectNoSheet},
        HostileUseCase{"TransparentGifScreenBomb",
                       PictureOf([] { return GifScreenBomb(true); }, "t.gif"), 1,
                       "vignelsheet: Picture claims 16383 x 16383 pixels, more than its 43 bytes "
                       "of data can hold",
                       ExpectNoSheet},
        HostileUseCase{"GifScreenOverTheCap",
                       PictureOf(
                           [] {
                             QByteArray gif = GifScreenBomb(false);
                             gif[7] = gif[9] = '\xFF';  // 65535 x 65535
                             gif[6] = gif[8] = '\xFF';
                             return gif;
                           },
                           "huge.gif"),
                       1, "vignelsheet: Picture too large: 65535 x 65535 pixels (the picture)\n",
                       ExpectNoSheet},
        HostileUseCase{"LosslessWebPBomb", PictureOf(WebPLosslessBomb, "w.webp"), 1,
                       "vignelsheet: Picture claims 16383 x 16383 pixels", ExpectNoSheet},
        HostileUseCase{"TiffStripBomb", PictureOf(TiffStripBomb, "s.tif"), 1,
                       "vignelsheet: Picture claims 16000 x 16000 pixels", ExpectNoSheet},
        HostileUseCase{
            "TruncatedGif",
            PictureOf([] { return NoisyGif().left(NoisyGif().size() * 3 / 4); }, "cut.gif"), 1,
            "vignelsheet: cut.gif cannot be read as GIF: the file ends inside its picture\n",
            ExpectNoSheet},
        HostileUseCase{"HeaderOnlyGif", PictureOf([] { return NoisyGif().left(13); }, "head.gif"),
                       1, "vignelsheet: head.gif cannot be read as GIF: the file holds no picture",
                       ExpectNoSheet},
        HostileUseCase{
            "HeaderOnlyWebP",
            PictureOf([] { return Encoded(BandedPicture(), "webp").left(30); }, "head.webp"), 1,
            "vignelsheet: head.webp cannot be read as WEBP: the file ends inside its picture\n",
            ExpectNoSheet},
        HostileUseCase{
            "HeaderOnlyTiff",
            PictureOf([] { return QByteArray("II*\0\x08\0\0\0", 8); }, "head.tif"), 1,
            "vignelsheet: head.tif cannot be read as TIFF: TIFFFetchDirectory: Can not read TIFF "
            "directory count",
            ExpectNoSheet},
        HostileUseCase{"ZeroByZeroPng", PictureOf([] { return PngClaiming(0, 0); }, "zero.png"), 1,
                       "vignelsheet: zero.png cannot be read as PNG: the file holds no picture",
                       ExpectNoSheet},
        HostileUseCase{"TruncatedPngInOneLine", PictureOf(HalfOfANoisyPng, "half.png"), 1,
                       "vignelsheet: half.png cannot be read as PNG: ", ExpectNoSheet},
        HostileUseCase{
            "BmpOfOnlyItsSignature",
            [](const fs::path& folder) {
              WriteBytes(folder / "bm.bmp", QByteArray("BM"));
              return std::vector<std::string>{"bm.bmp", "--output", "sheet.png"};
            },
            1,
            "vignelsheet: Stream read error: bm.bmp ends inside its headers, or cannot be read\n",
            ExpectNoSheet},
        HostileUseCase{
            "TestPageOffThePaper",
            [](const fs::path&) {
              return std::vector<std::string>{"--test-page", "--offset", "1000in,1000in",
                                              "--output", "test.png"};
            },
            1,
            "vignelsheet: The printer offset of 300000 x 300000 device pixels would "
            "push the test page past the right edge of the printable area; nothing was "
            "printed\n",
            [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "test.png")); }},
        HostileUseCase{
            "TestPageMostlyOffThePaper",
            [](const fs::path&) {
              return std::vector<std::string>{"--test-page", "--offset", "100,100", "--output",
                                              "test.png"};
            },
            1,
            "vignelsheet: The printer offset of 1181 x 1181 device pixels would push "
            "the test page past the right edge of the printable area; nothing was "
            "printed\n",
            [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "test.png")); }},
        HostileUseCase{"CutGuidesBesideTheLastRow",
                       [](const fs::path& folder) {
                         TBitmap picture;
                         // 800 x 590: on legal paper the gap below the last row falls off the page.
                         FillBitmap(picture, 800, 590, clBlue);
                         WriteBmpFile((folder / "photo.bmp").string(), picture);
                         return std::vector<std::string>{"photo.bmp", "--quiet",      "--border",
                                                         "none",      "--cut-guides", "--across",
                                                         "6",         "--paper",      "legal",
                                                         "--output",  "sheet.png"};
                       },
                       0, "", ExpectGuidesBesideTheLastRow},
        HostileUseCase{"NarrowPaperSaysInches",
                       [](const fs::path& folder) {
                         PhotoIn(folder);
                         return std::vector<std::string>{"photo.bmp", "--paper", "20x100mm",
                                                         "--output", "sheet.png"};
                       },
                       1,
                       "vignelsheet: The printable width of 154 pixels (0.51 in at 300 dpi) is too "
                       "small for 4 vignels across\n",
                       ExpectNoSheet},
        HostileUseCase{
            "OnePixelPictureWarnsInFractions",
            [](const fs::path& folder) {
              TBitmap picture;
              FillBitmap(picture, 1, 1, clBlue);
              WriteBmpFile((folder / "dot.bmp").string(), picture);
              return std::vector<std::string>{"dot.bmp", "--quiet", "--output", "sheet.png"};
            },
            0,
            "vignelsheet: warning: dot.bmp (1 x 1) prints at 1.81 x 1.81 in, 0.55 x "
            "0.55 pixels per inch, fewer than 150 across and down"},
        HostileUseCase{
            "LargeBmpReadByRows", MakeLargeSparseBmp, 0, "",
            [](const fs::path& folder) { EXPECT_TRUE(fs::exists(folder / "sheet.png")); },
            kLargeBmpMostResidentKiB},
        // 32 pixels across 1.81 in: the soft-print warning says the picture was read at its size.
        HostileUseCase{"UncompressedTiledTiff", PictureOf(UncompressedTiledTiff, "tiles.tif"), 0,
                       "vignelsheet: warning: tiles.tif (32 x 32) prints at ",
                       VignelColours(kOpaqueColor, kOpaqueColor)},
        HostileUseCase{"FloatTiff", PictureOf(FloatTiff, "float.tif"), 0,
                       "vignelsheet: warning: float.tif (32 x 32) prints at ",
                       VignelColours(RGB(64, 64, 64), clWhite)},
        HostileUseCase{"PngExifOrientation", PictureOf(PngTurnedLeft, "turned.png"), 0, "",
                       ExpectUprightVignel},
        HostileUseCase{"WebPExifOrientation", PictureOf(WebPTurnedLeft, "turned.webp"), 0, "",
                       ExpectUprightVignel}),
    [](const testing::TestParamInfo<HostileUseCase>& row) { return std::string(row.param.Name); });

}  // namespace
