// Sheet files keep their inches: each format the built vignelsheet writes is the whole paper, says
// its resolution (read back by PIL, a reader of its own), and has the first frame's corner at the
// margin, with white paper beyond it; a --vignel file of the same format says the resolution too.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct SheetFileCase {
  const char* Name;
  const char* Output;
  const char* Paper;
  int Dpi;
  int PaperWidth;  // pixels
  int PaperHeight;
  int Margin;     // pixels: 3.5 mm at Dpi, rounded
  int Tolerance;  // levels: JPEG is lossy at the frame's edge
};

// Debian's python3-pil belongs to Debian's own interpreter, which a python3 earlier on the PATH
// (a virtual environment, pyenv) would hide.
QString Python() {
  return fs::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
}

struct ReadBack {
  int Width = 0;
  int Height = 0;
  double DpiX = 0;
  double DpiY = 0;
  int SaysSrgb = 0;  // a PNG sRGB chunk or an embedded profile
};

// Size and resolution as PIL reads them; empty Width when PIL is missing.
ReadBack ReadWithPil(const fs::path& file) {
  QProcess python;
  python.start(Python(), {"-c",
                          "import sys\n"
                          "from PIL import Image\n"
                          "im = Image.open(sys.argv[1])\n"
                          "dpi = im.info.get('dpi', (0, 0))\n"
                          "srgb = int('srgb' in im.info or 'icc_profile' in im.info)\n"
                          "print(im.size[0], im.size[1], float(dpi[0]), float(dpi[1]), srgb)\n",
                          QString::fromStdString(file.string())});
  ReadBack read;
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return read;
  std::istringstream(python.readAllStandardOutput().toStdString()) >> read.Width >> read.Height >>
      read.DpiX >> read.DpiY >> read.SaysSrgb;
  return read;
}

bool HasPil() {
  QProcess python;
  python.start(Python(), {"-c", "import PIL"});
  return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
         python.exitCode() == 0;
}

class SheetFileTest : public testing::TestWithParam<SheetFileCase> {
 protected:
  void SetUp() override {
    const char* tool = std::getenv("VIGNELSHEET");
    if (tool == nullptr || *tool == '\0')
      GTEST_SKIP() << "VIGNELSHEET does not name the built tool";
    if (!HasPil()) GTEST_SKIP() << "python3 with PIL (python3-pil) is not installed";
    tool_ = tool;
  }

  std::string tool_;
  TempDir dir_;
};

// "one" with the sheet's extension.
QString VignelName(const char* output) {
  return "one" + QString::fromStdString(fs::path(output).extension().string());
}

void ExpectNear(QRgb pixel, QRgb want, int tolerance, const char* what) {
  EXPECT_NEAR(qRed(pixel), qRed(want), tolerance) << what;
  EXPECT_NEAR(qGreen(pixel), qGreen(want), tolerance) << what;
  EXPECT_NEAR(qBlue(pixel), qBlue(want), tolerance) << what;
}

TEST_P(SheetFileTest, WholePaperAtItsResolution) {
  const SheetFileCase& row = GetParam();
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString((dir_.Path() / "photo.png").string())));

  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(dir_.Path().string()));
  process.start(QString::fromStdString(tool_),
                {"photo.png", "--paper", row.Paper, "--dpi", QString::number(row.Dpi), "--color",
                 "red", "--output", row.Output, "--vignel", VignelName(row.Output), "--quiet"});
  ASSERT_TRUE(process.waitForFinished(300000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

  const ReadBack vignel = ReadWithPil(dir_.Path() / VignelName(row.Output).toStdString());
  EXPECT_GT(vignel.Width, 0);
  EXPECT_EQ(std::lround(vignel.DpiX), row.Dpi);
  EXPECT_EQ(std::lround(vignel.DpiY), row.Dpi);

  const ReadBack read = ReadWithPil(dir_.Path() / row.Output);
  EXPECT_EQ(read.Width, row.PaperWidth);
  EXPECT_EQ(read.Height, row.PaperHeight);
  EXPECT_EQ(std::lround(read.DpiX), row.Dpi);
  EXPECT_EQ(std::lround(read.DpiY), row.Dpi);
  // BMP has no way to say it.
  if (fs::path(row.Output).extension() != ".bmp") {
    EXPECT_EQ(read.SaysSrgb, 1);
  }

  // A4 at 600 dpi is 133 MiB of pixels, past Qt's default cap for a picture it reads.
  QImageReader::setAllocationLimit(512);
  const QImage sheet(QString::fromStdString((dir_.Path() / row.Output).string()));
  ASSERT_EQ(sheet.size(), QSize(row.PaperWidth, row.PaperHeight));
  const int edge = row.Margin;
  const QRgb red = qRgb(255, 0, 0);
  const QRgb white = qRgb(255, 255, 255);
  ExpectNear(sheet.pixel(edge, edge), red, row.Tolerance, "the first frame's corner");
  ExpectNear(sheet.pixel(edge + 2, edge + 2), red, row.Tolerance, "inside the frame");
  ExpectNear(sheet.pixel(edge - 2, edge + 10), white, row.Tolerance, "the left margin");
  ExpectNear(sheet.pixel(edge + 10, edge - 2), white, row.Tolerance, "the top margin");
  ExpectNear(sheet.pixel(0, 0), white, row.Tolerance, "the paper's corner");
  ExpectNear(sheet.pixel(row.PaperWidth - 1, row.PaperHeight - 1), white, row.Tolerance,
             "the far corner");
}

// Letter at 300 dpi is 2550 x 3300 px with a margin of 41 px; A4 at 600 dpi 4961 x 7016 px with
// 83 px.
INSTANTIATE_TEST_SUITE_P(
    Formats, SheetFileTest,
    testing::Values(SheetFileCase{"PngLetter300", "sheet.png", "letter", 300, 2550, 3300, 41, 0},
                    SheetFileCase{"BmpLetter300", "sheet.bmp", "letter", 300, 2550, 3300, 41, 0},
                    SheetFileCase{"TiffLetter300", "sheet.tif", "letter", 300, 2550, 3300, 41, 0},
                    SheetFileCase{"JpegLetter300", "sheet.jpg", "letter", 300, 2550, 3300, 41, 40},
                    SheetFileCase{"PngA4At600", "sheet.png", "a4", 600, 4961, 7016, 83, 0},
                    SheetFileCase{"BmpA4At600", "sheet.bmp", "a4", 600, 4961, 7016, 83, 0},
                    SheetFileCase{"TiffA4At600", "sheet.tiff", "a4", 600, 4961, 7016, 83, 0},
                    SheetFileCase{"JpegA4At600", "sheet.jpeg", "a4", 600, 4961, 7016, 83, 40}),
    [](const testing::TestParamInfo<SheetFileCase>& row) { return std::string(row.param.Name); });

}  // namespace
