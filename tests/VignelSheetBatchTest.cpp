// vignelsheet with several pictures: each picture's vignels in order across then down, onto as many
// pages as they need (PDF pages, numbered picture files), a picture of another shape fitted inside
// the first one's frame, and a picture that cannot be read stopping the run before anything is
// written, or left out with --skip-bad.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PaperSize.h"
#include "PrintLayout.h"
#include "VignelSheetToolFixture.h"

namespace {

namespace fs = std::filesystem;
using tooltest::CommandOutput;
using tooltest::HaveProgram;
using tooltest::PdfInfoField;
using tooltest::ReadWholeFile;
using tooltest::ToolRun;

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kWhite = 0xffffffff;

// Every sheet here: 3 across, no border, so that each vignel is its picture, at 100 dpi.
const std::vector<std::string> kSheet{"--across", "3", "--border", "none", "--dpi", "100"};

// Where the vignels of a page written with arguments lie on the whole paper.
struct PagePlaces {
  std::vector<TRect> Places;  // across then down
  int PaperWidth = 0;
  int PaperHeight = 0;
};

// The places of the sheet the arguments ask for, from the columns and the cell the layout line
// reports.
PagePlaces PlacesOf(const std::vector<std::string>& arguments, const std::string& layoutLine) {
  const SheetOptions options = ParseSheetOptions(arguments);
  const std::optional<PageGeometry> page =
      FilePageGeometry(options.Paper, options.Margin, options.Dpi, options.Landscape);
  PagePlaces places;
  if (!page) return places;
  int across = 0;
  int rows = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  if (std::sscanf(layoutLine.c_str(), "across %d, rows %d, cell %dx%d", &across, &rows, &cellWidth,
                  &cellHeight) != 4)
    return places;
  const SheetGeometry geometry{page->DpiX, page->DpiY, page->PageWidth, page->PageHeight,
                               cellWidth,  cellHeight, cellWidth,       cellHeight};
  const SheetGrid grid = DeviceSheetGrid(geometry, across);
  for (const int top : grid.Rows) {
    for (const int left : grid.Columns) {
      places.Places.push_back(Rect(page->OffsetX + left, page->OffsetY + top,
                                   page->OffsetX + left + grid.VignelWidth,
                                   page->OffsetY + top + grid.VignelHeight));
    }
  }
  places.PaperWidth = page->PhysicalWidth;
  places.PaperHeight = page->PhysicalHeight;
  return places;
}

bool Near(QRgb first, QRgb second, int tolerance) {
  return std::abs(qRed(first) - qRed(second)) <= tolerance &&
         std::abs(qGreen(first) - qGreen(second)) <= tolerance &&
         std::abs(qBlue(first) - qBlue(second)) <= tolerance;
}

// What is wrong with page against the colours its places should have (kWhite: an empty place),
// every pixel read: each place all its colour, and everything else on the paper white. The pixels
// within band of a place's edge, which a PDF rasteriser blends, are left out. Empty when all is
// right.
std::string PageFaults(const QImage& page, const PagePlaces& places,
                       const std::vector<QRgb>& colours, int tolerance, int band) {
  if (page.width() != places.PaperWidth || page.height() != places.PaperHeight) {
    return "the page is " + std::to_string(page.width()) + " x " + std::to_string(page.height()) +
           ", not " + std::to_string(places.PaperWidth) + " x " +
           std::to_string(places.PaperHeight);
  }
  constexpr int kOutside = -1;
  constexpr int kEdge = -2;
  const std::size_t width = static_cast<std::size_t>(page.width());
  std::vector<int> placeOf(width * static_cast<std::size_t>(page.height()), kOutside);
  for (std::size_t k = 0; k < places.Places.size(); ++k) {
    const TRect& r = places.Places[k];
    for (int y = std::max(r.Top - band, 0); y < std::min(r.Bottom + band, page.height()); ++y) {
      for (int x = std::max(r.Left - band, 0); x < std::min(r.Right + band, page.width()); ++x) {
        const bool inside =
            x >= r.Left + band && x < r.Right - band && y >= r.Top + band && y < r.Bottom - band;
        placeOf[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
            inside ? static_cast<int>(k) : kEdge;
      }
    }
  }
  std::vector<int> wrong(places.Places.size(), 0);
  int wrongOutside = 0;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const int k = placeOf[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
      if (k == kEdge) continue;
      const QRgb pixel = page.pixel(x, y);
      if (k == kOutside) {
        wrongOutside += Near(pixel, kWhite, tolerance) ? 0 : 1;
        continue;
      }
      const std::size_t place = static_cast<std::size_t>(k);
      const QRgb expected = place < colours.size() ? colours[place] : kWhite;
      wrong[place] += Near(pixel, expected, tolerance) ? 0 : 1;
    }
  }
  std::ostringstream faults;
  for (std::size_t k = 0; k < wrong.size(); ++k) {
    if (wrong[k] != 0) faults << "place " << k + 1 << ": " << wrong[k] << " pixels wrong; ";
  }
  if (wrongOutside != 0) faults << wrongOutside << " pixels off white outside the vignels";
  return faults.str();
}

struct BatchCase {
  const char* Name;
  std::vector<std::string> Pictures;  // made by the test: r.png red, g.png green, b.png blue
  std::vector<std::string> Options;   // beside kSheet and --output
  std::string Output;                 // sheet.png or sheet.pdf
  // Per page, the colour of each place across then down; places past the list are empty.
  std::vector<std::vector<QRgb>> Pages;
  const char* LayoutEnd;  // how the layout line ends
};

void PrintTo(const BatchCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetBatchTest : public tooltest::VignelSheetToolTest,
                             public testing::WithParamInterface<BatchCase> {
 protected:
  void MakeSolid(const std::string& name, int width, int height, QRgb colour) const {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(Path(name).string())));
  }

