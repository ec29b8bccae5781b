// A recorded page read band by band must give exactly the pixels the same printing gives on a page
// bitmap: the sheet of a composed vignel (stamp border, DIB transfers), the test page (lines, arcs,
// text) and drawings that straddle band edges or leave the page.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PrintSheet.h"
#include "TestPage.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "printing/CapturePrinter.h"
#include "printing/PageRecorder.h"
#include "printing/Printer.h"
#include "writers/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

PageGeometry Page(int dpi, int width, int height) {
  PageGeometry geometry;
  geometry.DpiX = geometry.DpiY = dpi;
  geometry.PageWidth = width;
  geometry.PageHeight = height;
  geometry.PhysicalWidth = width + dpi / 2;
  geometry.PhysicalHeight = height + dpi / 2;
  geometry.OffsetX = geometry.OffsetY = dpi / 4;
  return geometry;
}

// Colours that change along both axes, so a row or column out of place shows.
void PaintGradient(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, RGB(x * 7 % 256, y * 5 % 256, (x + y) % 256));
  }
}

using Printing = std::function<void(TPrinter&)>;

// Prints once on a page bitmap and once on a recording; every row of the recording, read with
// each band height, must equal the bitmap's.
void ExpectSamePage(const PageGeometry& geometry, const Printing& print) {
  auto captured = std::make_shared<CaptureLog>();
  TPrinter capturePrinter(std::make_unique<CapturePrinter>(geometry, captured));
  print(capturePrinter);
  auto recorded = std::make_shared<RecordingLog>();
  TPrinter recordingPrinter(std::make_unique<RecordingPrinter>(geometry, recorded, "recorder"));
  print(recordingPrinter);

  ASSERT_EQ(recorded->Jobs.size(), captured->Jobs.size());
  for (std::size_t job = 0; job < captured->Jobs.size(); ++job) {
    const TBitmap& expected = captured->Jobs[job].Page;
    const PageRecording& page = recorded->Jobs[job].Page;
    EXPECT_TRUE(recorded->Jobs[job].Finished);
    ASSERT_EQ(page.Width(), expected.Width());
    ASSERT_EQ(page.Height(), expected.Height());
    for (const int band : {1, 7, 64, expected.Height()}) {
      SCOPED_TRACE("job " + std::to_string(job) + ", bands of " + std::to_string(band) + " rows");
      RecordedRows rows(page, band);
      int differing = 0;
      int first = -1;
      for (int y = 0; y < expected.Height(); ++y) {
        const std::uint32_t* want = expected.ScanLine(y);
        const std::uint32_t* got = rows.Row(y);
        if (!std::equal(want, want + expected.Width(), got)) {
          if (first < 0) first = y;
          ++differing;
        }
      }
      EXPECT_EQ(differing, 0) << "first differing row " << first;
    }
  }
}

TEST(PageRecorderTest, SheetOfAComposedVignel) {
  TempDir dir;
  TBitmap picture;
  PaintGradient(picture, 300, 200);
  const fs::path file = dir.Path() / "gradient.bmp";
  WriteBmpFile(file.string(), picture);
  ExpectSamePage(Page(150, 600, 830), [&](TPrinter& printer) {
    PlainComposerHost host;
    host.FileName = file.string();
    host.Across = 3;
    host.Border = bkStamp;
    host.Color = clRed;
    ComposerState state;
    ComposeVignel(state, printer, host);
    PrintDeviceSheet(state, printer, 3);
  });
}

TEST(PageRecorderTest, TestPage) {
  ExpectSamePage(Page(100, 750, 1000), [](TPrinter& printer) {
    PrinterMetrics metrics;
    PrintTestPage(metrics, printer);
  });
}

// Images scaled down, up and kept, partly off the page; text cells and fills across band edges;
// a later drawing covering an earlier one.
TEST(PageRecorderTest, DrawingsAcrossBandsAndEdges) {
  TBitmap small;
  PaintGradient(small, 40, 30);
  TBitmap large;
  PaintGradient(large, 500, 260);
  ExpectSamePage(Page(96, 300, 200), [&](TPrinter& printer) {
    printer.BeginDoc();
    TCanvas& canvas = printer.Canvas();
    canvas.Brush.Color = clYellow;
    canvas.FillRect(Rect(-10, 60, 120, 70));
    canvas.StretchDraw(Rect(10, 5, 50, 35), small);      // kept
    canvas.StretchDraw(Rect(60, 3, 173, 97), small);     // enlarged
    canvas.StretchDraw(Rect(150, 50, 287, 121), large);  // shrunk
    canvas.StretchDraw(Rect(-30, 150, 90, 230), large);  // off the left and the bottom
    canvas.Font.Height = 19;
    canvas.Font.Color = clBlue;
    canvas.Brush.Color = clWhite;
    canvas.TextOut(20, 57, "Band edges 64");
    canvas.TextOut(200, 190, "Off the foot");
    canvas.Pen.Color = clGreen;
    canvas.Pen.Width = 3;
    canvas.MoveTo(0, 0);
    canvas.LineTo(299, 199);
    canvas.Arc(100, 100, 180, 160, 180, 130, 100, 130);
    printer.EndDoc();
  });
}

}  // namespace
