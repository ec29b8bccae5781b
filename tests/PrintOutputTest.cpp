// Printer metrics read from a device, a bitmap put on a printer page by either of its two routes,
// and the print job guard, all on a capture device.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "Geometries.h"
#include "MetricsPrintTo.h"
#include "PrintBitmap.h"
#include "PrintSupport.h"
#include "PrinterInfo.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Printer.h"

namespace {

// A capture device and the printer that owns it; the log outlives both.
struct CaptureRig {
  explicit CaptureRig(const PageGeometry& geometry) {
    auto backend = std::make_unique<CapturePrinter>(geometry);
    capture = backend.get();
    log = backend->Log();
    printer = std::make_unique<TPrinter>(std::move(backend));
  }
  CapturePrinter* capture = nullptr;
  std::shared_ptr<CaptureLog> log;
  std::unique_ptr<TPrinter> printer;
};

// Metrics filled with a value no device reports, to see whether a failing read touched them.
PrinterMetrics Sentinel() {
  PrinterMetrics m;
  m.PageWidth = m.PageHeight = m.PhysicalWidth = m.PhysicalHeight = -7;
  m.OffsetX = m.OffsetY = m.RightMargin = m.BottomMargin = m.CenterX = m.CenterY = -7;
  return m;
}

struct ReadCase {
  std::string name;
  PageGeometry geometry;
  int rightMargin, bottomMargin, centerX, centerY;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadPrinterInfoTest : public testing::TestWithParam<ReadCase> {};

// Every field comes from the current printer's device queries.
TEST_P(ReadPrinterInfoTest, FillsEveryField) {
  const ReadCase& c = GetParam();
  CaptureRig rig(c.geometry);
  PrinterMetrics metrics = Sentinel();
  ReadPrinterInfo(metrics, *rig.printer);
  const PageGeometry& g = c.geometry;
  EXPECT_EQ(metrics,
            (PrinterMetrics{g.PageWidth, g.PageHeight, g.PhysicalWidth, g.PhysicalHeight, g.OffsetX,
                            g.OffsetY, c.rightMargin, c.bottomMargin, c.centerX, c.centerY}));
  EXPECT_TRUE(rig.log->Jobs.empty()) << "reading the metrics must not start a job";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ReadPrinterInfoTest,
    testing::Values(
        ReadCase{"Letter300", kLetter300UnevenMargins, 75, 120, 1200, 1620},
        ReadCase{"OddSheetWidth", {300, 300, 2400, 3150, 2551, 3300, 75, 30}, 76, 120, 1200, 1620},
        ReadCase{"ZeroPhysicalSizes", {300, 300, 2400, 3150, 0, 0, 0, 0}, -2400, -3150, 0, 0}),
    [](const testing::TestParamInfo<ReadCase>& row) { return row.param.name; });

// Without a printer, or with one that cannot be reached, the error leaves every field as it was.
TEST(ReadPrinterInfoFailureTest, PrinterErrorChangesNoField) {
  {
    SCOPED_TRACE("no printer");
    TPrinter printer;
    PrinterMetrics metrics = Sentinel();
    EXPECT_THROW(
        try { ReadPrinterInfo(metrics, printer); } catch (const EPrinter& e) {
          EXPECT_STREQ(e.what(), "There is no default printer currently selected");
          throw;
        },
        EPrinter);
    EXPECT_EQ(metrics, Sentinel());
  }
  {
    SCOPED_TRACE("unreachable printer");
    CaptureRig rig(kLetter300UnevenMargins);
    rig.capture->FailAt(CaptureFault::Geometry);
    PrinterMetrics metrics = Sentinel();
    EXPECT_THROW(ReadPrinterInfo(metrics, *rig.printer), EPrinter);
    EXPECT_EQ(metrics, Sentinel());
  }
}

// A small picture whose every pixel differs from white and from its neighbours.
void FillPattern(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, RGB(20 + 9 * x, 30 + 11 * y, 200 - 5 * (x + y)));
  }
}

