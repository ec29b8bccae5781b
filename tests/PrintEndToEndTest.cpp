// The sheet and the test page printed through the system printer back end onto the sandbox's
// queues, read back from the PDFs cups-pdf writes or from the PWG raster the driverless and the
// photo printer received: cells and lines on the device pixels the layout gives, for Letter, A4,
// 5x7 and 4x6 in with and without margins, portrait and landscape, at the queue's resolutions,
// square or not.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "CupsKit.h"
#include "PrintLayout.h"
#include "PrintSheet.h"
#include "PrinterInfo.h"
#include "SheetExtras.h"
#include "TestPage.h"
#include "TestPageRulers.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"
#include "writers/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr TColor kPictureColor = RGB(200, 40, 90);

bool Near(QRgb pixel, TColor color) {
  return std::abs(qRed(pixel) - GetRValue(color)) <= 8 &&
         std::abs(qGreen(pixel) - GetGValue(color)) <= 8 &&
         std::abs(qBlue(pixel) - GetBValue(color)) <= 8;
}

// Reads the sheet in device pixels of the printable area.
class Sheet {
 public:
  Sheet(QImage image, const PrinterMetrics& metrics)
      : image_(std::move(image)), metrics_(metrics) {}
  bool Is(int x, int y, TColor color) const {
    const int sx = x + metrics_.OffsetX;
    const int sy = y + metrics_.OffsetY;
    if (sx < 0 || sy < 0 || sx >= image_.width() || sy >= image_.height()) return false;
    return Near(image_.pixel(sx, sy), color);
  }
  // A line of color drawn through (x, y), perhaps spread over the pixels within slack of it when
  // the page arrived shifted by a fraction of a pixel: some pixel there is nearer color than white.
  bool HasLine(int x, int y, TColor color, int slack) const {
    for (int dy = -slack; dy <= slack; ++dy) {
      for (int dx = -slack; dx <= slack; ++dx) {
        const int sx = x + dx + metrics_.OffsetX;
        const int sy = y + dy + metrics_.OffsetY;
        if (sx < 0 || sy < 0 || sx >= image_.width() || sy >= image_.height()) continue;
        const QRgb p = image_.pixel(sx, sy);
        const auto distance = [&](TColor c) {
          return std::abs(qRed(p) - GetRValue(c)) + std::abs(qGreen(p) - GetGValue(c)) +
                 std::abs(qBlue(p) - GetBValue(c));
        };
        if (distance(color) < distance(clWhite)) return true;
      }
    }
    return false;
  }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  PrinterMetrics metrics_;
};

