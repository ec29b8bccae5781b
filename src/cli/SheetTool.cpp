#include "SheetTool.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "PrintLayout.h"
#include "PrintSheet.h"
#include "QueueChoices.h"
#include "SoftPrint.h"
#include "TestPage.h"
#include "codecs/BmpReader.h"
#include "codecs/BmpWriter.h"
#include "codecs/ColorProfile.h"
#include "codecs/JpegWriter.h"
#include "codecs/PendingFile.h"
#include "codecs/PngWriter.h"
#include "codecs/TiffWriter.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/PaperRows.h"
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

// By the name: .png, .tif or .tiff, .jpg or .jpeg; anything else the Windows BMP writer.
void WritePicture(PixelRows& rows, PendingFile& file, const PictureResolution& resolution) {
  const std::string& name = file.FinalName();
  if (EndsWithIgnoringCase(name, ".png")) {
    WritePng(file, rows, resolution);
  } else if (EndsWithIgnoringCase(name, ".tif") || EndsWithIgnoringCase(name, ".tiff")) {
    WriteTiff(file, rows, resolution);
  } else if (EndsWithIgnoringCase(name, ".jpg") || EndsWithIgnoringCase(name, ".jpeg")) {
    WriteJpeg(file, rows, resolution);
  } else {
    WriteBmp(file, rows, resolution);
  }
}

void WritePicture(const TBitmap& bitmap, PendingFile& file, const PictureResolution& resolution) {
  BitmapRows rows(bitmap);
  WritePicture(rows, file, resolution);
}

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

struct SheetDevice {
  std::unique_ptr<PrinterBackend> Backend;
  // Set for picture files: the page to write comes from here, drawn band by band as it is written,
  // at its place on the whole paper.
  std::shared_ptr<RecordingLog> Recording;
  PageGeometry Paper;
};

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

