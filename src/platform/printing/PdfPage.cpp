#include "printing/PdfPage.h"

#include <QPrinterInfo>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "graphics/Errors.h"

namespace {

// Margins come in fractions of an inch that rarely land on a whole pixel; each edge is moved inwards
// to the next pixel so the area we report never reaches into the unprintable band. The tolerance
// absorbs the rounding of unit conversions (points to hundredths of a millimetre and back).
int MarginPixels(double inches, int dpi) {
  const double pixels = inches * dpi;
  return std::max(0, static_cast<int>(std::ceil(pixels - 0.05)));
}

}  // namespace

// Paper, orientation and resolution, with marginsInches already in the page's orientation.
PageGeometry MakeGeometry(const QPageSize& paper, QPageLayout::Orientation orientation, int dpi,
                          const QMarginsF& marginsInches) {
  const QRect sheet = QPageLayout(paper, orientation, QMarginsF()).fullRectPixels(dpi);
  PageGeometry geometry;
  geometry.DpiX = dpi;
  geometry.DpiY = dpi;
  geometry.PhysicalWidth = sheet.width();
  geometry.PhysicalHeight = sheet.height();
  geometry.OffsetX = MarginPixels(marginsInches.left(), dpi);
  geometry.OffsetY = MarginPixels(marginsInches.top(), dpi);
  geometry.PageWidth = sheet.width() - geometry.OffsetX - MarginPixels(marginsInches.right(), dpi);
  geometry.PageHeight = sheet.height() - geometry.OffsetY - MarginPixels(marginsInches.bottom(), dpi);
  if (geometry.PageWidth <= 0 || geometry.PageHeight <= 0) {
    ThrowPrinterNotValid("the margins leave no printable area on " + paper.name().toStdString());
  }
  return geometry;
}


PdfPageJob::PdfPageJob(const PageGeometry& geometry, const QPageSize& paper,
                       QPageLayout::Orientation orientation, const QString& pdfPath,
                       const std::string& title, std::function<void()> abortCheck, HandOver handOver,
                       std::unique_ptr<QTemporaryFile> spoolFile)
    : pdfPath_(pdfPath),
      title_(title),
      abortCheck_(std::move(abortCheck)),
      handOver_(std::move(handOver)),
      spoolFile_(std::move(spoolFile)),
      printer_(QPrinterInfo(), QPrinter::HighResolution) {
  printer_.setOutputFormat(QPrinter::PdfFormat);
  printer_.setOutputFileName(pdfPath);
  printer_.setResolution(geometry.DpiX);
  printer_.setFullPage(true);
  printer_.setPageLayout(QPageLayout(paper, orientation, QMarginsF()));
  printer_.setDocName(QString::fromStdString(title));
  if (printer_.resolution() != geometry.DpiX) {
    ThrowPrinterNotValid("cannot print at " + std::to_string(geometry.DpiX) + " dpi");
  }
  if (!painter_.begin(&printer_)) ThrowPrinterNotValid("cannot write " + pdfPath.toStdString());
  painter_.translate(geometry.OffsetX, geometry.OffsetY);
  painter_.setClipRect(QRect(0, 0, geometry.PageWidth, geometry.PageHeight));
  target_ = std::make_unique<PainterTarget>(painter_, geometry.PageWidth, geometry.PageHeight);
}

PdfPageJob::~PdfPageJob() { Abort(); }

int PdfPageJob::Width() const { return target_->Width(); }
int PdfPageJob::Height() const { return target_->Height(); }

void PdfPageJob::FillRect(const TRect& rect, TColor color) { target_->FillRect(rect, color); }

void PdfPageJob::StretchDraw(const TRect& dest, const TBitmap& source) {
  target_->StretchDraw(dest, source);
}

void PdfPageJob::TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) {
  target_->TextOut(x, y, text, font, background);
}

bool PdfPageJob::DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) {
  const QImage* image = dibImages_.Decode(info, bits);
  if (image == nullptr) return false;
  target_->DrawImage(dest, *image);
  return true;
}

void PdfPageJob::Finish() {
  if (abortCheck_) abortCheck_();
  finished_ = true;
  if (!painter_.end()) ThrowPrinterNotValid("cannot write " + pdfPath_.toStdString());
  if (handOver_) handOver_(pdfPath_, title_);
  if (abortCheck_) abortCheck_();
}

void PdfPageJob::Abort() noexcept {
  if (finished_) return;
  finished_ = true;
  if (painter_.isActive()) painter_.end();
  std::remove(pdfPath_.toLocal8Bit().constData());
}
