#include "printing/PdfPage.h"

#include <QFile>
#include <QPrinterInfo>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"

namespace {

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
  // Every page has its own box.
  for (qsizetype start = content.indexOf(key); start >= 0;
       start = content.indexOf(key, start + key.size())) {
    const qsizetype numbers = start + key.size();
    const qsizetype end = content.indexOf(']', numbers);
    if (end < 0) return;
    const QList<QByteArray> fields = content.mid(numbers, end - numbers).simplified().split(' ');
    if (fields.size() != 4) continue;
    bool ok = true;
    const double top = fields[3].toDouble(&ok);
    if (!ok) continue;
    const qsizetype room = end - numbers;
    for (int decimals = 6; decimals >= 2; --decimals) {
      const double bottom = top - std::round(paperPoints.height());
      QByteArray box = QByteArray::number(0) + ' ' + QByteArray::number(bottom, 'f', decimals) +
                       ' ' + QByteArray::number(paperPoints.width(), 'f', decimals) + ' ' +
                       QByteArray::number(bottom + paperPoints.height(), 'f', decimals);
      if (box.size() > room) continue;
      box.append(QByteArray(room - box.size(), ' '));
      file.seek(numbers);
      file.write(box);
      break;
    }
  }
}

// Qt's PDF writer's copies of a picture while it writes it into the file.
std::int64_t PdfWriterCopyBytes(int width, int height) { return BitmapBytes(width, height) * 3 / 2; }

}  // namespace

std::int64_t PdfPagePrintCopyBytes(int width, int height) {
  return BitmapBytes(width, height) + PdfWriterCopyBytes(width, height);
}

PdfPageJob::PdfPageJob(const PageGeometry& geometry, const QPageSize& paper,
                       QPageLayout::Orientation orientation, const QString& pdfPath,
                       const std::string& title, std::function<void()> abortCheck,
                       HandOver handOver, std::unique_ptr<QTemporaryFile> spoolFile,
                       LandscapePage landscape)
    : pdfPath_(pdfPath),
      title_(title),
      abortCheck_(std::move(abortCheck)),
      handOver_(std::move(handOver)),
      spoolFile_(std::move(spoolFile)),
      printer_(QPrinterInfo(), QPrinter::HighResolution),
      geometry_(geometry),
      boxes_(1) {
  printer_.setOutputFormat(QPrinter::PdfFormat);
  printer_.setOutputFileName(pdfPath);
  const bool turnOnSheet =
      orientation == QPageLayout::Landscape && landscape == LandscapePage::TurnedOnSheet;
  // The PDF is drawn on the sheet, whose columns and rows are the page's rows and columns when the
  // page is turned onto it.
  const int sheetDpiX = turnOnSheet ? geometry.DpiY : geometry.DpiX;
  const int sheetDpiY = turnOnSheet ? geometry.DpiX : geometry.DpiY;
  printer_.setResolution(sheetDpiX);
  printer_.setFullPage(true);
  printer_.setPageLayout(
      QPageLayout(paper, turnOnSheet ? QPageLayout::Portrait : orientation, QMarginsF()));
  paperTurned_ = orientation == QPageLayout::Landscape && !turnOnSheet;
  turnedOnSheet_ = turnOnSheet;
  printer_.setDocName(QString::fromStdString(title));
  if (printer_.resolution() != sheetDpiX) {
    ThrowPrinterNotValid("cannot print at " + std::to_string(sheetDpiX) + " dpi");
  }
  if (!painter_.begin(&printer_)) ThrowPrinterNotValid("cannot write " + pdfPath.toStdString());
  // The PDF's unit is a pixel across the sheet; a device whose rows are finer or coarser than its
  // columns has its y axis stretched to match.
  if (sheetDpiY != sheetDpiX) painter_.scale(1.0, static_cast<double>(sheetDpiX) / sheetDpiY);
  if (turnOnSheet) {
    // The page's left edge along the sheet's bottom, its top along the sheet's left: page pixel
    // (x, y) is sheet pixel (y, sheet height - x), counted on the device's whole rows.
    painter_.setTransform(QTransform(0, -1, 1, 0, 0, geometry.PhysicalWidth), true);
  }
  painter_.translate(geometry.OffsetX, geometry.OffsetY);
  painter_.setClipRect(QRect(0, 0, geometry.PageWidth, geometry.PageHeight));
  // A turned page reaches the rasteriser through one more matrix, and PDF rasterisers paint every
  // pixel a shape touches in single-precision arithmetic: an edge meant for a pixel boundary can
  // come out a hair outside it and take a whole extra row. A 1/256-pixel inset keeps each edge on
  // its own side without changing what an exact rasteriser paints.
  const double edgeInset = turnOnSheet ? 1.0 / 256 : 0;
  target_ =
      std::make_unique<PainterTarget>(painter_, geometry.PageWidth, geometry.PageHeight, edgeInset);
}

