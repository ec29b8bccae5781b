// One picture is a batch of one: the tool's sheet of one picture, through the one route every
// sheet takes, is byte for byte the sheet the tool made before the route was one, which drew the
// window's device sheet (the window's second print job) onto the same device. Every output kind,
// the vignel file and the recoloured picture are compared.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ComposerState.h"
#include "JpegEncoder.h"
#include "PrintLayout.h"
#include "PrintSheet.h"
#include "RunFiles.h"
#include "SheetDevice.h"
#include "SheetTool.h"
#include "TestSupport.h"
#include "ToolCompose.h"
#include "ToolComposerHost.h"
#include "graphics/PixelRows.h"
#include "printing/Printer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Qt's PDF writer dates each file, and the file's identity (/ID) is drawn from its content, date
// included; nothing else in it changes from one run to the next.
// (std::regex is not used here: GCC 12 warns inside it when built with the sanitizers.)
std::string Undated(std::string pdf) {
  // Removes every run from a start marker up to and including its end.
  const auto removeAll = [&pdf](const std::string& start, char end) {
    for (std::size_t at = pdf.find(start); at != std::string::npos; at = pdf.find(start, at)) {
      const std::size_t last = pdf.find(end, at + start.size());
      if (last == std::string::npos) break;
      pdf.erase(at, last + 1 - at);
    }
  };
  removeAll("/CreationDate (D:", ')');
  removeAll("/ID [", ']');
  return pdf;
}

// The sheet of one picture as the tool made it before: the window's composition and its device
// sheet, drawn onto the tool's own device and written as the tool writes it. Returns the layout
// line.
std::string SheetTheOldWay(const SheetOptions& options, std::ostream& err) {
  RunFiles files;
  PendingFile* sheetFile = &files.Add(options.OutputFile);
  PendingFile* vignelFile = options.VignelFile.empty() ? nullptr : &files.Add(options.VignelFile);
  SheetDevice device(options, files, sheetFile);
  device.Printer().Title = "vignelsheet " + fs::path(options.Picture).filename().string();
  ToolComposerHost host(options, files, err);
  ComposerState state;
  const int across = ComposeForTheTool(state, device.Printer(), host, options, options.Picture);
  if (state.VignelHeight > state.PageHeight) err << CutOffWarning(state) << '\n';
  if (vignelFile != nullptr) {
    BitmapRows rows(*state.VignelBitmap);
    OutputKindOf(options.VignelFile)->Write(*vignelFile, rows, {state.DpiX, state.DpiY});
  }
  WarnIfSoft(options, options.Picture, state, state.VignelWidth, state.VignelHeight, err);
  PrintDeviceSheet(state, device.Printer(), across, ExtrasOf(options));
  device.WriteEndedJob({});
  files.CommitAll();
  const SheetGrid grid = DeviceSheetGrid(SheetGeometryOf(state), across);
  return LayoutLine(across, static_cast<int>(grid.Rows.size()), state.CellWidth, state.CellHeight,
                    state.DpiX, state.DpiY) +
         "\n";
}

struct RouteCase {
  const char* Name;
  const char* Picture;  // photo.jpg or marks.png, made by the test
  std::vector<std::string> Options;
};

void PrintTo(const RouteCase& row, std::ostream* out) { *out << row.Name; }

class SheetRouteTest : public testing::TestWithParam<RouteCase> {
 protected:
  void SetUp() override {
    // A photo-like JPEG, decoded at its place's size, and a PNG with exactly black marks to
    // recolour; a tall one whose vignels are cut off by the page.
    WriteBytes(work_.Path() / "photo.jpg", EncodeJpeg(640, 480, JpegSettings{}, [](int x, int y) {
                 return RGB(x * 255 / 639, y * 255 / 479, (x + y) % 256);
               }));
    QImage marks(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < marks.height(); ++y)
      for (int x = 0; x < marks.width(); ++x)
        marks.setPixel(x, y, (x / 20 + y / 20) % 2 == 0 ? 0xff000000 : qRgb(240, 200, x % 256));
    ASSERT_TRUE(marks.save(QString::fromStdString((work_.Path() / "marks.png").string())));
    QImage tall(40, 900, QImage::Format_RGB32);
    tall.fill(qRgb(20, 90, 200));
    ASSERT_TRUE(tall.save(QString::fromStdString((work_.Path() / "tall.png").string())));
  }

  TempDir work_;
};

// Each output kind, with the vignel file beside it: the same bytes, the same layout line and the
// same warnings both ways.
TEST_P(SheetRouteTest, OnePictureMakesTheSameFilesAsBefore) {
  const RouteCase& row = GetParam();
  const ScopedCurrentDir inWork(work_.Path());
  for (const std::string extension : {"pdf", "png", "bmp", "tif", "jpg"}) {
    SCOPED_TRACE(extension);
    const auto optionsFor = [&](const std::string& route) {
      std::vector<std::string> arguments = row.Options;
      arguments.insert(arguments.end(), {"--output", route + "." + extension, "--vignel",
                                         route + "-vignel.png", row.Picture});
      return ParseSheetOptions(arguments);
    };
    std::ostringstream oldErr;
    const std::string oldLine = SheetTheOldWay(optionsFor("old"), oldErr);
    const bool recoloured = fs::exists("a.bmp");
    if (recoloured) fs::rename("a.bmp", "old-a.bmp");

    std::ostringstream newOut;
    std::ostringstream newErr;
    RunVignelSheet(optionsFor("new"), newOut, newErr);
    // The list of files written that follows the line is another test's.
    EXPECT_EQ(newOut.str().substr(0, newOut.str().find('\n') + 1), oldLine);
    EXPECT_EQ(newErr.str(), oldErr.str());

    std::string oldSheet = ReadBytes("old." + extension);
    std::string newSheet = ReadBytes("new." + extension);
    ASSERT_FALSE(oldSheet.empty());
    if (extension == "pdf") {
      oldSheet = Undated(oldSheet);
      newSheet = Undated(newSheet);
    }
    EXPECT_TRUE(newSheet == oldSheet) << "the sheets differ";
    EXPECT_TRUE(ReadBytes("new-vignel.png") == ReadBytes("old-vignel.png")) << "the vignels differ";
    EXPECT_EQ(fs::exists("a.bmp"), recoloured);
    if (recoloured) {
      EXPECT_TRUE(ReadBytes("a.bmp") == ReadBytes("old-a.bmp")) << "the recoloured pictures differ";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetRouteTest,
    testing::Values(RouteCase{"Plain", "photo.jpg", {}},
                    RouteCase{"CutGuidesFromAStartPlace",
                              "photo.jpg",
                              {"--cut-guides", "--start", "5", "--dpi", "150"}},
                    RouteCase{"StampMovedByAnOffset",
                              "photo.jpg",
                              {"--across", "3", "--border", "stamp", "--color", "red", "--offset",
                               "1,2", "--dpi", "150"}},
                    RouteCase{"ChosenCellWithGuides",
                              "photo.jpg",
                              {"--cell", "35x45mm", "--cut-guides", "--dpi", "150"}},
                    RouteCase{"RecolouredLandscapeA4",
                              "marks.png",
                              {"--recolour", "--color", "green", "--landscape", "--paper", "a4",
                               "--dpi", "150"}},
                    RouteCase{
                        "Blank", "marks.png", {"--blank", "--border", "none", "--dpi", "150"}},
                    RouteCase{"TallerThanThePage", "tall.png", {"--across", "2", "--dpi", "50"}}),
    [](const testing::TestParamInfo<RouteCase>& row) { return std::string(row.param.Name); });

}  // namespace
