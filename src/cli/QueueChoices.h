#pragma once
// The tool's printer choices (--paper, --source, --media-type, --quality, --color-mode) matched
// against what the queue offers, and the --list-options listing of it.

#include <string>

#include "CommandLine.h"
#include "printing/SystemPrinter.h"

// The page setup for queue: every choice given is turned into the queue's own keyword, by keyword
// or label in any case; --paper also by the short name ("a4", "letter", "index-4x6"), by the size
// part of the name ("4x6in"), or, failing those, as a size the queue matches itself. Raises
// Exception naming the option, the value and the queue's choices when the queue has no such choice.
PageSetup QueuePageSetup(const SheetOptions& options, const std::string& queue,
                         const PrinterOptions& offered);

// True when the command line chooses anything of the queue's (paper, orientation or an option);
// otherwise the queue prints with its own defaults.
bool ChoosesQueueSetup(const SheetOptions& options);

// One line per option, in the queue's order: "NAME default=KEYWORD choices=KEYWORD,KEYWORD,...",
// and a last line "custom-sizes=yes" or "custom-sizes=no". Keywords hold neither spaces nor commas.
std::string PrinterOptionsListing(const PrinterOptions& offered);
