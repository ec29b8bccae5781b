#pragma once
// What the tool says: the layout line, its warnings, and its failures as its user needs them.

#include <cstddef>
#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

struct ComposerState;
struct SheetOptions;

// "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi"; the resolution reads "300x600 dpi"
// when the two directions differ.
std::string LayoutLine(int across, int rows, int cellWidth, int cellHeight, int dpiX, int dpiY);

// The message for the user: the error's own text, then the reason the system gave for a file
// ("Cannot create file s.pdf: No space left on device").
std::string ToolMessage(const std::exception& error);

// What a picture's failure says in a batch: the message, with the file named when the message
// does not already name it.
std::string PictureFailure(const std::exception& error, const std::string& picture);

// Writes text (the layout line, the options listing) to out and flushes it; a failed write (a full
// disk, a closed pipe) raises an Exception saying so.
void WriteOutput(std::ostream& out, const std::string& text);

// The page cuts such vignels off at its bottom edge: the sheet is one row of their tops.
std::string CutOffWarning(const ComposerState& state);

// Said before the sheet goes out; warnings are not layout lines, so --quiet leaves them on. width
// x height is what the picture fills of its vignel.
void WarnIfSoft(const SheetOptions& options, const std::string& picture, const ComposerState& state,
                int width, int height, std::ostream& err);

// "wrote sheet.png", a line for each file the run wrote, in order.
std::string WrittenFilesList(const std::vector<std::string>& names);

// Said, --quiet or not, of the numbered files beside a run's pages that it did not write, which an
// earlier run of more pages left: they stay as they were, and a print of "sheet*.png" would mix
// them in.
void WarnOfEarlierPages(const std::vector<std::string>& names, std::size_t pages,
                        std::ostream& err);
