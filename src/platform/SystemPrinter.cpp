/*
 * Prints a page by drawing it into a PDF, which is either the result itself or is sent on to a
 * CUPS queue. A backend first settles the page geometry from paper, resolution and margins;
 * StartJob then opens a PdfPageJob with that geometry. The caller draws into the job and calls
 * Finish, which closes the PDF and, for a queue, submits it. A job that is dropped before Finish
 * gets past its first abort check removes its file. Failures are raised as EPrinter through
 * ThrowNotValid.
 */
#include "SystemPrinter.h"

#include <cups/cups.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QRect>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Dib.h"
#include "Errors.h"
#include "PainterTarget.h"

namespace {

const std::string kNotValid = "Printer selected is not valid";

// With no detail to add, the plain message stands without a trailing colon.
[[noreturn]] void ThrowNotValid(const std::string& detail) {
  throw EPrinter(detail.empty() ? kNotValid : kNotValid + ": " + detail);
}

std::string LastCupsError() {
  const char* message = cupsLastErrorString();
  // A std::string must not be built from a null pointer, so a missing message becomes an empty
  // one.
  return message ? message : "";
}

// Margins come in fractions of an inch that rarely land on a whole pixel; each edge is moved inwards
// to the next pixel so the area we report never reaches into the unprintable band. The tolerance
// absorbs the rounding of unit conversions (points to hundredths of a millimetre and back).
int MarginPixels(double inches, int dpi) {
  const double pixels = inches * dpi;
  // A margin of 75.03 pixels becomes ceil(74.98) = 75, while 75.2 becomes ceil(75.15) = 76. A
  // negative result is raised to 0.
  return std::max(0, static_cast<int>(std::ceil(pixels - 0.05)));
}

// Paper, orientation and resolution, with marginsInches already in the page's orientation.
PageGeometry MakeGeometry(const QPageSize& paper, QPageLayout::Orientation orientation, int dpi,
                          const QMarginsF& marginsInches) {
  // The layout swaps the sides for landscape, so the sizes here are already those of the turned
  // page: Letter at 600 dpi gives 6600 x 5100.
  const QRect sheet = QPageLayout(paper, orientation, QMarginsF()).fullRectPixels(dpi);
  PageGeometry geometry;
  geometry.DpiX = dpi;
  geometry.DpiY = dpi;
  geometry.PhysicalWidth = sheet.width();
  geometry.PhysicalHeight = sheet.height();
  geometry.OffsetX = MarginPixels(marginsInches.left(), dpi);
  geometry.OffsetY = MarginPixels(marginsInches.top(), dpi);
  // Both edges are rounded separately: a sheet 5100 pixels wide with margins of 0.25 inch at 600
  // dpi keeps 5100 - 150 - 150 = 4800.
  geometry.PageWidth = sheet.width() - geometry.OffsetX - MarginPixels(marginsInches.right(), dpi);
  geometry.PageHeight = sheet.height() - geometry.OffsetY - MarginPixels(marginsInches.bottom(), dpi);
  if (geometry.PageWidth <= 0 || geometry.PageHeight <= 0) {
    ThrowNotValid("the margins leave no printable area on " + paper.name().toStdString());
  }
  return geometry;
}

// What a finished page becomes: nothing more for a PDF file, a CUPS job for a queue.
using HandOver = std::function<void(const QString& pdfPath, const std::string& title)>;

// One page drawn into a PDF at the device's resolution; the painter's origin is moved onto the
// printable area and clipped to it, so device pixel (0, 0) is the printable area's top left.
class PdfPageJob final : public PrintJob {
 public:
  // If this constructor throws, the destructor does not run, but the members already built are
  // destroyed, and a spool file is deleted that way.
  PdfPageJob(const PageGeometry& geometry, const QPageSize& paper, QPageLayout::Orientation orientation,
             const QString& pdfPath, const std::string& title, std::function<void()> abortCheck,
             HandOver handOver, std::unique_ptr<QTemporaryFile> spoolFile)
      : pdfPath_(pdfPath),
        title_(title),
        abortCheck_(std::move(abortCheck)),
        handOver_(std::move(handOver)),
        spoolFile_(std::move(spoolFile)),
        printer_(QPrinterInfo(), QPrinter::HighResolution) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(pdfPath);
    printer_.setResolution(geometry.DpiX);
    // Full-page mode puts the origin at the corner of the sheet, so the translation below is the
    // only shift to the printable area.
    printer_.setFullPage(true);
    printer_.setPageLayout(QPageLayout(paper, orientation, QMarginsF()));
    printer_.setDocName(QString::fromStdString(title));
    // Every offset and size in the geometry counts pixels at DpiX; at any other resolution the
    // page would come out in the wrong scale.
    if (printer_.resolution() != geometry.DpiX) {
      ThrowNotValid("cannot print at " + std::to_string(geometry.DpiX) + " dpi");
    }
    if (!painter_.begin(&printer_)) ThrowNotValid("cannot write " + pdfPath.toStdString());
    // The translation must come before the clip, because the clip rectangle is given in the
    // shifted coordinates.
    painter_.translate(geometry.OffsetX, geometry.OffsetY);
    painter_.setClipRect(QRect(0, 0, geometry.PageWidth, geometry.PageHeight));
    target_ = std::make_unique<PainterTarget>(painter_, geometry.PageWidth, geometry.PageHeight);
  }

