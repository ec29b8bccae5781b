// The built vignelsheet program, run as a process: what it writes, what it prints, how it fails,
// and that it composes exactly what the window's pipeline composes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "CupsKit.h"
#include "PaperSize.h"
#include "PrintSheet.h"
#include "SheetExtras.h"
#include "TestSupport.h"
#include "codecs/BmpReader.h"
#include "codecs/BmpWriter.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

// How VignelSheetToolTest::RunRaw starts the tool.
struct RawStart {
  std::vector<std::string> Environment;  // "NAME=value" entries set on top of ours
  std::vector<std::string> Unset;        // names removed from it
  rlim_t FileSizeLimit = RLIM_INFINITY;  // bytes, as a full disk would stop the writes
  std::string StandardOutput;            // a file to write it to instead of capturing it
};

class VignelSheetToolTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tool = std::getenv("VIGNELSHEET");
    if (tool == nullptr || *tool == '\0')
      GTEST_SKIP() << "VIGNELSHEET does not name the built tool";
    tool_ = tool;
  }

  ToolRun Run(
      const std::vector<std::string>& arguments,
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const {
    QStringList qtArguments;
    for (const std::string& argument : arguments) qtArguments << QString::fromStdString(argument);
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir_.Path().string()));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(tool_), qtArguments);
    ToolRun run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
      return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
  }

  // An 800 x 600 picture, blue with a black band along its top, written as a BMP in the work
  // folder.
  std::string MakePicture(const std::string& name) const {
    TBitmap picture;
    FillBitmap(picture, 800, 600, clBlue);
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 800; ++x) picture.SetPixel(x, y, clBlack);
    }
    WriteBmpFile((dir_.Path() / name).string(), picture);
    return name;
  }

  QImage LoadImage(const std::string& name) const {
    return QImage(QString::fromStdString((dir_.Path() / name).string()))
        .convertToFormat(QImage::Format_RGB32);
  }

  fs::path Path(const std::string& name) const { return dir_.Path() / name; }

  // Starts the tool in the work folder with arguments passed as bytes, as a shell would (QProcess
  // takes Unicode and cannot pass a Latin-1 file name); its output goes to files outside that
  // folder.
  pid_t StartRaw(const std::vector<std::string>& arguments, const RawStart& start) const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      bool replaced = std::find(start.Unset.begin(), start.Unset.end(), name) != start.Unset.end();
      for (const std::string& added : start.Environment)
        replaced |= added.rfind(name + "=", 0) == 0;
      if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), start.Environment.begin(), start.Environment.end());
    std::vector<std::string> argumentTexts{tool_};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string out =
        start.StandardOutput.empty() ? (logs_.Path() / "out").string() : start.StandardOutput;
    const std::string err = (logs_.Path() / "err").string();
    const std::string folder = dir_.Path().string();

    const pid_t child = ::fork();
    if (child != 0) return child;
    // Only async-signal-safe calls from here to exec.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
        ::chdir(folder.c_str()) != 0)
      ::_exit(126);
    const struct rlimit limit = {start.FileSizeLimit, start.FileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // A write past the limit then fails with EFBIG, as on a full disk, instead of killing the tool.
    ::signal(SIGXFSZ, SIG_IGN);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  ToolRun FinishRaw(pid_t child) const {
    ToolRun run;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return run;
    run.ExitCode = WEXITSTATUS(status);
    run.Out = ReadWholeFile(logs_.Path() / "out");
    run.Err = ReadWholeFile(logs_.Path() / "err");
    return run;
  }

  ToolRun RunRaw(const std::vector<std::string>& arguments,
                 const RawStart& start = RawStart()) const {
    return FinishRaw(StartRaw(arguments, start));
  }

  std::string tool_;
  TempDir dir_;
  TempDir logs_;
};

