#include "PrintBitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "codecs/Dib.h"
#include "PrintSupport.h"
#include "printing/Printer.h"

namespace {

// The device-independent route: the bitmap is fetched as a packed DIB into blocks of our own and
// stretched onto the page by the device. A transfer that fails leaves the rectangle unpainted.
void StretchAsDib(TPrinter& printer, const TRect& dest, const TBitmap& bitmap) {
  const HBITMAP handle = bitmap.Handle();
  std::uint32_t headerSize = 0;
  std::uint32_t pixelSize = 0;
  GetDIBSizes(handle, headerSize, pixelSize);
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

}  // namespace

void PrintBitmap(TPrinter& printer, const TRect& r, const TBitmap& bitmap) {
  const TRect dest = r;
  if (bitmap.HandleType() == bmDDB) {
    printer.Canvas().StretchDraw(dest, bitmap);
    return;
  }
  StretchAsDib(printer, dest, bitmap);
}
