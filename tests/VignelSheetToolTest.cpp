// The built vignelsheet program, run as a process: what it writes, what it prints, how it fails, and
// that it composes exactly what the window's pipeline composes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Bitmap.h"
#include "codecs/BmpReader.h"
#include "printing/CapturePrinter.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PaperSize.h"
#include "printing/Printer.h"
#include "TestSupport.h"
#include "Vignel.h"
#include "codecs/BmpWriter.h"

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
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The pixel at (x, y) as 0x00BBGGRR, or 0xFFFFFFFF outside the picture.
TColor PixelAt(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFFu;
  return PixelToColor(image.pixel(x, y));
}

class VignelSheetToolTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tool = std::getenv("VIGNELSHEET");
    if (tool == nullptr || *tool == '\0') GTEST_SKIP() << "VIGNELSHEET does not name the built tool";
    tool_ = tool;
  }

  ToolRun Run(const std::vector<std::string>& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const {
    QStringList qtArguments;
    for (const std::string& argument : arguments) qtArguments << QString::fromStdString(argument);
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir_.Path().string()));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(tool_), qtArguments);
    ToolRun run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
  }

  // An 800 x 600 picture, blue with a black band along its top, written as a BMP in the work folder.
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
    return QImage(QString::fromStdString((dir_.Path() / name).string())).convertToFormat(QImage::Format_RGB32);
  }

  fs::path Path(const std::string& name) const { return dir_.Path() / name; }

  std::string tool_;
  TempDir dir_;
};

// A PNG sheet is the printable area at device resolution, with every vignel of the printed grid at
// its place and nothing beyond the last row; the layout line describes that grid.
TEST_F(VignelSheetToolTest, PngSheetHoldsTheDeviceGrid) {
  const std::string picture = MakePicture("photo.bmp");
  const ToolRun run = Run({picture, "--color", "red", "--margin", "0.25in", "--output", "sheet.png"});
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
      EXPECT_EQ(PixelAt(sheet, x, y), clRed);                  // box frame, 9 px
      EXPECT_EQ(PixelAt(sheet, x + 524, y + 392), clRed);
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 300), clBlue);     // the picture
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 12), clBlack);     // its black band, right way up
      EXPECT_EQ(PixelAt(sheet, x + 525 + 37, y + 196), clWhite);  // the gap after the column
      EXPECT_EQ(PixelAt(sheet, x + 262, y + 393 + 37), clWhite);  // the gap below the row
    }
  }
  EXPECT_EQ(PixelAt(sheet, 262, 6 * 468 + 100), clWhite);  // a seventh row would not fit
  EXPECT_EQ(FileNamesIn(dir_.Path()), (std::set<std::string>{"photo.bmp", "sheet.png"}));
}

struct PageCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* Output;
  QSize Size;
  const char* Line;
};

class VignelSheetPageTest : public VignelSheetToolTest, public testing::WithParamInterface<PageCase> {};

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
    testing::Values(
        PageCase{"LetterDefaults", {}, "sheet.png", QSize(2468, 3218),
                 "across 4, rows 6, cell 542x406 px (1.81x1.35 in), 300 dpi"},
        PageCase{"A4At150NoMarginAsBmp", {"--paper", "a4", "--dpi", "150", "--margin", "0", "--across", "2"},
                 "sheet.bmp", QSize(1240, 1754), "across 2, rows 3, cell 583x437 px (3.89x2.91 in), 150 dpi"},
        PageCase{"LegalLandscapeAt100",
                 {"--paper", "legal", "--landscape", "--margin", "0.5in", "--dpi", "100", "--across", "9"},
                 "sheet.png", QSize(1300, 750), "across 9, rows 6, cell 119x89 px (1.19x0.89 in), 100 dpi"},
        PageCase{"CustomPaperInMillimetres", {"--paper", "100x150.5mm", "--dpi", "200", "--margin", "2.5"},
                 "sheet.png", QSize(747, 1145), "across 4, rows 7, cell 136x102 px (0.68x0.51 in), 200 dpi"}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.Name); });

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
  const ToolRun run = Run({MakePicture("photo.bmp"), "--color", "red", "--margin", "0.25in", "--output", "sheet.pdf"});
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

  ASSERT_EQ(std::system(("pdftocairo -png -r 300 -singlefile '" + pdf + "' '" + Path("page").string() + "'").c_str()), 0);
  const QImage page = LoadImage("page.png");
  ASSERT_EQ(page.size(), QSize(2550, 3300));
  const int offset = 75;
  for (const auto& [column, row] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 5}, std::pair{3, 5}}) {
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
        SameAsWindowCase{"JpegBox", "jpeg/good/baseline-420.jpg", {},
                         [](PlainComposerHost&) {}},
        SameAsWindowCase{"JpegStampTealThreeAcross", "jpeg/good/baseline-420.jpg",
                         {"--border", "stamp", "--color", "teal", "--across", "3"},
                         [](PlainComposerHost& h) {
                           h.Border = bkStamp;
                           h.Color = RGB(0, 128, 128);
                           h.Across = 3;
                         }},
        SameAsWindowCase{"BmpNoBorderNineAcross", "bmpsuite/g/pal8.bmp", {"--border", "none", "--across", "9"},
                         [](PlainComposerHost& h) {
                           h.Border = bkNone;
                           h.Across = 9;
                         }},
        SameAsWindowCase{"RecolourInRed", "jpeg/good/baseline-420.jpg", {"--recolour", "--color", "#FF0000"},
                         [](PlainComposerHost& h) {
                           h.RecolourBlack = true;
                           h.Color = clRed;
                         }},
        SameAsWindowCase{"BlankStamp", "bmpsuite/g/pal8.bmp", {"--blank", "--border", "stamp"},
                         [](PlainComposerHost& h) {
                           h.PrintBlank = true;
                           h.Border = bkStamp;
                         }},
        SameAsWindowCase{"PlaceholderForAnyOtherName", "MANIFEST.md", {"--across", "2"},
                         [](PlainComposerHost& h) {
                           h.Across = 2;
                         }}),
    [](const testing::TestParamInfo<SameAsWindowCase>& info) { return std::string(info.param.Name); });

