#include "PictureSheets.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "BatchCompose.h"
#include "BatchSheet.h"
#include "CommandLine.h"
#include "ComposerState.h"
#include "PrintLayout.h"
#include "SheetDevice.h"
#include "SheetPlaces.h"
#include "ToolCompose.h"
#include "ToolComposerHost.h"
#include "ToolMessages.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "graphics/MemoryBudget.h"
#include "graphics/PixelRows.h"
#include "printing/Printer.h"
#include "writers/PendingFile.h"

namespace {

// The vignels of the pictures, one per picture that could be read, whatever its copies; the first
// picture read sets every vignel's size.
struct Vignels {
  std::vector<std::unique_ptr<TBitmap>> Bitmaps;
  SheetGeometry Geometry;
  GridSize FirstPicture;  // the size of the picture the first vignel was made from
  // With a printer scale, Bitmaps are the vignels drawn for it, and this the first as composed.
  std::unique_ptr<TBitmap> FirstComposed;
  int Across = 0;
};

// Composes every picture before anything is printed, so that a picture that cannot be read stops
// the run before the first page goes out, whatever the destination does with pages as they come.
// Each picture is decoded once and let go as soon as its vignel is drawn; only the vignels are
// kept, and the memory budget counts them.
Vignels ComposeEveryPicture(const SheetOptions& options, TPrinter& printer, ToolComposerHost& host,
                            std::ostream& err, const ProgressSteps& progress) {
  // A printer that cannot be reached is no picture's fault: it is found before the first picture.
  printer.PageWidth();
  Vignels vignels;
  ComposerState state;
  state.Scale = ExtrasOf(options, &printer).Scale;
  const auto skipOrStop = [&](const std::exception& error, const std::string& picture) {
    // With one picture there is no asking which one failed.
    if (!options.SkipBad && options.Pictures.size() == 1) throw;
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
      if (vignels.Bitmaps.empty()) {
        vignels.Across = ComposeForTheTool(state, printer, host, options, picture);
        if (state.VignelHeight > state.PageHeight) err << CutOffWarning(state) << '\n';
        vignels.Geometry = SheetGeometryOf(state);
        vignels.FirstPicture = GridSize{state.SourceWidth, state.SourceHeight};
      } else if (options.CellGiven) {
        ComposeForTheTool(state, printer, host, options, picture);
      } else {
        ComposeForTheTool(state, printer, host, options, picture, [&] {
          printed =
              ComposeFittedVignel(state, host, vignels.FirstPicture, vignels.Geometry.VignelWidth,
                                  vignels.Geometry.VignelHeight);
        });
      }
    } catch (const EPrinter&) {
      throw;
    } catch (const EOutOfMemory&) {
      throw;
    } catch (const EOverBudget& error) {
      // With vignels already made, the budget is the batch's, not this picture's fault.
      if (!vignels.Bitmaps.empty()) {
        throw EOverBudget(std::string(error.what()) + ", by the vignels of the " +
                          std::to_string(vignels.Bitmaps.size()) + " pictures before " + picture +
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
    if (state.Scale.IsNone()) {
      vignels.Bitmaps.push_back(std::move(state.VignelBitmap));
      continue;
    }
    if (!vignels.FirstComposed) vignels.FirstComposed = std::move(state.VignelBitmap);
    vignels.Bitmaps.push_back(std::move(state.ScaledVignelBitmap));
  }
  if (progress) progress(total, total);
  if (vignels.Bitmaps.empty()) {
    throw Exception(options.Pictures.size() == 1
                        ? "The picture could not be read"
                        : "None of the " + std::to_string(options.Pictures.size()) +
                              " pictures could be read");
  }
  return vignels;
}

}  // namespace

std::string PrintPictureSheets(const SheetOptions& options, SheetDevice& device,
                               ToolComposerHost& host, PendingFile* vignelFile, std::ostream& err,
                               const ToolProgress& progress) {
  TPrinter& printer = device.Printer();
  const bool batch = IsBatch(options);
  const Vignels vignels =
      ComposeEveryPicture(options, printer, host, err,
                          batch ? StageSteps(progress, "reading the pictures") : ProgressSteps());
  const SheetGrid grid = DeviceSheetGrid(vignels.Geometry, vignels.Across);
  const int places = PlaceCount(grid);
  RefuseStartPastSheet(grid, options.StartPlace);
  // One picture alone fills its sheet from the start place.
  const int copies = batch ? options.Copies > 0 ? options.Copies : 1
                           : std::max(places - options.StartPlace + 1, 1);
  const std::vector<std::vector<int>> sheets =
      BatchSheets(places, options.StartPlace, static_cast<int>(vignels.Bitmaps.size()), copies);
  const PrintExtras extras = ExtrasOf(options, &printer);
  device.ExpectPages(sheets.size());
  if (vignelFile) {
    BitmapRows rows(vignels.FirstComposed ? *vignels.FirstComposed : *vignels.Bitmaps.front());
    OutputKindOf(vignelFile->FinalName())
        ->Write(*vignelFile, rows, {vignels.Geometry.DpiX, vignels.Geometry.DpiY});
    vignelFile->Close();
  }

  for (const std::vector<int>& sheet : sheets) {
    device.StartPage();
    PrintBatchSheet(
        vignels.Geometry, printer, vignels.Across, extras, sheet, vignels.Bitmaps,
        sheets.size() == 1 ? StageSteps(progress, "drawing the sheet") : ProgressSteps());
    device.EndPage(progress);
  }
  device.Finish();

  std::string line =
      LayoutLine(vignels.Across, static_cast<int>(grid.Rows.size()), vignels.Geometry.CellWidth,
                 vignels.Geometry.CellHeight, vignels.Geometry.DpiX, vignels.Geometry.DpiY);
  if (!batch) return line;
  const std::size_t count = sheets.size();
  return line + ", " + std::to_string(count) + (count == 1 ? " page" : " pages");
}