  // Covers a job left by an exception or simply dropped; after Finish has set finished_ this does
  // nothing.
  ~PdfPageJob() override { Abort(); }

  int Width() const override { return target_->Width(); }
  int Height() const override { return target_->Height(); }
  void FillRect(const TRect& rect, TColor color) override { target_->FillRect(rect, color); }
  void StretchDraw(const TRect& dest, const TBitmap& source) override { target_->StretchDraw(dest, source); }
  void TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) override {
    target_->TextOut(x, y, text, font, background);
  }

  // Identical DIBs are drawn from one QImage, so the PDF carries the picture once.
  bool DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) override {
    // Qt's PDF writer recognises a repeated picture by the QImage's cache key, which a newly
    // decoded image would not share even with equal pixels. False means that the block could not
    // be decoded and nothing was drawn.
    const QImage* image = dibImages_.Decode(info, bits);
    if (image == nullptr) return false;
    target_->DrawImage(dest, *image);
    return true;
  }

  void Finish() override {
    // The check returns nothing, so it stops the job by throwing. Here finished_ is still false,
    // and the destructor then removes the PDF.
    if (abortCheck_) abortCheck_();
    finished_ = true;
    // Ending the painter writes the rest of the PDF, so it must come before the hand-over, which
    // reads the file by its path.
    if (!painter_.end()) ThrowNotValid("cannot write " + pdfPath_.toStdString());
    if (handOver_) handOver_(pdfPath_, title_);
    // An exception from this second check reaches the caller, but a job already submitted to the
    // queue is not withdrawn.
    if (abortCheck_) abortCheck_();
  }

  // Can be called repeatedly, and must not throw because the destructor relies on it.
  void Abort() noexcept override {
    if (finished_) return;
    finished_ = true;
    // The painter is ended first, since that still writes to the file; only then is the file
    // removed.
    if (painter_.isActive()) painter_.end();
    std::remove(pdfPath_.toLocal8Bit().constData());
  }

 private:
  QString pdfPath_;
  std::string title_;
  std::function<void()> abortCheck_;
  HandOver handOver_;
  std::unique_ptr<QTemporaryFile> spoolFile_;  // a queue's PDF, deleted with the job
  // Members are destroyed in reverse order, and this order matters: the target goes before the
  // painter it borrows, the painter before the printer it draws on, and the spool file after all
  // of them.
  QPrinter printer_;
  QPainter painter_;
  std::unique_ptr<PainterTarget> target_;
  DibImageCache dibImages_;
  bool finished_ = false;
};

