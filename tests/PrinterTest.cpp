#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Geometries.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/CapturePrinter.h"
#include "printing/Dib.h"
#include "printing/Printer.h"

namespace {

// A small page keeps the pixel comparisons cheap.
PageGeometry SmallPage() {
  PageGeometry geometry = kLetter300;
  geometry.PageWidth = 64;
  geometry.PageHeight = 48;
  return geometry;
}

class PrinterTest : public testing::Test {
 protected:
  explicit PrinterTest(const PageGeometry& geometry = kLetter300) {
    auto backend = std::make_unique<CapturePrinter>(geometry);
    capture_ = backend.get();
    log_ = backend->Log();
    printer_ = std::make_unique<TPrinter>(std::move(backend));
  }

  template <typename Call>
  static std::string ErrorOf(Call call) {
    try {
      call();
    } catch (const EPrinter& error) {
      return error.what();
    }
    return "(no EPrinter)";
  }

  CapturePrinter* capture_ = nullptr;
  std::shared_ptr<CaptureLog> log_;
  std::unique_ptr<TPrinter> printer_;
};

class SmallPagePrinterTest : public PrinterTest {
 protected:
  SmallPagePrinterTest() : PrinterTest(SmallPage()) {}
};

// Every query of a printer without a back end raises the no-default-printer error, and nothing
// opens.
TEST(PrinterWithoutBackend, EveryQueryRaisesNoDefaultPrinter) {
  TPrinter printer;
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"PageWidth", [&] { printer.PageWidth(); }},
      {"PageHeight", [&] { printer.PageHeight(); }},
      {"Handle", [&] { printer.Handle(); }},
      {"GetDeviceCaps", [&] { printer.GetDeviceCaps(LOGPIXELSX); }},
      {"BeginDoc", [&] { printer.BeginDoc(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& error) {
      EXPECT_STREQ(error.what(), "There is no default printer currently selected");
    }
  }
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.Canvas().Target(), nullptr);
}

// Printing is true exactly between BeginDoc and EndDoc; a second BeginDoc and a stray EndDoc fail
// with their own messages and leave the state as it was.
TEST_F(PrinterTest, JobLifecycleAndMisuse) {
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(ErrorOf([&] { printer_->EndDoc(); }), "Printer is not currently printing");

  printer_->Title = "sheet";
  printer_->BeginDoc();
  EXPECT_TRUE(printer_->Printing());
  ASSERT_NE(printer_->Canvas().Target(), nullptr);
  EXPECT_EQ(printer_->Canvas().Target()->Width(), 2400);
  EXPECT_EQ(printer_->Canvas().Target()->Height(), 3180);

  EXPECT_EQ(ErrorOf([&] { printer_->BeginDoc(); }), "Printing in progress");
  EXPECT_TRUE(printer_->Printing());
  ASSERT_EQ(log_->Jobs.size(), 1u);

  printer_->EndDoc();
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(printer_->Canvas().Target(), nullptr);
  EXPECT_EQ(log_->Jobs[0].State, CapturedJobState::Finished);
  EXPECT_EQ(log_->Jobs[0].Title, "sheet");
  EXPECT_EQ(ErrorOf([&] { printer_->EndDoc(); }), "Printer is not currently printing");
}

// Another printer can be made current between jobs, not during one.
TEST_F(PrinterTest, SetBackendOnlyBetweenJobs) {
  printer_->BeginDoc();
  EXPECT_EQ(ErrorOf([&] { printer_->SetBackend(std::make_unique<CapturePrinter>(SmallPage())); }),
            "Printing in progress");
  EXPECT_TRUE(printer_->Printing());
  EXPECT_EQ(printer_->PageWidth(), 2400);
  printer_->EndDoc();

  printer_->SetBackend(std::make_unique<CapturePrinter>(SmallPage()));
  EXPECT_EQ(printer_->PageWidth(), 64);
  printer_->SetBackend(nullptr);
  EXPECT_EQ(ErrorOf([&] { printer_->PageWidth(); }),
            "There is no default printer currently selected");
}

