// The built vignelsheet's sheet places: a sheet that starts at a later place leaves the places
// before it empty (no vignel, no frame, no cut guide) and the rest exactly as a full sheet has
// them.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VignelSheetToolFixture.h"
#include "graphics/Bitmap.h"
#include "writers/BmpWriter.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolRun;

struct Span {
  int Begin = 0;
  int End = 0;  // excluded
};

// The runs of positions 0..count-1 where inked(position) holds.
template <typename Inked>
std::vector<Span> Runs(int count, Inked inked) {
  std::vector<Span> runs;
  for (int at = 0; at < count; ++at) {
    if (!inked(at)) continue;
    if (runs.empty() || runs.back().End != at) runs.push_back(Span{at, at});
    runs.back().End = at + 1;
  }
  return runs;
}

bool IsWhite(QRgb pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }

// The places of a full sheet without cut guides, found from the sheet itself: its inked columns and
// rows, across then down.
struct Places {
  std::vector<Span> Columns;
  std::vector<Span> Rows;
};

Places PlacesOf(const QImage& sheet) {
  Places places;
  places.Columns = Runs(sheet.width(), [&](int x) {
    for (int y = 0; y < sheet.height(); ++y)
      if (!IsWhite(sheet.pixel(x, y))) return true;
    return false;
  });
  places.Rows = Runs(sheet.height(), [&](int y) {
    for (int x = 0; x < sheet.width(); ++x)
      if (!IsWhite(sheet.pixel(x, y))) return true;
    return false;
  });
  return places;
}

// The tool's fixture, on a 400 x 300 picture, blue with a black band along its top, at 100 dpi.
class VignelSheetPlacesTest : public tooltest::VignelSheetToolTest {
 protected:
  void SetUp() override {
    VignelSheetToolTest::SetUp();
    if (IsSkipped()) return;
    TBitmap picture;
    FillBitmap(picture, 400, 300, clBlue);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 400; ++x) picture.SetPixel(x, y, clBlack);
    WriteBmpFile((dir_.Path() / "picture.bmp").string(), picture);
  }

  ToolRun Run(const QStringList& arguments) const {
    std::vector<std::string> texts{"picture.bmp"};
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    texts.insert(texts.end(), {"--dpi", "100", "--quiet"});
    return VignelSheetToolTest::Run(texts);
  }

  QImage Load(const std::string& name) const {
    return QImage(QString::fromStdString((dir_.Path() / name).string()))
        .convertToFormat(QImage::Format_RGB32);
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path()))
      names.insert(entry.path().filename());
    return names;
  }
};

struct StartCase {
  const char* Name;
  int Start;
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.Name; }

class VignelSheetStartTest : public VignelSheetPlacesTest,
                             public testing::WithParamInterface<StartCase> {};