struct PlacementCase {
  std::string name;
  int width, height;  // the picture
  TRect dest;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PrintBitmapTest : public testing::TestWithParam<PlacementCase> {};

// The device-dependent and the device-independent route put the same picture on the same device
// pixels, and nothing outside the rectangle.
TEST_P(PrintBitmapTest, BothRoutesCoverTheSameDevicePixels) {
  const PlacementCase& c = GetParam();
  const PageGeometry geometry{300, 300, 200, 150, 260, 200, 30, 25};

  std::unique_ptr<TBitmap> pages[2];
  const TBitmapHandleType routes[2] = {bmDDB, bmDIB};
  for (int k = 0; k < 2; ++k) {
    CaptureRig rig(geometry);
    TBitmap picture;
    picture.SetHandleType(routes[k]);
    FillPattern(picture, c.width, c.height);
    rig.printer->BeginDoc();
    PrintBitmap(*rig.printer, c.dest, picture);
    rig.printer->EndDoc();
    ASSERT_EQ(rig.log->Jobs.size(), 1u);
    EXPECT_EQ(picture.HandleType(), routes[k]) << "the bitmap is only borrowed";
    pages[k] = std::make_unique<TBitmap>();
    pages[k]->Assign(rig.log->Jobs.front().Page);
  }
  ASSERT_EQ(pages[0]->Width(), geometry.PageWidth);
  EXPECT_TRUE(pages[0]->Image() == pages[1]->Image()) << "the two routes differ";

  const TRect& r = c.dest;
  const long inside = static_cast<long>(r.Width()) * r.Height();
  const long total = static_cast<long>(geometry.PageWidth) * geometry.PageHeight;
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "bmDDB" : "bmDIB");
    EXPECT_EQ(CountPixels(*pages[k], clWhite, r.Left, r.Top, r.Right, r.Bottom), 0)
        << "the rectangle is not covered";
    EXPECT_EQ(CountPixels(*pages[k], clWhite, 0, 0, geometry.PageWidth, geometry.PageHeight),
              total - inside)
        << "pixels outside the rectangle were painted";
  }
  if (r.Width() == c.width && r.Height() == c.height) {
    TBitmap picture;
    FillPattern(picture, c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(pages[1]->Pixel(r.Left + x, r.Top + y), picture.Pixel(x, y)) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, PrintBitmapTest,
    testing::Values(PlacementCase{"Unscaled", 12, 9, {40, 30, 52, 39}},
                    PlacementCase{"Enlarged", 12, 9, {5, 7, 5 + 37, 7 + 29}},
                    PlacementCase{"Shrunk", 16, 14, {100, 100, 108, 105}},
                    // The last column and row of the page stay unpainted, as for the page image.
                    PlacementCase{"AllButLastColumnAndRow", 16, 12, {0, 0, 199, 149}}),
    [](const testing::TestParamInfo<PlacementCase>& row) { return row.param.name; });

// A block that cannot be allocated is the platform's "Out of memory", not a crash, and an ordinary
// block is zero-filled.
TEST(AllocateZeroedBlockTest, ZeroFilledOrOutOfMemory) {
  const std::unique_ptr<std::uint8_t[]> block = AllocateZeroedBlock(4096);
  ASSERT_NE(block, nullptr);
  for (int k = 0; k < 4096; ++k) ASSERT_EQ(block[k], 0) << "byte " << k;

#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports an impossible allocation instead of failing it";
#else
  try {
    AllocateZeroedBlock(std::numeric_limits<std::size_t>::max() / 2);
    FAIL() << "an impossible allocation succeeded";
  } catch (const EOutOfMemory& e) {
    EXPECT_STREQ(e.what(), "Out of memory");
  }
#endif
}

// An error while a job is open drops the job: nothing reaches the printer and no job stays open.
TEST(DocumentScopeTest, ErrorInsideJobAbortsIt) {
  CaptureRig rig({300, 300, 200, 150, 260, 200, 30, 25});
  try {
    DocumentScope document(*rig.printer);
    EXPECT_TRUE(rig.printer->Printing());
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(rig.printer->Printing());
  ASSERT_EQ(rig.log->Jobs.size(), 1u);
  EXPECT_EQ(rig.log->Jobs.front().State, CapturedJobState::Aborted);

  DocumentScope second(*rig.printer);
  second.End();
  EXPECT_FALSE(rig.printer->Printing());
  ASSERT_EQ(rig.log->Jobs.size(), 2u);
  EXPECT_EQ(rig.log->Jobs.back().State, CapturedJobState::Finished);
}

// A job that cannot be opened because another is open leaves that other job alone.
TEST(DocumentScopeTest, BusyPrinterKeepsTheOpenJob) {
  CaptureRig rig({300, 300, 200, 150, 260, 200, 30, 25});
  rig.printer->BeginDoc();
  EXPECT_THROW(
      try { DocumentScope document(*rig.printer); } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "Printing in progress");
        throw;
      },
      EPrinter);
  EXPECT_TRUE(rig.printer->Printing());
  ASSERT_EQ(rig.log->Jobs.size(), 1u);
  EXPECT_EQ(rig.log->Jobs.front().State, CapturedJobState::Open);
  rig.printer->EndDoc();
}

}  // namespace
