#pragma once
// The work of the vignelsheet tool: compose the vignel as the window does, then print the sheet or
// write it to a file.

#include <exception>
#include <iosfwd>
#include <string>

#include "CommandLine.h"
#include "ProgressLine.h"

// Runs options (whose Action is Run). The layout line goes to out unless Quiet, warnings to err;
// progress is told how the drawing and the writing of the sheet go. Failures are exceptions
// carrying the message for the user; no output file is then left behind.
void RunVignelSheet(const SheetOptions& options, std::ostream& out, std::ostream& err,
                    const ToolProgress& progress = {});

// "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi"; the resolution reads "300x600 dpi"
// when the two directions differ.
std::string LayoutLine(int across, int rows, int cellWidth, int cellHeight, int dpiX, int dpiY);

// The message for the user: the error's own text, then the reason the system gave for a file
// ("Cannot create file s.pdf: No space left on device").
std::string ToolMessage(const std::exception& error);

// Writes text (the layout line, the options listing) to out and flushes it; a failed write (a full
// disk, a closed pipe) raises an Exception saying so.
void WriteOutput(std::ostream& out, const std::string& text);