// A PNG sheet is the printable area at device resolution, with every vignel of the printed grid at
// its place and nothing beyond the last row; the layout line describes that grid.
TEST_F(VignelSheetToolTest, PngSheetHoldsTheDeviceGrid) {
  const std::string picture = MakePicture("photo.bmp");
  const ToolRun run =
      Run({picture, "--color", "red", "--margin", "0.25in", "--output", "sheet.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi\n");
  EXPECT_EQ(run.Err, "");

  const QImage sheet = LoadImage("sheet.png");
  ASSERT_EQ(sheet.size(), QSize(2400, 3150));
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      const int x = column * 600;
      const int y = row * 468;
      EXPECT_EQ(PixelAt(sheet, x, y), clRed);  // box frame, 9 px
      EXPECT_EQ(PixelAt(sheet, x + 524, y + 392), clRed);
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 300), clBlue);        // the picture
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 12), clBlack);        // its black band, right way up
      EXPECT_EQ(PixelAt(sheet, x + 525 + 37, y + 196), clWhite);  // the gap after the column
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 393 + 37), clWhite);  // the gap below the row
    }
  }
  EXPECT_EQ(PixelAt(sheet, 262, 6 * 468 + 100), clWhite);  // a seventh row would not fit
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
  EXPECT_EQ(run.Out, "across 9, rows 1, cell 63x2520 px (0.63x25.20 in), 100 dpi\n");
  const QImage sheet = LoadImage("sheet.png");
  ASSERT_EQ(sheet.size(), QSize(800, 1050));
  EXPECT_EQ(PixelAt(sheet, 30, 1049), clBlue);  // the page edge cuts through the pictures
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

// Paper, margin, resolution and orientation give the page size; the cell follows from it.
TEST_P(VignelSheetPageTest, PageAndLayout) {
  std::vector<std::string> arguments{MakePicture("photo.bmp"), "--output", GetParam().Output};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string(GetParam().Line) + "\n");
  EXPECT_EQ(LoadImage(GetParam().Output).size(), GetParam().Size);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, VignelSheetPageTest,
    testing::Values(PageCase{"LetterDefaults",
                             {},
                             "sheet.png",
                             QSize(2468, 3218),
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
                             QSize(1300, 750),
                             "across 9, rows 6, cell 119x89 px (1.19x0.89 in), 100 dpi"},
                    PageCase{"CustomPaperInMillimetres",
                             {"--paper", "100x150.5mm", "--dpi", "200", "--margin", "2.5"},
                             "sheet.png",
                             QSize(747, 1145),
                             "across 4, rows 7, cell 136x102 px (0.68x0.51 in), 200 dpi"}),
    [](const testing::TestParamInfo<PageCase>& row) { return std::string(row.param.Name); });

// --quiet leaves standard output empty and still writes the sheet.
TEST_F(VignelSheetToolTest, QuietPrintsNothing) {
  const ToolRun run = Run({MakePicture("photo.bmp"), "--quiet", "--output", "sheet.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(fs::exists(Path("sheet.png")));
}

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

// The value of one "Name:   value" line of pdfinfo's report, empty when there is none.
std::string PdfInfoField(const std::string& report, const std::string& name) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) != 0) continue;
    const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

// A PDF sheet is one page of the paper's size with the grid at the printable area's offset, every
// cell drawing the same image object.
TEST_F(VignelSheetToolTest, PdfSheetIsThePaperWithTheGridAtTheOffset) {
  if (!HaveProgram("pdfinfo") || !HaveProgram("pdftocairo") || !HaveProgram("pdfimages"))
    GTEST_SKIP() << "poppler-utils is not installed";
  const ToolRun run = Run(
      {MakePicture("photo.bmp"), "--color", "red", "--margin", "0.25in", "--output", "sheet.pdf"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi\n");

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
  EXPECT_EQ(LoadImage("sheet.png"), capture->Jobs.front().Page.Image());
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
  const char* Message;  // empty: "Cannot open file ", the name and the system's reason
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
  const std::string message = *GetParam().Message
                                  ? GetParam().Message
                                  : "Cannot open file " + picture + ": No such file or directory";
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
                       "Stream read error"},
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
        BadUsageCase{"UnknownOption", {"p.jpg", "--colour", "red"}, "unknown option '--colour'"}),
    [](const testing::TestParamInfo<BadUsageCase>& row) { return std::string(row.param.Name); });

