// The sheet print on a capture device: the 200-dpi page image (as saved to "$$$.bmp" and as
// printed) and the sheet at device resolution, their order, and what is left behind when printing
// fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "Geometries.h"
#include "PrintSheet.h"
#include "TestSupport.h"
#include "WindowFilesHost.h"
#include "decoders/PictureRead.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

namespace {

constexpr TColor kPictureColor = RGB(200, 40, 90);
constexpr TColor kOtherPictureColor = RGB(30, 150, 60);

// What the host saw at the two moments the sheet print hands control to the window.
class RecordingHost : public WindowFilesHost {
 public:
  std::function<void()> OnIndicator;
  std::function<void()> OnMessage;

  void ShowPrintingIndicator() override {
    WindowFilesHost::ShowPrintingIndicator();
    if (OnIndicator) OnIndicator();
  }
  void ShowMessage(const std::string& text) override {
    WindowFilesHost::ShowMessage(text);
    if (OnMessage) OnMessage();
  }
};

void WritePicture(const std::filesystem::path& file, int width, int height, TColor color) {
  TBitmap picture;
  FillBitmap(picture, width, height, color);
  WriteBmpFile(file.string(), picture);
}

// Every cell of the grid is exactly one block of color, and nothing else on the page has it.
void ExpectGrid(const TBitmap& page, TColor color, int vignelWidth, int vignelHeight,
                const std::vector<int>& columns, const std::vector<int>& rows) {
  for (const int y : rows) {
    for (const int x : columns) {
      SCOPED_TRACE("cell at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      EXPECT_EQ(CountPixels(page, color, x, y, x + vignelWidth, y + vignelHeight),
                static_cast<long>(vignelWidth) * vignelHeight);
    }
  }
  EXPECT_EQ(CountPixels(page, color, 0, 0, page.Width(), page.Height()),
            static_cast<long>(vignelWidth) * vignelHeight *
                static_cast<long>(columns.size() * rows.size()))
      << "the picture's colour lies outside the cells";
}

class SheetPrintFixture : public testing::Test {
 protected:
  // Composes the picture file on a capture device, as the window's first activation does.
  void ComposeOn(const PageGeometry& geometry, int across) {
    auto backend = std::make_unique<CapturePrinter>(geometry);
    capture_ = backend.get();
    log_ = backend->Log();
    printer_ = std::make_unique<TPrinter>(std::move(backend));
    host_.FileName = picture_.string();
    host_.Border = bkNone;
    host_.Across = across;
    ComposeVignel(state_, *printer_, host_);
    ASSERT_EQ(state_.PrintReady, 'y');
  }

  void Print() { PrintSheet(state_, *printer_, host_, host_.Across); }

  // The page image as the program saved it.
  std::unique_ptr<TBitmap> SavedPageImage() const {
    auto image = std::make_unique<TBitmap>();
    ReadPictureFile((dir_.Path() / "$$$.bmp").string(), PictureFormat::Bmp, *image);
    return image;
  }

  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.Path()};
  std::filesystem::path picture_ = dir_.Path() / "picture.bmp";
  CapturePrinter* capture_ = nullptr;
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TPrinter> printer_;
  ComposerState state_;
  RecordingHost host_;
};

struct SheetCase {
  std::string name;
  PageGeometry geometry;
  int across;
  int pictureWidth, pictureHeight;
  int cellWidth, cellHeight;
  int imageWidth, imageHeight;
  int imageVignelWidth, imageVignelHeight;
  std::vector<int> imageColumns, imageRows;
  std::vector<int> deviceColumns, deviceRows;
};
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class SheetPrintTest : public SheetPrintFixture, public testing::WithParamInterface<SheetCase> {};

