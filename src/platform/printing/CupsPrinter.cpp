#include <cups/cups.h>

#include <QDir>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "graphics/Errors.h"
#include "printing/CupsDest.h"
#include "printing/CupsPpd.h"
#include "printing/PdfPage.h"
#include "printing/QueueOptions.h"
#include "printing/SheetGeometry.h"
#include "printing/SystemPrinter.h"

namespace {

struct Resolution {
  int X = 0;
  int Y = 0;
};

// printer-resolution as a job would carry it ("600dpi", "1200x600dpi", "118dpcm"), in dots per
// inch.
std::optional<Resolution> ParseResolution(const std::string& keyword) {
  int x = 0, y = 0;
  char unit[16] = {};
  if (std::sscanf(keyword.c_str(), "%dx%d%15s", &x, &y, unit) != 3) {
    if (std::sscanf(keyword.c_str(), "%d%15s", &x, unit) != 2) return std::nullopt;
    y = x;
  }
  const std::string_view units = unit;
  if (units == "dpcm") {
    // 118 dots per centimetre is the 300 dpi of a printer that counts in centimetres.
    x = static_cast<int>((x * 254 + 50) / 100);
    y = static_cast<int>((y * 254 + 50) / 100);
  } else if (units != "dpi") {
    return std::nullopt;
  }
  if (x <= 0 || y <= 0) return std::nullopt;
  return Resolution{x, y};
}

// The chosen resolution; else the one the chosen (or default) print quality sets on a queue whose
// qualities set it, as on the queues CUPS makes for driverless printers, where draft is 300 dpi;
// else the queue's default (for a PPD queue, its DefaultResolution); else the first it supports.
Resolution QueueResolution(const CupsDest& queue, const QueuePpd* ppd, const PageSetup& setup) {
  std::string keyword = setup.Resolution;
  if (keyword.empty() && ppd != nullptr) keyword = ppd->QualityResolution(setup.PrintQuality);
  for (const char* source : {"default", "supported"}) {
    if (!keyword.empty()) break;
    ipp_attribute_t* attribute =
        std::string_view(source) == "default"
            ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                  "printer-resolution")
            : cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                    "printer-resolution");
    if (attribute && ippGetValueTag(attribute) == IPP_TAG_RESOLUTION) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int x = ippGetResolution(attribute, 0, &y, &units);
      keyword = ResolutionKeyword(x, y, units);
    }
  }
  const std::optional<Resolution> resolution = ParseResolution(keyword);
  if (!resolution) ThrowPrinterNotValid(queue.Queue + " reports no resolution");
  return *resolution;
}

class SystemPrinter final : public PrinterBackend {
 public:
  SystemPrinter(std::string name, PageSetup setup)
      : name_(std::move(name)), setup_(std::move(setup)) {}

  std::string Name() const override { return name_; }
  PageGeometry Geometry() override { return Resolve().Geometry; }
  std::int64_t PrintCopyBytes(int width, int height) const override {
    return PdfPagePrintCopyBytes(width, height);
  }

  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    const Resolved& resolved = Resolve();
    auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/vignel-job-XXXXXX.pdf");
    if (!spool->open())
      ThrowPrinterNotValid("cannot create a spool file: " + spool->errorString().toStdString());
    const QString path = spool->fileName();
    spool->close();
    HandOver submit = [name = name_, options = resolved.JobOptions](const QString& pdfPath,
                                                                    const std::string& jobTitle) {
      const CupsConnection connection;
      cups_option_t* cupsOptions = nullptr;
      int count = 0;
      for (const auto& [option, value] : options)
        count = cupsAddOption(option.c_str(), value.c_str(), count, &cupsOptions);
      // The page is already at the paper's size and in device pixels: nothing is to be fitted.
      count = cupsAddOption("print-scaling", "none", count, &cupsOptions);
      const int jobId =
          cupsPrintFile2(connection.Http(), name.c_str(), pdfPath.toLocal8Bit().constData(),
                         jobTitle.empty() ? nullptr : jobTitle.c_str(), count, cupsOptions);
      cupsFreeOptions(count, cupsOptions);
      if (jobId == 0) connection.Fail();
    };
    auto job = std::make_unique<PdfPageJob>(resolved.Geometry, resolved.Paper, setup_.Orientation,
                                            path, title, abortCheck, std::move(submit),
                                            std::move(spool), LandscapePage::TurnedOnSheet);
    job->SetExactPaper(resolved.PaperPoints);
    return job;
  }

 private:
  struct Resolved {
    PageGeometry Geometry;
    QPageSize Paper;
    QSizeF PaperPoints;  // held portrait
    std::vector<std::pair<std::string, std::string>> JobOptions;
  };

  // Read once, at the first question: a printer object stands for the queue as it was then.
  const Resolved& Resolve() {
    if (resolved_) return *resolved_;
    const CupsDest queue = OpenCupsDest(name_);
    const std::unique_ptr<QueuePpd> ppd = QueuePpd::Open(queue);
    const Resolution resolution = QueueResolution(queue, ppd.get(), setup_);
    const cups_size_t media = ChosenMedia(queue, setup_);
    const std::optional<SheetPoints> ppdSheet = ppd ? ppd->Sheet(media) : std::nullopt;
    const SheetPoints sheet = ppdSheet.value_or(SheetPoints{
        media.width * kPointsPerHmm, media.length * kPointsPerHmm, media.left * kPointsPerHmm,
        media.top * kPointsPerHmm, media.right * kPointsPerHmm, media.bottom * kPointsPerHmm});
    PageSetup jobSetup = setup_;
    if (jobSetup.Media.empty()) jobSetup.Media = media.media;
    // The PDF's page is the queue's own paper size, so that nothing on the way rounds it to
    // another.
    const QPageSize paper(
        QSizeF(sheet.Width / kPointsPerHmm / 100, sheet.Length / kPointsPerHmm / 100),
        QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    resolved_ = Resolved{MakeGeometry(sheet, setup_.Orientation, resolution.X, resolution.Y), paper,
                         QSizeF(sheet.Width, sheet.Length), SetupJobOptions(queue, jobSetup)};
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