PdfPageJob::~PdfPageJob() { Abort(); }

int PdfPageJob::Width() const { return target_->Width(); }
int PdfPageJob::Height() const { return target_->Height(); }

void PdfPageJob::FillRect(const TRect& rect, TColor color) { target_->FillRect(rect, color); }

void PdfPageJob::StretchDraw(const TRect& dest, const TBitmap& source) {
  target_->StretchDraw(dest, source);
}

void PdfPageJob::TextOut(int x, int y, const std::string& text, const TFont& font,
                         TColor background) {
  target_->TextOut(x, y, text, font, background);
}

bool PdfPageJob::DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) {
  bool decoded = false;
  const QImage* image = dibImages_.Decode(info, bits, &decoded);
  if (image == nullptr) return false;
  // Qt writes a picture into the file the first time it is drawn, and refers to it after.
  std::optional<PixelBytesHeld> writing;
  if (decoded)
    writing.emplace(PdfWriterCopyBytes(image->width(), image->height()),
                    "The PDF writer's copy of a " + std::to_string(image->width()) + " x " +
                        std::to_string(image->height()) + " pixel bitmap");
  target_->DrawImage(dest, *image);
  return true;
}

void PdfPageJob::SetExactPaper(const QSizeF& portraitPoints) {
  paperPoints_ = paperTurned_ ? portraitPoints.transposed() : portraitPoints;
}

void PdfPageJob::NewPage() {
  if (abortCheck_) abortCheck_();
  // The painter keeps its origin on the printable area and its clip on the new page.
  if (!printer_.newPage())
    ThrowPrinterNotValid("cannot start a new page in " + pdfPath_.toStdString());
  boxes_.emplace_back();
}

void PdfPageJob::MarkTrim(const TRect& trim, int bleedPixels) {
  if (turnedOnSheet_) return;
  // Device pixels from the printable area's top left, as points from the paper's.
  const auto points = [this](const TRect& box) {
    const double perPixelX = 72.0 / geometry_.DpiX;
    const double perPixelY = 72.0 / geometry_.DpiY;
    return QRectF(QPointF((geometry_.OffsetX + box.Left) * perPixelX,
                          (geometry_.OffsetY + box.Top) * perPixelY),
                  QPointF((geometry_.OffsetX + box.Right) * perPixelX,
                          (geometry_.OffsetY + box.Bottom) * perPixelY));
  };
  PdfPageBoxes& page = boxes_.back();
  page.Trim = points(trim);
  page.Bleed.reset();
  if (bleedPixels > 0) {
    page.Bleed = points(Rect(trim.Left - bleedPixels, trim.Top - bleedPixels,
                             trim.Right + bleedPixels, trim.Bottom + bleedPixels));
  }
}

void PdfPageJob::Finish() {
  if (abortCheck_) abortCheck_();
  finished_ = true;
  if (!painter_.end()) ThrowPrinterNotValid("cannot write " + pdfPath_.toStdString());
  if (!paperPoints_.isEmpty()) WriteExactMediaBox(pdfPath_, paperPoints_);
  // Only a PDF the user keeps gets the boxes: a queue's spooled PDF goes to filters that crop to
  // a TrimBox, which would move the sheet on its device pixels.
  if (!spoolFile_) MarkPdfForPrint(pdfPath_, boxes_);
  if (handOver_) handOver_(pdfPath_, title_);
  if (abortCheck_) abortCheck_();
}

void PdfPageJob::Abort() noexcept {
  if (finished_) return;
  finished_ = true;
  if (painter_.isActive()) painter_.end();
  std::remove(pdfPath_.toLocal8Bit().constData());
}
