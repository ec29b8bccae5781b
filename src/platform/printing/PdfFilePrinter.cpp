#include "printing/SystemPrinter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "graphics/Errors.h"
#include "printing/PdfPage.h"
#include "writers/PendingFile.h"

namespace {

// Qt's PDF writer does not report failed writes: on a full disk it ends the page as if all was well
// and leaves a file cut short. A whole file ends with "startxref", the offset of its
// cross-reference table and "%%EOF", and that offset, counted by the writer as it went, holds the
// table only if every byte before it reached the file.
bool PdfIsWhole(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  constexpr off_t kTailBytes = 64;
  const off_t tailStart = status.st_size > kTailBytes ? status.st_size - kTailBytes : 0;
  std::string tail(static_cast<std::size_t>(status.st_size - tailStart), '\0');
  if (::pread(fd, tail.data(), tail.size(), tailStart) != static_cast<ssize_t>(tail.size()))
    return false;
  const std::size_t keyword = tail.rfind("startxref");
  if (keyword == std::string::npos || tail.find("%%EOF", keyword) == std::string::npos)
    return false;
  const long long tableOffset = std::strtoll(tail.c_str() + keyword + 9, nullptr, 10);
  if (tableOffset <= 0 || tableOffset >= status.st_size) return false;
  char table[4];
  return ::pread(fd, table, sizeof table, tableOffset) == 4 && std::memcmp(table, "xref", 4) == 0;
}

// Qt keeps the system's error to itself; what is left to say why the file is short is what the file
// system and the process limits show now.
[[noreturn]] void FailCutShort(const PendingFile& file) {
  struct statvfs space {};
  if (::fstatvfs(file.Descriptor(), &space) == 0 && space.f_bavail == 0) file.Fail(ENOSPC);
  struct rlimit sizeLimit {};
  struct stat status {};
  if (::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
      ::fstat(file.Descriptor(), &status) == 0 &&
      static_cast<rlim_t>(status.st_size) >= sizeLimit.rlim_cur) {
    file.Fail(EFBIG);
  }
  file.Fail("the PDF was cut short while it was written");
}

void CheckWhole(const PendingFile& file) {
  if (!PdfIsWhole(file.Descriptor())) FailCutShort(file);
}

PageGeometry GeometryOf(const FilePage& page) {
  const std::optional<PageGeometry> geometry = FilePageGeometry(page);
  if (!geometry) ThrowPrinterNotValid("the margins leave no printable area on the paper");
  return *geometry;
}

class PdfFilePrinter final : public PrinterBackend {
 public:
  // Each job to a file of its own beside fileName, or, with givenFile, the one job into it.
  PdfFilePrinter(std::string fileName, PendingFile* givenFile, const FilePage& page)
      : fileName_(std::move(fileName)),
        givenFile_(givenFile),
        paper_(QtPaperSize(page.Paper)),
        orientation_(page.Orientation),
        geometry_(GeometryOf(page)) {}

  std::string Name() const override { return kPdfFilePrinterName; }
  PageGeometry Geometry() override { return geometry_; }
  std::int64_t PrintCopyBytes(int width, int height) const override {
    return PdfPagePrintCopyBytes(width, height);
  }
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    if (givenFile_ != nullptr) {
      PendingFile* file = givenFile_;
      return StartPage(*file, title, abortCheck,
                       [file](const QString&, const std::string&) { CheckWhole(*file); });
    }
    // The job's file only appears under a name once it is whole, so an aborted job or a full disk
    // never costs the user an earlier file.
    auto file = std::make_shared<PendingFile>(fileName_);
    return StartPage(*file, title, abortCheck, [file](const QString&, const std::string&) {
      CheckWhole(*file);
      file->CommitAsNewFile();
    });
  }

 private:
  std::unique_ptr<PrintJob> StartPage(const PendingFile& file, const std::string& title,
                                      const std::function<void()>& abortCheck,
                                      HandOver finish) const {
    return std::make_unique<PdfPageJob>(geometry_, paper_, orientation_,
                                        QString::fromStdString(file.QtName()), title, abortCheck,
                                        std::move(finish), nullptr);
  }

  std::string fileName_;
  PendingFile* givenFile_ = nullptr;
  QPageSize paper_;
  QPageLayout::Orientation orientation_;
  PageGeometry geometry_;
};

}  // namespace

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName,
                                                   const FilePage& page) {
  return std::make_unique<PdfFilePrinter>(fileName, nullptr, page);
}

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(PendingFile& file, const FilePage& page) {
  return std::make_unique<PdfFilePrinter>(std::string(), &file, page);
}

FilePage FilePageOf(const PageSetup& setup, const QMarginsF& marginsInches, int dpi) {
  FilePage page;
  if (setup.PaperSize.isValid()) page.Paper = PaperOf(setup.PaperSize);
  page.Orientation = setup.Orientation;
  page.Margins = MarginsFromInches(marginsInches);
  page.Dpi = dpi;
  return page;
}

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName,
                                                   const PageSetup& setup,
                                                   const QMarginsF& marginsInches) {
  return MakePdfFilePrinter(fileName, FilePageOf(setup, marginsInches));
}
