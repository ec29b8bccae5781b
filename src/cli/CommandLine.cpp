/*
 * Turns the command line into a checked SheetOptions and derives from it what a run prints with.
 * ParseSheetOptions finds each option's row in the option table and lets the row store the value,
 * so the first pass judges options one at a time. Settle then reads the --files-from list, sets
 * Destination and refuses combinations that do not fit together. RunQueue reads Destination, and
 * ExtrasOf asks RunQueue whose kept calibration to start from, so both depend on options that have
 * been through Settle. What the options override is laid over that calibration last.
 */
#include "CommandLine.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string_view>

#include "Calibration.h"
#include "ComposerState.h"
#include "OptionTable.h"
#include "PrinterInfo.h"
#include "TestPageRulers.h"
#include "graphics/Errors.h"
#include "printing/Printer.h"
#include "printing/QueueOptions.h"

namespace {

// The kind an output file's name chooses; option names the option for the message.
const OutputKind& RequireKind(const char* option, const std::string& fileName, KindsListed listed) {
  const OutputKind* kind = OutputKindOf(fileName);
  const std::string extensions = ExtensionList(listed);
  if (kind == nullptr) {
    const std::size_t slash = fileName.find_last_of('/');
    // For "out/.png" the last part is ".png"; "x.png" has a known kind, so what is missing is the
    // name, and the message can say so. With no slash the whole text is the last part.
    const std::string lastPart = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    // ".png" alone is an extension with no name: the pages after the first would have none.
    if (!lastPart.empty() && OutputKindOf("x" + lastPart) != nullptr)
      throw UsageError(std::string(option) + " wants a name before its extension, not '" +
                       fileName + "'");
  }
  // A kind with no Write function is known but cannot be written as a picture, so --vignel refuses
  // it where --output takes it. Past this test kind is not null, which the return relies on.
  if (kind == nullptr || (listed == KindsListed::PicturesOnly && kind->Write == nullptr)) {
    throw UsageError(std::string(option) + " wants a file name ending in " + extensions +
                     ", not '" + fileName + "'");
  }
  return *kind;
}

// The names of --files-from, each ended by separator (the last one may lack it); empty entries,
// such as a blank line, name nothing.
void ReadPictureList(SheetOptions& options) {
  const char separator = options.NullSeparated ? '\0' : '\n';
  std::ifstream file;
  // file is declared outside the if so that it outlives the block that opens it: list may point to
  // it for the rest of the function.
  std::istream* list = &std::cin;
  if (options.FilesFrom != "-") {
    file.open(options.FilesFrom, std::ios::binary);
    if (!file) throw EFOpenError(options.FilesFrom, SystemReason(errno));
    list = &file;
  }
  for (std::string name; std::getline(*list, name, separator);) {
    if (name.empty()) continue;
    // The copy into Picture has to come before the move below empties name. It happens just when
    // the command line gave no picture, so a picture given there stays the first.
    if (options.Pictures.empty()) options.Picture = name;
    options.Pictures.push_back(std::move(name));
  }
  // Reaching the end of the list sets only the eof and fail bits; bad means the reading itself
  // broke off, which would otherwise pass for a shorter list.
  if (list->bad()) throw EFOpenError(options.FilesFrom, SystemReason(errno));
}

// Checks the options against each other once all are read; given holds the options that were.
void Settle(SheetOptions& options, const std::set<std::string_view>& given) {
  if (options.NullSeparated && options.FilesFrom.empty())
    throw UsageError("--null describes the list of --files-from, which is not given");
  // The list is read before the checks below because two of them, several pictures with --vignel
  // and no picture at all, need Pictures complete.
  if (!options.FilesFrom.empty()) ReadPictureList(options);
  // Dpi and Margin hold defaults, so their values cannot tell whether they were given: --dpi 300
  // looks the same as no --dpi. The set of names read can.
  const bool dpiGiven = given.contains("--dpi");
  const bool marginGiven = given.contains("--margin");
  if (options.MeasuredGiven && options.ScaleGiven)
    throw UsageError("--measured gives the scale; it cannot be used with --scale");
  if (!options.PrinterName.empty() && !options.OutputFile.empty())
    throw UsageError("--printer and --output cannot be used together");

  if (!options.OutputFile.empty()) {
    options.Destination = RequireKind("--output", options.OutputFile, KindsListed::All).Destination;
    if (options.ListOptions)
      throw UsageError("--list-options lists a printer's choices; it cannot be used with --output");
    // The option's row stores an unknown size only as text and leaves Paper as it was. A file
    // needs real dimensions, so the text is parsed again here, this time with a refusal.
    if (options.PaperGiven) options.Paper = ParsePaperOption(options.PaperText);
    for (const QueueOptionRow& row : kQueueOptions) {
      // Media is passed over because paper applies to a file too. The other fields are filled by
      // options that have a flag, so row.Flag can go into the message.
      if (row.Field != &PageSetup::Media && !(options.QueueSetup.*row.Field).empty())
        throw UsageError(std::string(row.Flag) + " applies only to a printer, not to --output");
    }
    if (options.SaveCalibration)
      throw UsageError(
          "--calibration save keeps a printer's calibration; a file is printed elsewhere, so it "
          "takes one only as --calibration QUEUE");
    // The geometry is worked out only to see whether there is one; the result is dropped. The
    // message names the default margin when the user gave none.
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
    if (!options.CalibrationQueue.empty())
      throw UsageError(
          "--calibration QUEUE applies only to --output; a printer prints with its own "
          "calibration");
  }

  if (!options.VignelFile.empty()) {
    if (options.TestPage) throw UsageError("--vignel cannot be used with --test-page");
    // Which of several vignels the one file would hold is no choice to make for the user.
    if (options.Pictures.size() > 1)
      throw UsageError(
          "--vignel writes one picture's vignel; it cannot be used with several "
          "pictures");
    // Called for its refusal alone; the kind it returns is not needed here.
    RequireKind("--vignel", options.VignelFile, KindsListed::PicturesOnly);
  }

  // An empty argument given first is counted in Pictures but leaves Picture empty, so it is
  // refused here as well.
  if (options.Picture.empty() && !options.TestPage && !options.ListOptions)
    throw UsageError("no picture given");
}

// The scale that makes the rulers, printed at scale on printer, come out at the lengths asked,
// when they came out as measured.
PrinterScale MeasuredScale(const SheetOptions& options, TPrinter& printer,
                           const PrinterScale& scale) {
  PrinterMetrics metrics;
  ReadPrinterInfo(metrics, printer);
  const int dpiX = GetDeviceCaps(printer.Handle(), LOGPIXELSX);
  const int dpiY = GetDeviceCaps(printer.Handle(), LOGPIXELSY);
  const TestPageRulers rulers = RulersFor(metrics, dpiX, dpiY);
  if (rulers.AcrossLength.Units == 0 || rulers.DownLength.Units == 0)
    throw Exception("The printable area is too small for the test page's rulers");
  const auto corrected = [&](const char* axis, Length measured, Length asked, int paperPixels,
                             int dpi, double printedWith) {
    // Multiplying before dividing keeps the fraction of an inch: 2550 pixels at 300 dpi are 8.5
    // inches, where dividing first would give 8. The 64-bit operand keeps the product from
    // overflowing an int.
    const Length paper{std::int64_t{paperPixels} * Length::kUnitsPerInch / dpi};
    if (measured.Units > paper.Units)
      throw Exception(std::string("The measured length ") + axis + ", " + LengthText(measured) +
                      ", is longer than the paper (" + LengthText(paper) +
                      "): measure the ruler from 0 to its last whole inch");
    // The rulers were printed with a scale already applied, so the new ratio multiplies it instead
    // of replacing it: printed with 1.01 and a ratio of 1.005, the result is 1.01505.
    const double value = printedWith * ScaleFromMeasured(measured.Units, asked.Units);
    const std::string refusal =
        ScaleRefusal(value, std::string("the scale ") + axis + " from --measured");
    // Swapping the first letter for a capital T relies on the refusal beginning with the "the
    // scale" passed in above.
    if (!refusal.empty())
      throw Exception("T" + refusal.substr(1) + " (the ruler was asked to be " + LengthText(asked) +
                      ")");
    return value;
  };
  return PrinterScale{corrected("across", options.MeasuredAcross, rulers.AcrossLength,
                                metrics.PhysicalWidth, dpiX, scale.Across),
                      corrected("down", options.MeasuredDown, rulers.DownLength,
                                metrics.PhysicalHeight, dpiY, scale.Down)};
}

}  // namespace