// Faults of the device surface as EPrinter with the device's message; a failed hand-over still
// closes the job, so the next BeginDoc works.
TEST_F(PrinterTest, DeviceFaults) {
  capture_->FailAt(CaptureFault::Geometry);
  EXPECT_EQ(ErrorOf([&] { printer_->PageWidth(); }), "Printer selected is not valid");
  EXPECT_EQ(ErrorOf([&] { printer_->Handle(); }), "Printer selected is not valid");
  EXPECT_EQ(ErrorOf([&] { printer_->BeginDoc(); }), "Printer selected is not valid");
  EXPECT_FALSE(printer_->Printing());

  capture_->FailAt(CaptureFault::StartJob, "queue stopped");
  EXPECT_EQ(ErrorOf([&] { printer_->BeginDoc(); }), "queue stopped");
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(printer_->Canvas().Target(), nullptr);

  capture_->FailAt(CaptureFault::Finish, "disk full");
  printer_->BeginDoc();
  EXPECT_EQ(ErrorOf([&] { printer_->EndDoc(); }), "disk full");
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(printer_->Canvas().Target(), nullptr);
  ASSERT_EQ(log_->Jobs.size(), 1u);
  EXPECT_EQ(log_->Jobs[0].State, CapturedJobState::Failed);

  capture_->FailAt(CaptureFault::None);
  printer_->BeginDoc();
  printer_->EndDoc();
  ASSERT_EQ(log_->Jobs.size(), 2u);
  EXPECT_EQ(log_->Jobs[1].State, CapturedJobState::Finished);
}

// Abort drops the open job, is harmless without one, and so is destroying a printer mid-job; the
// record outlives the printer.
TEST_F(PrinterTest, AbortDropsTheJob) {
  printer_->Abort();
  printer_->BeginDoc();
  printer_->Abort();
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(printer_->Canvas().Target(), nullptr);
  printer_->BeginDoc();
  printer_.reset();
  ASSERT_EQ(log_->Jobs.size(), 2u);
  EXPECT_EQ(log_->Jobs[0].State, CapturedJobState::Aborted);
  EXPECT_EQ(log_->Jobs[1].State, CapturedJobState::Aborted);
}

// The abort check the printer holds is called while the page is handed over, also one set after
// BeginDoc; events it dispatches find the printer still printing and cannot start, end or drop the
// job being handed over.
TEST_F(PrinterTest, AbortCheckRunsDuringEndDoc) {
  int calls = 0;
  printer_->BeginDoc();
  printer_->SetAbortCheck([&] {
    ++calls;
    EXPECT_TRUE(printer_->Printing());
    EXPECT_EQ(ErrorOf([&] { printer_->BeginDoc(); }), "Printing in progress");
    EXPECT_EQ(ErrorOf([&] { printer_->EndDoc(); }), "Printer is not currently printing");
    printer_->Abort();
  });
  printer_->EndDoc();
  EXPECT_FALSE(printer_->Printing());
  EXPECT_GT(calls, 0);
  EXPECT_EQ(calls, log_->AbortChecks);
  ASSERT_EQ(log_->Jobs.size(), 1u);
  EXPECT_EQ(log_->Jobs[0].State, CapturedJobState::Finished);
}

struct CapsCase {
  const char* name;
  int index;
  int expected;
};

class DeviceCapsTest : public PrinterTest, public testing::WithParamInterface<CapsCase> {};

// GetDeviceCaps answers the page geometry through the printer's handle, in or out of a job, and 0
// for what it does not know.
TEST_P(DeviceCapsTest, AnswersFromTheGeometry) {
  const CapsCase& row = GetParam();
  EXPECT_EQ(GetDeviceCaps(printer_->Handle(), row.index), row.expected);
  printer_->BeginDoc();
  EXPECT_EQ(GetDeviceCaps(printer_->Canvas().Handle(), row.index), row.expected);
  printer_->EndDoc();
}

INSTANTIATE_TEST_SUITE_P(
    Letter300, DeviceCapsTest,
    testing::Values(CapsCase{"HORZRES", HORZRES, 2400}, CapsCase{"VERTRES", VERTRES, 3180},
                    CapsCase{"LOGPIXELSX", LOGPIXELSX, 300},
                    CapsCase{"LOGPIXELSY", LOGPIXELSY, 300},
                    CapsCase{"PHYSICALWIDTH", PHYSICALWIDTH, 2550},
                    CapsCase{"PHYSICALHEIGHT", PHYSICALHEIGHT, 3300},
                    CapsCase{"PHYSICALOFFSETX", PHYSICALOFFSETX, 75},
                    CapsCase{"PHYSICALOFFSETY", PHYSICALOFFSETY, 60}, CapsCase{"BITSPIXEL", 12, 0}),
    [](const testing::TestParamInfo<CapsCase>& row) { return row.param.name; });