struct DestFree {
  // cupsGetNamedDest returns a single destination, which CUPS frees as an array of one.
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

// The queue's default resolution as CUPS reports it (for a PPD queue, the PPD's DefaultResolution).
int QueueResolution(cups_dest_t* dest, cups_dinfo_t* info, const std::string& name) {
  // The default comes first; if the queue names none of the right type, the first entry of its
  // supported resolutions is used.
  ipp_attribute_t* attribute = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  if (!attribute || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION) {
    attribute = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  }
  if (!attribute || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION) {
    ThrowNotValid(name + " reports no resolution");
  }
  int yResolution = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int xResolution = ippGetResolution(attribute, 0, &yResolution, &units);
  // Dots per centimetre are converted to dots per inch: 118 * 2.54 = 299.72, rounded to 300.
  if (units == IPP_RES_PER_CM) xResolution = static_cast<int>(std::lround(xResolution * 2.54));
  if (xResolution <= 0) ThrowNotValid(name + " reports no resolution");
  return xResolution;
}

// Asks CUPS nothing when it is made. The first call of Geometry or StartJob looks up the queue, so
// an unknown name or paper shows up there as an exception. The answer is kept, so a job is drawn
// with the same geometry that was reported.
class SystemPrinter final : public PrinterBackend {
 public:
  SystemPrinter(std::string name, PageSetup setup) : name_(std::move(name)), setup_(std::move(setup)) {}

  std::string Name() const override { return name_; }
  PageGeometry Geometry() override { return Resolve().Geometry; }

  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    const Resolved& resolved = Resolve();
    auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/vignel-job-XXXXXX.pdf");
    if (!spool->open()) ThrowNotValid("cannot create a spool file: " + spool->errorString().toStdString());
    const QString path = spool->fileName();
    // Opening created the file and fixed its unique name. It is closed so that the PDF can be
    // written through the path, while the object stays responsible for deleting it.
    spool->close();
    // Name and media are captured as copies, so the job does not depend on this printer still
    // existing when it finishes.
    HandOver submit = [name = name_, media = resolved.Media](const QString& pdfPath,
                                                              const std::string& jobTitle) {
      cups_option_t* options = nullptr;
      int count = 0;
      // Each call may move the option array and returns the new count, so both values are carried
      // on to the next call.
      count = cupsAddOption("media", media.c_str(), count, &options);
      // The page is already at the paper's size and in device pixels: nothing is to be fitted.
      count = cupsAddOption("print-scaling", "none", count, &options);
      // The contents of the file are sent to the server during this call, so the spool file can be
      // deleted with the job afterwards.
      const int jobId = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), pdfPath.toLocal8Bit().constData(),
                                       jobTitle.empty() ? nullptr : jobTitle.c_str(), count, options);
      // Freed before the result is tested, because the throw below would skip it. A job id of 0
      // means failure.
      cupsFreeOptions(count, options);
      if (jobId == 0) ThrowNotValid(LastCupsError());
    };
    return std::make_unique<PdfPageJob>(resolved.Geometry, resolved.Paper, setup_.Orientation, path, title,
                                        abortCheck, std::move(submit), std::move(spool));
  }

 private:
  struct Resolved {
    PageGeometry Geometry;
    QPageSize Paper;
    std::string Media;  // the CUPS media name of the paper
  };

  // The result is stored only after every query has succeeded; after an exception the next call
  // starts again from the beginning.
  const Resolved& Resolve() {
    if (resolved_) return *resolved_;
    std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name_.c_str(), nullptr));
    if (!dest) ThrowNotValid(LastCupsError());
    std::unique_ptr<cups_dinfo_t, DestInfoFree> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) ThrowNotValid(LastCupsError());
    const int dpi = QueueResolution(dest.get(), info.get(), name_);

    cups_size_t media{};
    QPageSize paper = setup_.PaperSize;
    if (paper.isValid()) {
      const QSizeF millimetres = paper.size(QPageSize::Millimeter);
      // CUPS counts in hundredths of a millimetre, so A4 is asked for as 21000 x 29700.
      if (!cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest.get(), info.get(),
                                  static_cast<int>(std::lround(millimetres.width() * 100)),
                                  static_cast<int>(std::lround(millimetres.height() * 100)),
                                  CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
        ThrowNotValid(name_ + " has no paper " + paper.name().toStdString());
      }
    } else {
      if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
        ThrowNotValid(name_ + " reports no default paper");
      }
      // With no paper chosen, the queue's default is used; fuzzy matching turns a size close to a
      // standard one into that standard paper.
      paper = QPageSize(QSizeF(media.width / 100.0, media.length / 100.0), QPageSize::Millimeter, QString(),
                        QPageSize::FuzzyMatch);
    }
    // CUPS gives the margins of the paper held portrait, in hundredths of a millimetre; a landscape
    // page is that sheet turned a quarter counter-clockwise, its left edge the sheet's bottom.
    const double left = media.left / 2540.0, top = media.top / 2540.0;
    // There are 2540 hundredths of a millimetre in an inch, so a margin of 635 becomes 0.25.
    const double right = media.right / 2540.0, bottom = media.bottom / 2540.0;
    // QMarginsF takes left, top, right, bottom. If the portrait sheet has 0.5 inch at the bottom
    // and 0.25 elsewhere, the landscape page has its 0.5 on the left.
    const QMarginsF margins = setup_.Orientation == QPageLayout::Landscape
                                  ? QMarginsF(bottom, left, top, right)
                                  : QMarginsF(left, top, right, bottom);
    resolved_ = Resolved{MakeGeometry(paper, setup_.Orientation, dpi, margins), paper, media.media};
    return *resolved_;
  }

  std::string name_;
  PageSetup setup_;
  std::optional<Resolved> resolved_;
};

