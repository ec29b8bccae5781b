#include "PrintBitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <string>

#include "PrintSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/MemoryBudget.h"
#include "printing/Dib.h"
#include "printing/Printer.h"

namespace {

// The device-independent route: the bitmap is fetched as a packed DIB into blocks of our own and
// stretched onto the page by the device. A transfer that fails leaves the rectangle unpainted.
void StretchAsDib(TPrinter& printer, const TRect& dest, const TBitmap& bitmap) {
  const HBITMAP handle = bitmap.Handle();
  std::uint32_t headerSize = 0;
  std::uint32_t pixelSize = 0;
  GetDIBSizes(handle, headerSize, pixelSize);
  // Counted while the device decodes it into a copy of its own, which is counted too.
  const PixelBytesHeld held(pixelSize, "The printer's copy of a " + std::to_string(bitmap.Width()) +
                                           " x " + std::to_string(bitmap.Height()) +
                                           " pixel bitmap");
  // Never smaller than the header itself, so a short answer reads as a zero-sized bitmap.
  const std::size_t headerBlockSize = std::max<std::size_t>(headerSize, sizeof(BITMAPINFOHEADER));
  const std::unique_ptr<std::uint8_t[]> header = AllocateZeroedBlock(headerBlockSize);
  const std::unique_ptr<std::uint8_t[]> pixels = AllocateZeroedBlock(pixelSize);
  GetDIB(handle, nullptr, header.get(), pixels.get());

  BITMAPINFOHEADER filled;
  std::memcpy(&filled, header.get(), sizeof filled);
  StretchDIBits(printer.Canvas().Handle(), dest.Left, dest.Top, dest.Width(), dest.Height(), 0, 0,
                filled.biWidth, filled.biHeight, pixels.get(),
                reinterpret_cast<const BITMAPINFOHEADER*>(header.get()), DIB_RGB_COLORS, SRCCOPY);
}

// How many of the bitmap's top rows reach the page when it is drawn row for row from dest.Top: all
// of them unless the page's bottom edge cuts it off.
int RowsOnPage(TPrinter& printer, const TRect& dest, const TBitmap& bitmap) {
  if (dest.Height() != bitmap.Height() || dest.Top < 0) return bitmap.Height();
  const int pageHeight = printer.PageHeight();
  if (pageHeight <= 0 || dest.Bottom <= pageHeight) return bitmap.Height();
  return std::max(0, pageHeight - dest.Top);
}

}  // namespace

void PrintBitmap(TPrinter& printer, const TRect& r, const TBitmap& bitmap) {
  const TRect dest = r;
  if (bitmap.HandleType() == bmDDB) {
    printer.Canvas().StretchDraw(dest, bitmap);
    return;
  }
  // A vignel taller than the page is cut off by the page edge; only its rows that reach the page
  // are copied for the printer, which gives the same page at a fraction of the memory.
  const int rows = RowsOnPage(printer, dest, bitmap);
  if (rows == bitmap.Height()) {
    StretchAsDib(printer, dest, bitmap);
    return;
  }
  if (rows == 0) return;
  TBitmap onPage;
  onPage.SetHandleType(bmDIB);
  onPage.SetSize(bitmap.Width(), rows);
  for (int y = 0; y < rows; ++y)
    std::copy_n(bitmap.ScanLine(y), bitmap.Width(), onPage.ScanLine(y));
  StretchAsDib(printer, Rect(dest.Left, dest.Top, dest.Right, dest.Top + rows), onPage);
}

void RequireVignelAndPrintCopies(TPrinter& printer, int width, int height,
                                 const std::string& what) {
  const int rowsOnPage = std::min(height, std::max(printer.PageHeight(), 0));
  const std::int64_t printing =
      BitmapBytes(width, rowsOnPage) + printer.PrintCopyBytes(width, rowsOnPage);
  RequirePixelBytes(BitmapBytes(width, height) + printing,
                    what + " with the copies printing makes of it");
}