struct QueueCase {
  std::string name;
  std::string queue;  // empty: the default printer, as the program starts with
  QPageSize::PageSizeId paper;
  QPageLayout::Orientation orientation;
  // A4 is 595.28 x 841.89 points but the queue's PPD rounds it to 595 x 842: a landscape page
  // turned onto that sheet moves by a fraction of a device pixel. Edges are then probed this far
  // off.
  int slack = 0;
  std::string resolution{};  // printer-resolution; empty: the queue's default
  std::string media{};       // a media keyword of the queue's, which wins over paper
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class PrintEndToEndTest : public testing::TestWithParam<QueueCase> {
 protected:
  void SetUp() override {
    const QueueCase& c = GetParam();
    raster_ = c.queue == cupskit::kDriverlessQueue || c.queue == cupskit::kPhotoQueue;
    const std::string problem = cupskit::QueueProblem(c.queue);
    if (!problem.empty()) GTEST_SKIP() << problem;
    queue_ = c.queue.empty() ? DefaultSystemPrinterName() : c.queue;
    ASSERT_FALSE(queue_.empty()) << "the sandbox has no default printer";
    std::unique_ptr<PrinterBackend> backend =
        c.queue.empty() ? MakeDefaultSystemPrinter() : MakeSystemPrinter(c.queue, Setup(c));
    ASSERT_NE(backend, nullptr);
    printer_ = std::make_unique<TPrinter>(std::move(backend));
    ReadPrinterInfo(metrics_, *printer_);
    landscape_ = c.orientation == QPageLayout::Landscape;
    titlePrefix_ = "e2e" + std::to_string(getpid()) + "-" + c.name;
  }

  static PageSetup Setup(const QueueCase& c) {
    PageSetup setup{QPageSize(c.paper), c.orientation};
    setup.Resolution = c.resolution;
    setup.Media = c.media;
    // The driverless printer's default is grey; the cells' colour is what is looked for.
    if (c.queue == cupskit::kDriverlessQueue) setup.ColorMode = "color";
    return setup;
  }

  // Waits for the spooler and returns the page of the job of that title.
  Sheet ReadBack(const std::string& title) {
    const std::string failure = cupskit::WaitForQueue(queue_);
    if (!failure.empty()) {
      ADD_FAILURE() << failure;
      return Sheet(QImage(), metrics_);
    }
    if (raster_) return ReadBackRaster(title);
    const fs::path pdf = cupskit::OutputPdf(title);
    EXPECT_FALSE(pdf.empty()) << "cups-pdf wrote no PDF titled " << title;
    if (pdf.empty()) return Sheet(QImage(), metrics_);
    pdfs_[title] = pdf;
    const int dpi = GetDeviceCaps(printer_->Handle(), LOGPIXELSX);
    return Sheet(cupskit::Rasterise(pdf, dpi, landscape_, work_.Path()), metrics_);
  }

  // The raster the printer received is the device's own pixels: read as it is, turned upright.
  Sheet ReadBackRaster(const std::string& title) {
    const fs::path raster = cupskit::OutputRaster(title, queue_);
    EXPECT_FALSE(raster.empty()) << "the printer kept no raster titled " << title;
    if (raster.empty()) return Sheet(QImage(), metrics_);
    const std::vector<cupskit::PwgPage> pages = cupskit::ReadPwgRaster(raster);
    EXPECT_EQ(pages.size(), 1u);
    if (pages.empty()) return Sheet(QImage(), metrics_);
    // The raster is the sheet held portrait: on a landscape page its across is the page's down.
    const int across = GetDeviceCaps(printer_->Handle(), landscape_ ? LOGPIXELSY : LOGPIXELSX);
    const int down = GetDeviceCaps(printer_->Handle(), landscape_ ? LOGPIXELSX : LOGPIXELSY);
    EXPECT_EQ(pages[0].ResolutionX, across);
    EXPECT_EQ(pages[0].ResolutionY, down);
    QImage sheet = pages[0].Image;
    if (landscape_) sheet = sheet.transformed(QTransform().rotate(90));
    return Sheet(sheet, metrics_);
  }

  TempDir work_;
  std::string queue_;
  std::unique_ptr<TPrinter> printer_;
  PrinterMetrics metrics_;
  bool landscape_ = false;
  bool raster_ = false;  // the queue's printer keeps the PWG raster it received
  std::string titlePrefix_;
  std::map<std::string, fs::path> pdfs_;
};

// Gives the sheet job its own title once the page image job is done (at the "save" message), so
// that cups-pdf's two files can be told apart.
class TitlingHost : public WindowFilesHost {
 public:
  TPrinter* printer = nullptr;
  std::string sheetTitle;
  void ShowMessage(const std::string& text) override {
    WindowFilesHost::ShowMessage(text);
    printer->Title = sheetTitle;
  }