// Pixel by pixel: every place before the start is white, every other one is the full sheet's, and
// nothing else on the sheet changes.
TEST_P(VignelSheetStartTest, PlacesBeforeTheStartStayEmpty) {
  const int start = GetParam().Start;
  ASSERT_EQ(Run({"--output", "full.png"}).ExitCode, 0);
  const ToolRun run = Run({"--output", "started.png", "--start", QString::number(start)});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const QImage full = Load("full.png");
  const QImage started = Load("started.png");
  ASSERT_EQ(full.size(), started.size());
  const Places places = PlacesOf(full);
  // 4 across on Letter: 6 rows.
  ASSERT_EQ(places.Columns.size(), 4u);
  ASSERT_EQ(places.Rows.size(), 6u);

  long differing = 0;
  long inkedBeforeStart = 0;
  for (int y = 0; y < full.height(); ++y) {
    for (int x = 0; x < full.width(); ++x) {
      int place = 0;
      for (std::size_t row = 0; row < places.Rows.size(); ++row) {
        for (std::size_t column = 0; column < places.Columns.size(); ++column) {
          if (x >= places.Columns[column].Begin && x < places.Columns[column].End &&
              y >= places.Rows[row].Begin && y < places.Rows[row].End)
            place = static_cast<int>(row * places.Columns.size() + column) + 1;
        }
      }
      if (place != 0 && place < start) {
        inkedBeforeStart += IsWhite(started.pixel(x, y)) ? 0 : 1;
      } else {
        differing += started.pixel(x, y) != full.pixel(x, y) ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(inkedBeforeStart, 0);
  EXPECT_EQ(differing, 0);
  // Every place from the start on holds its vignel: its top left corner is the frame's black.
  for (int place = start; place <= 24; ++place) {
    const Span& column = places.Columns[(place - 1) % 4];
    const Span& row = places.Rows[(place - 1) / 4];
    EXPECT_FALSE(IsWhite(started.pixel(column.Begin, row.Begin))) << "place " << place;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, VignelSheetStartTest,
                         testing::Values(StartCase{"First", 1}, StartCase{"Second", 2},
                                         StartCase{"SecondRow", 6}, StartCase{"Middle", 11},
                                         StartCase{"Last", 24}),
                         [](const testing::TestParamInfo<StartCase>& row) {
                           return std::string(row.param.Name);
                         });

// Start 1 is today's sheet, byte for byte.
TEST_F(VignelSheetPlacesTest, StartOneIsTheFullSheet) {
  ASSERT_EQ(Run({"--output", "full.bmp"}).ExitCode, 0);
  ASSERT_EQ(Run({"--output", "one.bmp", "--start", "1"}).ExitCode, 0);
  std::ifstream full(dir_.Path() / "full.bmp", std::ios::binary);
  std::ifstream one(dir_.Path() / "one.bmp", std::ios::binary);
  const std::string fullBytes((std::istreambuf_iterator<char>(full)), {});
  const std::string oneBytes((std::istreambuf_iterator<char>(one)), {});
  EXPECT_FALSE(fullBytes.empty());
  EXPECT_TRUE(fullBytes == oneBytes);
}

// A start past the sheet's places is refused when the sheet is laid out, and nothing is written.
TEST_F(VignelSheetPlacesTest, StartPastTheSheetIsRefused) {
  const ToolRun run = Run({"--output", "sheet.png", "--start", "25"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vignelsheet: The sheet has 24 places; it cannot start at place 25\n");
  EXPECT_EQ(Files(), std::set<std::string>{"picture.bmp"});
  const ToolRun zero = Run({"--output", "sheet.png", "--start", "0"});
  EXPECT_EQ(zero.ExitCode, 2);
  EXPECT_NE(zero.Err.find("--start wants a whole number from 1"), std::string::npos) << zero.Err;
}

// Cut guides: a row of empty places has none beside it, except those that border the next row's
// vignels; a full sheet has them there.
TEST_F(VignelSheetPlacesTest, NoCutGuidesBesideEmptyPlaces) {
  ASSERT_EQ(Run({"--output", "plain.png"}).ExitCode, 0);
  ASSERT_EQ(Run({"--output", "full.png", "--cut-guides"}).ExitCode, 0);
  ASSERT_EQ(Run({"--output", "started.png", "--cut-guides", "--start", "5"}).ExitCode, 0);
  const Places places = PlacesOf(Load("plain.png"));
  ASSERT_EQ(places.Rows.size(), 6u);
  const QImage full = Load("full.png");
  const QImage started = Load("started.png");
  // From the sheet's top to a gap above the second row's vignels.
  const int gap = places.Rows[1].Begin - places.Rows[0].End;
  const auto inked = [](const QImage& sheet, int bottom) {
    long count = 0;
    for (int y = 0; y < bottom; ++y)
      for (int x = 0; x < sheet.width(); ++x) count += IsWhite(sheet.pixel(x, y)) ? 0 : 1;
    return count;
  };
  EXPECT_GT(inked(full, places.Rows[0].End - gap), 0);
  EXPECT_EQ(inked(started, places.Rows[0].End - gap), 0);
  // The guides around the second row remain: above it, between its vignels.
  const int between = (places.Columns[0].End + places.Columns[1].Begin) / 2;
  long guide = 0;
  for (int y = places.Rows[1].Begin; y < places.Rows[1].End; ++y)
    for (int x = places.Columns[0].End; x < places.Columns[1].Begin; ++x)
      guide += IsWhite(started.pixel(x, y)) ? 0 : 1;
  EXPECT_GT(guide, 0) << "no guide near x " << between;
}

// --cell 35x45mm at 300 dpi: vignels of 413 x 531 pixels, border included, as many as fit. A wide
// picture (red, green and blue thirds, a black square in the middle) is cropped from its middle to
// the frame's shape: the frame is filled with green, and the square stays square.
TEST_F(VignelSheetPlacesTest, ChosenCellIsFilledNotSqueezed) {
  TBitmap wide;
  FillBitmap(wide, 900, 300, RGB(0, 255, 0));
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) wide.SetPixel(x, y, clRed);
    for (int x = 600; x < 900; ++x) wide.SetPixel(x, y, clBlue);
  }
  for (int y = 100; y < 200; ++y)
    for (int x = 400; x < 500; ++x) wide.SetPixel(x, y, clBlack);
  WriteBmpFile((dir_.Path() / "wide.bmp").string(), wide);

  const ToolRun tool = VignelSheetToolTest::Run(
      {"wide.bmp", "--cell", "35x45mm", "--output", "sheet.png", "--vignel", "one.png"});
  ASSERT_EQ(tool.ExitCode, 0) << tool.Err;
  // Letter less 3.5 mm margins is 2468 pixels wide: 5 of 413 with their 75-pixel gaps.
  EXPECT_EQ(tool.Out,
            "across 5, rows 5, cell 413x531 px (1.38x1.77 in), 300 dpi\n"
            "wrote sheet.png\nwrote one.png\n");
  const QImage vignel = Load("one.png");
  ASSERT_EQ(vignel.width(), 413);
  ASSERT_EQ(vignel.height(), 531);
  // Inside the box frame (0.03 in, 9 pixels) nothing of the picture's sides.
  long otherColours = 0;
  for (int y = 9; y < 531 - 9; ++y) {
    for (int x = 9; x < 413 - 9; ++x) {
      const QRgb pixel = vignel.pixel(x, y);
      // Green, black or between them at the square's edges; never the red or blue thirds.
      otherColours += qRed(pixel) > 40 || qBlue(pixel) > 40 ? 1 : 0;
    }
  }
  EXPECT_EQ(otherColours, 0);
  // The square: 100 of the picture's 300 rows, scaled by the inside's 513 rows, both ways.
  const auto darkRun = [&](bool across) {
    int run = 0;
    for (int at = 9; at < (across ? 413 : 531) - 9; ++at) {
      const QRgb pixel = across ? vignel.pixel(at, 531 / 2) : vignel.pixel(413 / 2, at);
      run += qGreen(pixel) < 128 ? 1 : 0;
    }
    return run;
  };
  EXPECT_NEAR(darkRun(true), 171, 2);
  EXPECT_NEAR(darkRun(false), 171, 2);
}

// A cell larger than the printable area is refused before anything is written.
TEST_F(VignelSheetPlacesTest, CellThatDoesNotFitIsRefused) {
  const ToolRun run = Run({"--output", "sheet.png", "--cell", "300x45mm"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("does not fit the printable area"), std::string::npos) << run.Err;
  EXPECT_EQ(Files(), std::set<std::string>{"picture.bmp"});
  const ToolRun named = Run({"--output", "sheet.png", "--cell", "a4"});
  EXPECT_EQ(named.ExitCode, 2);
  EXPECT_NE(named.Err.find("--cell wants WIDTHxHEIGHT"), std::string::npos) << named.Err;
}

}  // namespace
