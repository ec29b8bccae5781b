#include "SheetTool.h"

#include <filesystem>
#include <string>

#include "Calibration.h"
#include "ComposerState.h"
#include "OutputNames.h"
#include "PictureSheets.h"
#include "QueueChoices.h"
#include "RunFiles.h"
#include "SheetDevice.h"
#include "TestPage.h"
#include "TestPageRulers.h"
#include "ToolComposerHost.h"
#include "colour/ColorProfile.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace {

// The queue --list-options lists: the named one, else the default.
std::string ListedQueue(const SheetOptions& options) {
  const std::string queue = options.Destination == SheetDestination::NamedPrinter
                                ? options.PrinterName
                                : DefaultSystemPrinterName();
  if (queue.empty()) throw EPrinter(kNoDefaultPrinter);
  return queue;
}

// A queue lists the job under this name, and some printers name their files by it.
std::string JobTitle(const SheetOptions& options) {
  if (options.TestPage) return "vignelsheet test page";
  std::string title = "vignelsheet " + std::filesystem::path(options.Picture).filename().string();
  if (options.Pictures.size() > 1)
    title += " and " + std::to_string(options.Pictures.size() - 1) + " more";
  return title;
}

// Prints the test page and returns its lines: the printable area and where the cross must land.
std::string PrintToolTestPage(const SheetOptions& options, SheetDevice& device,
                              const ToolProgress& progress) {
  TPrinter& printer = device.Printer();
  PrinterMetrics metrics;
  PrintTestPage(metrics, printer, ExtrasOf(options, &printer));
  device.WriteEndedJob(progress);
  const HDC handle = printer.Handle();
  const int dpiX = GetDeviceCaps(handle, LOGPIXELSX);
  const int dpiY = GetDeviceCaps(handle, LOGPIXELSY);
  return "test page, printable area " + std::to_string(metrics.PageWidth) + "x" +
         std::to_string(metrics.PageHeight) + " px\n" + CrossPositionLine(metrics, dpiX, dpiY) +
         "\n" + RulerLengthsLine(RulersFor(metrics, dpiX, dpiY));
}

}  // namespace

void RunVignelSheet(const SheetOptions& options, std::ostream& out, std::ostream& err,
                    const ToolProgress& progress) {
  if (options.ListOptions) {
    WriteOutput(out, PrinterOptionsListing(QueryPrinterOptions(ListedQueue(options))));
    return;
  }
  RefuseOverwritingOneself(options);
  RunFiles files;
  PendingFile* sheetFile = options.OutputFile.empty() ? nullptr : &files.Add(options.OutputFile);
  PendingFile* vignelFile = options.VignelFile.empty() ? nullptr : &files.Add(options.VignelFile);
  SheetDevice device(options, files, sheetFile);
  device.Printer().Title = JobTitle(options);

  ToolComposerHost host(options, files, err);
  // A picture whose colour profile cannot be used is read as sRGB; the user hears of it here.
  const ScopedProfileWarnings profileWarnings(
      [&err](const std::string& message) { err << "vignelsheet: warning: " << message << '\n'; });
  const std::string line =
      options.TestPage ? PrintToolTestPage(options, device, progress)
                       : PrintPictureSheets(options, device, host, vignelFile, err, progress);
  // Every file is whole on disk before the line and the list of files go out, and they go out
  // before the files take their names, so that a run that cannot report leaves none.
  files.CloseAll();
  if (!options.Quiet) WriteOutput(out, line + '\n' + WrittenFilesList(files.Names()));
  files.CommitAll();
  if (device.WritesPictureFiles()) {
    const auto pages = static_cast<std::size_t>(device.Pages());
    WarnOfEarlierPages(NumberedFilesPast(options.OutputFile, pages), pages, err);
  }
  // Kept only once the run has printed with it, so a calibration that cannot print is not kept.
  if (options.SaveCalibration) {
    const PrintExtras extras = ExtrasOf(options, &device.Printer());
    KeepCalibration(RunQueue(options), PrinterCalibration{extras.Offset, extras.Scale});
  }
}
