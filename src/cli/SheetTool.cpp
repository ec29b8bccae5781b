#include "SheetTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "CellCompose.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PngFile.h"
#include "PrintLayout.h"
#include "PrintSheet.h"
#include "QueueChoices.h"
#include "SoftPrint.h"
#include "TestPage.h"
#include "codecs/BmpReader.h"
#include "codecs/BmpWriter.h"
#include "codecs/PendingFile.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/PixelRows.h"
#include "printing/PageRecorder.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace {

bool EndsWithIgnoringCase(const std::string& text, const std::string& lowerCaseSuffix) {
  if (text.size() < lowerCaseSuffix.size()) return false;
  return std::equal(
      lowerCaseSuffix.rbegin(), lowerCaseSuffix.rend(), text.rbegin(),
      [](char suffixChar, char textChar) {
        return suffixChar ==
               ((textChar >= 'A' && textChar <= 'Z') ? textChar - 'A' + 'a' : textChar);
      });
}

// A .png name gets PNG; anything else the Windows BMP writer.
void WritePicture(PixelRows& rows, PendingFile& file) {
  if (EndsWithIgnoringCase(file.FinalName(), ".png")) {
    WritePng(file, rows);
  } else {
    WriteBmp(file, rows);
  }
}

void WritePicture(const TBitmap& bitmap, PendingFile& file) {
  BitmapRows rows(bitmap);
  WritePicture(rows, file);
}

// The named papers keep their standard size names, which is what a printer queue knows its media
// by.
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

struct SheetDevice {
  std::unique_ptr<PrinterBackend> Backend;
  // Set for picture files: the page to write comes from here, drawn band by band as it is written.
  std::shared_ptr<RecordingLog> Recording;
};

// The BMP format cannot hold more than 4 GiB; a sheet that would need more is refused before
// anything is drawn.
void RefuseOversizedBmp(const PageGeometry& page, const std::string& outputName) {
  const std::uint64_t bytes = BmpFileBytes(page.PageWidth, page.PageHeight);
  if (bytes <= kMaxBmpFileBytes) return;
  throw Exception("The sheet is too large for a BMP file: " + std::to_string(page.PageWidth) +
                  " x " + std::to_string(page.PageHeight) + " pixels take " +
                  std::to_string(bytes) +
                  " bytes, and a BMP file holds at most 4 GiB (4294967295 bytes); write " +
                  outputName + " at a lower --dpi, or as PNG or PDF");
}