struct BadPictureCase {
  const char* Name;
  const char* Picture;  // in the fixtures folder
  const char* Message;  // empty: "Cannot open file " and the name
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
  const std::string message = *GetParam().Message ? GetParam().Message : "Cannot open file " + picture;
  EXPECT_EQ(run.Err, "vignelsheet: " + message + "\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(ReadWholeFile(Path("sheet.png")), "older sheet");
  EXPECT_EQ(FileNamesIn(dir_.Path()), std::set<std::string>{"sheet.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, VignelSheetBadPictureTest,
    testing::Values(BadPictureCase{"MissingFile", "no-such-picture.jpg", ""},
                    BadPictureCase{"PngNamedBmp", "bmp-extra/png-renamed.bmp", "Bitmap image is not valid"},
                    BadPictureCase{"BmpEndsInItsHeader", "bmp-extra/trunc-info-header.bmp", "Stream read error"},
                    BadPictureCase{"JpegCutInItsTables", "jpeg/bad/trunc-in-dht.jpg", "JPEG error #59"},
                    BadPictureCase{"EmptyJpeg", "jpeg/bad/empty.jpg", "JPEG error #42"},
                    BadPictureCase{"EmptyBmpHasNoWidth", "bmp-extra/empty.bmp", "Division by zero"}),
    [](const testing::TestParamInfo<BadPictureCase>& info) { return std::string(info.param.Name); });

struct BadUsageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Message;
};

class VignelSheetUsageTest : public VignelSheetToolTest, public testing::WithParamInterface<BadUsageCase> {};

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
        BadUsageCase{"AcrossTen", {"p.jpg", "--across", "10", "--output", "s.png"},
                     "--across wants a whole number from 2 to 9, not '10'"},
        BadUsageCase{"BadColour", {"p.jpg", "--color", "#12", "--output", "s.png"},
                     "--color wants #RRGGBB or a colour name such as red or navy, not '#12'"},
        BadUsageCase{"NoPicture", {"--output", "s.png"}, "no picture given"},
        BadUsageCase{"UnknownOption", {"p.jpg", "--colour", "red"}, "unknown option '--colour'"}),
    [](const testing::TestParamInfo<BadUsageCase>& info) { return std::string(info.param.Name); });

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
  EXPECT_EQ(run.Out, "test page, printable area 2400x3150 px\n");
  const QImage page = LoadImage("test.png");
  ASSERT_EQ(page.size(), QSize(2400, 3150));
  EXPECT_EQ(PixelAt(page, 1200, 100), clBlack);   // vertical centre line
  EXPECT_EQ(PixelAt(page, 100, 1575), clBlack);   // horizontal centre line
  EXPECT_EQ(PixelAt(page, 1201, 100), clWhite);
}

