#include "SheetDevice.h"

#include <string>

#include "CommandLine.h"
#include "OutputKinds.h"
#include "OutputNames.h"
#include "QueueChoices.h"
#include "RunFiles.h"
#include "graphics/Errors.h"
#include "graphics/PaperRows.h"
#include "printing/PageRecorder.h"
#include "printing/SystemPrinter.h"
#include "writers/BmpWriter.h"
#include "writers/JpegWriter.h"

namespace {

// The page of a file output: the same page, from the same builder, as the window's "Print to File
// (PDF)" makes of the same paper, margins and resolution.
FilePage FilePageFor(const SheetOptions& options) {
  return FilePage{options.Paper, options.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                  UniformMargins(options.Margin), options.Dpi};
}

// The queue the sheet goes to; empty when it goes to the default printer and there is none.
std::string QueueName(const SheetOptions& options) {
  return options.Destination == SheetDestination::NamedPrinter ? options.PrinterName
                                                               : DefaultSystemPrinterName();
}

// A queue prints with its own defaults unless the command line chose something; what it chose must
// be among the queue's choices and agree with each other, or nothing is printed.
std::unique_ptr<PrinterBackend> MakeQueueBackend(const SheetOptions& options) {
  const std::string queue = QueueName(options);
  if (queue.empty()) return nullptr;
  if (!ChoosesQueueSetup(options)) return MakeSystemPrinter(queue);
  const PageSetup setup = QueuePageSetup(options, queue, QueryPrinterOptions(queue));
  const std::string refusal = CheckPageSetup(queue, setup);
  if (!refusal.empty()) throw Exception(refusal);
  return MakeSystemPrinter(queue, setup);
}

// The BMP format cannot hold more than 4 GiB; a sheet that would need more is refused before
// anything is drawn.
void RefuseOversizedBmp(const PageGeometry& page, const std::string& outputName) {
  const std::uint64_t bytes = BmpFileBytes(page.PhysicalWidth, page.PhysicalHeight);
  if (bytes <= kMaxBmpFileBytes) return;
  throw Exception("The sheet is too large for a BMP file: " + std::to_string(page.PhysicalWidth) +
                  " x " + std::to_string(page.PhysicalHeight) + " pixels take " +
                  std::to_string(bytes) +
                  " bytes, and a BMP file holds at most 4 GiB (4294967295 bytes); write " +
                  outputName + " at a lower --dpi, or as PNG or PDF");
}

void RefuseOversizedJpeg(const PageGeometry& page, const std::string& outputName) {
  if (page.PhysicalWidth <= kMaxJpegSide && page.PhysicalHeight <= kMaxJpegSide) return;
  throw Exception("The sheet is too large for a JPEG file: " + std::to_string(page.PhysicalWidth) +
                  " x " + std::to_string(page.PhysicalHeight) + " pixels, and a JPEG is at most " +
                  std::to_string(kMaxJpegSide) + " pixels a side; write " + outputName +
                  " at a lower --dpi, or as PNG, TIFF or PDF");
}

}  // namespace

SheetDevice::SheetDevice(const SheetOptions& options, RunFiles& files, PendingFile* sheetFile)
    : options_(options), files_(files), firstFile_(sheetFile) {
  std::unique_ptr<PrinterBackend> backend;
  const FilePage page = FilePageFor(options);
  if (options.Destination == SheetDestination::PdfFile) {
    backend = MakePdfFilePrinter(*firstFile_, page);
  } else if (const OutputKind* kind = OutputKindFor(options.Destination)) {
    pictureKind_ = kind;
    const std::optional<PageGeometry> geometry = FilePageGeometry(page);
    if (!geometry) throw Exception("The margins leave no printable area on the paper");
    if (options.Destination == SheetDestination::BmpFile)
      RefuseOversizedBmp(*geometry, options.OutputFile);
    if (options.Destination == SheetDestination::JpegFile)
      RefuseOversizedJpeg(*geometry, options.OutputFile);
    paper_ = *geometry;
    recording_ = std::make_shared<RecordingLog>();
    backend = std::make_unique<RecordingPrinter>(*geometry, recording_, "vignelsheet");
  } else {
    // No back end at all is how TPrinter says there is no default printer.
    backend = MakeQueueBackend(options);
  }
  printer_.SetBackend(std::move(backend));
}

SheetDevice::~SheetDevice() = default;

void SheetDevice::ExpectPages(std::size_t pages) const {
  if (recording_) RefuseLaterPagesOnOneFile(options_, pages, files_);
}

void SheetDevice::StartPage() {
  if (document_) {
    printer_.NewPage();
  } else {
    document_.emplace(printer_);
  }
}

void SheetDevice::EndPage(const ToolProgress& progress) {
  ++pages_;
  if (!recording_) return;
  document_->End();
  document_.reset();
  WriteRecordedPage(progress);
}

void SheetDevice::Finish() {
  if (document_) {
    document_->End();
    document_.reset();
  }
  if (pages_ == 0) throw Exception("Nothing was printed");
}

void SheetDevice::WriteEndedJob(const ToolProgress& progress) {
  if (!recording_) return;
  ++pages_;
  WriteRecordedPage(progress);
}

void SheetDevice::WriteRecordedPage(const ToolProgress& progress) {
  if (recording_->Jobs.empty()) throw Exception("Nothing was printed");
  PendingFile& file =
      pages_ == 1
          ? *firstFile_
          : files_.Add(NumberedFileName(options_.OutputFile, static_cast<std::size_t>(pages_)),
                       lastPageFile_);
  lastPageFile_ = &file;
  {
    RecordedRows area(recording_->Jobs.front().Page);
    PaperRows rows(area, paper_.PhysicalWidth, paper_.PhysicalHeight, paper_.OffsetX,
                   paper_.OffsetY);
    ReportedRows reported(rows, StageSteps(progress, "writing the sheet"));
    pictureKind_->Write(file, reported, {paper_.DpiX, paper_.DpiY});
  }
  // Its descriptor goes, whatever the number of pages; its temporary stays until the run ends.
  file.Close();
  // The page is written: its drawing, and the vignels it holds, go.
  recording_->Jobs.pop_front();
}
