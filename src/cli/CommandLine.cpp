#include "CommandLine.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "printing/QueueOptions.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string Extension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(std::string_view(fileName).substr(dot));
}

int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    throw UsageError(option + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

int ParseBorder(const std::string& text) {
  const std::string word = Lower(text);
  if (word == "none") return bkNone;
  if (word == "box") return bkBox;
  if (word == "stamp") return bkStamp;
  throw UsageError("--border wants none, box or stamp, not '" + text + "'");
}

PaperSize ParsePaperOption(const std::string& text) {
  const std::optional<PaperSize> paper = ParsePaper(text);
  if (!paper) {
    throw UsageError(
        "--paper wants a4, letter, legal, WIDTHxHEIGHTmm or WIDTHxHEIGHTin (each side at most "
        "1000 in, 25400 mm), not '" +
        text + "'");
  }
  return *paper;
}

Length ParseMarginOption(const std::string& text) {
  if (!text.empty() && text.front() == '-')
    throw UsageError("--margin cannot be negative: '" + text + "'");
  const std::optional<Length> margin = ParseLength(text, LengthUnit::Millimetre);
  if (!margin) {
    throw UsageError(
        "--margin wants a length in millimetres, or inches with an 'in' suffix, not '" + text +
        "'");
  }
  return *margin;
}

std::string PrinterChoiceValue(const char* option, const std::string& value) {
  if (value.empty())
    throw UsageError(std::string(option) +
                     " wants one of the printer's choices (see --list-options)");
  return value;
}

// The command-line options, one row each: the name, whether it takes a value, and what it sets.
struct OptionRow {
  std::string_view Name;
  bool TakesValue;
  std::function<void(SheetOptions&, const std::string&)> Apply;
};

const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table{
      {"--across", true,
       [](SheetOptions& o, const std::string& v) {
         o.Across = ParseWholeNumber("--across", v, 2, 9);
       }},
      {"--border", true, [](SheetOptions& o, const std::string& v) { o.Border = ParseBorder(v); }},
      {"--color", true,
       [](SheetOptions& o, const std::string& v) { o.Color = ParseColorOption(v); }},
      {"--recolour", false, [](SheetOptions& o, const std::string&) { o.Recolour = true; }},
      {"--blank", false, [](SheetOptions& o, const std::string&) { o.Blank = true; }},
      {"--printer", true,
       [](SheetOptions& o, const std::string& v) {
         if (v.empty()) throw UsageError("--printer wants the name of a printer queue");
         o.PrinterName = v;
       }},
      {"--output", true,
       [](SheetOptions& o, const std::string& v) {
         if (v.empty()) throw UsageError("--output wants a file name");
         o.OutputFile = v;
       }},
      {"--dpi", true,
       [](SheetOptions& o, const std::string& v) {
         o.Dpi = ParseWholeNumber("--dpi", v, 10, 2400);
       }},
      {"--paper", true,
       [](SheetOptions& o, const std::string& v) {
         if (v.empty()) throw UsageError("--paper wants a paper size");
         // Only a file needs a size we know; a printer is asked about its own names when it prints.
         if (const std::optional<PaperSize> paper = ParsePaper(v)) o.Paper = *paper;
         o.PaperText = v;
         o.PaperGiven = true;
       }},
      {"--margin", true,
       [](SheetOptions& o, const std::string& v) { o.Margin = ParseMarginOption(v); }},
      {"--landscape", false, [](SheetOptions& o, const std::string&) { o.Landscape = true; }},
      {"--list-options", false, [](SheetOptions& o, const std::string&) { o.ListOptions = true; }},
      {"--test-page", false, [](SheetOptions& o, const std::string&) { o.TestPage = true; }},
      {"--cut-guides", false, [](SheetOptions& o, const std::string&) { o.CutGuides = true; }},
      {"--offset", true,
       [](SheetOptions& o, const std::string& v) {
         ParseOffsetOption(v, o.OffsetAcross, o.OffsetDown);
       }},
      {"--vignel", true,
       [](SheetOptions& o, const std::string& v) {
         if (v.empty()) throw UsageError("--vignel wants a file name");
         o.VignelFile = v;
       }},
      // Places past the sheet's own count are refused once the sheet is laid out.
      {"--start", true,
       [](SheetOptions& o, const std::string& v) {
         o.StartPlace = ParseWholeNumber("--start", v, 1, 9999);
       }},
      {"--cell", true,
       [](SheetOptions& o, const std::string& v) {
         // Sizes only: a paper name is no vignel size.
         const std::optional<PaperSize> size =
             !v.empty() && v.front() >= '0' && v.front() <= '9' ? ParsePaper(v) : std::nullopt;
         if (!size)
           throw UsageError("--cell wants WIDTHxHEIGHT in mm or in, such as 35x45mm, not '" + v +
                            "'");
         o.Cell = *size;
         o.CellGiven = true;
       }},
      {"--copies", true,
       [](SheetOptions& o, const std::string& v) {
         o.Copies = ParseWholeNumber("--copies", v, 1, 9999);
       }},
      {"--skip-bad", false, [](SheetOptions& o, const std::string&) { o.SkipBad = true; }},
      {"--quiet", false, [](SheetOptions& o, const std::string&) { o.Quiet = true; }},
      {"--help", false,
       [](SheetOptions& o, const std::string&) { o.Action = SheetAction::ShowHelp; }},
      {"--version", false,
       [](SheetOptions& o, const std::string&) { o.Action = SheetAction::ShowVersion; }},
  };
  return table;
}