// PageWidth and PageHeight are the printable area.
TEST_F(PrinterTest, PageSizeIsThePrintableArea) {
  EXPECT_EQ(printer_->PageWidth(), 2400);
  EXPECT_EQ(printer_->PageHeight(), 3180);
}

// The canvas is one object for the printer's life: the pen starts black, solid, width 1, and what a
// job sets holds in the next; drawing lands on the open job's page.
TEST_F(SmallPagePrinterTest, CanvasPenPersistsAcrossJobs) {
  TCanvas* canvas = &printer_->Canvas();
  EXPECT_EQ(canvas->Pen.Color, clBlack);
  EXPECT_EQ(canvas->Pen.Width, 1);
  EXPECT_EQ(canvas->Pen.Style, psSolid);

  printer_->BeginDoc();
  canvas->Pen.Color = clRed;
  canvas->Pen.Width = 3;
  canvas->Pen.Style = psDot;
  printer_->EndDoc();

  printer_->BeginDoc();
  EXPECT_EQ(&printer_->Canvas(), canvas);
  EXPECT_EQ(canvas->Pen.Color, clRed);
  EXPECT_EQ(canvas->Pen.Width, 3);
  EXPECT_EQ(canvas->Pen.Style, psDot);
  canvas->Brush.Color = clBlue;
  canvas->FillRect(Rect(10, 20, 30, 25));
  printer_->EndDoc();

  ASSERT_EQ(log_->Jobs.size(), 2u);
  EXPECT_EQ(CountPixels(log_->Jobs[1].Page, clBlue, 0, 0, 64, 48), 20 * 5);
  EXPECT_EQ(CountPixels(log_->Jobs[0].Page, clWhite, 0, 0, 64, 48), 64L * 48);
}

// A bitmap of distinct pixels, so that any misplaced byte shows.
void PaintGradient(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, RGB(10 + x * 20, 100 + y * 30, 7 * (x + y)));
  }
}

// GetDIB writes a 40-byte BI_RGB header for 32 bits per pixel and the rows bottom-up, 4 bytes per
// pixel in blue, green, red, 0 order, with no padding beyond that.
TEST(Dib, OwnBitmapLayout) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {5, 4}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TBitmap bitmap;
    PaintGradient(bitmap, width, height);
    std::uint32_t headerSize = 0;
    std::uint32_t imageSize = 0;
    GetDIBSizes(bitmap.Handle(), headerSize, imageSize);
    EXPECT_EQ(headerSize, 40u);
    ASSERT_EQ(imageSize, static_cast<std::uint32_t>(4 * width * height));

    std::vector<unsigned char> header(headerSize, 0xAA);
    std::vector<unsigned char> bits(imageSize, 0xAA);
    ASSERT_TRUE(GetDIB(bitmap.Handle(), nullptr, header.data(), bits.data()));
    BITMAPINFOHEADER info;
    std::memcpy(&info, header.data(), sizeof info);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, width);
    EXPECT_EQ(info.biHeight, height);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 32);
    EXPECT_EQ(info.biCompression, BI_RGB);
    EXPECT_EQ(info.biSizeImage, imageSize);
    EXPECT_EQ(info.biClrUsed, 0u);

    for (int row = 0; row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        const TColor expected = bitmap.Pixel(x, height - 1 - row);
        const unsigned char* pixel = bits.data() + (row * width + x) * 4;
        EXPECT_EQ(pixel[0], GetBValue(expected)) << "row " << row << " x " << x;
        EXPECT_EQ(pixel[1], GetGValue(expected)) << "row " << row << " x " << x;
        EXPECT_EQ(pixel[2], GetRValue(expected)) << "row " << row << " x " << x;
        EXPECT_EQ(pixel[3], 0) << "row " << row << " x " << x;
      }
    }
  }
}