SheetDevice OpenDevice(const SheetOptions& options, PendingFile* sheetFile) {
  SheetDevice device;
  switch (options.Destination) {
    case SheetDestination::PngFile:
    case SheetDestination::BmpFile:
    case SheetDestination::PdfFile: {
      const std::optional<PageGeometry> geometry =
          FilePageGeometry(options.Paper, options.Margin, options.Dpi, options.Landscape);
      if (!geometry) throw Exception("The margins leave no printable area on the paper");
      if (options.Destination == SheetDestination::PdfFile) {
        device.Backend = MakePdfFilePrinter(*sheetFile, PageSetupFor(options), *geometry);
      } else {
        if (options.Destination == SheetDestination::BmpFile)
          RefuseOversizedBmp(*geometry, options.OutputFile);
        device.Recording = std::make_shared<RecordingLog>();
        device.Backend =
            std::make_unique<RecordingPrinter>(*geometry, device.Recording, "vignelsheet");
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

// The page cuts such vignels off at its bottom edge: the sheet is one row of their tops.
std::string CutOffWarning(const ComposerState& state) {
  char text[160];
  std::snprintf(text, sizeof text,
                "vignelsheet: warning: vignels are %.2f in tall; the printable height is %.2f in",
                static_cast<double>(state.VignelHeight) / state.DpiY,
                static_cast<double>(state.PageHeight) / state.DpiY);
  return text;
}

// Two names of one file: the same inode, or, for a file not there yet, the same place once links
// and dots are resolved.
bool SameFile(const std::string& first, const std::string& second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  const bool firstExists = ::stat(first.c_str(), &firstStatus) == 0;
  const bool secondExists = ::stat(second.c_str(), &secondStatus) == 0;
  if (firstExists && secondExists)
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
  if (firstExists != secondExists) return false;
  std::error_code ignored;
  return std::filesystem::weakly_canonical(first, ignored) ==
         std::filesystem::weakly_canonical(second, ignored);
}

// An output that is also an input, or both outputs one file, would lose one of them.
void RefuseOverwritingOneself(const SheetOptions& options) {
  const bool picture = !options.TestPage && !options.Picture.empty();
  if (!options.OutputFile.empty() && picture && SameFile(options.OutputFile, options.Picture))
    throw Exception("--output " + options.OutputFile +
                    " is the picture itself; the sheet would replace it");
  if (!options.VignelFile.empty() && picture && SameFile(options.VignelFile, options.Picture))
    throw Exception("--vignel " + options.VignelFile +
                    " is the picture itself; the vignel would replace it");
  if (!options.OutputFile.empty() && !options.VignelFile.empty() &&
      SameFile(options.OutputFile, options.VignelFile))
    throw Exception("--output and --vignel name the same file, " + options.OutputFile);
}

// Why fileName cannot be read as a picture, for a reader that did not say.
std::string WhyNotReadable(const std::string& fileName) {
  struct stat status {};
  if (::stat(fileName.c_str(), &status) != 0) return SystemReason(errno);
  if (S_ISDIR(status.st_mode)) return "is a directory";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  if (::access(fileName.c_str(), R_OK) != 0) return SystemReason(errno);
  return "";
}

// The composition's failures, told as the tool's user needs them: why a file could not be opened,
// and which bitmap is too large or has no pixels, where the window keeps the bare messages.
// Returns the number of vignels across.
int ComposeForTheTool(ComposerState& state, TPrinter& printer, ComposerHost& host,
                      const SheetOptions& options) {
  try {
    if (!options.CellGiven) {
      ComposeVignel(state, printer, host);
      return options.Across;
    }
    return ComposeCellVignel(
        state, printer, host,
        static_cast<int>(
            LengthToPixels(options.Cell.Width, GetDeviceCaps(printer.Handle(), LOGPIXELSX))),
        static_cast<int>(
            LengthToPixels(options.Cell.Height, GetDeviceCaps(printer.Handle(), LOGPIXELSY))));
  } catch (const EFOpenError& error) {
    if (!error.Reason().empty()) throw;
    throw EFOpenError(options.Picture, WhyNotReadable(options.Picture));
  } catch (const EDivByZero&) {
    if (state.SourceWidth > 0 && state.SourceHeight > 0 && state.CellHeight == 0) {
      throw Exception("The picture is " + std::to_string(state.SourceWidth) + " x " +
                      std::to_string(state.SourceHeight) + " pixels: at " +
                      std::to_string(options.Across) + " across its vignels would be " +
                      std::to_string(state.CellWidth) + " pixels wide and 0 pixels tall");
    }
    throw;
  } catch (const EInvalidGraphic& error) {
    const std::string message = error.what();
    if (message.rfind("Picture too large", 0) != 0) throw;
    // The picture's own size is set once it has been read, so a failure before that was the
    // picture's.
    if (state.SourceWidth == 0 && state.SourceHeight == 0)
      throw EInvalidGraphic(message + " (the picture)");
    throw EInvalidGraphic(message + " (the vignel, from a picture of " +
                          std::to_string(state.SourceWidth) + " x " +
                          std::to_string(state.SourceHeight) + " pixels)");
  }
}

}  // namespace

std::string ToolMessage(const std::exception& error) {
  // The window shows only the number; here there is room for what libjpeg says it means.
  if (const auto* jpegError = dynamic_cast<const EJPEG*>(&error)) {
    if (jpegError->LibraryText().empty()) return error.what();
    return std::string(error.what()) + ": " + jpegError->LibraryText();
  }
  const auto* fileError = dynamic_cast<const EFileError*>(&error);
  if (fileError == nullptr || fileError->Reason().empty()) return error.what();
  return std::string(error.what()) + ": " + fileError->Reason();
}

void WriteOutput(std::ostream& out, const std::string& text) {
  errno = 0;
  out << text;
  out.flush();
  if (!out) {
    throw Exception("Cannot write to standard output: " + SystemReason(errno != 0 ? errno : EIO));
  }
}

std::string LayoutLine(int across, int rows, int cellWidth, int cellHeight, int dpiX, int dpiY) {
  char inches[64];
  std::snprintf(inches, sizeof inches, "%.2fx%.2f", static_cast<double>(cellWidth) / dpiX,
                static_cast<double>(cellHeight) / dpiY);
  const std::string dpi =
      dpiX == dpiY ? std::to_string(dpiX) : std::to_string(dpiX) + "x" + std::to_string(dpiY);
  return "across " + std::to_string(across) + ", rows " + std::to_string(rows) + ", cell " +
         std::to_string(cellWidth) + "x" + std::to_string(cellHeight) + " px (" + inches +
         " in), " + dpi + " dpi";
}

void RunVignelSheet(const SheetOptions& options, std::ostream& out, std::ostream& err) {
  if (options.ListOptions) {
    const std::string queue = QueueName(options);
    if (queue.empty()) throw EPrinter(kNoDefaultPrinter);
    WriteOutput(out, PrinterOptionsListing(QueryPrinterOptions(queue)));
    return;
  }
  RefuseOverwritingOneself(options);
  // Every file is written under a temporary name first and all are renamed together at the end.
  std::unique_ptr<PendingFile> sheetFile;
  if (!options.OutputFile.empty()) sheetFile = std::make_unique<PendingFile>(options.OutputFile);
  std::unique_ptr<PendingFile> vignelFile;
  if (!options.VignelFile.empty()) vignelFile = std::make_unique<PendingFile>(options.VignelFile);

  SheetDevice device = OpenDevice(options, sheetFile.get());
  TPrinter printer(std::move(device.Backend));
  // A queue lists the job under this name, and some printers name their files by it.
  printer.Title = options.TestPage
                      ? std::string("vignelsheet test page")
                      : "vignelsheet " + std::filesystem::path(options.Picture).filename().string();

  const PrintExtras extras = ExtrasOf(options);
  std::string line;
  if (options.TestPage) {
    PrinterMetrics metrics;
    PrintTestPage(metrics, printer, extras);
    const HDC handle = printer.Handle();
    const int dpiX = GetDeviceCaps(handle, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(handle, LOGPIXELSY);
    line = "test page, printable area " + std::to_string(metrics.PageWidth) + "x" +
           std::to_string(metrics.PageHeight) + " px\n" + CrossPositionLine(metrics, dpiX, dpiY);
  } else {
    PlainComposerHost host;
    host.PictureKinds = PictureKindRule::ByContent;
    host.FileName = options.Picture;
    host.Across = options.Across;
    host.Border = options.Border;
    host.Color = options.Color;
    host.RecolourBlack = options.Recolour;
    host.PrintBlank = options.Blank;

    ComposerState state;
    const int across = ComposeForTheTool(state, printer, host, options);
    if (state.VignelHeight > state.PageHeight) err << CutOffWarning(state) << '\n';
    if (vignelFile) WritePicture(*state.VignelBitmap, *vignelFile);

    // Said before the sheet goes to the printer; warnings are not layout lines, so --quiet leaves
    // them on.
    if (!options.Blank) {
      const std::optional<std::string> soft =
          SoftPrintWarning(options.Picture, state.SourceWidth, state.SourceHeight,
                           state.VignelWidth, state.VignelHeight, state.DpiX, state.DpiY);
      if (soft) err << "vignelsheet: warning: " << *soft << std::endl;
    }
    const SheetGrid grid = DeviceSheetGrid(SheetGeometryOf(state), across);
    PrintDeviceSheet(state, printer, across, extras);
    line = LayoutLine(across, static_cast<int>(grid.Rows.size()), state.CellWidth, state.CellHeight,
                      state.DpiX, state.DpiY);
  }

  if (device.Recording) {
    if (device.Recording->Jobs.empty()) throw Exception("Nothing was printed");
    RecordedRows rows(device.Recording->Jobs.back().Page);
    WritePicture(rows, *sheetFile);
  }
  // The line goes out before the files take their names, so that a run that cannot report leaves
  // none.
  if (!options.Quiet) WriteOutput(out, line + '\n');
  if (vignelFile) vignelFile->Commit();
  if (sheetFile) sheetFile->Commit();
}
