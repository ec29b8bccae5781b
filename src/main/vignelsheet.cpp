// vignelsheet: the sheet of vignels from the command line, composed exactly as the window composes
// it.

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ProgressLine.h"
#include "SheetTool.h"
#include "writers/PendingFile.h"

namespace {

// Qt's own diagnostics (no runtime directory, a font fallback) mean nothing to the user of a
// command line and would mix with our messages; only its critical and fatal ones are passed on.
void PassOnSeriousQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::cerr << "vignelsheet: " << message.toStdString() << '\n';
}

// A run shorter than this needs no progress line. VIGNELSHEET_PROGRESS_AFTER_MS is for the tests,
// which show the line from the start of a short run; it changes nothing but when the line appears.
std::chrono::milliseconds ProgressQuietFor() {
  if (const char* given = std::getenv("VIGNELSHEET_PROGRESS_AFTER_MS")) {
    char* end = nullptr;
    const long milliseconds = std::strtol(given, &end, 10);
    if (end != given && *end == '\0' && milliseconds >= 0)
      return std::chrono::milliseconds(milliseconds);
  }
  return std::chrono::seconds(1);
}

}  // namespace

int main(int argc, char** argv) {
  SheetOptions options;
  try {
    options = ParseSheetOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "vignelsheet: " << error.what()
              << "\nTry 'vignelsheet --help' for more information.\n";
    return 2;
  }
  if (options.Action == SheetAction::ShowHelp || options.Action == SheetAction::ShowVersion) {
    std::cout << (options.Action == SheetAction::ShowHelp
                      ? SheetUsageText()
                      : std::string("vignelsheet ") + VIGNEL_VERSION + "\n");
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "vignelsheet: Cannot write to standard output\n";
      return 1;
    }
    return 0;
  }

  // The sheet reaches the printer cell by cell, each cell through freshly allocated blocks of
  // megabytes (its pixels fetched, then converted for the device). glibc maps blocks that large
  // anew and unmaps them when freed, so every cell would pay its page faults again; kept in the
  // heap, each cell reuses the memory of the one before. This took a third off a 600 dpi sheet.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);

  // Fonts and painting need a GUI application, but never a display: whatever platform the
  // environment names for other programs (one that cannot start here would abort the tool), this
  // one draws off screen. Qt is given no arguments of ours to interpret.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RemovePendingFilesOnSignals();
  qInstallMessageHandler(PassOnSeriousQtMessages);
  // Never destroyed: the run ends with the process, and taking Qt's font database apart first cost
  // a tenth of a one-sheet run. Every file has been committed or removed by then, and the
  // application stays reachable through Qt's own pointer to it.
  static int qtArgc = 1;
  new QGuiApplication(qtArgc, argv);
  // Only a person at a terminal reads a line rewritten in place; a log or a pipe gets none.
  std::optional<ProgressLine> progress;
  if (!options.Quiet && ::isatty(STDERR_FILENO) == 1)
    progress.emplace(std::cerr, ProgressQuietFor());
  try {
    RunVignelSheet(options, std::cout, std::cerr, progress ? progress->Reporter() : ToolProgress());
  } catch (const std::exception& error) {
    if (progress) progress->End();
    std::cerr << "vignelsheet: " << ToolMessage(error) << '\n';
    return 1;
  }
  return 0;
}
