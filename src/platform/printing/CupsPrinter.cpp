#include "printing/SystemPrinter.h"

#include <cups/cups.h>

#include <QDir>
#include <QTemporaryFile>

#include <cmath>
#include <optional>
#include <utility>

#include "graphics/Errors.h"
#include "printing/PdfPage.h"

namespace {

std::string LastCupsError() {
  const char* message = cupsLastErrorString();
  return message ? message : "";
}

// cupsGetNamedDest fails alike for a queue the scheduler does not know and for a scheduler that
// cannot be reached, and then says the queue does not exist; only a connection tells them apart.
std::string WhyNoQueue() {
  const std::string server = cupsServer();
  http_t* connection =
      httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  // errno is not kept reliably through httpConnect2's retries, so no reason is guessed from it.
  if (connection == nullptr) return "cannot reach the printing system (CUPS) at " + server;
  httpClose(connection);
  return LastCupsError();
}

struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

// The queue's default resolution as CUPS reports it (for a PPD queue, the PPD's DefaultResolution).
int QueueResolution(cups_dest_t* dest, cups_dinfo_t* info, const std::string& name) {
  ipp_attribute_t* attribute = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  if (!attribute || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION) {
    attribute = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  }
  if (!attribute || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION) {
    ThrowPrinterNotValid(name + " reports no resolution");
  }
  int yResolution = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int xResolution = ippGetResolution(attribute, 0, &yResolution, &units);
  if (units == IPP_RES_PER_CM) xResolution = static_cast<int>(std::lround(xResolution * 2.54));
  if (xResolution <= 0) ThrowPrinterNotValid(name + " reports no resolution");
  return xResolution;
}

class SystemPrinter final : public PrinterBackend {
 public:
  SystemPrinter(std::string name, PageSetup setup) : name_(std::move(name)), setup_(std::move(setup)) {}

  std::string Name() const override { return name_; }
  PageGeometry Geometry() override { return Resolve().Geometry; }

  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    const Resolved& resolved = Resolve();
    auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/vignel-job-XXXXXX.pdf");
    if (!spool->open()) ThrowPrinterNotValid("cannot create a spool file: " + spool->errorString().toStdString());
    const QString path = spool->fileName();
    spool->close();
    HandOver submit = [name = name_, media = resolved.Media](const QString& pdfPath,
                                                              const std::string& jobTitle) {
      cups_option_t* options = nullptr;
      int count = 0;
      count = cupsAddOption("media", media.c_str(), count, &options);
      // The page is already at the paper's size and in device pixels: nothing is to be fitted.
      count = cupsAddOption("print-scaling", "none", count, &options);
      const int jobId = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), pdfPath.toLocal8Bit().constData(),
                                       jobTitle.empty() ? nullptr : jobTitle.c_str(), count, options);
      cupsFreeOptions(count, options);
      if (jobId == 0) ThrowPrinterNotValid(LastCupsError());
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

  const Resolved& Resolve() {
    if (resolved_) return *resolved_;
    std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name_.c_str(), nullptr));
    if (!dest) ThrowPrinterNotValid(WhyNoQueue());
    std::unique_ptr<cups_dinfo_t, DestInfoFree> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) ThrowPrinterNotValid(LastCupsError());
    const int dpi = QueueResolution(dest.get(), info.get(), name_);

    cups_size_t media{};
    QPageSize paper = setup_.PaperSize;
    if (paper.isValid()) {
      const QSizeF millimetres = paper.size(QPageSize::Millimeter);
      if (!cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest.get(), info.get(),
                                  static_cast<int>(std::lround(millimetres.width() * 100)),
                                  static_cast<int>(std::lround(millimetres.height() * 100)),
                                  CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
        ThrowPrinterNotValid(name_ + " has no paper " + paper.name().toStdString());
      }
    } else {
      if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
        ThrowPrinterNotValid(name_ + " reports no default paper");
      }
      paper = QPageSize(QSizeF(media.width / 100.0, media.length / 100.0), QPageSize::Millimeter, QString(),
                        QPageSize::FuzzyMatch);
    }
    // CUPS gives the margins of the paper held portrait, in hundredths of a millimetre; a landscape
    // page is that sheet turned a quarter counter-clockwise, its left edge the sheet's bottom.
    const double left = media.left / 2540.0, top = media.top / 2540.0;
    const double right = media.right / 2540.0, bottom = media.bottom / 2540.0;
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

}  // namespace

std::unique_ptr<PrinterBackend> MakeSystemPrinter(const std::string& name, const PageSetup& setup) {
  return std::make_unique<SystemPrinter>(name, setup);
}

std::unique_ptr<PrinterBackend> MakeDefaultSystemPrinter() {
  const std::string name = DefaultSystemPrinterName();
  if (name.empty()) return nullptr;
  return MakeSystemPrinter(name, PageSetup{});
}