class PdfFilePrinter final : public PrinterBackend {
 public:
  // Works out the geometry at the fixed PDF resolution. Without a valid paper in the setup, Letter
  // is used.
  PdfFilePrinter(std::string fileName, const PageSetup& setup, const QMarginsF& marginsInches)
      : fileName_(std::move(fileName)),
        paper_(setup.PaperSize.isValid() ? setup.PaperSize : QPageSize(QPageSize::Letter)),
        orientation_(setup.Orientation),
        geometry_(MakeGeometry(paper_, orientation_, kPdfFileResolution, marginsInches)) {}
  // Takes the geometry as given. It has to suit the paper and orientation of the setup, because
  // the job takes the sheet from those and only resolution, offsets and printable size from the
  // geometry.
  PdfFilePrinter(std::string fileName, const PageSetup& setup, const PageGeometry& geometry)
      : fileName_(std::move(fileName)),
        paper_(setup.PaperSize.isValid() ? setup.PaperSize : QPageSize(QPageSize::Letter)),
        orientation_(setup.Orientation),
        geometry_(geometry) {}

  std::string Name() const override { return kPdfFilePrinterName; }
  PageGeometry Geometry() override { return geometry_; }
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    // With no hand-over and no spool file, the PDF under the given name is the result. A job that
    // is aborted removes the file of that name.
    return std::make_unique<PdfPageJob>(geometry_, paper_, orientation_, QString::fromStdString(fileName_),
                                        title, abortCheck, HandOver(), nullptr);
  }

 private:
  std::string fileName_;
  QPageSize paper_;
  QPageLayout::Orientation orientation_;
  // Must stay declared after the paper and the orientation, since the first constructor computes
  // it from those members.
  PageGeometry geometry_;
};

std::vector<std::string> CupsDestNames(bool defaultOnly) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (defaultOnly && !dests[i].is_default) continue;
    const std::string name = dests[i].name;
    // CUPS can list several instances of one queue under the same name; the name is kept once, in
    // the order of the list.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  cupsFreeDests(count, dests);
  return names;
}

}  // namespace

std::vector<std::string> SystemPrinterNames() { return CupsDestNames(false); }

// Gives an empty string when no destination is marked as the default, which
// MakeDefaultSystemPrinter turns into a null pointer.
std::string DefaultSystemPrinterName() {
  const std::vector<std::string> names = CupsDestNames(true);
  return names.empty() ? std::string() : names.front();
}

// Does not check that the queue exists; that comes out at the first use of the printer.
std::unique_ptr<PrinterBackend> MakeSystemPrinter(const std::string& name, const PageSetup& setup) {
  return std::make_unique<SystemPrinter>(name, setup);
}

// Callers must be ready for null, which means that there is no default queue.
std::unique_ptr<PrinterBackend> MakeDefaultSystemPrinter() {
  const std::string name = DefaultSystemPrinterName();
  if (name.empty()) return nullptr;
  return MakeSystemPrinter(name, PageSetup{});
}

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup,
                                                   const QMarginsF& marginsInches) {
  return std::make_unique<PdfFilePrinter>(fileName, setup, marginsInches);
}

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup,
                                                   const PageGeometry& geometry) {
  return std::make_unique<PdfFilePrinter>(fileName, setup, geometry);
}
