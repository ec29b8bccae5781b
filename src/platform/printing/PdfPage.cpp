#include "printing/PdfPage.h"

#include <QFile>
#include <QPrinterInfo>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "graphics/Errors.h"

namespace {

// hundredths of a millimetre to device pixels, to the nearest pixel (2540 of them to the inch).
int HmmToPixels(long long hmm, int dpi) {
  const long long scaled = hmm * dpi;
  return static_cast<int>(scaled >= 0 ? (scaled + 1270) / 2540 : -((-scaled + 1270) / 2540));
}

// Qt writes the page's MediaBox in whole points, so an A4 page (595.28 x 841.89 pt) becomes
// 595 x 842 and the spooler then centres it on the real sheet, a pixel or two off. The box is
// rewritten in place to the paper's exact size; the new text is padded to the old length so that
// the file's cross-reference offsets still hold. CUPS's raster filters draw the page on a sheet
// rounded to whole points (a PWG raster header holds whole points), lined up on its bottom edge,
// and their row 0 is that sheet's top: the drawing's top goes there, the paper's height rounded to
// whole points above the box's bottom (a fraction of a point above an A4 box's top).
void WriteExactMediaBox(const QString& pdfPath, const QSizeF& paperPoints) {
  QFile file(pdfPath);
  if (!file.open(QIODevice::ReadWrite)) return;
  const QByteArray content = file.readAll();
  const QByteArray key = "/MediaBox [";
  const qsizetype start = content.indexOf(key);
  if (start < 0) return;
  const qsizetype numbers = start + key.size();
  const qsizetype end = content.indexOf(']', numbers);
  if (end < 0) return;
  const QList<QByteArray> fields = content.mid(numbers, end - numbers).simplified().split(' ');
  if (fields.size() != 4) return;
  bool ok = true;
  const double top = fields[3].toDouble(&ok);
  if (!ok) return;
  const qsizetype room = end - numbers;
  for (int decimals = 6; decimals >= 2; --decimals) {
    const double bottom = top - std::round(paperPoints.height());
    QByteArray box = QByteArray::number(0) + ' ' + QByteArray::number(bottom, 'f', decimals) + ' ' +
                     QByteArray::number(paperPoints.width(), 'f', decimals) + ' ' +
                     QByteArray::number(bottom + paperPoints.height(), 'f', decimals);
    if (box.size() > room) continue;
    box.append(QByteArray(room - box.size(), ' '));
    file.seek(numbers);
    file.write(box);
    return;
  }
}

}  // namespace

PageGeometry MakeGeometry(const SheetHmm& sheet, QPageLayout::Orientation orientation, int dpiX, int dpiY) {
  SheetHmm page = sheet;
  if (orientation == QPageLayout::Landscape) {
    page = SheetHmm{sheet.Length, sheet.Width, sheet.Bottom, sheet.Left, sheet.Top, sheet.Right};
  }
  PageGeometry geometry;
  geometry.DpiX = dpiX;
  geometry.DpiY = dpiY;
  geometry.PhysicalWidth = HmmToPixels(page.Width, dpiX);
  geometry.PhysicalHeight = HmmToPixels(page.Length, dpiY);
  geometry.OffsetX = HmmToPixels(page.Left, dpiX);
  geometry.OffsetY = HmmToPixels(page.Top, dpiY);
  geometry.PageWidth = std::min(HmmToPixels(static_cast<long long>(page.Width) - page.Left - page.Right, dpiX),
                                geometry.PhysicalWidth - geometry.OffsetX);
  geometry.PageHeight = std::min(HmmToPixels(static_cast<long long>(page.Length) - page.Top - page.Bottom, dpiY),
                                 geometry.PhysicalHeight - geometry.OffsetY);
  if (geometry.PageWidth <= 0 || geometry.PageHeight <= 0) {
    ThrowPrinterNotValid("the margins leave no printable area on the paper");
  }
  return geometry;
}

PageGeometry MakeGeometry(const QPageSize& paper, QPageLayout::Orientation orientation, int dpi,
                          const QMarginsF& marginsInches) {
  // The margins come in the page's orientation; the sheet is described held portrait.
  const QSizeF portrait = paper.size(QPageSize::Millimeter);
  const auto hmm = [](double millimetres) { return static_cast<int>(std::lround(millimetres * 100)); };
  const auto inchHmm = [](double inches) { return static_cast<int>(std::lround(inches * 2540)); };
  SheetHmm sheet{hmm(portrait.width()), hmm(portrait.height()), inchHmm(marginsInches.left()),
                 inchHmm(marginsInches.top()), inchHmm(marginsInches.right()), inchHmm(marginsInches.bottom())};
  if (orientation == QPageLayout::Landscape) {
    sheet.Left = inchHmm(marginsInches.top());
    sheet.Top = inchHmm(marginsInches.right());
    sheet.Right = inchHmm(marginsInches.bottom());
    sheet.Bottom = inchHmm(marginsInches.left());
  }
  try {
    return MakeGeometry(sheet, orientation, dpi, dpi);
  } catch (const EPrinter&) {
    ThrowPrinterNotValid("the margins leave no printable area on " + paper.name().toStdString());
  }
}

PdfPageJob::PdfPageJob(const PageGeometry& geometry, const QPageSize& paper,
                       QPageLayout::Orientation orientation, const QString& pdfPath,
                       const std::string& title, std::function<void()> abortCheck, HandOver handOver,
                       std::unique_ptr<QTemporaryFile> spoolFile, LandscapePage landscape)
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
  const bool turnOnSheet = orientation == QPageLayout::Landscape && landscape == LandscapePage::TurnedOnSheet;
  printer_.setPageLayout(QPageLayout(paper, turnOnSheet ? QPageLayout::Portrait : orientation, QMarginsF()));
  // QPageSize hands out points rounded too; its millimetres are the paper's own.
  paperPoints_ = paper.size(QPageSize::Millimeter) * (72 / 25.4);
  if (orientation == QPageLayout::Landscape && !turnOnSheet) paperPoints_.transpose();
  printer_.setDocName(QString::fromStdString(title));
  if (printer_.resolution() != geometry.DpiX) {
    ThrowPrinterNotValid("cannot print at " + std::to_string(geometry.DpiX) + " dpi");
  }
  if (!painter_.begin(&printer_)) ThrowPrinterNotValid("cannot write " + pdfPath.toStdString());
  // The PDF's unit is a pixel across; a device whose rows are finer or coarser than its columns
  // has its y axis stretched to match.
  if (geometry.DpiY != geometry.DpiX) painter_.scale(1.0, static_cast<double>(geometry.DpiX) / geometry.DpiY);
  if (turnOnSheet) {
    // The page's left edge along the sheet's bottom, its top along the sheet's left: page pixel
    // (x, y) is sheet pixel (y, sheet height - x), counted on the device's whole rows.
    painter_.setTransform(QTransform(0, -1, 1, 0, 0, geometry.PhysicalWidth), true);
  }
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
  WriteExactMediaBox(pdfPath_, paperPoints_);
  if (handOver_) handOver_(pdfPath_, title_);
  if (abortCheck_) abortCheck_();
}

void PdfPageJob::Abort() noexcept {
  if (finished_) return;
  finished_ = true;
  if (painter_.isActive()) painter_.end();
  std::remove(pdfPath_.toLocal8Bit().constData());
}
