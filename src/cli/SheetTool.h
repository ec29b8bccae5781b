#pragma once
// The run of the vignelsheet tool: the printer's options listed, the test page, or the sheets of
// the pictures, printed or written to files that appear only once the whole run has succeeded.

#include <iosfwd>

#include "CommandLine.h"
#include "ProgressLine.h"
#include "ToolMessages.h"

// Runs options (whose Action is Run). The layout line goes to out unless Quiet, warnings to err;
// progress is told how the drawing and the writing of the sheet go. Failures are exceptions
// carrying the message for the user; no output file is then left behind.
void RunVignelSheet(const SheetOptions& options, std::ostream& out, std::ostream& err,
                    const ToolProgress& progress = {});
