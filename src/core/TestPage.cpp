#include "TestPage.h"

#include <cstdint>
#include <string>

#include "ComposerState.h"
#include "PrintLayout.h"
#include "PrintSupport.h"
#include "PrinterInfo.h"
#include "SheetExtras.h"
#include "TestPageRulers.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

namespace {

// The test page is its cross over the whole printable area: an offset that takes the cross out of
// the middle half of that area leaves most of the page off the paper, and a large one leaves it
// blank.
void RefuseTestPageOffPage(const PrinterMetrics& metrics, TPoint shift) {
  const std::int64_t x = std::int64_t{metrics.CenterX} + shift.X;
  const std::int64_t y = std::int64_t{metrics.CenterY} + shift.Y;
  const std::int64_t width = metrics.PageWidth;
  const std::int64_t height = metrics.PageHeight;
  const char* edge = nullptr;
  if (4 * x < width) {
    edge = "left";
  } else if (4 * y < height) {
    edge = "top";
  } else if (4 * x > 3 * width) {
    edge = "right";
  } else if (4 * y > 3 * height) {
    edge = "bottom";
  }
  if (edge == nullptr) return;
  throw Exception("The printer offset of " + std::to_string(shift.X) + " x " +
                  std::to_string(shift.Y) + " device pixels would push the test page past the " +
                  edge + " edge of the printable area; nothing was printed");
}

}  // namespace

void PrintTestPage(PrinterMetrics& metrics, TPrinter& printer, const PrintExtras& extras) {
  ReadPrinterInfo(metrics, printer);
  const HDC device = printer.Handle();
  const TPoint shift = OffsetInDevicePixels(extras.Offset, GetDeviceCaps(device, LOGPIXELSX),
                                            GetDeviceCaps(device, LOGPIXELSY));
  RefuseTestPageOffPage(metrics, shift);
  DocumentScope document(printer);
  TCanvas& canvas = printer.Canvas();
  // Each point where the printer's scale puts it, as every box of the sheet is placed.
  const auto place = [&](TPoint point) {
    return TPoint{ScaledSpan(point.X, 0, extras.Scale.Across).Start + shift.X,
                  ScaledSpan(point.Y, 0, extras.Scale.Down).Start + shift.Y};
  };
  // The rulers go first, so that their numbers' white ground never covers a line. The canvas keeps
  // its brush and font for whoever draws next.
  const TBrush keptBrush = canvas.Brush;
  const TFont keptFont = canvas.Font;
  const TestPageRulers rulers =
      RulersFor(metrics, GetDeviceCaps(device, LOGPIXELSX), GetDeviceCaps(device, LOGPIXELSY));
  canvas.Brush.Color = clBlack;
  for (const TRect& mark : rulers.Marks)
    canvas.FillRect(Shifted(ScaledRect(mark, extras.Scale), shift));
  canvas.Brush.Color = clWhite;
  canvas.Font = TFont{};
  canvas.Font.Height = RulerLabelHeight(GetDeviceCaps(device, LOGPIXELSY));
  for (const RulerLabel& label : rulers.Labels) {
    const TPoint at = place(label.At);
    canvas.TextOut(at.X, at.Y, label.Text);
  }
  canvas.Brush = keptBrush;
  canvas.Font = keptFont;
  for (const TestPageStroke& stroke : TestPageStrokes(metrics)) {
    canvas.Pen = stroke.Pen;
    const TPoint first = place(stroke.Points.front());
    canvas.MoveTo(first.X, first.Y);
    for (std::size_t k = 1; k < stroke.Points.size(); ++k) {
      const TPoint next = place(stroke.Points[k]);
      canvas.LineTo(next.X, next.Y);
    }
  }
  document.End();
}