// Both jobs lay the vignels out where the grid arithmetic puts them, and in the order the user
// sees: indicator, page image saved and printed, "save", then the device sheet.
TEST_P(SheetPrintTest, PrintsPageImageThenDeviceSheet) {
  const SheetCase& c = GetParam();
  WritePicture(picture_, c.pictureWidth, c.pictureHeight, kPictureColor);
  ComposeOn(c.geometry, c.across);
  ASSERT_EQ(state_.CellWidth, c.cellWidth);
  ASSERT_EQ(state_.CellHeight, c.cellHeight);

  bool savedBeforeIndicator = true;
  host_.OnIndicator = [&] {
    savedBeforeIndicator = std::filesystem::exists(dir_.Path() / "$$$.bmp");
  };
  std::size_t jobsAtMessage = 99;
  bool printingAtMessage = true;
  host_.OnMessage = [&] {
    jobsAtMessage = log_->Jobs.size();
    printingAtMessage = printer_->Printing();
  };
  Print();

  EXPECT_EQ(host_.IndicatorShown, 1);
  EXPECT_FALSE(savedBeforeIndicator) << "the page image was made before the indicator showed";
  EXPECT_EQ(host_.Messages, std::vector<std::string>{"save"});
  EXPECT_EQ(jobsAtMessage, 1u) << "\"save\" must come between the two jobs";
  EXPECT_FALSE(printingAtMessage);
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(state_.PrintReady, 'y');
  ASSERT_EQ(log_->Jobs.size(), 2u);

  {
    SCOPED_TRACE("page image, $$$.bmp");
    const std::unique_ptr<TBitmap> image = SavedPageImage();
    ASSERT_EQ(image->Width(), c.imageWidth);
    ASSERT_EQ(image->Height(), c.imageHeight);
    ExpectGrid(*image, kPictureColor, c.imageVignelWidth, c.imageVignelHeight, c.imageColumns,
               c.imageRows);
  }
  {
    SCOPED_TRACE("page image, job 1");
    const CapturedJob& job = log_->Jobs[0];
    EXPECT_EQ(job.State, CapturedJobState::Finished);
    EXPECT_EQ(job.Title, "");
    const int width = c.geometry.PageWidth;
    const int height = c.geometry.PageHeight;
    ASSERT_EQ(job.Page.Width(), width);
    EXPECT_EQ(CountPixels(job.Page, clWhite, width - 1, 0, width, height), height)
        << "the last printable column must stay blank";
    EXPECT_EQ(CountPixels(job.Page, clWhite, 0, height - 1, width, height), width)
        << "the last printable row must stay blank";
    // Each cell's centre, scaled from the page image onto (0, 0, width - 1, height - 1).
    const auto toDeviceX = [&](int x) {
      return static_cast<int>(static_cast<long long>(x) * (width - 1) / c.imageWidth);
    };
    const auto toDeviceY = [&](int y) {
      return static_cast<int>(static_cast<long long>(y) * (height - 1) / c.imageHeight);
    };
    for (const int y : c.imageRows) {
      for (const int x : c.imageColumns) {
        EXPECT_EQ(job.Page.Pixel(toDeviceX(x + c.imageVignelWidth / 2),
                                 toDeviceY(y + c.imageVignelHeight / 2)),
                  kPictureColor)
            << "cell at (" << x << ", " << y << ")";
      }
    }
  }
  {
    SCOPED_TRACE("device sheet, job 2");
    const CapturedJob& job = log_->Jobs[1];
    EXPECT_EQ(job.State, CapturedJobState::Finished);
    ExpectGrid(job.Page, kPictureColor, c.cellWidth, c.cellHeight, c.deviceColumns, c.deviceRows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, SheetPrintTest,
    testing::Values(
        SheetCase{"Portrait300Dpi",
                  kLetter300,
                  4,
                  800,
                  600,
                  525,
                  393,
                  1600,
                  2120,
                  350,
                  262,
                  {0, 400, 800, 1200},
                  {0, 312, 624, 936, 1248, 1560},
                  {0, 600, 1200, 1800},
                  {0, 468, 936, 1404, 1872, 2340}},
        // The page image fits five rows, the last ending on its bottom edge; the device sheet four.
        SheetCase{"Landscape600Dpi",
                  {600, 600, 6360, 4800, 6600, 5100, 120, 150},
                  5,
                  800,
                  600,
                  1122,
                  841,
                  2120,
                  1600,
                  374,
                  280,
                  {0, 424, 848, 1272, 1696},
                  {0, 330, 660, 990, 1320},
                  {0, 1272, 2544, 3816, 5088},
                  {0, 991, 1982, 2973}},
        // Columns finer than rows (600 x 300 dpi): every length across is scaled by DpiX and every
        // length down by DpiY, gaps a quarter inch each way; the cell keeps the picture's pixel
        // proportions, as the layout computes it.
        SheetCase{"Anisotropic600x300Dpi",
                  {600, 300, 4800, 3180, 5100, 3300, 150, 60},
                  4,
                  800,
                  600,
                  1050,
                  787,
                  1600,
                  2120,
                  350,
                  524,
                  {0, 400, 800, 1200},
                  {0, 574, 1148},
                  {0, 1200, 2400, 3600},
                  {0, 862, 1724}}),
    [](const testing::TestParamInfo<SheetCase>& row) { return row.param.name; });

// A picture replaced on disk since the last composition gives another cell size at print time; the
// grids step by that new size, so vignels never overlap.
TEST_F(SheetPrintFixture, GridStepsByCellOfTheRecomposition) {
  WritePicture(picture_, 800, 600, kPictureColor);
  ComposeOn(kLetter300, 4);
  ASSERT_EQ(state_.CellHeight, 393);
  WritePicture(picture_, 800, 800, kOtherPictureColor);

  Print();

  ASSERT_EQ(state_.CellWidth, 525);
  ASSERT_EQ(state_.CellHeight, 525);
  ASSERT_EQ(log_->Jobs.size(), 2u);
  {
    SCOPED_TRACE("page image, $$$.bmp");
    const std::unique_ptr<TBitmap> image = SavedPageImage();
    ExpectGrid(*image, kOtherPictureColor, 350, 350, {0, 400, 800, 1200},
               {0, 400, 800, 1200, 1600});
  }
  {
    SCOPED_TRACE("device sheet, job 2");
    ExpectGrid(log_->Jobs[1].Page, kOtherPictureColor, 525, 525, {0, 600, 1200, 1800},
               {0, 600, 1200, 1800, 2400});
    EXPECT_EQ(CountPixels(log_->Jobs[1].Page, clWhite, 0, 525, 2400, 600), 2400L * 75)
        << "the quarter-inch gap below the first row is covered";
  }
}

class NotReadyTest : public SheetPrintFixture, public testing::WithParamInterface<char> {};

// Unless the last composition finished, Print does nothing at all: no composition, no indicator, no
// page image, no job.
TEST_P(NotReadyTest, PrintsNothing) {
  WritePicture(picture_, 800, 600, kPictureColor);
  ComposeOn(kLetter300, 4);
  const TBitmap* vignel = state_.VignelBitmap.get();
  WritePicture(picture_, 800, 800, kOtherPictureColor);
  state_.PrintReady = GetParam();

  Print();

  EXPECT_EQ(state_.PrintReady, GetParam());
  EXPECT_EQ(state_.VignelBitmap.get(), vignel) << "the sheet print recomposed";
  EXPECT_EQ(state_.CellHeight, 393);
  EXPECT_EQ(host_.IndicatorShown, 0);
  EXPECT_TRUE(host_.Messages.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "$$$.bmp"));
  EXPECT_TRUE(log_->Jobs.empty());
}

INSTANTIATE_TEST_SUITE_P(Flags, NotReadyTest, testing::Values('n', '\0'),
                         [](const testing::TestParamInfo<char>& row) {
                           return row.param == 'n' ? std::string("FailedComposition")
                                                   : std::string("NeverComposed");
                         });

// A picture that no longer loads stops the print in its composition: nothing printed, no indicator,
// no page image.
TEST_F(SheetPrintFixture, FailedRecompositionPrintsNothing) {
  WritePicture(picture_, 800, 600, kPictureColor);
  ComposeOn(kLetter300, 4);
  std::ofstream(picture_, std::ios::binary | std::ios::trunc) << "not a picture at all, just text";

  EXPECT_THROW(Print(), Exception);

  EXPECT_EQ(state_.PrintReady, 'n');
  EXPECT_EQ(host_.IndicatorShown, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "$$$.bmp"));
  EXPECT_TRUE(log_->Jobs.empty());
}