// An empty bitmap has a header and no rows; no bitmap at all is refused.
TEST(Dib, EmptyAndMissingBitmaps) {
  TBitmap empty;
  std::uint32_t headerSize = 0;
  std::uint32_t imageSize = 1;
  GetDIBSizes(empty.Handle(), headerSize, imageSize);
  EXPECT_EQ(headerSize, 40u);
  EXPECT_EQ(imageSize, 0u);
  BITMAPINFOHEADER info{};
  EXPECT_FALSE(GetDIB(nullptr, nullptr, &info, nullptr));
}

BITMAPINFOHEADER Header(int width, int height, int bitCount) {
  BITMAPINFOHEADER info{};
  info.biSize = 40;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<std::uint16_t>(bitCount);
  info.biCompression = BI_RGB;
  return info;
}

// 24-bit rows of 3 pixels take 9 bytes and are padded to 12; both row orders decode to the same
// picture: top row red, green, blue; bottom row white, black, grey.
TEST(Dib, DecodesPaddedRowsInBothOrders) {
  const unsigned char topRow[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0xEE, 0xEE, 0xEE};
  const unsigned char bottomRow[12] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0xEE, 0xEE, 0xEE};
  std::vector<unsigned char> bottomUp(bottomRow, bottomRow + 12);
  bottomUp.insert(bottomUp.end(), topRow, topRow + 12);
  std::vector<unsigned char> topDown(topRow, topRow + 12);
  topDown.insert(topDown.end(), bottomRow, bottomRow + 12);

  for (const auto& [name, height, bits] :
       std::vector<std::tuple<std::string, int, std::vector<unsigned char>>>{
           {"bottom-up", 2, bottomUp}, {"top-down", -2, topDown}}) {
    SCOPED_TRACE(name);
    const BITMAPINFOHEADER info = Header(3, height, 24);
    EXPECT_EQ(DibImageSize(info), 24u);
    QImage image;
    ASSERT_TRUE(DibToImage(info, bits.data(), bits.size(), image));
    ASSERT_EQ(image.width(), 3);
    ASSERT_EQ(image.height(), 2);
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(2, 0), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(image.pixel(2, 1), 0xFF808080u);
  }
}

// What GetDIB writes decodes back to the bitmap's own pixels.
TEST(Dib, OwnBitmapRoundTrips) {
  TBitmap bitmap;
  PaintGradient(bitmap, 7, 5);
  std::uint32_t headerSize = 0;
  std::uint32_t imageSize = 0;
  GetDIBSizes(bitmap.Handle(), headerSize, imageSize);
  BITMAPINFOHEADER info{};
  std::vector<unsigned char> bits(imageSize);
  ASSERT_TRUE(GetDIB(bitmap.Handle(), nullptr, &info, bits.data()));
  QImage image;
  ASSERT_TRUE(DibToImage(info, bits.data(), bits.size(), image));
  EXPECT_EQ(image, bitmap.Image());
}

struct BadDibCase {
  const char* name;
  BITMAPINFOHEADER info;
  std::size_t bufferSize;
};

class BadDibTest : public testing::TestWithParam<BadDibCase> {};

// Headers that do not hold together, formats we do not carry and short buffers are refused.
TEST_P(BadDibTest, IsRefused) {
  const BadDibCase& row = GetParam();
  std::vector<unsigned char> bits(row.bufferSize + 1, 0);
  QImage image;
  EXPECT_FALSE(DibToImage(row.info, bits.data(), row.bufferSize, image));
  EXPECT_TRUE(image.isNull());
}

BITMAPINFOHEADER With(BITMAPINFOHEADER info, const std::function<void(BITMAPINFOHEADER&)>& change) {
  change(info);
  return info;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BadDibTest,
    testing::Values(
        BadDibCase{"ZeroWidth", Header(0, 2, 32), 64},
        BadDibCase{"NegativeWidth", Header(-3, 2, 32), 64},
        BadDibCase{"ZeroHeight", Header(3, 0, 32), 64},
        BadDibCase{"HeightIntMin", Header(3, INT_MIN, 32), 64},
        BadDibCase{"EightBits", Header(3, 2, 8), 64},
        BadDibCase{"SixteenBits", Header(3, 2, 16), 64},
        BadDibCase{"Rle8", With(Header(3, 2, 32), [](BITMAPINFOHEADER& h) { h.biCompression = 1; }),
                   64},
        BadDibCase{"TwoPlanes", With(Header(3, 2, 32), [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }),
                   64},
        BadDibCase{"ShortHeaderSize",
                   With(Header(3, 2, 32), [](BITMAPINFOHEADER& h) { h.biSize = 12; }), 64},
        BadDibCase{"BufferOneByteShort", Header(3, 2, 24), 23},
        BadDibCase{"Huge", Header(100000, 100000, 32), 64}),
    [](const testing::TestParamInfo<BadDibCase>& row) { return row.param.name; });

