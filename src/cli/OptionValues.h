#pragma once
// The values the tool's options take, read from their text: numbers, border styles, colours,
// papers and lengths. Each raises UsageError naming the option and the text it could not use.

#include <stdexcept>
#include <string>

#include "PaperSize.h"
#include "SheetScale.h"
#include "graphics/Color.h"

// A command line the tool cannot run: the message names the option and what is wrong with it.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// A whole number from low to high, as option takes it.
int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high);

// none, box or stamp in any case, as a BorderKind.
int ParseBorder(const std::string& text);

// "#RRGGBB" or a colour name Qt knows ("red", "DarkSlateGray"), as a TColor.
TColor ParseColorOption(const std::string& text);

// A paper as a file takes it: a name or a size of ParsePaper.
PaperSize ParsePaperOption(const std::string& text);

// A margin: a length in millimetres, or in inches with an "in" suffix; never negative.
Length ParseMarginOption(const std::string& text);

// "ACROSS,DOWN": two lengths as --margin takes them, each perhaps negative.
void ParseOffsetOption(const std::string& text, Length& across, Length& down);

// --scale's ACROSSxDOWN, or one number for both, each a printer's scale (ScaleRefusal).
PrinterScale ParseScaleOption(const std::string& text);

// --measured's ACROSSxDOWN: two lengths, each in mm or with an "in" suffix.
void ParseMeasuredOption(const std::string& text, Length& across, Length& down);

// --cell's WIDTHxHEIGHT in mm or in; a paper name is no vignel size.
PaperSize ParseCellOption(const std::string& text);

// A name the option needs (a file, a queue), refused when empty with "OPTION wants WHAT".
std::string RequireName(const char* option, const std::string& text, const char* what);