// --help and --version answer on standard output and succeed.
TEST_F(VignelSheetToolTest, HelpAndVersion) {
  const ToolRun help = Run({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Out.rfind("Usage: vignelsheet [options] PICTURE\n", 0), 0u) << help.Out;
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, std::string("vignelsheet ") + VIGNEL_VERSION + "\n");
}

// Without --output or --printer the sheet goes to the default printer, and with none the error is
// the window's.
TEST_F(VignelSheetToolTest, NoDefaultPrinter) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("CUPS_SERVER", QString::fromStdString(Path("no-cups-here.sock").string()));
  environment.remove("PRINTER");
  environment.remove("LPDEST");
  const ToolRun run = Run({MakePicture("photo.bmp")}, environment);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: There is no default printer currently selected\n");
}

// The test page goes to a file like the sheet: the printable area with its centre cross.
TEST_F(VignelSheetToolTest, TestPageToAFile) {
  const ToolRun run = Run({"--test-page", "--margin", "0.25in", "--output", "test.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "test page, printable area 2400x3150 px\n"
            "cross at 4.25 x 5.50 in from the paper's left and top edges\n");
  const QImage page = LoadImage("test.png");
  ASSERT_EQ(page.size(), QSize(2400, 3150));
  EXPECT_EQ(PixelAt(page, 1200, 100), clBlack);  // vertical centre line
  EXPECT_EQ(PixelAt(page, 100, 1575), clBlack);  // horizontal centre line
  EXPECT_EQ(PixelAt(page, 1201, 100), clWhite);
}

// Rows of a kind that a run must refuse or fail on: the message, exit status 1, and the folder left
// holding only what the row put there.
struct FailedRunCase {
  const char* Name;
  std::vector<std::string> Arguments;  // after the picture photo.bmp, made by the test
  const char* Message;                 // what follows "vignelsheet: " on standard error
  std::function<void(const fs::path& folder)> Prepare = nullptr;
  rlim_t FileSizeLimit = RLIM_INFINITY;
  const char* StandardOutput = "";
  const char* Picture = "photo.bmp";  // read instead of the test's own picture, which is still made
};

void PrintTo(const FailedRunCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetFailedRunTest : public VignelSheetToolTest,
                                 public testing::WithParamInterface<FailedRunCase> {};

// A run that cannot finish its job says why and leaves no file, complete or not, under any name;
// the picture it read is left as it was.
TEST_P(VignelSheetFailedRunTest, SaysWhyAndLeavesNothing) {
  const FailedRunCase& row = GetParam();
  MakePicture("photo.bmp");
  std::vector<std::string> arguments{row.Picture};
  arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
  if (row.Prepare) row.Prepare(dir_.Path());
  const std::set<std::string> before = FileNamesIn(dir_.Path());
  const std::string picture = ReadWholeFile(Path("photo.bmp"));

  RawStart start;
  start.FileSizeLimit = row.FileSizeLimit;
  start.StandardOutput = row.StandardOutput;
  const ToolRun run = RunRaw(arguments, start);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: " + std::string(row.Message) + "\n");
  EXPECT_EQ(FileNamesIn(dir_.Path()), before);
  EXPECT_EQ(ReadWholeFile(Path("photo.bmp")), picture);
}

void MakeHardLink(const fs::path& folder) {
  fs::create_hard_link(folder / "photo.bmp", folder / "copy.bmp");
}
void MakeSymbolicLink(const fs::path& folder) {
  fs::create_symlink("photo.bmp", folder / "link.bmp");
}
void MakeFolderNamedJpeg(const fs::path& folder) { fs::create_directory(folder / "folder.jpg"); }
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
        FailedRunCase{"BmpSheetOverFourGiB",
                      {"--paper", "600x600mm", "--dpi", "2400", "--output", "big.bmp"},
                      "The sheet is too large for a BMP file: 56031 x 56031 pixels take 9418587030 "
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
            .Picture = "tall.bmp"}),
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
  EXPECT_EQ(run.Out, "across 4, rows 6, cell 542x406 px (1.81x1.35 in), 300 dpi\n");
  EXPECT_EQ(FileNamesIn(dir_.Path()), expected);
  const std::string written = ReadWholeFile(Path(row.WrittenFile));
  if (fs::path(row.WrittenFile).extension() == ".pdf") {
    EXPECT_EQ(written.rfind("%PDF-", 0), 0u);
    EXPECT_NE(written.find("%%EOF", written.size() - 8), std::string::npos)
        << "the PDF is not whole";
  } else {
    EXPECT_EQ(LoadImage(row.WrittenFile).size(), QSize(2468, 3218));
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
  int Signal;
};

class VignelSheetStoppedTest : public VignelSheetToolTest,
                               public testing::WithParamInterface<StopCase> {};

// Stopped by Ctrl-C, TERM or HUP while it writes, the tool ends by that signal and leaves no
// temporary file behind.
TEST_P(VignelSheetStoppedTest, LeavesNoTemporary) {
  const std::string picture = MakePicture("photo.bmp");
  // At 1200 dpi the sheet takes seconds to draw, after its temporary files exist.
  const pid_t child =
      StartRaw({picture, "--dpi", "1200", "--output", "sheet.png", "--vignel", "one.bmp"}, {});
  ASSERT_GT(child, 0);
  bool pending = false;
  for (int attempt = 0; attempt < 60000 && !pending; ++attempt) {
    for (const std::string& name : FileNamesIn(dir_.Path())) pending |= name.rfind('.', 0) == 0;
    if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, GetParam().Signal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(pending) << "no temporary file appeared";
  ASSERT_TRUE(WIFSIGNALED(status))
      << "the tool finished before it was stopped, status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam().Signal);
  EXPECT_EQ(FileNamesIn(dir_.Path()), std::set<std::string>{"photo.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, VignelSheetStoppedTest,
                         testing::Values(StopCase{"Interrupt", SIGINT},
                                         StopCase{"Terminate", SIGTERM},
                                         StopCase{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<StopCase>& row) {
                           return std::string(row.param.Name);
                         });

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

// The tool against a private CUPS scheduler whose queues write PDFs (VIGNEL_CUPS_SANDBOX names its
// folder; CUPS_SERVER points at it).
class VignelSheetQueueTest : public VignelSheetToolTest {
 protected:
  void SetUp() override {
    VignelSheetToolTest::SetUp();
    if (IsSkipped()) return;
    const char* sandbox = std::getenv("VIGNEL_CUPS_SANDBOX");
    if (sandbox == nullptr || *sandbox == '\0')
      GTEST_SKIP() << "no CUPS sandbox (VIGNEL_CUPS_SANDBOX)";
    sandbox_ = sandbox;
    if (fs::exists(sandbox_ / "unavailable"))
      GTEST_SKIP() << ReadWholeFile(sandbox_ / "unavailable");
  }

  // The PDF the queue wrote for the job titled after picture, once the scheduler has no job left
  // (waited for up to two minutes).
  fs::path QueuedPdf(const std::string& picture) const {
    for (int attempt = 0; attempt < 1200 && !CommandOutput("lpstat -o 2>/dev/null").empty();
         ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox_ / "pdf")) {
      const std::string name = entry.path().filename().string();
      if (name.find(fs::path(picture).stem().string()) != std::string::npos &&
          entry.path().extension() == ".pdf")
        return entry.path();
    }
    return {};
  }

  fs::path sandbox_;
};

struct QueueCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* PageSize;  // as pdfinfo gives it
};

class VignelSheetQueuePrintTest : public VignelSheetQueueTest,
                                  public testing::WithParamInterface<QueueCase> {};

// The sheet goes to the default queue, or the one named, as one job of one page on the chosen
// paper.
TEST_P(VignelSheetQueuePrintTest, PrintsOneJobOfOnePage) {
  if (!HaveProgram("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string picture =
      MakePicture("queue-" + std::string(GetParam().Name) + "-" +
                  std::to_string(QCoreApplication::applicationPid()) + ".bmp");
  std::vector<std::string> arguments{picture};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("across 4, rows ", 0), 0u) << run.Out;
  const fs::path pdf = QueuedPdf(picture);
  ASSERT_FALSE(pdf.empty()) << "the queue wrote no PDF for " << picture;
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
  EXPECT_EQ(PdfInfoField(info, "Pages"), "1") << info;
  EXPECT_EQ(PdfInfoField(info, "Page size").rfind(GetParam().PageSize, 0), 0u) << info;
}

INSTANTIATE_TEST_SUITE_P(
    Queues, VignelSheetQueuePrintTest,
    testing::Values(QueueCase{"DefaultQueue", {}, "612 x 792 pts"},
                    QueueCase{"NamedQueueOnA4",
                              {"--printer", "vignel-margins", "--paper", "a4"},
                              "595 x 842 pts"},
                    QueueCase{"QueuesOwnPaperName",
                              {"--printer", "vignel-margins", "--paper", "executive"},
                              "522 x 756 pts"},
                    QueueCase{"CustomSizeTheQueueDoesNotList",
                              {"--printer", "vignel-margins", "--paper", "4x6in"},
                              "288 x 432 pts"},
                    QueueCase{"QueuesOwnChoices",
                              {"--printer", "vignel-pdf", "--paper", "legal", "--color-mode",
                               "monochrome", "--quality", "normal"},
                              "612 x 1008 pts"}),
    [](const testing::TestParamInfo<QueueCase>& row) { return std::string(row.param.Name); });

// A queue the scheduler does not know is refused with the printer error, exit status 1.
TEST_F(VignelSheetQueueTest, UnknownQueue) {
  const ToolRun run = Run({MakePicture("photo.bmp"), "--printer", "no-such-queue"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("vignelsheet: Printer selected is not valid", 0), 0u) << run.Err;
}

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

struct RefusedPngCase {
  const char* Name;
  QByteArray (*Make)();
  const char* MessageStart;  // empty: "NAME cannot be read as PNG: " and Qt's reason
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
  EXPECT_EQ(last.rfind("vignelsheet: " + std::string(c.MessageStart), 0), 0u) << run.Err;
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
                                   "Picture claims 16000 x 16000 pixels"}),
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
  // Letter with 3.5 mm margins at 300 dpi: cells 542 wide, 75-pixel gaps, the guide 37 into each.
  const QImage plain = LoadImage("plain.png");
  const QImage guides = LoadImage("guides.png");
  for (const int column : {0, 1, 2, 3}) {
    const int x = column * 617 + 542 + 37;
    EXPECT_EQ(PixelAt(guides, x, 0), kCutGuideColor) << "column " << column;
    EXPECT_EQ(PixelAt(plain, x, 0), clWhite) << "column " << column;
    EXPECT_EQ(PixelAt(guides, x + 1, 0), clWhite) << "column " << column;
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
            "cross at 4.25 x 5.50 in from the paper's left and top edges\n");
  const QImage page = LoadImage("test.png");
  EXPECT_EQ(PixelAt(page, 1200 + 75, 100), clBlack);
  EXPECT_EQ(PixelAt(page, 1200, 100), clWhite);
  EXPECT_EQ(PixelAt(page, 100, 1575 - 150), clBlack);
}
// --list-options prints the queue's options one line each, default and choices, and prints nothing.
TEST_F(VignelSheetQueueTest, ListOptions) {
  const ToolRun run = Run({"--list-options", "--printer", "vignel-margins"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  std::vector<std::string> lines;
  std::istringstream text(run.Out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << run.Out;
  EXPECT_EQ(lines.front().rfind("media default=na_letter_8.5x11in choices=", 0), 0u)
      << lines.front();
  EXPECT_NE(lines.front().find(",iso_a4_210x297mm,"), std::string::npos) << lines.front();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "printer-resolution default=600dpi choices=150dpi,300dpi,600dpi,1200dpi,2400dpi"),
      lines.end())
      << run.Out;
  EXPECT_EQ(lines.back(), "custom-sizes=yes");
  EXPECT_TRUE(CommandOutput("lpstat -o 2>/dev/null").empty());
}

// A listing that cannot be written is a failed run, as a layout line is.
TEST_F(VignelSheetQueueTest, ListOptionsToAFullDevice) {
  RawStart start;
  start.StandardOutput = "/dev/full";
  const ToolRun run = RunRaw({"--list-options", "--printer", "vignel-margins"}, start);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: Cannot write to standard output: No space left on device\n");
}

struct QueueRefusalCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* Error;
  const char* Queue = nullptr;  // a queue that the sandbox may lack, to skip without
};

class VignelSheetQueueRefusalTest : public VignelSheetQueueTest,
                                    public testing::WithParamInterface<QueueRefusalCase> {};

// A choice the queue does not offer, or two it forbids together, are refused naming them, exit
// status 1, and no job reaches any queue.
TEST_P(VignelSheetQueueRefusalTest, NothingIsPrinted) {
  if (GetParam().Queue != nullptr) {
    const std::string problem = cupskit::QueueProblem(GetParam().Queue);
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
  const std::string jobsBefore = CommandOutput("lpstat -W all -o 2>/dev/null");
  const std::string picture =
      MakePicture("refused-" + std::string(GetParam().Name) + "-" +
                  std::to_string(QCoreApplication::applicationPid()) + ".bmp");
  std::vector<std::string> arguments{picture};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, std::string("vignelsheet: ") + GetParam().Error + "\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(QueuedPdf(picture).empty());
  EXPECT_EQ(CommandOutput("lpstat -W all -o 2>/dev/null"), jobsBefore) << "a job was queued";
}

INSTANTIATE_TEST_SUITE_P(
    Queues, VignelSheetQueueRefusalTest,
    testing::Values(
        QueueRefusalCase{
            "MediaTypeNotOffered",
            {"--printer", "vignel-margins", "--media-type", "cardstock"},
            "--media-type 'cardstock' is not offered by vignel-margins; choices: none"},
        QueueRefusalCase{
            "UnknownColorMode",
            {"--printer", "vignel-pdf", "--color-mode", "sepia"},
            "--color-mode 'sepia' is not offered by vignel-pdf; choices: monochrome, color"},
        // Below the queue's smallest custom size; libcups would answer with another paper.
        QueueRefusalCase{"PaperBelowTheCustomRange",
                         {"--printer", "vignel-pdf", "--paper", "0.3x0.3in"},
                         "Printer selected is not valid: vignel-pdf has no paper Custom (7.62mm x "
                         "7.62mm)"},
        QueueRefusalCase{"UnknownQualityOnTheDefaultQueue",
                         {"--quality", "high"},
                         "--quality 'high' is not offered by vignel-pdf; choices: normal"},
        QueueRefusalCase{"BorderlessOnPlainPaper",
                         {"--printer", "vignel-photo", "--paper", "na_index-4x6_4x6in_borderless",
                          "--media-type", "stationery"},
                         "media \"na_index-4x6_4x6in_borderless\" and media-type \"stationery\" "
                         "cannot be chosen together on vignel-photo",
                         cupskit::kPhotoQueue}),
    [](const testing::TestParamInfo<QueueRefusalCase>& row) {
      return std::string(row.param.Name);
    });

}  // namespace