SheetDevice OpenDevice(const SheetOptions& options, PendingFile* sheetFile) {
  SheetDevice device;
  switch (options.Destination) {
    case SheetDestination::PngFile:
    case SheetDestination::BmpFile:
    case SheetDestination::TiffFile:
    case SheetDestination::JpegFile:
    case SheetDestination::PdfFile: {
      const FilePage page = FilePageFor(options);
      if (options.Destination == SheetDestination::PdfFile) {
        device.Backend = MakePdfFilePrinter(*sheetFile, page);
      } else {
        const std::optional<PageGeometry> geometry = FilePageGeometry(page);
        if (!geometry) throw Exception("The margins leave no printable area on the paper");
        if (options.Destination == SheetDestination::BmpFile)
          RefuseOversizedBmp(*geometry, options.OutputFile);
        if (options.Destination == SheetDestination::JpegFile)
          RefuseOversizedJpeg(*geometry, options.OutputFile);
        device.Paper = *geometry;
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

// The file a name leads to, whether or not it is there yet: made absolute, each symbolic link
// replaced by where it points (a dangling one names the file a write through it creates), and the
// links and dots of its folders resolved. Empty when that cannot be told.
std::filesystem::path ResolvedTarget(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  // As many links as the kernel follows in one name; a loop ends as a name that cannot be resolved.
  for (int hop = 0; hop < 40 && !error; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    const fs::path target = fs::read_symlink(path, error);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  if (error) return {};
  path = fs::weakly_canonical(path, error);
  return error ? fs::path() : path;
}

// Two names of one file: the same inode where both are there, else the same resolved target, so
// that "v.png", "./v.png", its absolute name, "../w/v.png" and a link to it are one file.
bool SameFile(const std::string& first, const std::string& second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  if (::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0)
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
  const std::filesystem::path firstTarget = ResolvedTarget(first);
  return !firstTarget.empty() && firstTarget == ResolvedTarget(second);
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

// The tool's side of the composition: the command line's options, and the recoloured picture kept
// under a temporary name in the current folder until the run has succeeded, when Commit gives it
// its name, "a.bmp". It never replaces the picture it was made from, nor a file the run writes.
class ToolComposerHost : public PlainComposerHost {
 public:
  ToolComposerHost(const SheetOptions& options, std::ostream& err) : options_(options), err_(err) {
    PictureKinds = PictureKindRule::ByContent;
    FileName = options.Picture;
    Across = options.Across;
    Border = options.Border;
    Color = options.Color;
    RecolourBlack = options.Recolour;
    PrintBlank = options.Blank;
  }

  void SaveRecolouredPicture(const TBitmap& picture) override {
    PlainComposerHost::SaveRecolouredPicture(picture);
    recoloured_.reset();
    const std::string clash = Clash();
    if (!clash.empty()) {
      err_ << "vignelsheet: warning: " << kRecolouredPictureFile << " is " << clash
           << "; the recoloured picture is not saved" << std::endl;
      return;
    }
    recoloured_ = std::make_unique<PendingFile>(kRecolouredPictureFile);
    WritePicture(picture, *recoloured_, PictureResolution{});
  }

  // Gives the recoloured picture its name; with the run's other files, once all is done.
  void Commit() {
    if (recoloured_) recoloured_->Commit();
  }

 private:
  static constexpr const char* kRecolouredPictureFile = "a.bmp";

  // What a.bmp already is to this run, or empty when it is free to take.
  std::string Clash() const {
    if (SameFile(kRecolouredPictureFile, options_.Picture)) return "the picture itself";
    if (!options_.OutputFile.empty() && SameFile(kRecolouredPictureFile, options_.OutputFile))
      return "the sheet's file (--output)";
    if (!options_.VignelFile.empty() && SameFile(kRecolouredPictureFile, options_.VignelFile))
      return "the vignel's file (--vignel)";
    return "";
  }

  const SheetOptions& options_;
  std::ostream& err_;
  std::unique_ptr<PendingFile> recoloured_;
};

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
  } catch (const EReadError& error) {
    // The window's message alone does not say which file ended too soon.
    throw Exception(std::string(error.what()) + ": " + options.Picture +
                    " ends inside its headers, or cannot be read");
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

void RunVignelSheet(const SheetOptions& options, std::ostream& out, std::ostream& err,
                    const ToolProgress& progress) {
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
  ToolComposerHost host(options, err);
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
    ComposerState state;
    // A picture whose colour profile cannot be used is read as sRGB; the user hears of it here.
    const ScopedProfileWarnings profileWarnings(
        [&err](const std::string& message) { err << "vignelsheet: warning: " << message << '\n'; });
    const int across = ComposeForTheTool(state, printer, host, options);
    if (state.VignelHeight > state.PageHeight) err << CutOffWarning(state) << '\n';
    if (vignelFile) WritePicture(*state.VignelBitmap, *vignelFile, {state.DpiX, state.DpiY});

    // Said before the sheet goes to the printer; warnings are not layout lines, so --quiet leaves
    // them on.
    if (!options.Blank) {
      const std::optional<std::string> soft =
          SoftPrintWarning(options.Picture, state.SourceWidth, state.SourceHeight,
                           state.VignelWidth, state.VignelHeight, state.DpiX, state.DpiY);
      if (soft) err << "vignelsheet: warning: " << *soft << std::endl;
    }
    const SheetGrid grid = DeviceSheetGrid(SheetGeometryOf(state), across);
    PrintDeviceSheet(state, printer, across, extras, StageSteps(progress, "drawing the sheet"));
    line = LayoutLine(across, static_cast<int>(grid.Rows.size()), state.CellWidth, state.CellHeight,
                      state.DpiX, state.DpiY);
  }

  if (device.Recording) {
    if (device.Recording->Jobs.empty()) throw Exception("Nothing was printed");
    RecordedRows area(device.Recording->Jobs.back().Page);
    const PageGeometry& paper = device.Paper;
    PaperRows rows(area, paper.PhysicalWidth, paper.PhysicalHeight, paper.OffsetX, paper.OffsetY);
    ReportedRows reported(rows, StageSteps(progress, "writing the sheet"));
    WritePicture(reported, *sheetFile, {paper.DpiX, paper.DpiY});
  }
  // The line goes out before the files take their names, so that a run that cannot report leaves
  // none.
  if (!options.Quiet) WriteOutput(out, line + '\n');
  if (vignelFile) vignelFile->Commit();
  if (sheetFile) sheetFile->Commit();
  host.Commit();
}