  // Writes a plain 800 x 600 picture into folder and composes it on onPrinter, borderless, across
  // to the page, ready to print: the page image job is titled titlePrefix-image, the sheet job
  // titlePrefix-sheet.
  void ComposePlainPicture(const fs::path& folder, TPrinter& onPrinter, int across,
                           const std::string& titlePrefix, ComposerState& state) {
    TBitmap picture;
    FillBitmap(picture, 800, 600, kPictureColor);
    WriteBmpFile((folder / "picture.bmp").string(), picture);
    FileName = (folder / "picture.bmp").string();
    Border = bkNone;
    Across = across;
    printer = &onPrinter;
    sheetTitle = titlePrefix + "-sheet";
    ComposeVignel(state, onPrinter, *this);
    ASSERT_EQ(state.PrintReady, 'y');
    onPrinter.Title = titlePrefix + "-image";
  }
};

// Both jobs of the sheet print put every cell where the grid puts it, and the sheet job carries the
// vignel as one image shared by all its cells.
TEST_P(PrintEndToEndTest, SheetCellsLandOnTheirDevicePixels) {
  ScopedCurrentDir cwd(work_.Path());
  TitlingHost host;
  ComposerState state;
  ASSERT_NO_FATAL_FAILURE(
      host.ComposePlainPicture(work_.Path(), *printer_, 4, titlePrefix_, state));
  PrintSheet(state, *printer_, host, host.Across);
  ASSERT_EQ(host.Messages, std::vector<std::string>{"save"});

  const SheetGeometry geometry = SheetGeometryOf(state);
  {
    SCOPED_TRACE("device sheet");
    const Sheet sheet = ReadBack(titlePrefix_ + "-sheet");
    ASSERT_FALSE(sheet.Image().isNull());
    const SheetGrid grid = DeviceSheetGrid(geometry, host.Across);
    const int w = grid.VignelWidth;
    const int s = GetParam().slack;
    const int h = grid.VignelHeight;
    for (const int y : grid.Rows) {
      for (const int x : grid.Columns) {
        SCOPED_TRACE("cell at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        EXPECT_TRUE(sheet.Is(x + s, y + s, kPictureColor));
        EXPECT_TRUE(sheet.Is(x + w - 1 - s, y + h - 1 - s, kPictureColor));
        EXPECT_TRUE(sheet.Is(x + w / 2, y + h / 2, kPictureColor));
        EXPECT_TRUE(sheet.Is(x + w + s, y + h / 2, clWhite)) << "right of the cell";
        EXPECT_TRUE(sheet.Is(x + w / 2, y + h + s, clWhite)) << "below the cell";
        if (x > 0) {
          EXPECT_TRUE(sheet.Is(x - 1 - s, y + h / 2, clWhite)) << "left of the cell";
        }
        if (y > 0) {
          EXPECT_TRUE(sheet.Is(x + w / 2, y - 1 - s, clWhite)) << "above the cell";
        }
      }
    }
    const int nextRow = grid.Rows.back() + geometry.CellHeight + geometry.DpiY / 4;
    if (nextRow < geometry.PageHeight) {
      EXPECT_TRUE(sheet.Is(w / 2, nextRow, clWhite)) << "a row too many";
    }
    if (!raster_) {
      EXPECT_EQ(cupskit::ImageObjects(pdfs_[titlePrefix_ + "-sheet"]), 1)
          << "each cell carries its own image";
    }
  }
  {
    SCOPED_TRACE("page image");
    const Sheet sheet = ReadBack(titlePrefix_ + "-image");
    ASSERT_FALSE(sheet.Image().isNull());
    const GridSize size = PageImageSize(geometry);
    const SheetGrid grid = PageImageGrid(geometry, host.Across);
    const TRect onPage = PageImagePrintRect(geometry);
    const auto toDeviceX = [&](int x) {
      return static_cast<int>(static_cast<long long>(x) * onPage.Width() / size.Width);
    };
    const auto toDeviceY = [&](int y) {
      return static_cast<int>(static_cast<long long>(y) * onPage.Height() / size.Height);
    };
    const int columnGap = grid.Columns[1] - grid.Columns[0] - grid.VignelWidth;
    for (const int y : grid.Rows) {
      for (const int x : grid.Columns) {
        SCOPED_TRACE("cell at (" + std::to_string(x) + ", " + std::to_string(y) +
                     ") of the page image");
        EXPECT_TRUE(sheet.Is(toDeviceX(x + grid.VignelWidth / 2),
                             toDeviceY(y + grid.VignelHeight / 2), kPictureColor));
        EXPECT_TRUE(sheet.Is(toDeviceX(x + 2), toDeviceY(y + 2), kPictureColor));
        EXPECT_TRUE(sheet.Is(toDeviceX(x + grid.VignelWidth + columnGap / 2),
                             toDeviceY(y + grid.VignelHeight / 2), clWhite))
            << "the gap right of the cell";
      }
    }
    if (!raster_) {
      EXPECT_EQ(cupskit::ImageObjects(pdfs_[titlePrefix_ + "-image"]), 1);
    }
  }
}

// The test page's cross and outlines land where the printer's reported geometry puts them.
TEST_P(PrintEndToEndTest, TestPageLinesLandOnTheirDevicePixels) {
  printer_->Title = titlePrefix_ + "-testpage";
  PrintTestPage(metrics_, *printer_);
  const Sheet sheet = ReadBack(titlePrefix_ + "-testpage");
  ASSERT_FALSE(sheet.Image().isNull());
  // The paper's size in points need not be a whole number of device pixels.
  ASSERT_NEAR(sheet.Image().width(), metrics_.PhysicalWidth, 1);
  ASSERT_NEAR(sheet.Image().height(), metrics_.PhysicalHeight, 1);

  const int centerX = metrics_.CenterX;
  const int centerY = metrics_.CenterY;
  const int cornerX = centerX + metrics_.RightMargin;
  const int cornerY = centerY + metrics_.BottomMargin;
  const int width = metrics_.PageWidth;
  const int height = metrics_.PageHeight;
  const int s = GetParam().slack;
  // The rulers' marks and numbers cross the cross lines near the top and the left: a line's width
  // is checked only where no ruler draws beside it (within the slack of a shifted page).
  const TestPageRulers rulers = RulersFor(metrics_, GetDeviceCaps(printer_->Handle(), LOGPIXELSX),
                                          GetDeviceCaps(printer_->Handle(), LOGPIXELSY));
  const int labelHeight = RulerLabelHeight(GetDeviceCaps(printer_->Handle(), LOGPIXELSY));
  const auto besideRuler = [&](int x, int y) {
    const auto near = [&](const TRect& box) {
      return x >= box.Left - 1 - s && x < box.Right + 1 + s && y >= box.Top - 1 - s &&
             y < box.Bottom + 1 + s;
    };
    return std::any_of(rulers.Marks.begin(), rulers.Marks.end(), near) ||
           std::any_of(rulers.Labels.begin(), rulers.Labels.end(), [&](const RulerLabel& label) {
             return near(Rect(label.At.X, label.At.Y, label.At.X + 4 * labelHeight,
                              label.At.Y + labelHeight));
           });
  };
  for (int k = 1; k < 10; ++k) {
    const int y = centerY * k / 10;
    const int x = centerX * k / 10;
    SCOPED_TRACE("sample " + std::to_string(k));
    EXPECT_TRUE(s == 0 ? sheet.Is(centerX, y, clBlack) : sheet.HasLine(centerX, y, clBlack, s))
        << "vertical cross line at y " << y;
    if (!besideRuler(centerX - 1 - s, y) && !besideRuler(centerX + 1 + s, y)) {
      EXPECT_TRUE(sheet.Is(centerX - 1 - s, y, clWhite) && sheet.Is(centerX + 1 + s, y, clWhite))
          << "wider than a pixel";
    }
    EXPECT_TRUE(sheet.HasLine(x, centerY, clBlack, s)) << "horizontal cross line at x " << x;
    if (!besideRuler(x, centerY - 1 - s)) {
      EXPECT_TRUE(sheet.Is(x, centerY - 1 - s, clWhite)) << "wider than a pixel";
    }
  }

  struct Side {
    const char* name;
    TColor color;
    int x0, y0, x1, y1;  // one pixel wide, inclusive
  };
  const Side sides[] = {
      {"green right", clGreen, width - 1, cornerY + 1, width - 1, height - 2},
      {"green bottom", clGreen, 1, height - 1, cornerX - 1, height - 1},
      {"red right", clRed, width - 2, cornerY + 1, width - 2, height - 3},
      {"red bottom", clRed, cornerX + 1, height - 2, width - 3, height - 2},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    // A one-pixel line along the shifted direction is spread over two pixels, neither of its
    // colour.
    if (s > 0 && side.x0 == side.x1) continue;
    int drawn = 0;
    int length = 0;
    for (int y = side.y0; y <= side.y1; ++y) {
      for (int x = side.x0; x <= side.x1; ++x, ++length) drawn += sheet.Is(x, y, side.color);
    }
    ASSERT_GT(length, 0);
    EXPECT_GT(drawn, length / 10) << "the outline is missing";
    EXPECT_LT(drawn, length) << "the outline is not broken into dashes or dots";
  }
  EXPECT_TRUE(sheet.Is(s, cornerY, clGreen)) << "green outline's corner";
  EXPECT_TRUE(sheet.Is(cornerX + 1 + s, height - 3, clWhite)) << "inside the red outline";
}

INSTANTIATE_TEST_SUITE_P(
    Queues, PrintEndToEndTest,
    testing::Values(
        QueueCase{"DefaultPrinter", "", QPageSize::Letter, QPageLayout::Portrait},
        QueueCase{"A4Portrait", "vignel-pdf", QPageSize::A4, QPageLayout::Portrait},
        QueueCase{"LetterLandscape", "vignel-pdf", QPageSize::Letter, QPageLayout::Landscape},
        QueueCase{"A4LandscapeWithMargins", "vignel-margins", QPageSize::A4, QPageLayout::Landscape,
                  1},
        QueueCase{"LetterWithMargins", "vignel-margins", QPageSize::Letter, QPageLayout::Portrait},
        // The driverless printer: 1/4 in margins on Letter, 3.4 mm at the sides of A4, whose
        // printable width of 576 pt is exactly 4800 pixels at 600 dpi.
        QueueCase{"DriverlessLetter600", "vignel-ipp", QPageSize::Letter, QPageLayout::Portrait, 0,
                  "600dpi"},
        QueueCase{"DriverlessA4_600", "vignel-ipp", QPageSize::A4, QPageLayout::Portrait, 0,
                  "600dpi"},
        QueueCase{"DriverlessA4Landscape600", "vignel-ipp", QPageSize::A4, QPageLayout::Landscape,
                  0, "600dpi"},
        QueueCase{"DriverlessLetterLandscape300", "vignel-ipp", QPageSize::Letter,
                  QPageLayout::Landscape, 0, "300dpi"},
        QueueCase{"DriverlessA4_300", "vignel-ipp", QPageSize::A4, QPageLayout::Portrait, 0,
                  "300dpi"},
        // The photo printer: its raster made by CUPS's filters from the queue's PPD, at 1200 dpi
        // across and 600 down, on 4x6 in without margins and with 3.4 mm ones; 5x7 in at 600 dpi,
        // so that the geometry follows a change of paper and of resolution.
        QueueCase{"Photo4x6Borderless1200x600", "vignel-photo", QPageSize::Letter,
                  QPageLayout::Portrait, 0, "1200x600dpi", "na_index-4x6_4x6in_borderless"},
        QueueCase{"Photo4x6WithMargins1200x600", "vignel-photo", QPageSize::Letter,
                  QPageLayout::Portrait, 0, "1200x600dpi", "na_index-4x6_4x6in"},
        QueueCase{"Photo5x7_600", "vignel-photo", QPageSize::Letter, QPageLayout::Portrait, 0,
                  "600dpi", "na_5x7_5x7in"},
        QueueCase{"Photo4x6BorderlessLandscape1200x600", "vignel-photo", QPageSize::Letter,
                  QPageLayout::Landscape, 0, "1200x600dpi", "na_index-4x6_4x6in_borderless"}),
    [](const testing::TestParamInfo<QueueCase>& row) { return row.param.name; });

constexpr PrinterOffset kOneByTwoMillimetres{PrinterOffset::kUnitsPerMillimetre,
                                             2 * PrinterOffset::kUnitsPerMillimetre};

struct GuideQueueCase {
  std::string name;
  std::string queue;  // vignel-pdf prints at 300 dpi, vignel-margins at 600
  int across;
  PrinterOffset offset;  // as much as the sheet leaves room for on that page
};
void PrintTo(const GuideQueueCase& c, std::ostream* os) { *os << c.name; }

class GuidesAndOffsetOnQueueTest : public testing::TestWithParam<GuideQueueCase> {
 protected:
  void SetUp() override {
    const std::string problem = cupskit::SandboxProblem();
    if (!problem.empty()) GTEST_SKIP() << problem;
    std::unique_ptr<PrinterBackend> backend = MakeSystemPrinter(
        GetParam().queue, PageSetup{QPageSize(QPageSize::Letter), QPageLayout::Portrait});
    ASSERT_NE(backend, nullptr);
    printer_ = std::make_unique<TPrinter>(std::move(backend));
    ReadPrinterInfo(metrics_, *printer_);
    titlePrefix_ = "guides" + std::to_string(getpid()) + "-" + GetParam().name;
  }

  Sheet ReadBack(const std::string& title) {
    EXPECT_EQ(cupskit::WaitForQueue(GetParam().queue), "");
    const fs::path pdf = cupskit::OutputPdf(title);
    EXPECT_FALSE(pdf.empty()) << "cups-pdf wrote no PDF titled " << title;
    if (pdf.empty()) return Sheet(QImage(), metrics_);
    const int dpi = GetDeviceCaps(printer_->Handle(), LOGPIXELSX);
    return Sheet(cupskit::Rasterise(pdf, dpi, false, work_.Path()), metrics_);
  }

  TempDir work_;
  std::unique_ptr<TPrinter> printer_;
  PrinterMetrics metrics_;
  std::string titlePrefix_;
};

// Through the spooler, both jobs of a print with cut guides and an offset: every cell moved
// by the offset in device pixels, a grey dashed line in the middle of every gap, white beside it.
TEST_P(GuidesAndOffsetOnQueueTest, GuidesInTheGapsAndEverythingMoved) {
  ScopedCurrentDir cwd(work_.Path());
  TitlingHost host;
  ComposerState state;
  ASSERT_NO_FATAL_FAILURE(
      host.ComposePlainPicture(work_.Path(), *printer_, GetParam().across, titlePrefix_, state));
  PrintExtras extras;
  extras.CutGuides = true;
  extras.Offset = GetParam().offset;
  PrintSheet(state, *printer_, host, host.Across, extras);

  const int dpi = state.DpiX;
  const TPoint shift = OffsetInDevicePixels(extras.Offset, dpi, dpi);
  const int lineWidth = std::max(1, dpi * 5 / 1000);
  const int dash = dpi * 5 / 100;
  const int gap = dpi / 4;
  const TColor grey = kCutGuideColor;
  const SheetGeometry geometry = SheetGeometryOf(state);
  {
    SCOPED_TRACE("device sheet");
    const Sheet sheet = ReadBack(titlePrefix_ + "-sheet");
    ASSERT_FALSE(sheet.Image().isNull());
    const SheetGrid grid = DeviceSheetGrid(geometry, host.Across);
    const int w = grid.VignelWidth;
    const int h = grid.VignelHeight;
    for (const int row : grid.Rows) {
      for (const int column : grid.Columns) {
        const int x = column + shift.X;
        const int y = row + shift.Y;
        SCOPED_TRACE("cell at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        EXPECT_TRUE(sheet.Is(x, y, kPictureColor));
        EXPECT_TRUE(sheet.Is(x + w - 1, y + h - 1, kPictureColor));
        EXPECT_TRUE(sheet.Is(x - 1, y + h / 2, clWhite)) << "left of the cell";
        EXPECT_TRUE(sheet.Is(x + w / 2, y - 1, clWhite)) << "above the cell";
        const int guideX = x + w + gap / 2 - lineWidth / 2;
        for (int k = 0; k < lineWidth; ++k) {
          EXPECT_TRUE(sheet.Is(guideX + k, shift.Y + 1, grey)) << "the vertical guide's first dash";
          EXPECT_TRUE(sheet.Is(guideX + k, shift.Y + dash + 1, clWhite)) << "its first space";
        }
        EXPECT_TRUE(sheet.Is(guideX - 1, y + 1, clWhite) &&
                    sheet.Is(guideX + lineWidth, y + 1, clWhite))
            << "wider than its width";
        const int guideY = y + h + gap / 2 - lineWidth / 2;
        if (guideY + lineWidth <= geometry.PageHeight) {
          for (int k = 0; k < lineWidth; ++k) {
            EXPECT_TRUE(sheet.Is(shift.X + 1, guideY + k, grey))
                << "the horizontal guide's first dash";
          }
          EXPECT_TRUE(sheet.Is(shift.X + 1, guideY - 1, clWhite));
        }
      }
    }
  }
  {
    SCOPED_TRACE("page image");
    const Sheet sheet = ReadBack(titlePrefix_ + "-image");
    ASSERT_FALSE(sheet.Image().isNull());
    const GridSize size = PageImageSize(geometry);
    const SheetGrid grid = PageImageGrid(geometry, host.Across);
    const TRect onPage = PageImagePrintRect(geometry);
    const auto toDeviceX = [&](int x) {
      return static_cast<int>(static_cast<long long>(x) * onPage.Width() / size.Width) + shift.X;
    };
    const auto toDeviceY = [&](int y) {
      return static_cast<int>(static_cast<long long>(y) * onPage.Height() / size.Height) + shift.Y;
    };
    const int imageGap = grid.ColumnStep - grid.VignelWidth;
    for (const int column : grid.Columns) {
      SCOPED_TRACE("column at " + std::to_string(column) + " of the page image");
      EXPECT_TRUE(sheet.Is(toDeviceX(column + 2), toDeviceY(2), kPictureColor));
      EXPECT_TRUE(
          sheet.HasLine(toDeviceX(column + grid.VignelWidth + imageGap / 2), toDeviceY(2), grey, 1))
          << "the vertical guide";
    }
    EXPECT_TRUE(sheet.Is(shift.X - 1, toDeviceY(grid.VignelHeight / 2), clWhite))
        << "left of the first cell";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, GuidesAndOffsetOnQueueTest,
    testing::Values(GuideQueueCase{"Dpi300Across2", "vignel-pdf", 2, kOneByTwoMillimetres},
                    GuideQueueCase{"Dpi300Across4", "vignel-pdf", 4, kOneByTwoMillimetres},
                    GuideQueueCase{"Dpi300Across9", "vignel-pdf", 9, kOneByTwoMillimetres},
                    GuideQueueCase{"Dpi600Across2", "vignel-margins", 2, kOneByTwoMillimetres},
                    GuideQueueCase{"Dpi600Across4", "vignel-margins", 4, kOneByTwoMillimetres},
                    // Its last row ends too near the page's bottom edge to move down.
                    GuideQueueCase{"Dpi600Across9", "vignel-margins", 9,
                                   PrinterOffset{PrinterOffset::kUnitsPerMillimetre, 0}}),
    [](const testing::TestParamInfo<GuideQueueCase>& row) { return row.param.name; });

// Through the spooler, an offset that would push the sheet off the printable area sends nothing.
TEST(OffsetOnQueue, RefusedBeforeAnyJob) {
  const std::string problem = cupskit::SandboxProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  TempDir work;
  ScopedCurrentDir cwd(work.Path());
  TBitmap picture;
  FillBitmap(picture, 800, 600, kPictureColor);
  WriteBmpFile((work.Path() / "picture.bmp").string(), picture);
  TPrinter printer(MakeSystemPrinter("vignel-pdf", PageSetup{}));
  PlainComposerHost host;
  host.FileName = (work.Path() / "picture.bmp").string();
  ComposerState state;
  ComposeVignel(state, printer, host);
  PrintExtras extras;
  extras.Offset = PrinterOffset{0, -PrinterOffset::kUnitsPerMillimetre};
  const std::string title = "refused" + std::to_string(getpid());
  printer.Title = title;
  EXPECT_THROW(PrintSheet(state, printer, host, host.Across, extras), Exception);
  EXPECT_FALSE(printer.Printing());
  EXPECT_TRUE(host.Messages.empty());
  EXPECT_EQ(cupskit::WaitForQueue("vignel-pdf"), "");
  const fs::path folder = cupskit::SandboxDir() / "pdf";
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(title), std::string::npos) << "a job was sent";
}

}  // namespace

namespace {

struct ChoiceCase {
  std::string name;
  std::string queue;
  PageSetup setup;
  std::string mediaType;  // the PWG header's MediaType
  int mediaPosition;      // the PWG header's MediaPosition (PWG 5100.7 media-source numbers)
  int colorSpace;         // 18 sgray, 19 srgb
  int bitsPerPixel;
  int dpiX, dpiY;
  // What the printer recorded of the job: print quality and colour mode travel as job attributes
  // only. Empty: not looked at (the driverless printer, which prints grey only, records any job
  // as monochrome).
  std::string jobQuality{};
  std::string jobColorMode{};
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class QueueChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// The choices made for a job reach the printer behind the queue, and the page is the chosen paper
// at the chosen resolution, in the geometry the program composed with.
TEST_P(QueueChoiceTest, ChoicesArriveInTheRasterAndTheJob) {
  const ChoiceCase& c = GetParam();
  const std::string problem = cupskit::QueueProblem(c.queue);
  if (!problem.empty()) GTEST_SKIP() << problem;
  TPrinter printer(MakeSystemPrinter(c.queue, c.setup));
  const PageGeometry geometry = printer.Backend()->Geometry();
  printer.Title = "choices" + std::to_string(getpid()) + "-" + c.name;
  printer.BeginDoc();
  printer.Canvas().Brush.Color = clBlack;
  printer.Canvas().FillRect(Rect(0, 0, 10, 10));
  printer.EndDoc();
  const std::string failure = cupskit::WaitForQueue(c.queue);
  ASSERT_EQ(failure, "");
  const fs::path raster = cupskit::OutputRaster(printer.Title, c.queue);
  ASSERT_FALSE(raster.empty());
  const std::vector<cupskit::PwgPage> pages = cupskit::ReadPwgRaster(raster);
  ASSERT_EQ(pages.size(), 1u);
  const cupskit::PwgPage& page = pages[0];
  EXPECT_EQ(page.MediaType, c.mediaType);
  EXPECT_EQ(page.MediaPosition, c.mediaPosition);
  EXPECT_EQ(page.ColorSpace, c.colorSpace);
  EXPECT_EQ(page.BitsPerPixel, c.bitsPerPixel);
  EXPECT_EQ(page.ResolutionX, c.dpiX);
  EXPECT_EQ(page.ResolutionY, c.dpiY);
  EXPECT_EQ(geometry.DpiX, c.dpiX);
  EXPECT_EQ(geometry.DpiY, c.dpiY);
  EXPECT_EQ(page.Width, geometry.PhysicalWidth);
  EXPECT_EQ(page.Height, geometry.PhysicalHeight);

  if (c.jobQuality.empty() && c.jobColorMode.empty()) return;
  const std::map<std::string, std::string> job =
      cupskit::PrinterJobAttributes(c.queue, printer.Title);
  ASSERT_FALSE(job.empty()) << "the printer has no job named " << printer.Title;
  const auto attribute = [&](const std::string& name) {
    const auto found = job.find(name);
    return found == job.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(attribute("print-quality"), c.jobQuality);
  EXPECT_EQ(attribute("print-color-mode"), c.jobColorMode);
}

PageSetup Choices(QPageSize::PageSizeId paper, std::string type, std::string source,
                  std::string color, std::string resolution, std::string media = {},
                  std::string quality = {}) {
  PageSetup setup{QPageSize(paper), QPageLayout::Portrait};
  setup.MediaType = std::move(type);
  setup.MediaSource = std::move(source);
  setup.ColorMode = std::move(color);
  setup.Resolution = std::move(resolution);
  setup.Media = std::move(media);
  setup.PrintQuality = std::move(quality);
  return setup;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, QueueChoiceTest,
    testing::Values(
        ChoiceCase{"CardstockManualGrey300", cupskit::kDriverlessQueue,
                   Choices(QPageSize::Letter, "cardstock", "manual", "monochrome", "300dpi"),
                   "cardstock", 4, 18, 8, 300, 300},
        ChoiceCase{"LabelsMainColourA4_600", cupskit::kDriverlessQueue,
                   Choices(QPageSize::A4, "labels", "main", "color", "600dpi"), "labels", 1, 19, 24,
                   600, 600},
        // The photo printer's raster comes from the queue's PPD, which names the media types
        // after the job's.
        ChoiceCase{"PhotoGlossyPhotoTrayHighColour", cupskit::kPhotoQueue,
                   Choices(QPageSize::Letter, "photographic-glossy", "photo", "color",
                           "1200x600dpi", "na_index-4x6_4x6in_borderless", "high"),
                   "photographic-glossy", 7, 19, 24, 1200, 600, "high", "color"},
        ChoiceCase{"PhotoMatteMainDraftGrey", cupskit::kPhotoQueue,
                   Choices(QPageSize::Letter, "photographic-matte", "main", "monochrome",
                           "1200x600dpi", "na_index-4x6_4x6in", "draft"),
                   "photographic-matte", 1, 18, 8, 1200, 600, "draft", "monochrome"},
        ChoiceCase{"PhotoCardstockManualNormal600", cupskit::kPhotoQueue,
                   Choices(QPageSize::Letter, "cardstock", "manual", "color", "600dpi",
                           "na_5x7_5x7in", "normal"),
                   "cardstock", 4, 19, 24, 600, 600, "normal", "color"},
        // The driverless queue's draft quality prints at 300 dpi; no resolution is asked for.
        ChoiceCase{"DraftQualityAtItsOwnResolution", cupskit::kDriverlessQueue,
                   Choices(QPageSize::Letter, "", "", "", "", {}, "draft"), "Stationery", 1, 18, 8,
                   300, 300}),
    [](const testing::TestParamInfo<ChoiceCase>& row) { return row.param.name; });

// The queue CUPS makes for a driverless printer reaches its resolutions through its print
// qualities and lists only the default one; those resolutions are offered and taken too.
TEST(DriverlessOptions, ResolutionsOfItsQualitiesAreOffered) {
  const std::string problem = cupskit::DriverlessProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  const PrinterOptions options = QueryPrinterOptions(cupskit::kDriverlessQueue);
  const auto resolution =
      std::find_if(options.Options.begin(), options.Options.end(),
                   [](const PrinterOption& option) { return option.Name == "printer-resolution"; });
  ASSERT_NE(resolution, options.Options.end());
  std::vector<std::string> keywords;
  for (const PrinterChoice& choice : resolution->Choices) keywords.push_back(choice.Keyword);
  EXPECT_EQ(keywords, (std::vector<std::string>{"600dpi", "300dpi"}));
  EXPECT_EQ(resolution->Default, "600dpi");
  PageSetup setup;
  setup.Resolution = "300dpi";
  EXPECT_EQ(CheckPageSetup(cupskit::kDriverlessQueue, setup), "");
}

}  // namespace
