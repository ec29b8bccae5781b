#pragma once
// What the CUPS and the PDF-file back ends share: one page drawn into a PDF at the device's
// resolution.

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <string>

#include <vector>

#include "printing/DibImageCache.h"
#include "printing/PdfBoxes.h"
#include "printing/PainterTarget.h"
#include "printing/Printer.h"

// What a finished page becomes: nothing more for a PDF file, a CUPS job for a queue.
using HandOver = std::function<void(const QString& pdfPath, const std::string& title)>;

// How a landscape page goes into the PDF: as a landscape page for a viewer to show, or already
// turned onto the portrait sheet, so that no spooler turns it with a rounding of its own.
enum class LandscapePage { AsPage, TurnedOnSheet };

// What a back end printing through PdfPageJob holds while a DIB of width x height pixels is drawn:
// its decoded copy, and Qt's PDF writer's, which copies a picture's colours (3 bytes a pixel) and
// deflates them into a buffer of its own (as large, at worst) the first time it is drawn.
std::int64_t PdfPagePrintCopyBytes(int width, int height);

// One page drawn into a PDF at the device's resolution; the painter's origin is moved onto the
// printable area and clipped to it, so device pixel (0, 0) is the printable area's top left.
class PdfPageJob final : public PrintJob {
 public:
  PdfPageJob(const PageGeometry& geometry, const QPageSize& paper,
             QPageLayout::Orientation orientation, const QString& pdfPath, const std::string& title,
             std::function<void()> abortCheck, HandOver handOver,
             std::unique_ptr<QTemporaryFile> spoolFile,
             LandscapePage landscape = LandscapePage::AsPage);
  ~PdfPageJob() override;

  int Width() const override;
  int Height() const override;
  void FillRect(const TRect& rect, TColor color) override;
  void StretchDraw(const TRect& dest, const TBitmap& source) override;
  void TextOut(int x, int y, const std::string& text, const TFont& font,
               TColor background) override;
  // Identical DIBs are drawn from one QImage, so the PDF carries the picture once.
  bool DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) override;
  // The paper's size in points held portrait, for a page that must be exactly that size: Qt writes
  // whole points, and QPageSize takes a size a fraction of a point off a standard one for that one
  // (a PPD's 595 x 842 pt for A4).
  void SetExactPaper(const QSizeF& portraitPoints);
  void NewPage() override;
  void MarkTrim(const TRect& trim, int bleedPixels) override;
  void Finish() override;
  void Abort() noexcept override;

 private:
  QString pdfPath_;
  std::string title_;
  std::function<void()> abortCheck_;
  HandOver handOver_;
  std::unique_ptr<QTemporaryFile> spoolFile_;  // a queue's PDF, deleted with the job
  QSizeF paperPoints_;                         // the paper's exact size, when one was given
  bool paperTurned_ = false;                   // a landscape page drawn as one
  QPrinter printer_;
  QPainter painter_;
  std::unique_ptr<PainterTarget> target_;
  DibImageCache dibImages_;
  PageGeometry geometry_;
  bool turnedOnSheet_ = false;         // a page turned onto the sheet: its boxes stay the paper's
  std::vector<PdfPageBoxes> boxes_;    // of each page so far, the open one last
  bool finished_ = false;
};