std::string RunQueue(const SheetOptions& options) {
  if (options.Destination == SheetDestination::NamedPrinter) return options.PrinterName;
  if (options.Destination == SheetDestination::DefaultPrinter) return DefaultSystemPrinterName();
  return options.CalibrationQueue;
}

PrintExtras ExtrasOf(const SheetOptions& options, TPrinter* printer) {
  PrintExtras extras;
  extras.CutGuides = options.CutGuides;
  extras.StartPlace = options.StartPlace;
  const std::string queue = RunQueue(options);
  // KeptCalibration is not asked about an empty queue name, which means no default printer or a
  // file without --calibration; the run then starts from a default calibration.
  PrinterCalibration calibration = queue.empty() ? PrinterCalibration{} : KeptCalibration(queue);
  if (options.OffsetGiven)
    calibration.Offset = PrinterOffset{options.OffsetAcross.Units, options.OffsetDown.Units};
  if (options.ScaleGiven) calibration.Scale = options.Scale;
  if (options.MeasuredGiven) {
    if (printer == nullptr)
      throw std::logic_error("--measured needs the printer the rulers are on");
    // Settle refuses --measured together with --scale, so the scale passed in here is the queue's
    // kept one.
    calibration.Scale = MeasuredScale(options, *printer, calibration.Scale);
  }
  return WithCalibration(extras, calibration);
}

bool IsBatch(const SheetOptions& options) {
  // Copies is 0 unless given, so one picture with --copies 1 is a batch while the same picture
  // without it fills the sheet.
  return !options.TestPage && (options.Pictures.size() > 1 || options.Copies > 0);
}

SheetOptions ParseSheetOptions(const std::vector<std::string>& arguments) {
  SheetOptions options;
  std::set<std::string_view> given;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is too short to be an option and counts as a picture name, as does everything
    // after "--".
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      if (options.Pictures.empty()) options.Picture = argument;
      options.Pictures.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }

    // Only the first equals sign separates: --output=a=b.png gives the value "a=b.png". Without
    // one, substr takes the whole argument as the name.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionRow* row = FindOption(name);
    if (row == nullptr) throw UsageError("unknown option '" + name + "'");

    std::string value;
    if (!row->Value.empty()) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken even when it starts with a dash, so that --offset -1,2 works.
        // Advancing i keeps the loop from reading it again.
        value = arguments[++i];
      } else {
        throw UsageError(name + " wants a value");
      }
    } else if (equals != std::string::npos) {
      throw UsageError(name + " takes no value");
    }
    row->Apply(options, value);
    // The set holds views, so it takes the row's name, which outlives this loop, and not the local
    // name. It also records a short spelling under its long one.
    given.insert(row->Name);
  }

  // Help and version need no picture and no consistent options, so Settle is skipped. The loop has
  // still run to its end, so an unknown option after --help is refused.
  if (options.Action != SheetAction::Run) return options;
  Settle(options, given);
  return options;
}
