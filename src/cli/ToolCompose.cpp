/*
 * Runs one composition and rewrites its failures into messages that name the picture or its sizes.
 * One of three ways is taken: the caller's composeFitted, the window's ComposeVignel, or
 * ComposeCellVignel when a cell size was given. The catch blocks read the sizes that the
 * composition left in state, so they can tell how far it got.
 */
#include "ToolCompose.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "CellCompose.h"
#include "CommandLine.h"
#include "Compose.h"
#include "ComposerState.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"

namespace {

// Why fileName cannot be read as a picture, for a reader that did not say.
std::string WhyNotReadable(const std::string& fileName) {
  struct stat status {};
  // Each check assumes the one before it passed, and errno is read right after the call that set
  // it. An empty result means that none of them found a cause.
  if (::stat(fileName.c_str(), &status) != 0) return SystemReason(errno);
  if (S_ISDIR(status.st_mode)) return "is a directory";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  if (::access(fileName.c_str(), R_OK) != 0) return SystemReason(errno);
  return "";
}

}  // namespace

int ComposeForTheTool(ComposerState& state, TPrinter& printer, ComposerHost& host,
                      const SheetOptions& options, const std::string& picture,
                      const std::function<void()>& composeFitted) {
  try {
    if (composeFitted) {
      composeFitted();
      return options.Across;
    }
    if (!options.CellGiven) {
      ComposeVignel(state, printer, host);
      return options.Across;
    }
    // Here the count across comes from the cell's size, not from options.Across. Width and height
    // are converted each at its own axis' resolution, as the two may differ.
    return ComposeCellVignel(
        state, printer, host,
        static_cast<int>(
            LengthToPixels(options.Cell.Width, GetDeviceCaps(printer.Handle(), LOGPIXELSX))),
        static_cast<int>(
            LengthToPixels(options.Cell.Height, GetDeviceCaps(printer.Handle(), LOGPIXELSY))));
  } catch (const EFOpenError& error) {
    // An error that already has its reason goes on unchanged.
    if (!error.Reason().empty()) throw;
    throw EFOpenError(picture, WhyNotReadable(picture));
  } catch (const EDivByZero&) {
    // Only a picture with a size of its own and a cell 0 pixels tall is explained here; other
    // divisions by zero are rethrown as they came.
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
  } catch (const EPictureTooLarge& error) {
    // The test below needs state to come in with both source sizes 0, or a failure in reading
    // would be told as the vignel's.
    const std::string message = error.what();
    // The picture's own size is set once it has been read, so a failure before that was the
    // picture's.
    if (state.SourceWidth == 0 && state.SourceHeight == 0)
      throw EInvalidGraphic(message + " (the picture)");
    throw EInvalidGraphic(message + " (the vignel, from a picture of " +
                          std::to_string(state.SourceWidth) + " x " +
                          std::to_string(state.SourceHeight) + " pixels)");
  }
}
