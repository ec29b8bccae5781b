#pragma once
// The sheets of the pictures given, one route for one picture and for a batch: every picture is
// read and its vignel made, then placed --copies times, in order, across then down, on as many
// pages as they need. One picture without --copies is a batch of one whose copies fill its sheet
// from the start place.

#include <iosfwd>
#include <string>

#include "ProgressLine.h"

struct SheetOptions;
class PendingFile;
class SheetDevice;
class ToolComposerHost;

// Prints the sheets on the device and returns the layout line (with the count of pages for a
// batch). vignelFile, when given, gets the first vignel. Warnings go to err.
std::string PrintPictureSheets(const SheetOptions& options, SheetDevice& device,
                               ToolComposerHost& host, PendingFile* vignelFile, std::ostream& err,
                               const ToolProgress& progress);
