#pragma once
// The options of the vignelsheet tool, read from its command line through the option table
// (OptionTable.h), then checked against each other.

#include <string>
#include <vector>

#include "ComposerHost.h"
#include "OptionTable.h"
#include "OptionValues.h"
#include "OutputKinds.h"
#include "PaperSize.h"
#include "SheetExtras.h"
#include "graphics/Color.h"
#include "printing/SystemPrinter.h"

class TPrinter;

enum class SheetAction { Run, ShowHelp, ShowVersion };

struct SheetOptions {
  SheetAction Action = SheetAction::Run;

  std::string Picture;  // the first picture; empty only with --test-page
  // Every picture given, in order, the first being Picture: a batch when there are several.
  std::vector<std::string> Pictures;
  int Copies = 0;        // --copies: vignels of each picture; 0 when not given
  bool SkipBad = false;  // --skip-bad: a picture that cannot be read is left out, not fatal
  // --files-from: a file ("-": standard input) naming more pictures, one a line or, with --null,
  // each ended by a NUL byte; read into Pictures once the options are.
  std::string FilesFrom;
  bool NullSeparated = false;
  int Across = 4;
  int Border = bkBox;
  TColor Color = clBlack;
  bool Recolour = false;
  bool Blank = false;
  bool TestPage = false;
  bool CutGuides = false;
  // Moves everything printed, on a printer and in a file alike; either length may be negative.
  Length OffsetAcross;
  Length OffsetDown;
  bool OffsetGiven = false;
  // --scale: the printer's scale for this run, in place of the one kept for its queue.
  PrinterScale Scale;
  bool ScaleGiven = false;
  // --calibration save: keep this run's offset and scale for its printer queue; --calibration
  // QUEUE: a file gets the calibration kept for QUEUE (otherwise none, as it prints elsewhere).
  bool SaveCalibration = false;
  std::string CalibrationQueue;
  // --measured: the lengths the test page's rulers printed, from which the run's scale follows.
  bool MeasuredGiven = false;
  Length MeasuredAcross;
  Length MeasuredDown;
  int StartPlace = 1;  // --start: the first place that gets a vignel, across then down
  // --cell: the vignel's outer size, border included; as many across and down as fit.
  bool CellGiven = false;
  PaperSize Cell;

  SheetDestination Destination = SheetDestination::DefaultPrinter;
  std::string PrinterName;
  std::string OutputFile;
  std::string VignelFile;  // also write the single vignel here, a picture of OutputKinds

  // The page of a file output; with a printer, only Paper and Landscape apply, and only when given.
  int Dpi = 300;
  PaperSize Paper = kLetterPaper;
  bool PaperGiven = false;
  std::string PaperText;  // --paper as given: a printer may know it by its own name
  Length Margin{35 * Length::kUnitsPerMillimetre / 10};
  bool Landscape = false;

  // The printer's own choices as given, in the fields of the queue options table that have a flag
  // (matched against the queue's when it prints); empty: the queue's default.
  PageSetup QueueSetup;
  bool ListOptions = false;  // print what the printer offers instead of a sheet

  bool Quiet = false;
};

// Reads the arguments after the program name, and the list --files-from names. Raises UsageError
// for anything it cannot run, EFOpenError for a list that cannot be read.
SheetOptions ParseSheetOptions(const std::vector<std::string>& arguments);

// The cut guides and start place the options ask for, with the calibration the run prints with:
// the one kept for its queue (RunQueue), its offset and scale replaced by --offset and --scale,
// or its scale corrected by what --measured says the test page's rulers on printer came out as
// (printer is then needed). Raises Exception for a measurement no printer could give.
PrintExtras ExtrasOf(const SheetOptions& options, TPrinter* printer = nullptr);

// The queue whose kept calibration the run prints with: its printer (the default one when none is
// named; empty when there is none), or for a file the queue --calibration names, if any.
std::string RunQueue(const SheetOptions& options);

// Whether the pictures make a batch: several of them, or copies counted out. One picture alone
// fills its sheet, and its layout line does not count pages.
bool IsBatch(const SheetOptions& options);
