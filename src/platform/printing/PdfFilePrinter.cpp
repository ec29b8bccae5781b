#include "printing/SystemPrinter.h"

#include <utility>

#include "printing/PdfPage.h"

namespace {

class PdfFilePrinter final : public PrinterBackend {
 public:
  PdfFilePrinter(std::string fileName, const PageSetup& setup, const QMarginsF& marginsInches)
      : fileName_(std::move(fileName)),
        paper_(setup.PaperSize.isValid() ? setup.PaperSize : QPageSize(QPageSize::Letter)),
        orientation_(setup.Orientation),
        geometry_(MakeGeometry(paper_, orientation_, kPdfFileResolution, marginsInches)) {}
  PdfFilePrinter(std::string fileName, const PageSetup& setup, const PageGeometry& geometry)
      : fileName_(std::move(fileName)),
        paper_(setup.PaperSize.isValid() ? setup.PaperSize : QPageSize(QPageSize::Letter)),
        orientation_(setup.Orientation),
        geometry_(geometry) {}

  std::string Name() const override { return kPdfFilePrinterName; }
  PageGeometry Geometry() override { return geometry_; }
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override {
    return std::make_unique<PdfPageJob>(geometry_, paper_, orientation_, QString::fromStdString(fileName_),
                                        title, abortCheck, HandOver(), nullptr);
  }

 private:
  std::string fileName_;
  QPageSize paper_;
  QPageLayout::Orientation orientation_;
  PageGeometry geometry_;
};

}  // namespace

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup,
                                                   const QMarginsF& marginsInches) {
  return std::make_unique<PdfFilePrinter>(fileName, setup, marginsInches);
}

std::unique_ptr<PrinterBackend> MakePdfFilePrinter(const std::string& fileName, const PageSetup& setup,
                                                   const PageGeometry& geometry) {
  return std::make_unique<PdfFilePrinter>(fileName, setup, geometry);
}