struct StretchCase {
  const char* name;
  TRect dest;
};

class StretchDibitsTest : public PrinterTest, public testing::WithParamInterface<StretchCase> {
 protected:
  StretchDibitsTest() : PrinterTest(SmallPage()) {}
};

// StretchDIBits with our bitmap's DIB covers the same page pixels, in the same colours, as
// StretchDraw of the bitmap into the same rectangle.
TEST_P(StretchDibitsTest, CoversWhatStretchDrawCovers) {
  const TRect dest = GetParam().dest;
  TBitmap bitmap;
  PaintGradient(bitmap, 5, 3);

  printer_->BeginDoc();
  printer_->Canvas().StretchDraw(dest, bitmap);
  printer_->EndDoc();

  std::uint32_t headerSize = 0;
  std::uint32_t imageSize = 0;
  GetDIBSizes(bitmap.Handle(), headerSize, imageSize);
  std::vector<unsigned char> header(headerSize);
  std::vector<unsigned char> bits(imageSize);
  ASSERT_TRUE(GetDIB(bitmap.Handle(), nullptr, header.data(), bits.data()));
  const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());

  EXPECT_EQ(StretchDIBits(printer_->Canvas().Handle(), dest.Left, dest.Top, dest.Width(),
                          dest.Height(), 0, 0, info->biWidth, info->biHeight, bits.data(), info,
                          DIB_RGB_COLORS, SRCCOPY),
            0)
      << "outside a job";
  printer_->BeginDoc();
  EXPECT_EQ(StretchDIBits(printer_->Canvas().Handle(), dest.Left, dest.Top, dest.Width(),
                          dest.Height(), 0, 0, info->biWidth, info->biHeight, bits.data(), info,
                          DIB_RGB_COLORS, SRCCOPY),
            3);
  printer_->EndDoc();

  ASSERT_EQ(log_->Jobs.size(), 2u);
  const QImage& drawn = log_->Jobs[0].Page.Image();
  EXPECT_NE(drawn, TBitmap().Image());
  EXPECT_EQ(log_->Jobs[1].Page.Image(), drawn);
  EXPECT_LT(CountPixels(log_->Jobs[1].Page, clWhite, 0, 0, 64, 48), 64L * 48);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, StretchDibitsTest,
                         testing::Values(StretchCase{"SameSize", Rect(4, 5, 9, 8)},
                                         StretchCase{"ScaledUpUneven", Rect(3, 2, 40, 31)},
                                         StretchCase{"ScaledDown", Rect(0, 0, 3, 2)},
                                         StretchCase{"PartlyOffThePage", Rect(50, 40, 80, 60)}),
                         [](const testing::TestParamInfo<StretchCase>& row) {
                           return row.param.name;
                         });

// Only the whole bitmap with its own colours, copied, is carried; anything else draws nothing.
TEST_F(SmallPagePrinterTest, StretchDibitsRefusesWhatItDoesNotCarry) {
  TBitmap bitmap;
  PaintGradient(bitmap, 4, 4);
  BITMAPINFOHEADER info{};
  std::vector<unsigned char> bits(4 * 4 * 4);
  ASSERT_TRUE(GetDIB(bitmap.Handle(), nullptr, &info, bits.data()));

  printer_->BeginDoc();
  HDC dc = printer_->Canvas().Handle();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 1, 0, 3, 4, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, bits.data(), &info, 1u, SRCCOPY), 0);
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, bits.data(), &info, DIB_RGB_COLORS, 0x00EE0086), 0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, nullptr, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(
      StretchDIBits(nullptr, 0, 0, 8, 8, 0, 0, 4, 4, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY),
      0);
  printer_->EndDoc();

  ASSERT_EQ(log_->Jobs.size(), 1u);
  EXPECT_EQ(CountPixels(log_->Jobs[0].Page, clWhite, 0, 0, 64, 48), 64L * 48);
}

}  // namespace
