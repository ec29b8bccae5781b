#include "SheetTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "BatchCompose.h"
#include "BatchSheet.h"
#include "CellCompose.h"
#include "Compose.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "PrintLayout.h"
#include "PrintSheet.h"
#include "PrintSupport.h"
#include "QueueChoices.h"
#include "SheetPlaces.h"
#include "SoftPrint.h"
#include "TestPage.h"
#include "colour/ColorProfile.h"
#include "decoders/BmpReader.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "graphics/PaperRows.h"
#include "graphics/PixelRows.h"
#include "printing/PageRecorder.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"
#include "writers/BmpWriter.h"
#include "writers/JpegWriter.h"
#include "writers/PendingFile.h"
#include "writers/PngWriter.h"
#include "writers/TiffWriter.h"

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
  for (const std::string& picture :
       options.TestPage ? std::vector<std::string>() : options.Pictures) {
    if (!options.OutputFile.empty() && SameFile(options.OutputFile, picture))
      throw Exception("--output " + options.OutputFile + " is the picture " +
                      (options.Pictures.size() > 1 ? picture + " " : std::string("")) +
                      "itself; the sheet would replace it");
    if (!options.VignelFile.empty() && SameFile(options.VignelFile, picture))
      throw Exception("--vignel " + options.VignelFile +
                      " is the picture itself; the vignel would replace it");
  }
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
    PictureDecoding = PictureDecode::PlaceSize;
    FileName = options.Picture;
    Across = options.Across;
    Border = options.Border;
    Color = options.Color;
    RecolourBlack = options.Recolour;
    PrintBlank = options.Blank;
  }

  // The tool shows nothing while it composes.
  bool ShowsImages() override { return false; }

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
    for (const std::string& picture : options_.Pictures) {
      if (SameFile(kRecolouredPictureFile, picture))
        return options_.Pictures.size() > 1 ? "the picture " + picture : "the picture itself";
    }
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
// Returns the number of vignels across. composeFitted, when given, composes instead, a vignel of a
// batch's frame.
int ComposeForTheTool(ComposerState& state, TPrinter& printer, ComposerHost& host,
                      const SheetOptions& options, const std::string& picture,
                      const std::function<void()>& composeFitted = {}) {
  try {
    if (composeFitted) {
      composeFitted();
      return options.Across;
    }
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
    throw EFOpenError(picture, WhyNotReadable(picture));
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
    throw Exception(std::string(error.what()) + ": " + picture +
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

// The vignels of a batch, one per picture that could be read, whatever its copies; the first
// picture read sets every vignel's size.
struct BatchVignels {
  std::vector<std::unique_ptr<TBitmap>> Vignels;
  SheetGeometry Geometry;
  GridSize FirstPicture;  // the size of the picture the first vignel was made from
  int Across = 0;
};

// What a picture's failure says to the user: the reader's message, with the file named when the
// message does not already name it.
// Said before the sheet goes to the printer; warnings are not layout lines, so --quiet leaves them
// on. width x height is what the picture fills of its vignel.
void WarnIfSoft(const SheetOptions& options, const std::string& picture, const ComposerState& state,
                int width, int height, std::ostream& err) {
  if (options.Blank) return;
  const std::optional<std::string> soft = SoftPrintWarning(
      picture, state.SourceWidth, state.SourceHeight, width, height, state.DpiX, state.DpiY);
  if (soft) err << "vignelsheet: warning: " << *soft << std::endl;
}

std::string PictureFailure(const std::exception& error, const std::string& picture) {
  const std::string message = ToolMessage(error);
  if (message.find(picture) != std::string::npos) return message;
  return picture + ": " + message;
}

// Composes every picture before anything is printed, so that a picture that cannot be read stops
// the run before the first page goes out, whatever the destination does with pages as they come.
// Each picture is decoded once and let go as soon as its vignel is drawn; only the vignels are
// kept, and the memory budget counts them.
BatchVignels ComposeBatch(const SheetOptions& options, TPrinter& printer, ToolComposerHost& host,
                          std::ostream& err, const ProgressSteps& progress) {
  // A printer that cannot be reached is no picture's fault: it is found before the first picture.
  printer.PageWidth();
  BatchVignels batch;
  ComposerState state;
  const auto skipOrStop = [&](const std::exception& error, const std::string& picture) {
    if (!options.SkipBad) throw Exception(PictureFailure(error, picture));
    // The list of what was left out leads with the names, whatever each message says.
    err << "vignelsheet: skipped " << picture << ": " << ToolMessage(error) << std::endl;
  };
  std::int64_t read = 0;
  const auto total = static_cast<std::int64_t>(options.Pictures.size());
  for (const std::string& picture : options.Pictures) {
    if (progress && read > 0) progress(read, total);
    ++read;
    host.FileName = picture;
    GridSize printed;
    try {
      if (batch.Vignels.empty()) {
        batch.Across = ComposeForTheTool(state, printer, host, options, picture);
        if (state.VignelHeight > state.PageHeight) err << CutOffWarning(state) << '\n';
        batch.Geometry = SheetGeometryOf(state);
        batch.FirstPicture = GridSize{state.SourceWidth, state.SourceHeight};
      } else if (options.CellGiven) {
        ComposeForTheTool(state, printer, host, options, picture);
      } else {
        ComposeForTheTool(state, printer, host, options, picture, [&] {
          printed = ComposeFittedVignel(state, host, batch.FirstPicture, batch.Geometry.VignelWidth,
                                        batch.Geometry.VignelHeight);
        });
      }
    } catch (const EPrinter&) {
      throw;
    } catch (const EOutOfMemory&) {
      throw;
    } catch (const EOverBudget& error) {
      // With vignels already made, the budget is the batch's, not this picture's fault.
      if (!batch.Vignels.empty()) {
        throw EOverBudget(std::string(error.what()) + ", by the vignels of the " +
                          std::to_string(batch.Vignels.size()) + " pictures before " + picture +
                          "; print the pictures in smaller batches, or at a lower --dpi");
      }
      skipOrStop(error, picture);
      continue;
    } catch (const std::exception& error) {
      skipOrStop(error, picture);
      continue;
    }
    WarnIfSoft(options, picture, state, printed.Width > 0 ? printed.Width : state.VignelWidth,
               printed.Height > 0 ? printed.Height : state.VignelHeight, err);
    state.SourceBitmap.reset();
    batch.Vignels.push_back(std::move(state.VignelBitmap));
  }
  if (progress) progress(total, total);
  if (batch.Vignels.empty()) {
    throw Exception(options.Pictures.size() == 1
                        ? "The picture could not be read"
                        : "None of the " + std::to_string(options.Pictures.size()) +
                              " pictures could be read");
  }
  return batch;
}

// How a batch's pages leave: one job of several pages for a printer or a PDF, one job per page for
// picture files, each of which becomes a file of its own.
enum class BatchPages { OneJob, JobPerPage };

// Prints the batch and returns its layout line, which adds the count of pages. vignelFile, when
// given, gets the vignel of a batch of one picture.
std::string PrintBatch(const SheetOptions& options, TPrinter& printer, ToolComposerHost& host,
                       std::ostream& err, BatchPages pages, PendingFile* vignelFile,
                       const ToolProgress& progress) {
  const BatchVignels batch =
      ComposeBatch(options, printer, host, err, StageSteps(progress, "reading the pictures"));
  if (vignelFile) {
    WritePicture(*batch.Vignels.front(), *vignelFile, {batch.Geometry.DpiX, batch.Geometry.DpiY});
  }
  const SheetGrid grid = DeviceSheetGrid(batch.Geometry, batch.Across);
  RefuseStartPastSheet(grid, options.StartPlace);
  const int copies = options.Copies > 0 ? options.Copies : 1;
  const std::vector<std::vector<int>> sheets = BatchSheets(
      PlaceCount(grid), options.StartPlace, static_cast<int>(batch.Vignels.size()), copies);
  const PrintExtras extras = ExtrasOf(options);

  const ProgressSteps drawn = StageSteps(progress, "drawing the sheets");
  std::optional<DocumentScope> document;
  for (std::size_t sheet = 0; sheet < sheets.size(); ++sheet) {
    if (!document) {
      document.emplace(printer);
    } else {
      printer.NewPage();
    }
    PrintBatchSheet(batch.Geometry, printer, batch.Across, extras, sheets[sheet], batch.Vignels);
    if (drawn) {
      drawn(static_cast<std::int64_t>(sheet) + 1, static_cast<std::int64_t>(sheets.size()));
    }
    if (pages == BatchPages::JobPerPage) {
      document->End();
      document.reset();
    }
  }
  if (document) document->End();

  const std::size_t count = sheets.size();
  return LayoutLine(batch.Across, static_cast<int>(grid.Rows.size()), batch.Geometry.CellWidth,
                    batch.Geometry.CellHeight, batch.Geometry.DpiX, batch.Geometry.DpiY) +
         ", " + std::to_string(count) + (count == 1 ? " page" : " pages");
}

// The name of a batch's page after the first as a picture file: "sheet.png", then "sheet-2.png",
// "sheet-3.png", beside it.
std::string NumberedFileName(const std::string& fileName, std::size_t page) {
  if (page == 1) return fileName;
  const std::filesystem::path path(fileName);
  return (path.parent_path() /
          (path.stem().string() + "-" + std::to_string(page) + path.extension().string()))
      .string();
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
  if (!options.TestPage && options.Pictures.size() > 1)
    printer.Title += " and " + std::to_string(options.Pictures.size() - 1) + " more";
  // Several pictures, or copies counted out, make a batch; one picture alone fills its sheet.
  const bool batch = !options.TestPage && (options.Pictures.size() > 1 || options.Copies > 0);

  const PrintExtras extras = ExtrasOf(options);
  ToolComposerHost host(options, err);
  // A picture whose colour profile cannot be used is read as sRGB; the user hears of it here.
  const ScopedProfileWarnings profileWarnings(
      [&err](const std::string& message) { err << "vignelsheet: warning: " << message << '\n'; });
  std::string line;
  if (options.TestPage) {
    PrinterMetrics metrics;
    PrintTestPage(metrics, printer, extras);
    const HDC handle = printer.Handle();
    const int dpiX = GetDeviceCaps(handle, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(handle, LOGPIXELSY);
    line = "test page, printable area " + std::to_string(metrics.PageWidth) + "x" +
           std::to_string(metrics.PageHeight) + " px\n" + CrossPositionLine(metrics, dpiX, dpiY);
  } else if (batch) {
    line = PrintBatch(options, printer, host, err,
                      device.Recording ? BatchPages::JobPerPage : BatchPages::OneJob,
                      vignelFile.get(), progress);
  } else {
    ComposerState state;
    const int across = ComposeForTheTool(state, printer, host, options, options.Picture);
    if (state.VignelHeight > state.PageHeight) err << CutOffWarning(state) << '\n';
    if (vignelFile) WritePicture(*state.VignelBitmap, *vignelFile, {state.DpiX, state.DpiY});

    WarnIfSoft(options, options.Picture, state, state.VignelWidth, state.VignelHeight, err);
    const SheetGrid grid = DeviceSheetGrid(SheetGeometryOf(state), across);
    PrintDeviceSheet(state, printer, across, extras, StageSteps(progress, "drawing the sheet"));
    line = LayoutLine(across, static_cast<int>(grid.Rows.size()), state.CellWidth, state.CellHeight,
                      state.DpiX, state.DpiY);
  }

  // A batch's later pages, each its own picture file.
  std::vector<std::unique_ptr<PendingFile>> moreSheetFiles;
  if (device.Recording) {
    if (device.Recording->Jobs.empty()) throw Exception("Nothing was printed");
    const PageGeometry& paper = device.Paper;
    const std::size_t pages = batch ? device.Recording->Jobs.size() : 1;
    for (std::size_t page = 1; page <= pages; ++page) {
      PendingFile* file = sheetFile.get();
      if (page > 1) {
        const std::string name = NumberedFileName(options.OutputFile, page);
        for (const std::string& picture : options.Pictures) {
          if (SameFile(name, picture))
            throw Exception("The sheet's page " + std::to_string(page) + " goes to " + name +
                            ", which is the picture itself; it would replace it");
        }
        file = moreSheetFiles.emplace_back(std::make_unique<PendingFile>(name)).get();
      }
      const RecordedJob& job =
          batch ? device.Recording->Jobs[page - 1] : device.Recording->Jobs.back();
      RecordedRows area(job.Page);
      PaperRows rows(area, paper.PhysicalWidth, paper.PhysicalHeight, paper.OffsetX, paper.OffsetY);
      ReportedRows reported(rows, StageSteps(progress, "writing the sheet"));
      WritePicture(reported, *file, {paper.DpiX, paper.DpiY});
    }
  }
  // The line goes out before the files take their names, so that a run that cannot report leaves
  // none.
  if (!options.Quiet) WriteOutput(out, line + '\n');
  if (vignelFile) vignelFile->Commit();
  if (sheetFile) sheetFile->Commit();
  for (const std::unique_ptr<PendingFile>& file : moreSheetFiles) file->Commit();
  host.Commit();
}
