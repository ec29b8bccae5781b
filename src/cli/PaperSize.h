#pragma once
// Paper sizes and lengths as the command line gives them ("a4", "8x10.6in", "3.5", "0.25in"), kept
// exact until they are turned into device pixels once, at the chosen resolution.

#include <optional>
#include <string>
#include <string_view>

#include "printing/Length.h"
#include "printing/SheetGeometry.h"

// "a4", "letter", "legal" (any case), or WIDTHxHEIGHT followed by "mm" or "in"
// ("210x297mm", "8x10.6in"). Empty when the text is none of these or a side is 0.
std::optional<PaperSize> ParsePaper(std::string_view text);

// The page of a file printer with margin on every side (FilePageGeometry of that page).
std::optional<PageGeometry> FilePageGeometry(const PaperSize& paper, Length margin, int dpi,
                                             bool landscape);
