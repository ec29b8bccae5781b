/*
 * Holds the tool's options as one table that serves both the parser and the help text. MakeTable
 * builds the rows, each with a small function that parses its value and stores it in SheetOptions,
 * and OptionTable builds that table once and shares it. FindOption hands the parser a pointer into
 * it, and SheetUsageText walks it once per heading to lay out --help. The functions in the rows
 * see one value at a time, so whatever depends on another option is left until the parser has read
 * them all.
 */
#include "OptionTable.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "CommandLine.h"
#include "OptionValues.h"
#include "OutputKinds.h"
#include "printing/QueueOptions.h"

namespace {

using Options = SheetOptions;
using Value = const std::string&;

// A printer choice: the flag is the queue options table's, the value one of the queue's choices.
OptionRow QueueChoice(std::string PageSetup::*field, std::string help) {
  // The field identifies the queue option, and its flag comes from kQueueOptions, so the spelling
  // is kept in one place. Entries without a flag cannot be given on the command line and are
  // passed over.
  for (const QueueOptionRow& row : kQueueOptions) {
    if (row.Field != field || row.Flag == nullptr) continue;
    return {OptionSection::PrinterChoices, row.Flag, "NAME", std::move(help),
            [&row](Options& o, Value v) {
              o.QueueSetup.*row.Field =
                  RequireName(row.Flag, v, "one of the printer's choices (see --list-options)");
            }};
  }
  // Reached only if a call in MakeTable names a field the queue table does not offer with a flag:
  // a mistake in the program, not in the user's input, hence no UsageError.
  throw std::logic_error("no queue option has that field and a flag");
}

// Within a section, --help shows the rows in the order they have here. Value is empty for an
// option that takes none, and the parser goes by that to decide whether to consume an argument, so
// the text is more than decoration.
std::vector<OptionRow> MakeTable() {
  const std::string pictures = ExtensionList(KindsListed::PicturesOnly);
  return {
      {OptionSection::Sheet, "--across", "N", "vignels across the page, 2 to 9 (default 4)",
       [](Options& o, Value v) { o.Across = ParseWholeNumber("--across", v, 2, 9); }},
      {OptionSection::Sheet, "--border", "STYLE", "none, box or stamp (default box)",
       [](Options& o, Value v) { o.Border = ParseBorder(v); }},
      {OptionSection::Sheet, "--color", "COLOR",
       "border colour: #RRGGBB or a name such as red (default black)",
       [](Options& o, Value v) { o.Color = ParseColorOption(v); }},
      {OptionSection::Sheet, "--recolour", "",
       "turn the picture's black pixels to the border colour (also writes a.bmp)",
       [](Options& o, Value) { o.Recolour = true; }},
      {OptionSection::Sheet, "--blank", "", "print empty framed vignels",
       [](Options& o, Value) { o.Blank = true; }},
      {OptionSection::Sheet, "--test-page", "",
       "print the printer alignment test page instead (no picture needed)",
       [](Options& o, Value) { o.TestPage = true; }},
      {OptionSection::Sheet, "--cut-guides", "",
       "dashed grey lines along the middle of the gaps, to cut along",
       [](Options& o, Value) { o.CutGuides = true; }},
      {OptionSection::Sheet, "--offset", "ACROSS,DOWN",
       "move everything printed right and down (negative: left and up), lengths as --margin takes "
       "them, to correct a printer that places its page off",
       [](Options& o, Value v) {
         ParseOffsetOption(v, o.OffsetAcross, o.OffsetDown);
         // The flag makes --offset 0,0 count: it replaces the offset kept for the queue with none,
         // where leaving the option out keeps it.
         o.OffsetGiven = true;
       }},
      {OptionSection::Sheet, "--scale", "ACROSSxDOWN",
       "correct a printer that prints the page too small or too large: the length it prints over "
       "the length asked, across and down (e.g. 0.996x1.003), 0.9 to 1.1; one number for both",
       [](Options& o, Value v) {
         o.Scale = ParseScaleOption(v);
         // As with the offset, a given scale of 1 must still replace the kept one, which the value
         // alone could not show.
         o.ScaleGiven = true;
       }},
      {OptionSection::Sheet, "--measured", "ACROSSxDOWN",
       "the lengths the test page's rulers printed, from 0 to their last whole inch, in mm or in "
       "(e.g. 7.97inx10.03in): gives the scale in place of --scale",
       [](Options& o, Value v) {
         ParseMeasuredOption(v, o.MeasuredAcross, o.MeasuredDown);
         // Lets the parser refuse --scale beside it, and tells ExtrasOf to work out the scale from
         // the two lengths once the printer is at hand.
         o.MeasuredGiven = true;
       }},
      {OptionSection::Sheet, "--calibration", "save|QUEUE",
       "save: keep this run's --offset and --scale for its printer, used by every later sheet and "
       "test page on it from here and from the window (the defaults remove what was kept); "
       "QUEUE: give a file the calibration kept for that printer queue",
       [](Options& o, Value v) {
         const std::string name = RequireName("--calibration", v, "save or a printer queue");
         // Only the exact word counts, so "Save" is taken as a queue name. Giving both forms fills
         // both fields, and Settle then refuses one of them: a file cannot save, and a printer
         // cannot take a queue.
         if (name == "save") {
           o.SaveCalibration = true;
         } else {
           o.CalibrationQueue = name;
         }
       }},
      {OptionSection::Sheet, "--cell", "WxH",
       "each vignel WIDTHxHEIGHT mm or in, border included (e.g. 35x45mm), as many across and "
       "down as fit; the picture is cropped to fill it",
       [](Options& o, Value v) {
         o.Cell = ParseCellOption(v);
         o.CellGiven = true;
       }},
      // Places past the sheet's own count are refused once the sheet is laid out.
      {OptionSection::Sheet, "--start", "N",
       "leave the first N-1 places empty (1 = top left, counted across then down), for a label "
       "sheet whose first labels are used (default 1)",
       [](Options& o, Value v) { o.StartPlace = ParseWholeNumber("--start", v, 1, 9999); }},

      {OptionSection::Batch, "--copies", "K",
       "vignels of each picture, in order across then down, on as many pages as they need "
       "(default: 1 with several pictures, a full sheet with one); every vignel has the first "
       "picture's size, the others fitted inside it",
       [](Options& o, Value v) { o.Copies = ParseWholeNumber("--copies", v, 1, 9999); }},
      {OptionSection::Batch, "--files-from", "FILE",
       "also take the pictures named in FILE, one a line (- reads them from standard input), "
       "after those on the command line: for more than a command line holds",
       [](Options& o, Value v) {
         // Only the name is stored. Reading the list has to wait until the other options are in,
         // since --null may come later and changes how the names are separated.
         o.FilesFrom = RequireName("--files-from", v, "a file listing pictures, or -");
       }},
      {OptionSection::Batch, "--null", "",
       "the names in --files-from end with a NUL byte, not a new line, as find -print0 writes "
       "them",
       [](Options& o, Value) { o.NullSeparated = true; }},
      {OptionSection::Batch, "--skip-bad", "",
       "leave out a picture that cannot be read and list it, instead of stopping",
       [](Options& o, Value) { o.SkipBad = true; }},

      {OptionSection::Destination, "--printer", "NAME", "print on this printer queue",
       [](Options& o, Value v) {
         // An empty name is refused because an empty field means the option was not given:
         // --printer= would otherwise print on the default printer without a word.
         o.PrinterName = RequireName("--printer", v, "the name of a printer queue");
       }},
      {OptionSection::Destination, "--output", "FILE",
       "write FILE instead, its kind by its name: " + ExtensionList(KindsListed::All) +
           "; a batch's later pages as FILE-2, FILE-3, ... of the same kind",
       [](Options& o, Value v) { o.OutputFile = RequireName("--output", v, "a file name"); }},
      {OptionSection::Destination, "--vignel", "FILE",
       "also write one vignel at device resolution (" + pictures + ")",
       [](Options& o, Value v) { o.VignelFile = RequireName("--vignel", v, "a file name"); }},

      {OptionSection::FilePage, "--dpi", "N", "resolution, 10 to 2400 (default 300)",
       [](Options& o, Value v) { o.Dpi = ParseWholeNumber("--dpi", v, 10, 2400); }},
      {OptionSection::FilePage, "--paper", "SIZE",
       "a4, letter, legal, WIDTHxHEIGHTmm or WIDTHxHEIGHTin (default letter); on a printer also "
       "its own paper names (see --list-options), e.g. a5 or 4x6in",
       [](Options& o, Value v) {
         o.PaperText = RequireName("--paper", v, "a paper size");
         // Only a file needs a size we know; a printer is asked about its own names when it prints.
         if (const std::optional<PaperSize> paper = ParsePaper(v)) o.Paper = *paper;
         // Set even when the size is unknown and Paper keeps its former value, so PaperText has to
         // be consulted too: Settle does that for a file, and for a printer the text may be one of
         // its own paper names.
         o.PaperGiven = true;
       }},
      {OptionSection::FilePage, "--margin", "LENGTH",
       "unprintable margin on every side, mm or with an 'in' suffix (default 3.5)",
       [](Options& o, Value v) { o.Margin = ParseMarginOption(v); }},
      {OptionSection::FilePage, "--landscape", "", "turn the paper",
       [](Options& o, Value) { o.Landscape = true; }},

      QueueChoice(&PageSetup::MediaSource, "paper source (tray), e.g. main, photo, auto"),
      QueueChoice(&PageSetup::MediaType, "media type, e.g. stationery, photographic-glossy"),
      QueueChoice(&PageSetup::PrintQuality, "print quality: draft, normal or high"),
      QueueChoice(&PageSetup::ColorMode, "colour mode, e.g. color, monochrome"),
      {OptionSection::PrinterChoices, "--list-options", "",
       "list what the printer offers, one line per option, and print nothing: NAME "
       "default=KEYWORD choices=KEYWORD,...; last line custom-sizes=yes|no",
       [](Options& o, Value) { o.ListOptions = true; }},

      {OptionSection::Other, "--quiet", "", "do not print the layout line nor the progress line",
       [](Options& o, Value) { o.Quiet = true; }},
      {OptionSection::Other, "--help", "", "show this text",
       [](Options& o, Value) { o.Action = SheetAction::ShowHelp; }, "-h"},
      {OptionSection::Other, "--version", "", "show the version",
       [](Options& o, Value) { o.Action = SheetAction::ShowVersion; }},
  };
}

struct SectionHeading {
  OptionSection Section;
  const char* Text;  // empty: the options follow the one before with a blank line between
};

// The order here is the order of the sections in --help. A section without an entry would have its
// options left out of the text, though the parser would still take them.
constexpr SectionHeading kHeadings[] = {
    {OptionSection::Sheet, "Sheet:"},
    {OptionSection::Batch, "Several pictures (a batch):"},
    {OptionSection::Destination, "Where it goes (default: the system's default printer):"},
    {OptionSection::FilePage,
     "Page of a file (--output only, except --paper and --landscape, which also choose a "
     "printer's paper):"},
    {OptionSection::PrinterChoices,
     "The printer's own choices (printers only; default: the printer's own default):"},
    {OptionSection::Other, ""},
};

// The number of characters before the help text, counted from the start of the line, so wrapped
// text has the remaining 76 of kLineWidth's 100.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kLineWidth = 100;

// "  --across N            vignels across ...", the help wrapped at word boundaries into the
// help column.
void AppendRow(std::ostringstream& text, const OptionRow& row) {
  std::string head = "  ";
  if (!row.Short.empty()) head += std::string(row.Short) + ", ";
  head += std::string(row.Name);
  if (!row.Value.empty()) head += " " + std::string(row.Value);
  std::string line = head;
  // At least one space must separate the option from its help. "  --across N" has 12 characters
  // and shares its line; "  --measured ACROSSxDOWN" has 24, one too many, so it gets a line of its
  // own and the help starts on the next.
  if (line.size() + 1 > kHelpColumn) {
    text << line << '\n';
    line.clear();
  }
  // Pads a short head up to the help column, or makes a blank indent when the head was already
  // written out.
  line.resize(kHelpColumn, ' ');
  std::istringstream words(row.Help);
  bool lineHasWords = false;
  for (std::string word; words >> word;) {
    // The extra 1 is the space before the word. Breaking only a line that already has words means
    // that a word too long for the column is written whole, without an empty line before it.
    if (lineHasWords && line.size() + 1 + word.size() > kLineWidth) {
      text << line << '\n';
      line.assign(kHelpColumn, ' ');
      lineHasWords = false;
    }
    if (lineHasWords) line += ' ';
    line += word;
    lineHasWords = true;
  }
  // The loop writes a line only when the next word does not fit, so the last one is still pending
  // here.
  text << line << '\n';
}

}  // namespace