  void MakePictures() const {
    MakeSolid("r.png", 400, 300, kRed);
    MakeSolid("g.png", 400, 300, kGreen);
    MakeSolid("b.png", 800, 600, kBlue);
    MakeSolid("tall.png", 150, 300, kBlue);
  }

  // The pages of a PDF in the work folder, each rendered at dpi.
  std::vector<QImage> RenderPdf(const std::string& name, int pages, int dpi) const {
    std::vector<QImage> images;
    for (int page = 1; page <= pages; ++page) {
      const fs::path png = Path("page-" + std::to_string(page));
      CommandOutput("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " +
                    std::to_string(page) + " -l " + std::to_string(page) + " '" +
                    Path(name).string() + "' '" + png.string() + "'");
      QImage image = QImage(QString::fromStdString(png.string() + ".png"))
                         .convertToFormat(QImage::Format_RGB32);
      images.push_back(image);
    }
    return images;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Each page read back whole: every place its picture's colour in order, the rest white.
TEST_P(VignelSheetBatchTest, PlacesEveryPictureInOrder) {
  const BatchCase& row = GetParam();
  const bool pdf = fs::path(row.Output).extension() == ".pdf";
  if (pdf && !HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  MakePictures();
  std::vector<std::string> arguments = kSheet;
  arguments.insert(arguments.end(), row.Options.begin(), row.Options.end());
  arguments.insert(arguments.end(), {"--output", row.Output});
  arguments.insert(arguments.end(), row.Pictures.begin(), row.Pictures.end());
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string line = run.Out.substr(0, run.Out.find('\n'));
  EXPECT_TRUE(line.ends_with(row.LayoutEnd)) << line;
  const PagePlaces places = PlacesOf(arguments, line);
  ASSERT_FALSE(places.Places.empty()) << line;

  std::vector<QImage> pages;
  if (pdf) {
    const std::string info = CommandOutput("pdfinfo '" + Path(row.Output).string() + "'");
    ASSERT_EQ(PdfInfoField(info, "Pages"), std::to_string(row.Pages.size())) << info;
    pages = RenderPdf(row.Output, static_cast<int>(row.Pages.size()), 100);
  } else {
    for (std::size_t page = 1; page <= row.Pages.size(); ++page) {
      const fs::path name = fs::path(row.Output);
      const std::string file =
          page == 1 ? row.Output
                    : name.stem().string() + "-" + std::to_string(page) + name.extension().string();
      ASSERT_TRUE(fs::exists(Path(file))) << file << " was not written";
      pages.push_back(LoadImage(file));
    }
    const fs::path name = fs::path(row.Output);
    const std::string next = name.stem().string() + "-" + std::to_string(row.Pages.size() + 1) +
                             name.extension().string();
    EXPECT_FALSE(fs::exists(Path(next))) << "one page too many: " << next;
  }
  for (std::size_t page = 0; page < row.Pages.size(); ++page) {
    EXPECT_EQ(PageFaults(pages[page], places, row.Pages[page], pdf ? 8 : 0, pdf ? 1 : 0), "")
        << "page " << page + 1;
  }
}

constexpr QRgb R = kRed;
constexpr QRgb G = kGreen;
constexpr QRgb B = kBlue;
constexpr QRgb W = kWhite;

// Letter at 100 dpi, 3 across, 4:3 pictures: 3 x 5 places a page.
INSTANTIATE_TEST_SUITE_P(
    Sheets, VignelSheetBatchTest,
    testing::Values(BatchCase{"ThreePicturesTwoCopies",
                              {"r.png", "g.png", "b.png"},
                              {"--copies", "2"},
                              "sheet.png",
                              {{R, R, G, G, B, B}},
                              ", 1 page"},
                    BatchCase{"OneOfEachByDefault",
                              {"b.png", "r.png", "g.png"},
                              {},
                              "sheet.png",
                              {{B, R, G}},
                              ", 1 page"},
                    BatchCase{"StartPlaceOnTheFirstPageOnly",
                              {"r.png", "g.png"},
                              {"--copies", "7", "--start", "14"},
                              "sheet.png",
                              {{W, W, W, W, W, W, W, W, W, W, W, W, W, R, R},
                               {R, R, R, R, R, G, G, G, G, G, G, G}},
                              ", 2 pages"},
                    BatchCase{"OntoASecondPngFile",
                              {"r.png", "g.png", "b.png"},
                              {"--copies", "6"},
                              "sheet.png",
                              {{R, R, R, R, R, R, G, G, G, G, G, G, B, B, B}, {B, B, B}},
                              ", 2 pages"},
                    BatchCase{"OntoASecondPdfPage",
                              {"r.png", "g.png", "b.png"},
                              {"--copies", "6"},
                              "sheet.pdf",
                              {{R, R, R, R, R, R, G, G, G, G, G, G, B, B, B}, {B, B, B}},
                              ", 2 pages"},
                    // Cropped from its middle to fill the frame, the tall picture leaves no white.
                    BatchCase{"CellCropsEveryPictureToFill",
                              {"r.png", "tall.png"},
                              {"--cell", "40x30mm", "--copies", "2"},
                              "sheet.png",
                              {{R, R, B, B}},
                              ", 1 page"},
                    BatchCase{"OnePictureCopiesRunOn",
                              {"g.png"},
                              {"--copies", "16"},
                              "sheet.png",
                              {{G, G, G, G, G, G, G, G, G, G, G, G, G, G, G}, {G}},
                              ", 2 pages"}),
    [](const testing::TestParamInfo<BatchCase>& row) { return std::string(row.param.Name); });

class VignelSheetBatchRunTest : public VignelSheetBatchTest {};

// One picture with as many copies as the sheet has places makes today's full sheet, and the same
// vignel file, byte for byte.
TEST_F(VignelSheetBatchRunTest, CopiesOfOnePictureMakeTheFullSheet) {
  MakePictures();
  std::vector<std::string> full = kSheet;
  full.insert(full.end(), {"--output", "full.png", "--vignel", "full-vignel.png", "r.png"});
  const ToolRun fullRun = Run(full);
  ASSERT_EQ(fullRun.ExitCode, 0) << fullRun.Err;
  int rows = 0;
  ASSERT_EQ(std::sscanf(fullRun.Out.c_str(), "across 3, rows %d", &rows), 1) << fullRun.Out;
  std::vector<std::string> copies = kSheet;
  copies.insert(copies.end(), {"--copies", std::to_string(3 * rows), "--output", "copies.png",
                               "--vignel", "copies-vignel.png", "r.png"});
  const ToolRun copiesRun = Run(copies);
  ASSERT_EQ(copiesRun.ExitCode, 0) << copiesRun.Err;
  const std::string fullLine = fullRun.Out.substr(0, fullRun.Out.find('\n'));
  EXPECT_EQ(copiesRun.Out,
            fullLine + ", 1 page\nwrote copies.png\nwrote copies-vignel.png\n");
  EXPECT_TRUE(ReadWholeFile(Path("full.png")) == ReadWholeFile(Path("copies.png")))
      << "the batch's sheet differs from the one picture's";
  const std::string vignel = ReadWholeFile(Path("full-vignel.png"));
  EXPECT_FALSE(vignel.empty());
  EXPECT_TRUE(vignel == ReadWholeFile(Path("copies-vignel.png")))
      << "the batch's vignel differs from the one picture's";
}

// A tall picture after a wide one keeps its proportions: full height, centred, white beside it.
TEST_F(VignelSheetBatchRunTest, PictureOfAnotherShapeIsFittedInsideTheFrame) {
  MakeSolid("r.png", 400, 300, kRed);
  MakeSolid("tall.png", 150, 300, kBlue);  // half as wide as tall
  std::vector<std::string> arguments = kSheet;
  arguments.insert(arguments.end(), {"--output", "sheet.png", "r.png", "tall.png"});
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const PagePlaces places = PlacesOf(arguments, run.Out);
  ASSERT_GE(places.Places.size(), 2u) << run.Out;
  const QImage page = LoadImage("sheet.png");
  const TRect cell = places.Places[1];
  const int height = cell.Bottom - cell.Top;
  const int middle = (cell.Left + cell.Right) / 2;
  // The picture's width at this height, and where it starts and ends in the frame.
  const int width = height / 2;
  const int left = middle - width / 2;
  int blueRows = 0;
  for (int y = cell.Top; y < cell.Bottom; ++y) blueRows += page.pixel(middle, y) == kBlue ? 1 : 0;
  EXPECT_EQ(blueRows, height) << "the picture does not fill the frame's height";
  int blueColumns = 0;
  for (int x = cell.Left; x < cell.Right; ++x) {
    const QRgb pixel = page.pixel(x, (cell.Top + cell.Bottom) / 2);
    blueColumns += pixel == kBlue ? 1 : 0;
    if (x < left - 1 || x > left + width + 1) {
      EXPECT_EQ(pixel, kWhite) << "x " << x - cell.Left;
    }
  }
  EXPECT_NEAR(blueColumns, width, 1) << "the picture is not half as wide as tall";
}

struct FailureCase {
  const char* Name;
  std::string Output;
};

class VignelSheetBadPictureTest : public VignelSheetBatchTest {};

// A picture that cannot be read stops the run before anything is written, and the message names
// it; the pictures before it were readable.
TEST_F(VignelSheetBadPictureTest, StopsBeforeAnythingIsWritten) {
  MakePictures();
  MakeSolid("after.png", 400, 300, kRed);
  { std::ofstream(Path("bad.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n cut short"; }
  for (const std::string output : {"sheet.png", "sheet.pdf"}) {
    std::vector<std::string> arguments = kSheet;
    arguments.insert(arguments.end(), {"--copies", "16", "--output", output, "r.png", "g.png",
                                       "b.png", "bad.png", "after.png"});
    const std::vector<std::string> before = Files();
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.ExitCode, 1) << output;
    EXPECT_NE(run.Err.find("bad.png"), std::string::npos) << run.Err;
    EXPECT_EQ(Files(), before) << output << ": a file was left behind";
  }
}

// --skip-bad prints the others in order and says which it left out; with none readable there is
// nothing to print.
TEST_F(VignelSheetBadPictureTest, SkipBadPrintsTheRest) {
  MakePictures();
  { std::ofstream(Path("bad.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n cut short"; }
  { std::ofstream(Path("missing.jpg"), std::ios::binary) << "no picture"; }
  std::vector<std::string> arguments = kSheet;
  arguments.insert(arguments.end(), {"--skip-bad", "--output", "sheet.png", "bad.png", "r.png",
                                     "missing.jpg", "b.png"});
  const ToolRun run = Run(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("skipped bad.png"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("skipped missing.jpg"), std::string::npos) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << run.Err;
  const PagePlaces places = PlacesOf(arguments, run.Out);
  EXPECT_EQ(PageFaults(LoadImage("sheet.png"), places, {R, B}, 0, 0), "");

  std::vector<std::string> none = kSheet;
  none.insert(none.end(), {"--skip-bad", "--output", "none.png", "bad.png", "missing.jpg"});
  const ToolRun noneRun = Run(none);
  EXPECT_EQ(noneRun.ExitCode, 1);
  EXPECT_NE(noneRun.Err.find("None of the 2 pictures could be read"), std::string::npos)
      << noneRun.Err;
  EXPECT_FALSE(fs::exists(Path("none.png")));
}

struct ListCase {
  const char* Name;
  bool Null;       // --null: each name ends with a NUL byte
  bool FromInput;  // --files-from -: the list on standard input
};

void PrintTo(const ListCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetFilesFromTest : public tooltest::VignelSheetToolTest,
                                 public testing::WithParamInterface<ListCase> {};

// 3,000 pictures named in a list that, written out, is longer than the longest command line the
// system takes (sysconf(_SC_ARG_MAX)): every one is placed, in the list's order, after the one
// named on the command line. With --null a name may hold a new line, which a list of lines would
// cut in two.
TEST_P(VignelSheetFilesFromTest, TakesMoreNamesThanACommandLineHolds) {
  const ListCase& row = GetParam();
  const std::string middle = row.Null ? "g\nreen.png" : "g.png";
  for (const auto& [name, colour] :
       {std::pair<std::string, QRgb>{"r.png", kRed}, {middle, kGreen}, {"b.png", kBlue}}) {
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(Path(name).string()), "PNG"));
  }
  constexpr int kListed = 3000;
  const long argumentMax = sysconf(_SC_ARG_MAX);
  ASSERT_GT(argumentMax, 0);
  // "././././r.png": the same picture under a name long enough for the whole list to outgrow it.
  const std::size_t prefixPairs = static_cast<std::size_t>(argumentMax / kListed / 2 + 1);
  std::string prefix;
  for (std::size_t i = 0; i < prefixPairs; ++i) prefix += "./";
  const std::string cycle[] = {"r.png", middle, "b.png"};
  std::string list;
  for (int i = 0; i < kListed; ++i) {
    list += prefix + cycle[i % 3];
    list += row.Null ? '\0' : '\n';
  }
  ASSERT_GT(static_cast<long>(list.size()), argumentMax);
  { std::ofstream(Path("list"), std::ios::binary) << list; }

  const std::vector<std::string> sheet{"--across", "9", "--border", "none", "--dpi", "20",
                                       "--output", "sheet.png"};
  std::vector<std::string> arguments = sheet;
  if (row.Null) arguments.push_back("--null");
  arguments.insert(arguments.end(), {"--files-from", row.FromInput ? "-" : "list", "b.png"});
  ToolRun run;
  {
    QStringList qtArguments;
    for (const std::string& argument : arguments) qtArguments << QString::fromStdString(argument);
    QProcess tool;
    tool.setWorkingDirectory(QString::fromStdString(Path("").string()));
    if (row.FromInput) tool.setStandardInputFile(QString::fromStdString(Path("list").string()));
    tool.start(QString::fromStdString(std::getenv("VIGNELSHEET")), qtArguments);
    ASSERT_TRUE(tool.waitForFinished(300000));
    run.ExitCode = tool.exitCode();
    run.Out = tool.readAllStandardOutput().toStdString();
    run.Err = tool.readAllStandardError().toStdString();
  }
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  std::vector<std::string> onePicture = sheet;
  onePicture.push_back("b.png");
  const PagePlaces places = PlacesOf(onePicture, run.Out);
  ASSERT_FALSE(places.Places.empty()) << run.Out;
  const std::size_t perPage = places.Places.size();
  const std::size_t pages = (kListed + 1 + perPage - 1) / perPage;
  EXPECT_NE(run.Out.find(", " + std::to_string(pages) + " pages"), std::string::npos) << run.Out;
  // The command line's picture first, then the list's, across then down.
  std::vector<QRgb> first{kBlue};
  for (std::size_t i = 0; first.size() < perPage; ++i) {
    first.push_back(i % 3 == 0 ? kRed : i % 3 == 1 ? kGreen : kBlue);
  }
  EXPECT_EQ(PageFaults(LoadImage("sheet.png"), places, first, 0, 0), "");
  // The last of the 3,001 lands on the last page, which the list fills in part.
  const std::string lastFile = "sheet-" + std::to_string(pages) + ".png";
  ASSERT_TRUE(fs::exists(Path(lastFile))) << lastFile;
  EXPECT_FALSE(fs::exists(Path("sheet-" + std::to_string(pages + 1) + ".png")));
}

INSTANTIATE_TEST_SUITE_P(Lists, VignelSheetFilesFromTest,
                         testing::Values(ListCase{"LinesInAFile", false, false},
                                         ListCase{"NulSeparatedInAFile", true, false},
                                         ListCase{"NulSeparatedOnInput", true, true}),
                         [](const testing::TestParamInfo<ListCase>& row) {
                           return std::string(row.param.Name);
                         });

}  // namespace