// The printer's own choices, one flag each as the queue options table names them; the paper is
// --paper above, since a file takes it too.
const std::vector<OptionRow>& QueueOptionFlags() {
  static const std::vector<OptionRow> flags = [] {
    std::vector<OptionRow> rows;
    for (const QueueOptionRow& row : kQueueOptions) {
      if (row.Flag == nullptr || row.Field == &PageSetup::Media) continue;
      rows.push_back({row.Flag, true, [&row](SheetOptions& o, const std::string& v) {
                        o.QueueSetup.*row.Field = PrinterChoiceValue(row.Flag, v);
                      }});
    }
    return rows;
  }();
  return flags;
}

const OptionRow* FindOption(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const std::vector<OptionRow>* table : {&OptionTable(), &QueueOptionFlags()}) {
    for (const OptionRow& row : *table) {
      if (row.Name == name) return &row;
    }
  }
  return nullptr;
}

// Checks the options against each other once all are read.
void Settle(SheetOptions& options, bool dpiGiven, bool marginGiven) {
  if (!options.PrinterName.empty() && !options.OutputFile.empty())
    throw UsageError("--printer and --output cannot be used together");

  if (!options.OutputFile.empty()) {
    const std::string extension = Extension(options.OutputFile);
    if (extension == ".pdf") {
      options.Destination = SheetDestination::PdfFile;
    } else if (extension == ".png") {
      options.Destination = SheetDestination::PngFile;
    } else if (extension == ".bmp") {
      options.Destination = SheetDestination::BmpFile;
    } else if (extension == ".tif" || extension == ".tiff") {
      options.Destination = SheetDestination::TiffFile;
    } else if (extension == ".jpg" || extension == ".jpeg") {
      options.Destination = SheetDestination::JpegFile;
    } else {
      throw UsageError(
          "--output wants a file name ending in .pdf, .png, .bmp, .tif, .tiff, .jpg or .jpeg, "
          "not '" +
          options.OutputFile + "'");
    }
    if (options.ListOptions)
      throw UsageError("--list-options lists a printer's choices; it cannot be used with --output");
    if (options.PaperGiven) options.Paper = ParsePaperOption(options.PaperText);
    for (const QueueOptionRow& row : kQueueOptions) {
      if (row.Field != &PageSetup::Media && !(options.QueueSetup.*row.Field).empty())
        throw UsageError(std::string(row.Flag) + " applies only to a printer, not to --output");
    }
    if (!FilePageGeometry(options.Paper, options.Margin, options.Dpi, options.Landscape))
      throw UsageError(std::string(marginGiven ? "--margin" : "the default margin of 3.5 mm") +
                       " leaves no printable area on " +
                       (options.PaperGiven ? "--paper " + options.PaperText : "the paper"));
  } else {
    options.Destination = options.PrinterName.empty() ? SheetDestination::DefaultPrinter
                                                      : SheetDestination::NamedPrinter;
    if (dpiGiven)
      throw UsageError("--dpi applies only to --output; a printer prints at its own resolution");
    if (marginGiven)
      throw UsageError("--margin applies only to --output; a printer has its own margins");
  }

  if (!options.VignelFile.empty()) {
    if (options.TestPage) throw UsageError("--vignel cannot be used with --test-page");
    // Which of several vignels the one file would hold is no choice to make for the user.
    if (options.Pictures.size() > 1)
      throw UsageError(
          "--vignel writes one picture's vignel; it cannot be used with several "
          "pictures");
    const std::string extension = Extension(options.VignelFile);
    if (extension != ".bmp" && extension != ".png" && extension != ".tif" && extension != ".tiff" &&
        extension != ".jpg" && extension != ".jpeg") {
      throw UsageError(
          "--vignel wants a file name ending in .bmp, .png, .tif, .tiff, .jpg or .jpeg, not '" +
          options.VignelFile + "'");
    }
  }

  if (options.Picture.empty() && !options.TestPage && !options.ListOptions)
    throw UsageError("no picture given");
}

}  // namespace

TColor ParseColorOption(const std::string& text) {
  const bool hex = text.size() == 7 && text.front() == '#' &&
                   std::all_of(text.begin() + 1, text.end(),
                               [](unsigned char c) { return std::isxdigit(c) != 0; });
  const bool name = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalpha(c) != 0;
  });
  if (hex || name) {
    const QColor color = QColor::fromString(QString::fromStdString(text));
    if (color.isValid() && color.alpha() == 255)
      return RGB(color.red(), color.green(), color.blue());
  }
  throw UsageError("--color wants #RRGGBB or a colour name such as red or navy, not '" + text +
                   "'");
}