struct FailureCase {
  std::string name;
  CaptureFault fault;
  int failingJob;  // 1 or 2
  std::vector<CapturedJobState> jobs;
  std::vector<std::string> messages;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PrintFailureTest : public SheetPrintFixture,
                         public testing::WithParamInterface<FailureCase> {};

// When the printer fails, the page image is already saved, the error reaches the caller and no job
// is left open.
TEST_P(PrintFailureTest, LeavesPageImageAndNoOpenJob) {
  const FailureCase& c = GetParam();
  WritePicture(picture_, 800, 600, kPictureColor);
  ComposeOn(kLetter300, 4);
  const auto injectFault = [&] { capture_->FailAt(c.fault, "The printer is on fire"); };
  if (c.failingJob == 1)
    host_.OnIndicator = injectFault;
  else
    host_.OnMessage = injectFault;

  EXPECT_THROW(
      try { Print(); } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "The printer is on fire");
        throw;
      },
      EPrinter);

  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(host_.IndicatorShown, 1);
  EXPECT_EQ(host_.Messages, c.messages);
  ASSERT_EQ(log_->Jobs.size(), c.jobs.size());
  for (std::size_t k = 0; k < c.jobs.size(); ++k)
    EXPECT_EQ(log_->Jobs[k].State, c.jobs[k]) << "job " << k + 1;
  ASSERT_TRUE(std::filesystem::exists(dir_.Path() / "$$$.bmp"));
  const std::unique_ptr<TBitmap> image = SavedPageImage();
  ExpectGrid(*image, kPictureColor, 350, 262, {0, 400, 800, 1200}, {0, 312, 624, 936, 1248, 1560});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrintFailureTest,
    testing::Values(
        FailureCase{"PageImageJobCannotStart", CaptureFault::StartJob, 1, {}, {}},
        FailureCase{
            "PageImageJobCannotFinish", CaptureFault::Finish, 1, {CapturedJobState::Failed}, {}},
        FailureCase{"SheetJobCannotStart",
                    CaptureFault::StartJob,
                    2,
                    {CapturedJobState::Finished},
                    {"save"}},
        FailureCase{"SheetJobCannotFinish",
                    CaptureFault::Finish,
                    2,
                    {CapturedJobState::Finished, CapturedJobState::Failed},
                    {"save"}}),
    [](const testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

// A print started while another job is open (window input handled during a job) fails with the
// platform's message and leaves the open job running.
TEST_F(SheetPrintFixture, SecondPrintDuringJobFails) {
  WritePicture(picture_, 800, 600, kPictureColor);
  ComposeOn(kLetter300, 4);
  printer_->BeginDoc();

  EXPECT_THROW(
      try { Print(); } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "Printing in progress");
        throw;
      },
      EPrinter);

  EXPECT_TRUE(printer_->Printing());
  ASSERT_EQ(log_->Jobs.size(), 1u);
  EXPECT_EQ(log_->Jobs[0].State, CapturedJobState::Open);
  EXPECT_EQ(CountPixels(log_->Jobs[0].Page, clWhite, 0, 0, 2400, 3180), 2400L * 3180);
  printer_->EndDoc();
}

}  // namespace
