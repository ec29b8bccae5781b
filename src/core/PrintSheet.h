#pragma once
// Printing the sheet of vignels.

#include "Progress.h"
#include "SheetExtras.h"

struct ComposerState;
class ComposerHost;
class TPrinter;

// Recomposes, then prints the 200-dpi page image (handed to the host's SavePageImage first) and,
// after the host's PageImagePrinted, the sheet at device resolution. Does nothing unless
// state.PrintReady is 'y'. The extras add cut guides to both jobs and move both by the printer
// offset; an offset that would push either off the printable area raises Exception before the first
// job starts.
void PrintSheet(ComposerState& state, TPrinter& printer, ComposerHost& host, int across,
                const PrintExtras& extras = {});

// The sheet at device resolution as one print job, each vignel pixel for pixel at its place in the
// grid of `across` columns: the second job of PrintSheet, and the whole print of the command-line
// tool. progress is told of each vignel drawn.
void PrintDeviceSheet(const ComposerState& state, TPrinter& printer, int across,
                      const PrintExtras& extras = {}, const ProgressSteps& progress = {});
