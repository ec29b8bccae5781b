#include <cups/cups.h>
#include <cups/ppd.h>

#include <QDir>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "graphics/Errors.h"
#include "printing/CupsDest.h"
#include "printing/PdfPage.h"
#include "printing/SystemPrinter.h"

namespace {

std::string LastCupsError() {
  const char* message = cupsLastErrorString();
  return message ? message : "";
}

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

// The chosen resolution, else the queue's default (for a PPD queue, its DefaultResolution), else
// the first it supports.
Resolution QueueResolution(const CupsDest& queue, const std::string& chosen) {
  std::string keyword = chosen;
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

// The paper the job is for, with the margins CUPS gives it for the job's choices.
cups_size_t ChosenMedia(const CupsDest& queue, const PageSetup& setup) {
  cups_size_t media{};
  if (!setup.Media.empty()) {
    for (const CupsMedia& offered : QueueMedia(queue)) {
      if (offered.Keyword == setup.Media) return offered.Size;
    }
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                setup.Media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
      ThrowPrinterNotValid(queue.Queue + " has no paper " + setup.Media);
    }
    return media;
  }
  if (setup.PaperSize.isValid()) {
    const QSizeF millimetres = setup.PaperSize.size(QPageSize::Millimeter);
    if (!cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                static_cast<int>(std::lround(millimetres.width() * 100)),
                                static_cast<int>(std::lround(millimetres.height() * 100)),
                                CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
      ThrowPrinterNotValid(queue.Queue + " has no paper " + setup.PaperSize.name().toStdString());
    }
    return media;
  }
  if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                               CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
    ThrowPrinterNotValid(queue.Queue + " reports no default paper");
  }
  return media;
}

// libcups marks its PPD functions deprecated, but a PPD queue's own paper sizes are read nowhere
// else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct PpdFile {
  ~PpdFile() {
    if (ppd) ppdClose(ppd);
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
  ppd_file_t* ppd = nullptr;
};

// A PPD queue's paper in its own points. CUPS hands out PWG sizes (A4 as 210 x 297 mm) where the
// PPD may say otherwise (595 x 842 pt), and the PPD's numbers are what its filters draw on.
std::optional<SheetPoints> PpdSheet(const std::string& queue, const cups_size_t& media) {
  PpdFile file;
  const char* path = cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.c_str());
  if (path == nullptr) return std::nullopt;  // a queue without a PPD: IPP's numbers are its own
  file.path = path;
  file.ppd = ppdOpenFile(path);
  if (file.ppd == nullptr) return std::nullopt;
  const bool borderless =
      media.left == 0 && media.right == 0 && media.top == 0 && media.bottom == 0;
  const ppd_size_t* best = nullptr;
  double bestDistance = 0;
  for (int i = 0; i < file.ppd->num_sizes; ++i) {
    const ppd_size_t& size = file.ppd->sizes[i];
    const double widthHmm = size.width * 2540 / 72, lengthHmm = size.length * 2540 / 72;
    // CUPS matches PPD sizes to PWG sizes within a point or two.
    if (std::abs(widthHmm - media.width) > 100 || std::abs(lengthHmm - media.length) > 100)
      continue;
    const bool sizeBorderless =
        size.left == 0 && size.bottom == 0 && size.right == size.width && size.top == size.length;
    if (sizeBorderless != borderless) continue;
    const double distance = std::abs(size.left * 2540 / 72 - media.left) +
                            std::abs(size.bottom * 2540 / 72 - media.bottom) +
                            std::abs((size.width - size.right) * 2540 / 72 - media.right) +
                            std::abs((size.length - size.top) * 2540 / 72 - media.top);
    if (best == nullptr || distance < bestDistance) {
      best = &size;
      bestDistance = distance;
    }
  }
  if (best == nullptr) return std::nullopt;
  return SheetPoints{
      best->width, best->length, best->left, best->length - best->top, best->width - best->right,
      best->bottom};
}
#pragma GCC diagnostic pop

class SystemPrinter final : public PrinterBackend {
 public:
  SystemPrinter(std::string name, PageSetup setup)
      : name_(std::move(name)), setup_(std::move(setup)) {}

  std::string Name() const override { return name_; }
  PageGeometry Geometry() override { return Resolve().Geometry; }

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
      cups_option_t* cupsOptions = nullptr;
      int count = 0;
      for (const auto& [option, value] : options)
        count = cupsAddOption(option.c_str(), value.c_str(), count, &cupsOptions);
      // The page is already at the paper's size and in device pixels: nothing is to be fitted.
      count = cupsAddOption("print-scaling", "none", count, &cupsOptions);
      const int jobId =
          cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), pdfPath.toLocal8Bit().constData(),
                         jobTitle.empty() ? nullptr : jobTitle.c_str(), count, cupsOptions);
      cupsFreeOptions(count, cupsOptions);
      if (jobId == 0) ThrowPrinterNotValid(LastCupsError());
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
    const Resolution resolution = QueueResolution(queue, setup_.Resolution);
    const cups_size_t media = ChosenMedia(queue, setup_);
    const SheetPoints sheet =
        PpdSheet(name_, media)
            .value_or(SheetPoints{media.width * kPointsPerHmm, media.length * kPointsPerHmm,
                                  media.left * kPointsPerHmm, media.top * kPointsPerHmm,
                                  media.right * kPointsPerHmm, media.bottom * kPointsPerHmm});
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

std::unique_ptr<PrinterBackend> MakeDefaultSystemPrinter() {
  const std::string name = DefaultSystemPrinterName();
  if (name.empty()) return nullptr;
  return MakeSystemPrinter(name, PageSetup{});
}