// The tool against a private CUPS scheduler whose queues write PDFs (VIGNEL_CUPS_SANDBOX names its
// folder; CUPS_SERVER points at it).
class VignelSheetQueueTest : public VignelSheetToolTest {
 protected:
  void SetUp() override {
    VignelSheetToolTest::SetUp();
    if (IsSkipped()) return;
    const char* sandbox = std::getenv("VIGNEL_CUPS_SANDBOX");
    if (sandbox == nullptr || *sandbox == '\0') GTEST_SKIP() << "no CUPS sandbox (VIGNEL_CUPS_SANDBOX)";
    sandbox_ = sandbox;
    if (fs::exists(sandbox_ / "unavailable")) GTEST_SKIP() << ReadWholeFile(sandbox_ / "unavailable");
  }

  // The PDF the queue wrote for the job titled after picture, once the scheduler has no job left
  // (waited for up to two minutes).
  fs::path QueuedPdf(const std::string& picture) const {
    for (int attempt = 0; attempt < 1200 && !CommandOutput("lpstat -o 2>/dev/null").empty(); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox_ / "pdf")) {
      const std::string name = entry.path().filename().string();
      if (name.find(fs::path(picture).stem().string()) != std::string::npos && entry.path().extension() == ".pdf")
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

class VignelSheetQueuePrintTest : public VignelSheetQueueTest, public testing::WithParamInterface<QueueCase> {};

// The sheet goes to the default queue, or the one named, as one job of one page on the chosen paper.
TEST_P(VignelSheetQueuePrintTest, PrintsOneJobOfOnePage) {
  if (!HaveProgram("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string picture = MakePicture("queue-" + std::string(GetParam().Name) + "-" +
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
                    QueueCase{"NamedQueueOnA4", {"--printer", "vignel-margins", "--paper", "a4"}, "595 x 842 pts"},
                    QueueCase{"QueuesOwnPaperName", {"--printer", "vignel-margins", "--paper", "executive"},
                              "522 x 756 pts"},
                    QueueCase{"QueuesOwnChoices",
                              {"--printer", "vignel-pdf", "--paper", "legal", "--color-mode", "monochrome",
                               "--quality", "normal"},
                              "612 x 1008 pts"}),
    [](const testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.Name); });

// A queue the scheduler does not know is refused with the printer error, exit status 1.
TEST_F(VignelSheetQueueTest, UnknownQueue) {
  const ToolRun run = Run({MakePicture("photo.bmp"), "--printer", "no-such-queue"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("vignelsheet: Printer selected is not valid", 0), 0u) << run.Err;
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
  EXPECT_EQ(lines.front().rfind("media default=na_letter_8.5x11in choices=", 0), 0u) << lines.front();
  EXPECT_NE(lines.front().find(",iso_a4_210x297mm,"), std::string::npos) << lines.front();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "printer-resolution default=600dpi choices=150dpi,300dpi,600dpi,1200dpi,2400dpi"),
            lines.end())
      << run.Out;
  EXPECT_EQ(lines.back(), "custom-sizes=yes");
  EXPECT_TRUE(CommandOutput("lpstat -o 2>/dev/null").empty());
}

struct QueueRefusalCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* Error;
};

class VignelSheetQueueRefusalTest : public VignelSheetQueueTest,
                                    public testing::WithParamInterface<QueueRefusalCase> {};

// A choice the queue does not offer is refused naming the option and the queue's choices, exit
// status 1, and no job reaches the queue.
TEST_P(VignelSheetQueueRefusalTest, NothingIsPrinted) {
  const std::string picture = MakePicture("refused-" + std::string(GetParam().Name) + "-" +
                                          std::to_string(QCoreApplication::applicationPid()) + ".bmp");
  std::vector<std::string> arguments{picture};
  arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ToolRun run = Run(arguments);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, std::string("vignelsheet: ") + GetParam().Error + "\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(QueuedPdf(picture).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Queues, VignelSheetQueueRefusalTest,
    testing::Values(
        QueueRefusalCase{"MediaTypeNotOffered", {"--printer", "vignel-margins", "--media-type", "cardstock"},
                         "--media-type 'cardstock' is not offered by vignel-margins; choices: none"},
        QueueRefusalCase{"UnknownColorMode", {"--printer", "vignel-pdf", "--color-mode", "sepia"},
                         "--color-mode 'sepia' is not offered by vignel-pdf; choices: monochrome, color"},
        QueueRefusalCase{"UnknownQualityOnTheDefaultQueue", {"--quality", "high"},
                         "--quality 'high' is not offered by vignel-pdf; choices: normal"}),
    [](const testing::TestParamInfo<QueueRefusalCase>& info) { return std::string(info.param.Name); });

}  // namespace
