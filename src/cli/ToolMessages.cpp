/*
 * Builds the texts the command-line tool shows and writes some of them to streams its callers pass
 * in. An exception's text goes through ToolMessage, which appends the reason a library or the
 * system gave, and PictureFailure puts the picture's name before that result when it is absent.
 * The other functions work on their own; the warnings written to err end with std::endl, so they
 * are flushed at once, while the returned cut-off warning has no line end.
 */
#include "ToolMessages.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <ostream>

#include "CommandLine.h"
#include "ComposerState.h"
#include "SoftPrint.h"
#include "graphics/Errors.h"

std::string LayoutLine(int across, int rows, int cellWidth, int cellHeight, int dpiX, int dpiY) {
  char inches[64];
  // The casts come before the division: in integers 525 / 300 would print as 1.00 instead of 1.75.
  std::snprintf(inches, sizeof inches, "%.2fx%.2f", static_cast<double>(cellWidth) / dpiX,
                static_cast<double>(cellHeight) / dpiY);
  const std::string dpi =
      dpiX == dpiY ? std::to_string(dpiX) : std::to_string(dpiX) + "x" + std::to_string(dpiY);
  return "across " + std::to_string(across) + ", rows " + std::to_string(rows) + ", cell " +
         std::to_string(cellWidth) + "x" + std::to_string(cellHeight) + " px (" + inches +
         " in), " + dpi + " dpi";
}

std::string ToolMessage(const std::exception& error) {
  // The window shows only the number; here there is room for what libjpeg says it means.
  if (const auto* jpegError = dynamic_cast<const EJPEG*>(&error)) {
    if (jpegError->LibraryText().empty()) return error.what();
    return std::string(error.what()) + ": " + jpegError->LibraryText();
  }
  // A pointer cast yields null for an error of another type instead of throwing, so such an error
  // keeps its plain text.
  const auto* fileError = dynamic_cast<const EFileError*>(&error);
  if (fileError == nullptr || fileError->Reason().empty()) return error.what();
  return std::string(error.what()) + ": " + fileError->Reason();
}

std::string PictureFailure(const std::exception& error, const std::string& picture) {
  const std::string message = ToolMessage(error);
  // The search covers the appended reason too, so a name found only there is not put in front
  // again.
  if (message.find(picture) != std::string::npos) return message;
  return picture + ": " + message;
}

void WriteOutput(std::ostream& out, const std::string& text) {
  // Cleared first, so an errno left by an earlier call is not reported as the cause of this
  // failure.
  errno = 0;
  out << text;
  // Without the flush a short text could sit in the buffer and its failure would surface after the
  // check below.
  out.flush();
  if (!out) {
    // The stream records that it failed but not why; when errno was not set, EIO stands in as a
    // general input/output error.
    throw Exception("Cannot write to standard output: " + SystemReason(errno != 0 ? errno : EIO));
  }
}

std::string CutOffWarning(const ComposerState& state) {
  char text[160];
  std::snprintf(text, sizeof text,
                "vignelsheet: warning: vignels are %.2f in tall; the printable height is %.2f in",
                static_cast<double>(state.VignelHeight) / state.DpiY,
                static_cast<double>(state.PageHeight) / state.DpiY);
  return text;
}

void WarnIfSoft(const SheetOptions& options, const std::string& picture, const ComposerState& state,
                int width, int height, std::ostream& err) {
  if (options.Blank) return;
  const std::optional<std::string> soft = SoftPrintWarning(
      picture, state.SourceWidth, state.SourceHeight, width, height, state.DpiX, state.DpiY);
  if (soft) err << "vignelsheet: warning: " << *soft << std::endl;
}

std::string WrittenFilesList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += "wrote " + name + '\n';
  return list;
}

void WarnOfEarlierPages(const std::vector<std::string>& names, std::size_t pages,
                        std::ostream& err) {
  if (names.empty()) return;
  std::string list;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Three names read "a, b and c", two read "a and b".
    if (k > 0) list += k + 1 == names.size() ? " and " : ", ";
    list += names[k];
  }
  const bool one = names.size() == 1;
  err << "vignelsheet: warning: this run wrote " << pages << (pages == 1 ? " page; " : " pages; ")
      << list << (one ? " is" : " are") << " from before it and " << (one ? "was" : "were")
      << " left as " << (one ? "it was" : "they were") << std::endl;
}