const std::vector<OptionRow>& OptionTable() {
  // Built on the first call and not changed afterwards, so the row pointers FindOption gives out
  // and the name views the parser collects stay valid while the tool runs.
  static const std::vector<OptionRow> table = MakeTable();
  return table;
}

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : OptionTable()) {
    // Names must match in full; abbreviations such as --acr are not found. Without the test for an
    // empty Short, an empty name would match the first row that has no short spelling.
    if (row.Name == name || (!row.Short.empty() && row.Short == name)) return &row;
  }
  return nullptr;
}

std::string SheetUsageText() {
  std::ostringstream text;
  text << "Usage: vignelsheet [options] PICTURE...\n"
          "Prints a sheet of framed copies (\"vignels\") of a picture, or writes it to a file. "
          "BMP, JPEG, PNG,\n"
          "TIFF, WebP, GIF, HEIC and AVIF pictures are read, each known by its first bytes "
          "whatever its name.\n";
  for (const SectionHeading& heading : kHeadings) {
    text << '\n';
    if (*heading.Text != '\0') text << heading.Text << '\n';
    // The whole table is walked for each heading, so a row appears under its section wherever it
    // stands in MakeTable.
    for (const OptionRow& row : OptionTable()) {
      if (row.Section == heading.Section) AppendRow(text, row);
    }
  }
  return text.str();
}