void ParseOffsetOption(const std::string& text, Length& across, Length& down) {
  const auto signedLength = [](std::string_view part) -> std::optional<Length> {
    const bool negative = !part.empty() && part.front() == '-';
    if (negative) part.remove_prefix(1);
    if (!part.empty() && (part.front() == '-' || part.front() == '+')) return std::nullopt;
    std::optional<Length> length = ParseLength(part, LengthUnit::Millimetre);
    if (length && negative) length->Units = -length->Units;
    return length;
  };
  const std::size_t comma = text.find(',');
  std::optional<Length> first;
  std::optional<Length> second;
  if (comma != std::string::npos) {
    first = signedLength(std::string_view(text).substr(0, comma));
    second = signedLength(std::string_view(text).substr(comma + 1));
  }
  if (!first || !second) {
    throw UsageError(
        "--offset wants ACROSS,DOWN, two lengths in millimetres or inches with an 'in' "
        "suffix, either perhaps negative, not '" +
        text + "'");
  }
  across = *first;
  down = *second;
}

PrintExtras ExtrasOf(const SheetOptions& options) {
  PrintExtras extras;
  extras.CutGuides = options.CutGuides;
  extras.Offset = PrinterOffset{options.OffsetAcross.Units, options.OffsetDown.Units};
  extras.StartPlace = options.StartPlace;
  return extras;
}

SheetOptions ParseSheetOptions(const std::vector<std::string>& arguments) {
  SheetOptions options;
  bool dpiGiven = false;
  bool marginGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      if (options.Pictures.empty()) options.Picture = argument;
      options.Pictures.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }

    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionRow* row = FindOption(name);
    if (row == nullptr) throw UsageError("unknown option '" + name + "'");

    std::string value;
    if (row->TakesValue) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        throw UsageError(name + " wants a value");
      }
    } else if (equals != std::string::npos) {
      throw UsageError(name + " takes no value");
    }
    row->Apply(options, value);
    dpiGiven |= row->Name == "--dpi";
    marginGiven |= row->Name == "--margin";
  }

  if (options.Action != SheetAction::Run) return options;
  Settle(options, dpiGiven, marginGiven);
  return options;
}

std::string SheetUsageText() {
  return R"(Usage: vignelsheet [options] PICTURE...
Prints a sheet of framed copies ("vignels") of a picture, or writes it to a file. BMP, JPEG, PNG,
TIFF, WebP, GIF, HEIC and AVIF pictures are read, each known by its first bytes whatever its name.

Sheet:
  --across N            vignels across the page, 2 to 9 (default 4)
  --border STYLE        none, box or stamp (default box)
  --color COLOR         border colour: #RRGGBB or a name such as red (default black)
  --recolour            turn the picture's black pixels to the border colour (also writes a.bmp)
  --blank               print empty framed vignels
  --test-page           print the printer alignment test page instead (no picture needed)
  --cut-guides          dashed grey lines along the middle of the gaps, to cut along
  --offset ACROSS,DOWN  move everything printed right and down (negative: left and up), lengths
                        as --margin takes them, to correct a printer that places its page off
  --cell WxH             each vignel WIDTHxHEIGHT mm or in, border included (e.g. 35x45mm), as
                        many across and down as fit; the picture is cropped to fill it
  --start N             leave the first N-1 places empty (1 = top left, counted across then
                        down), for a label sheet whose first labels are used (default 1)

Several pictures (a batch):
  --copies K            vignels of each picture, in order across then down, on as many pages as
                        they need (default: 1 with several pictures, a full sheet with one);
                        every vignel has the first picture's size, the others fitted inside it
  --skip-bad            leave out a picture that cannot be read and list it, instead of stopping

Where it goes (default: the system's default printer):
  --printer NAME        print on this printer queue
  --output FILE         write FILE instead: .pdf, .png or .bmp
  --vignel FILE         also write one vignel at device resolution (.bmp or .png)

Page of a file (--output only, except --paper and --landscape, which also choose a printer's paper):
  --dpi N               resolution, 10 to 2400 (default 300)
  --paper SIZE          a4, letter, legal, WIDTHxHEIGHTmm or WIDTHxHEIGHTin (default letter); on a
                        printer also its own paper names (see --list-options), e.g. a5 or 4x6in
  --margin LENGTH       unprintable margin on every side, mm or with an 'in' suffix (default 3.5)
  --landscape           turn the paper

The printer's own choices (printers only; default: the printer's own default):
  --source NAME         paper source (tray), e.g. main, photo, auto
  --media-type NAME     media type, e.g. stationery, photographic-glossy
  --quality NAME        print quality: draft, normal or high
  --color-mode NAME     colour mode, e.g. color, monochrome
  --list-options        list what the printer offers, one line per option, and print nothing:
                        NAME default=KEYWORD choices=KEYWORD,...; last line custom-sizes=yes|no

  --quiet               do not print the layout line
  -h, --help            show this text
  --version             show the version
)";
}
