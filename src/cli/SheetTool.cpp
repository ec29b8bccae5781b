#include "SheetTool.h"

#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "graphics/Bitmap.h"
#include "codecs/BmpReader.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "graphics/Errors.h"
#include "printing/PageRecorder.h"
#include "PendingFile.h"
#include "graphics/PixelRows.h"
#include "PngFile.h"
#include "PrintLayout.h"
#include "QueueChoices.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"
#include "Vignel.h"
#include "codecs/BmpWriter.h"

namespace {

bool EndsWithIgnoringCase(const std::string& text, const std::string& lowerCaseSuffix) {
  if (text.size() < lowerCaseSuffix.size()) return false;
  return std::equal(lowerCaseSuffix.rbegin(), lowerCaseSuffix.rend(), text.rbegin(),
                    [](char suffixChar, char textChar) {
                      return suffixChar == ((textChar >= 'A' && textChar <= 'Z') ? textChar - 'A' + 'a' : textChar);
                    });
}

// A .png name gets PNG; anything else the Windows BMP writer. A failure names the file the user asked
// for, not its temporary.
void WritePicture(PixelRows& rows, const PendingFile& file) {
  try {
    if (EndsWithIgnoringCase(file.FinalName(), ".png")) {
      WritePngFile(file.TempName(), rows);
    } else {
      WriteBmpFile(file.TempName(), rows);
    }
  } catch (const EFCreateError&) {
    throw EFCreateError(file.FinalName());
  }
}

void WritePicture(const TBitmap& bitmap, const PendingFile& file) {
  BitmapRows rows(bitmap);
  WritePicture(rows, file);
}

// The named papers keep their standard size names, which is what a printer queue knows its media by.
QPageSize QtPaperSize(const PaperSize& paper) {
  struct Named {
    std::optional<PaperSize> Size;
    QPageSize::PageSizeId Id;
  };
  const Named named[] = {{ParsePaper("a4"), QPageSize::A4},
                         {ParsePaper("letter"), QPageSize::Letter},
                         {ParsePaper("legal"), QPageSize::Legal}};
  for (const Named& row : named) {
    if (row.Size == paper) return QPageSize(row.Id);
  }
  const double millimetres = static_cast<double>(Length::kUnitsPerMillimetre);
  return QPageSize(QSizeF(static_cast<double>(paper.Width.Units) / millimetres,
                          static_cast<double>(paper.Height.Units) / millimetres),
                   QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

PageSetup PageSetupFor(const SheetOptions& options) {
  PageSetup setup;
  setup.PaperSize = QtPaperSize(options.Paper);
  setup.Orientation = options.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  return setup;
}

// The queue the sheet goes to; empty when it goes to the default printer and there is none.
std::string QueueName(const SheetOptions& options) {
  return options.Destination == SheetDestination::NamedPrinter ? options.PrinterName : DefaultSystemPrinterName();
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

struct SheetDevice {
  std::unique_ptr<PrinterBackend> Backend;
  // Set for picture files: the page to write comes from here, drawn band by band as it is written.
  std::shared_ptr<RecordingLog> Recording;
};

SheetDevice OpenDevice(const SheetOptions& options, const std::string& outputName) {
  SheetDevice device;
  switch (options.Destination) {
    case SheetDestination::PngFile:
    case SheetDestination::BmpFile:
    case SheetDestination::PdfFile: {
      const std::optional<PageGeometry> geometry =
          FilePageGeometry(options.Paper, options.Margin, options.Dpi, options.Landscape);
      if (!geometry) throw Exception("The margins leave no printable area on the paper");
      if (options.Destination == SheetDestination::PdfFile) {
        device.Backend = MakePdfFilePrinter(outputName, PageSetupFor(options), *geometry);
      } else {
        device.Recording = std::make_shared<RecordingLog>();
        device.Backend = std::make_unique<RecordingPrinter>(*geometry, device.Recording, "vignelsheet");
      }
      break;
    }
    case SheetDestination::NamedPrinter:
    case SheetDestination::DefaultPrinter:
      // No back end at all is how TPrinter says there is no default printer.
      device.Backend = MakeQueueBackend(options);
      break;
  }
  return device;
}

}  // namespace

bool NamesAPictureFile(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name.find(".jp") != std::string::npos || name.find(".bmp") != std::string::npos;
}

std::string LayoutLine(int across, int rows, int cellWidth, int cellHeight, int dpiX, int dpiY) {
  char inches[64];
  std::snprintf(inches, sizeof inches, "%.2fx%.2f", static_cast<double>(cellWidth) / dpiX,
                static_cast<double>(cellHeight) / dpiY);
  const std::string dpi =
      dpiX == dpiY ? std::to_string(dpiX) : std::to_string(dpiX) + "x" + std::to_string(dpiY);
  return "across " + std::to_string(across) + ", rows " + std::to_string(rows) + ", cell " +
         std::to_string(cellWidth) + "x" + std::to_string(cellHeight) + " px (" + inches + " in), " +
         dpi + " dpi";
}

void RunVignelSheet(const SheetOptions& options, std::ostream& out, std::ostream& err) {
  if (options.ListOptions) {
    const std::string queue = QueueName(options);
    if (queue.empty()) throw EPrinter(kNoDefaultPrinter);
    out << PrinterOptionsListing(QueryPrinterOptions(queue));
    return;
  }
  // Every file is written under a temporary name first and all are renamed together at the end.
  std::unique_ptr<PendingFile> sheetFile;
  if (!options.OutputFile.empty()) sheetFile = std::make_unique<PendingFile>(options.OutputFile);
  std::unique_ptr<PendingFile> vignelFile;
  if (!options.VignelFile.empty()) vignelFile = std::make_unique<PendingFile>(options.VignelFile);

  SheetDevice device = OpenDevice(options, sheetFile ? sheetFile->TempName() : std::string());
  TPrinter printer(std::move(device.Backend));
  // A queue lists the job under this name, and some printers name their files by it.
  printer.Title = options.TestPage ? std::string("vignelsheet test page")
                                   : "vignelsheet " + std::filesystem::path(options.Picture).filename().string();

  std::string line;
  if (options.TestPage) {
    PrinterMetrics metrics;
    PrintTestPage(metrics, printer);
    line = "test page, printable area " + std::to_string(metrics.PageWidth) + "x" +
           std::to_string(metrics.PageHeight) + " px";
  } else {
    if (!NamesAPictureFile(options.Picture)) {
      err << "vignelsheet: warning: '" << options.Picture
          << "' is named neither as a JPEG nor as a BMP file; the placeholder picture is used\n";
    }
    PlainComposerHost host;
    host.FileName = options.Picture;
    host.Across = options.Across;
    host.Border = options.Border;
    host.Color = options.Color;
    host.RecolourBlack = options.Recolour;
    host.PrintBlank = options.Blank;

    ComposerState state;
    ComposeVignel(state, printer, host);
    if (vignelFile) WritePicture(*state.VignelBitmap, *vignelFile);

    const SheetGrid grid = DeviceSheetGrid(SheetGeometryOf(state), options.Across);
    PrintDeviceSheet(state, printer, options.Across);
    line = LayoutLine(options.Across, static_cast<int>(grid.Rows.size()), state.CellWidth,
                      state.CellHeight, state.DpiX, state.DpiY);
  }

  if (device.Recording) {
    if (device.Recording->Jobs.empty()) throw Exception("Nothing was printed");
    RecordedRows rows(device.Recording->Jobs.back().Page);
    WritePicture(rows, *sheetFile);
  }
  if (vignelFile) vignelFile->Commit();
  if (sheetFile) sheetFile->Commit();
  if (!options.Quiet) out << line << '\n';
}
