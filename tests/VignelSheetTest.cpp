// The vignelsheet tool's command line: options, paper sizes and lengths, the layout line and the
// all-or-nothing output file.

#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Geometries.h"
#include "PaperSize.h"
#include "PictureKind.h"
#include "QueueChoices.h"
#include "SheetTool.h"
#include "SoftPrint.h"
#include "TestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"
#include "printing/MediaSize.h"

namespace {

// Feeds tables of command lines, sizes and pixel counts to the parser and the calculations behind
// it, and compares the results with figures worked out by hand. Option cases start from the parsed
// defaults for a plain picture name and change just the fields the option should touch, so a stray
// change shows as well. Queue cases go one step further: the parsed options pass, with a made-up
// printer description, into QueuePageSetup, whose result or refusal is checked. Parameterised
// tests take their case names from the tables, while loops over local arrays label a failure with
// a trace. The tests share constants and helpers but no changing state.
constexpr std::int64_t kMm = Length::kUnitsPerMillimetre;
// Lengths are whole units, and the offset cases below pin the scale: 1.5 mm is 150000 units and
// 0.1 in is 254000, so a millimetre is 100000 and an inch 2540000. Decimal sizes are written as a
// product and then a division, as in 85 * kIn / 10 = 21590000, because 85 / 10 on its own would
// truncate to 8.
constexpr std::int64_t kIn = Length::kUnitsPerInch;

// Every field the command line can set, so that an option landing in the wrong field shows.
void ExpectSameOptions(const SheetOptions& actual, const SheetOptions& expected) {
  // EXPECT rather than ASSERT lets the comparison run on after a mismatch, so one failing case
  // lists each compared field that differs. A field that is not compared here can change without
  // any table case noticing, so a new option needs its field added to this list.
  EXPECT_EQ(actual.Action, expected.Action);
  EXPECT_EQ(actual.Picture, expected.Picture);
  EXPECT_EQ(actual.Across, expected.Across);
  EXPECT_EQ(actual.Border, expected.Border);
  EXPECT_EQ(actual.Color, expected.Color);
  EXPECT_EQ(actual.Recolour, expected.Recolour);
  EXPECT_EQ(actual.Blank, expected.Blank);
  EXPECT_EQ(actual.TestPage, expected.TestPage);
  EXPECT_EQ(actual.Destination, expected.Destination);
  EXPECT_EQ(actual.PrinterName, expected.PrinterName);
  EXPECT_EQ(actual.OutputFile, expected.OutputFile);
  EXPECT_EQ(actual.VignelFile, expected.VignelFile);
  EXPECT_EQ(actual.Dpi, expected.Dpi);
  EXPECT_EQ(actual.Paper, expected.Paper);
  // Paper holds letter size even when no paper was asked for, so its value alone cannot tell a
  // default from a choice. PaperGiven carries that difference and has to be compared separately.
  EXPECT_EQ(actual.PaperGiven, expected.PaperGiven);
  EXPECT_EQ(actual.Margin, expected.Margin);
  EXPECT_EQ(actual.Landscape, expected.Landscape);
  // The paper as typed is kept beside the parsed size, since a printer's own paper name may have
  // no size the parser can work out.
  EXPECT_EQ(actual.PaperText, expected.PaperText);
  EXPECT_EQ(actual.QueueSetup.MediaSource, expected.QueueSetup.MediaSource);
  EXPECT_EQ(actual.QueueSetup.MediaType, expected.QueueSetup.MediaType);
  EXPECT_EQ(actual.QueueSetup.PrintQuality, expected.QueueSetup.PrintQuality);
  EXPECT_EQ(actual.QueueSetup.ColorMode, expected.QueueSetup.ColorMode);
  EXPECT_EQ(actual.ListOptions, expected.ListOptions);
  EXPECT_EQ(actual.Quiet, expected.Quiet);
  EXPECT_EQ(actual.CutGuides, expected.CutGuides);
  EXPECT_EQ(actual.OffsetAcross, expected.OffsetAcross);
  EXPECT_EQ(actual.OffsetDown, expected.OffsetDown);
}

// The defaults are those of the window, plus letter paper at 300 dpi with 3.5 mm margins for files.
TEST(SheetOptionsTest, DefaultsMatchTheWindowAndTheFilePage) {
  // This test pins the defaults to literal values. The table test below takes its starting point
  // from the parser itself, so a changed default would pass there and is caught here.
  const SheetOptions options = ParseSheetOptions({"photo.jpg"});
  EXPECT_EQ(options.Action, SheetAction::Run);
  EXPECT_EQ(options.Picture, "photo.jpg");
  EXPECT_EQ(options.Across, 4);
  EXPECT_EQ(options.Border, bkBox);
  EXPECT_EQ(options.Color, clBlack);
  EXPECT_FALSE(options.Recolour);
  EXPECT_FALSE(options.Blank);
  EXPECT_FALSE(options.TestPage);
  EXPECT_EQ(options.Destination, SheetDestination::DefaultPrinter);
  EXPECT_EQ(options.Dpi, 300);
  // 8.5 by 11 inches, which is 21590000 by 27940000 units. The extra parentheses keep the commas
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ(options.Paper, (PaperSize{Length{85 * kIn / 10}, Length{11 * kIn}}));
  // 3.5 mm is 350000 units, a whole number, so the default margin carries no rounding until it is
  // turned into pixels.
  EXPECT_EQ(options.Margin, Length{35 * kMm / 10});
  EXPECT_FALSE(options.Landscape);
  EXPECT_FALSE(options.Quiet);
}

// One command line and the change it should make. Expect edits a copy of the defaults instead of
// listing a full SheetOptions, so a case states only what differs and the rest is still compared.
struct OptionCase {
  // Becomes the last part of the test's name, so it must be unique within its table and made of
  // letters, digits or underscores, as GoogleTest requires.
  const char* Name;
  std::vector<std::string> Arguments;
  std::function<void(SheetOptions&)> Expect;  // applied to the defaults for "photo.jpg"
};

class SheetOptionsParseTest : public testing::TestWithParam<OptionCase> {};

// Each option, in either spelling, sets its own field and nothing else.
TEST_P(SheetOptionsParseTest, SetsItsField) {
  // The expected value comes from a real parse of the bare picture name, so a case whose command
  // line has no picture must clear Picture in its Expect.
  SheetOptions expected = ParseSheetOptions({"photo.jpg"});
  GetParam().Expect(expected);
  ExpectSameOptions(ParseSheetOptions(GetParam().Arguments), expected);
}

// A case runs under a name such as Options/SheetOptionsParseTest.SetsItsField/Across2, which is
// what a test filter has to match. The rows mix the "--across 2" and "--across=9" spellings and
// put options both before and after the picture. The across values 2 and 9 are the two ends of the
// accepted range. Colours are expected with their bytes turned round: #FF8000 becomes 0x0080FF,
// and navy, which is #000080, becomes 0x800000.
INSTANTIATE_TEST_SUITE_P(
    Options, SheetOptionsParseTest,
    testing::Values(
        OptionCase{
            "Across2", {"--across", "2", "photo.jpg"}, [](SheetOptions& o) { o.Across = 2; }},
        OptionCase{"Across9WithEquals",
                   {"--across=9", "photo.jpg"},
                   [](SheetOptions& o) { o.Across = 9; }},
        OptionCase{"BorderNone",
                   {"photo.jpg", "--border", "none"},
                   [](SheetOptions& o) { o.Border = bkNone; }},
        OptionCase{"BorderStampAnyCase",
                   {"--border=Stamp", "photo.jpg"},
                   [](SheetOptions& o) { o.Border = bkStamp; }},
        OptionCase{"ColorHex",
                   {"--color", "#FF8000", "photo.jpg"},
                   [](SheetOptions& o) { o.Color = 0x0080FF; }},
        OptionCase{"ColorName",
                   {"--color", "navy", "photo.jpg"},
                   [](SheetOptions& o) { o.Color = 0x800000; }},
        OptionCase{
            "Recolour", {"--recolour", "photo.jpg"}, [](SheetOptions& o) { o.Recolour = true; }},
        OptionCase{"Blank", {"--blank", "photo.jpg"}, [](SheetOptions& o) { o.Blank = true; }},
        OptionCase{"Printer",
                   {"--printer", "Office", "photo.jpg"},
                   [](SheetOptions& o) {
                     o.PrinterName = "Office";
                     // Naming a printer sets two fields: the name, and the destination that would
                     // otherwise stay DefaultPrinter.
                     o.Destination = SheetDestination::NamedPrinter;
                   }},
        OptionCase{"OutputPdf",
                   {"--output", "out/Sheet.PDF", "photo.jpg"},
                   [](SheetOptions& o) {
                     o.OutputFile = "out/Sheet.PDF";
                     // The ending alone picks the file kind and its case does not matter, so
                     // ".PDF" gives PdfFile. The path itself must come through with its capitals
                     // unchanged.
                     o.Destination = SheetDestination::PdfFile;
                   }},
        OptionCase{"OutputPng",
                   {"--output=sheet.png", "photo.jpg"},
                   [](SheetOptions& o) {
                     o.OutputFile = "sheet.png";
                     o.Destination = SheetDestination::PngFile;
                   }},
        OptionCase{"OutputBmpWithDpiPaperMargin",
                   {"--output", "s.bmp", "--dpi", "600", "--paper", "a4", "--margin", "0.25in",
                    "photo.jpg"},
                   [](SheetOptions& o) {
                     o.OutputFile = "s.bmp";
                     o.Destination = SheetDestination::BmpFile;
                     o.Dpi = 600;
                     o.Paper = PaperSize{Length{210 * kMm}, Length{297 * kMm}};
                     o.PaperGiven = true;
                     // A size the parser knows fills both Paper and PaperText. The text stays "a4"
                     // as typed and is not replaced by a canonical name.
                     o.PaperText = "a4";
                     // A quarter inch is 635000 units. The "in" suffix overrides the millimetres
                     // that a bare number would mean.
                     o.Margin = Length{kIn / 4};
                   }},
        OptionCase{"MarginZero",
                   {"--output", "s.png", "--margin", "0", "photo.jpg"},
                   [](SheetOptions& o) {
                     o.OutputFile = "s.png";
                     o.Destination = SheetDestination::PngFile;
                     // Zero is a valid margin and must not be taken for a missing one; refusal
                     // starts below zero, as the MarginNegative case shows.
                     o.Margin = Length{0};
                   }},
        OptionCase{"PaperAndLandscapeForAPrinter",
                   {"--paper", "legal", "--landscape", "photo.jpg"},
                   [](SheetOptions& o) {
                     // Paper and orientation are accepted without --output, while --dpi and
                     // --margin are refused there, as DpiForAPrinter and MarginForAPrinter show.
                     o.Paper = PaperSize{Length{85 * kIn / 10}, Length{14 * kIn}};
                     o.PaperGiven = true;
                     o.PaperText = "legal";
                     o.Landscape = true;
                   }},
        OptionCase{"PrintersOwnPaperName",
                   {"--printer", "Photo", "--paper", "index-4x6", "photo.jpg"},
                   [](SheetOptions& o) {
                     o.PrinterName = "Photo";
                     o.Destination = SheetDestination::NamedPrinter;
                     // "index-4x6" is not a size the parser can read, yet it is accepted because a
                     // printer may know it. Paper therefore keeps its letter default and only
                     // PaperText carries the choice. With --output there is no queue to ask, so an
                     // unknown name such as "a5" is refused at once.
                     o.PaperGiven = true;
                     o.PaperText = "index-4x6";
                   }},
        OptionCase{"PrintersOwnChoices",
                   {"--source", "photo", "--media-type=photographic-glossy", "--quality", "high",
                    "--color-mode", "monochrome", "photo.jpg"},
                   [](SheetOptions& o) {
                     // These four values are stored just as typed. Whether the queue offers them
                     // is settled later by QueuePageSetup, once its choices are known.
                     o.QueueSetup.MediaSource = "photo";
                     o.QueueSetup.MediaType = "photographic-glossy";
                     o.QueueSetup.PrintQuality = "high";
                     o.QueueSetup.ColorMode = "monochrome";
                   }},
        OptionCase{"ListOptionsWithoutPicture",
                   {"--list-options", "--printer", "Photo"},
                   [](SheetOptions& o) {
                     // The starting options were parsed with "photo.jpg", so the picture has to be
                     // emptied here. Listing a printer's options is one of the few requests that
                     // need none.
                     o.Picture.clear();
                     o.ListOptions = true;
                     o.PrinterName = "Photo";
                     o.Destination = SheetDestination::NamedPrinter;
                   }},
        OptionCase{"TestPageWithoutPicture",
                   {"--test-page"},
                   [](SheetOptions& o) {
                     o.Picture.clear();
                     o.TestPage = true;
                   }},
        OptionCase{"Vignel",
                   {"--vignel", "one.png", "photo.jpg"},
                   [](SheetOptions& o) { o.VignelFile = "one.png"; }},
        OptionCase{"Quiet", {"--quiet", "photo.jpg"}, [](SheetOptions& o) { o.Quiet = true; }},
        OptionCase{"CutGuides",
                   {"--cut-guides", "photo.jpg"},
                   [](SheetOptions& o) { o.CutGuides = true; }},
        OptionCase{"OffsetMillimetres",
                   {"--offset", "1.5,-0.25", "photo.jpg"},
                   [](SheetOptions& o) {
                     // Bare numbers are millimetres: 1.5 x 100000 is 150000 and -0.25 x 100000 is
                     // -25000. Offsets may be negative, unlike margins.
                     o.OffsetAcross = Length{150000};
                     o.OffsetDown = Length{-25000};
                   }},
        OptionCase{"OffsetInchesForAPrinter",
                   {"--offset=-0.02in,0.1in", "--printer", "Office", "photo.jpg"},
                   [](SheetOptions& o) {
                     // In inches, -0.02 x 2540000 is -50800 and 0.1 x 2540000 is 254000. Each half
                     // of the pair carries its own unit suffix.
                     o.OffsetAcross = Length{-50800};
                     o.OffsetDown = Length{254000};
                     o.PrinterName = "Office";
                     o.Destination = SheetDestination::NamedPrinter;
                   }},
        OptionCase{"OffsetWithOutput",
                   {"--offset", "-1,0", "--output", "s.png", "photo.jpg"},
                   [](SheetOptions& o) {
                     // The value "-1,0" stands as a separate argument and begins with a dash, yet
                     // it must be read as the value of --offset and not as another option.
                     // OffsetDown stays at its default because the second length is 0.
                     o.OffsetAcross = Length{-100000};
                     o.OutputFile = "s.png";
                     o.Destination = SheetDestination::PngFile;
                   }},
        OptionCase{"PictureAfterDoubleDash",
                   {"--", "-photo.jpg"},
                   [](SheetOptions& o) { o.Picture = "-photo.jpg"; }},
        OptionCase{"LastRepeatWins",
                   {"--across", "3", "--across", "5", "photo.jpg"},
                   [](SheetOptions& o) { o.Across = 5; }}),
    [](const testing::TestParamInfo<OptionCase>& row) { return std::string(row.param.Name); });

// --help and --version need no picture and win over everything else on the line.
TEST(SheetOptionsTest, HelpAndVersionNeedNoPicture) {
  EXPECT_EQ(ParseSheetOptions({"--help"}).Action, SheetAction::ShowHelp);
  // Without -h this line would be the NoPicture case further down and be refused, so the test
  // shows that asking for help is settled before the picture is missed.
  EXPECT_EQ(ParseSheetOptions({"-h", "--across", "3"}).Action, SheetAction::ShowHelp);
  EXPECT_EQ(ParseSheetOptions({"--version"}).Action, SheetAction::ShowVersion);
  EXPECT_NE(SheetUsageText().find("Usage: vignelsheet [options] PICTURE"), std::string::npos);
}

// Every option the parser takes is explained in --help.
TEST(SheetOptionsTest, HelpNamesEveryOption) {
  for (const char* option :
       {"--across",    "--border", "--color",      "--recolour", "--blank",      "--test-page",
        "--printer",   "--output", "--vignel",     "--dpi",      "--paper",      "--margin",
        "--landscape", "--source", "--media-type", "--quality",  "--color-mode", "--list-options",
        "--quiet",     "--help",   "--version"}) {
    // The space on both sides makes the match a whole word. Without the trailing one, "--color"
    // would be found inside "--color-mode" and its own entry could vanish unnoticed. The help text
    // must therefore put a space, not a comma or line end, straight after the option's name.
    EXPECT_NE(SheetUsageText().find(std::string(" ") + option + " "), std::string::npos) << option;
  }
}

// A refused command line and a piece of its message. A fragment is enough to show that the right
// check fired, and it leaves the rest of the wording free to change.
struct UsageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* MessagePart;  // the message must name what is wrong
};

class SheetUsageErrorTest : public testing::TestWithParam<UsageCase> {};

// A command line the tool cannot run is refused with a message that names the fault.
TEST_P(SheetUsageErrorTest, IsRefused) {
  try {
    // The result is dropped because only the exception matters. If nothing is thrown, FAIL records
    // the failure and returns; an exception of another type is not caught here and fails the test
    // as well.
    ParseSheetOptions(GetParam().Arguments);
    FAIL() << "accepted";
  } catch (const UsageError& error) {
    // Streaming the whole message shows what was said when the expected piece is not in it.
    EXPECT_NE(std::string(error.what()).find(GetParam().MessagePart), std::string::npos)
        << error.what();
  }
}

// Several rows sit just outside a limit: 1 and 10 for --across, whose range is 2 to 9, and 9 for
// --dpi, whose lowest value is 10. Others check that a number is read to its end, so "4x" is
// refused and not taken as 4, and "nan" and "inf" do not pass as scales. MarginsEatThePaper takes
// 4.25 in from both sides of paper 8.5 in wide, which leaves nothing. The remaining rows mostly
// cover missing values, values given to flags, and options that exclude each other.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, SheetUsageErrorTest,
    testing::Values(
        UsageCase{"Across1",
                  {"--across", "1", "p.jpg"},
                  "--across wants a whole number from 2 to 9, not '1'"},
        UsageCase{"Across10", {"--across", "10", "p.jpg"}, "not '10'"},
        UsageCase{"ScaleZero", {"--scale", "0", "p.jpg"}, "--scale across, 0, is not from 0.9 to 1.1"},
        UsageCase{"ScaleNotANumber", {"--scale", "nan", "p.jpg"}, "--scale wants ACROSSxDOWN"},
        UsageCase{"ScaleInfinite", {"--scale", "1xinf", "p.jpg"}, "not '1xinf'"},
        UsageCase{"ScaleTwo", {"--scale", "2", "p.jpg"}, "--scale across, 2, is not from 0.9"},
        UsageCase{"ScaleDownTooLarge", {"--scale", "1x1.5", "p.jpg"}, "--scale down, 1.5,"},
        UsageCase{"ScaleNegative", {"--scale=-0.99", "p.jpg"}, "--scale across, -0.99,"},
        UsageCase{"ScaleTrailingJunk", {"--scale", "0.99x1.01x1", "p.jpg"}, "--scale wants"},
        UsageCase{"CalibrationSaveWithOutput",
                  {"--output", "s.png", "--calibration", "save", "p.jpg"},
                  "a file is printed elsewhere"},
        UsageCase{"CalibrationQueueWithPrinter",
                  {"--printer", "Photo", "--calibration", "Office", "p.jpg"},
                  "--calibration QUEUE applies only to --output"},
        UsageCase{"AcrossNotANumber", {"--across", "x", "p.jpg"}, "not 'x'"},
        UsageCase{"AcrossTrailingJunk", {"--across", "4x", "p.jpg"}, "not '4x'"},
        UsageCase{"AcrossMissingValue", {"p.jpg", "--across"}, "--across wants a value"},
        UsageCase{
            "UnknownBorder", {"--border", "round", "p.jpg"}, "--border wants none, box or stamp"},
        UsageCase{"ColorNotAName", {"--color", "blurple", "p.jpg"}, "--color wants #RRGGBB"},
        UsageCase{"ColorShortHex", {"--color", "#F00", "p.jpg"}, "not '#F00'"},
        UsageCase{"ColorBadHexDigit", {"--color", "#GG0000", "p.jpg"}, "not '#GG0000'"},
        UsageCase{"ColorTransparent", {"--color", "transparent", "p.jpg"}, "not 'transparent'"},
        UsageCase{"PaperUnknownName",
                  {"--output", "s.png", "--paper", "a5", "p.jpg"},
                  "--paper wants a4, letter, legal"},
        UsageCase{"PaperNoUnit", {"--output", "s.png", "--paper", "8x10", "p.jpg"}, "not '8x10'"},
        UsageCase{"PaperOtherUnit",
                  {"--output", "s.png", "--paper", "20x30cm", "p.jpg"},
                  "not '20x30cm'"},
        UsageCase{
            "PaperZeroSide", {"--output", "s.png", "--paper", "0x10in", "p.jpg"}, "not '0x10in'"},
        UsageCase{"PaperEmpty", {"--paper=", "p.jpg"}, "--paper wants a paper size"},
        UsageCase{"NullWithoutList", {"--null", "p.jpg"}, "--null describes the list of --files-from"},
        UsageCase{"FilesFromEmpty", {"--files-from=", "p.jpg"}, "--files-from wants a file"},
        UsageCase{"MediaTypeForAFile",
                  {"--output", "s.pdf", "--media-type", "photographic", "p.jpg"},
                  "--media-type applies only to a printer"},
        UsageCase{"QualityForAFile",
                  {"--output", "s.png", "--quality", "high", "p.jpg"},
                  "--quality applies only to a printer"},
        UsageCase{
            "SourceEmpty", {"--source=", "p.jpg"}, "--source wants one of the printer's choices"},
        UsageCase{"ListOptionsOfAFile",
                  {"--list-options", "--output", "s.pdf"},
                  "cannot be used with --output"},
        UsageCase{"MarginNegative",
                  {"--output", "s.png", "--margin", "-1", "p.jpg"},
                  "--margin cannot be negative"},
        UsageCase{
            "MarginNotALength", {"--output", "s.png", "--margin", "3.5cm", "p.jpg"}, "not '3.5cm'"},
        UsageCase{"MarginsEatThePaper",
                  {"--output", "s.png", "--margin", "4.25in", "p.jpg"},
                  "no printable area"},
        UsageCase{"DpiTooLow",
                  {"--output", "s.png", "--dpi", "9", "p.jpg"},
                  "--dpi wants a whole number from 10 to 2400"},
        UsageCase{"DpiForAPrinter", {"--dpi", "600", "p.jpg"}, "--dpi applies only to --output"},
        UsageCase{
            "MarginForAPrinter", {"--margin", "5", "p.jpg"}, "--margin applies only to --output"},
        UsageCase{"PrinterAndOutput",
                  {"--printer", "Office", "--output", "s.pdf", "p.jpg"},
                  "cannot be used together"},
        UsageCase{"OutputOtherFormat",
                  {"--output", "sheet.gif", "p.jpg"},
                  "ending in .pdf, .png, .bmp, .tif, .tiff, .jpg or .jpeg"},
        UsageCase{"VignelOtherFormat",
                  {"--vignel", "one.gif", "p.jpg"},
                  "ending in .png, .bmp, .tif, .tiff, .jpg or .jpeg"},
        UsageCase{"VignelWithTestPage",
                  {"--vignel", "one.png", "--test-page"},
                  "cannot be used with --test-page"},
        UsageCase{"FlagWithValue", {"--blank=yes", "p.jpg"}, "--blank takes no value"},
        UsageCase{"OffsetOneLength", {"--offset", "1", "p.jpg"}, "--offset wants ACROSS,DOWN"},
        UsageCase{"OffsetThreeLengths", {"--offset", "1,2,3", "p.jpg"}, "not '1,2,3'"},
        UsageCase{"OffsetEmptyDown", {"--offset", "1,", "p.jpg"}, "not '1,'"},
        UsageCase{"OffsetTwoSigns", {"--offset", "--1,2", "p.jpg"}, "not '--1,2'"},
        UsageCase{"OffsetOtherUnit", {"--offset", "1cm,2", "p.jpg"}, "not '1cm,2'"},
        UsageCase{
            "CutGuidesWithValue", {"--cut-guides=yes", "p.jpg"}, "--cut-guides takes no value"},
        UsageCase{"UnknownOption", {"--columns", "4", "p.jpg"}, "unknown option '--columns'"},
        UsageCase{"NoPicture", {"--across", "3"}, "no picture given"},
        UsageCase{"VignelWithTwoPictures",
                  {"--vignel", "v.png", "a.jpg", "b.jpg"},
                  "--vignel writes one picture's vignel; it cannot be used with several pictures"},
        UsageCase{"CopiesZero", {"--copies", "0", "a.jpg"}, "--copies wants a whole number"},
        UsageCase{"SkipBadWithValue", {"--skip-bad=1", "a.jpg"}, "--skip-bad takes no value"}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.Name); });

// An empty Expected means that the text must be refused, not that it yields a size of zero.
struct PaperCase {
  const char* Text;
  std::optional<PaperSize> Expected;
};

// Named papers, and sizes in millimetres or inches with decimals kept exact.
TEST(PaperSizeTest, ParsesNamesAndDimensions) {
  // The refused rows mark the edges of the format: a unit is required, there must be two sides and
  // no more, neither may be zero or signed, and 1001 inches is too long. Among the accepted ones,
  // 89.5 mm must come to 8950000 units and 127.25 mm to 12725000, with nothing lost to rounding.
  // Names, the "x" and the unit are read in any case, and a side may start with its decimal point.
  const PaperCase cases[] = {
      {"a4", PaperSize{Length{210 * kMm}, Length{297 * kMm}}},
      {"A4", PaperSize{Length{210 * kMm}, Length{297 * kMm}}},
      {"Letter", PaperSize{Length{85 * kIn / 10}, Length{11 * kIn}}},
      {"legal", PaperSize{Length{85 * kIn / 10}, Length{14 * kIn}}},
      {"8x10.6in", PaperSize{Length{8 * kIn}, Length{106 * kIn / 10}}},
      {"100X148mm", PaperSize{Length{100 * kMm}, Length{148 * kMm}}},
      {"89.5x127.25mm", PaperSize{Length{895 * kMm / 10}, Length{12725 * kMm / 100}}},
      {".5x.75in", PaperSize{Length{kIn / 2}, Length{3 * kIn / 4}}},
      {"8.12345x10in", std::nullopt},  // finer than a ten-thousandth of an inch
      {"8x10", std::nullopt},
      {"8x10inch", std::nullopt},
      {"x10in", std::nullopt},
      {"8xin", std::nullopt},
      {"8x10x12in", std::nullopt},
      {"-8x10in", std::nullopt},
      {"8x0in", std::nullopt},
      {"1001x10in", std::nullopt},
      {"", std::nullopt},
  };
  for (const PaperCase& row : cases) {
    // Adds the row's text to any failure reported inside this pass of the loop, since the line
    // number would be the same for each row.
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(ParsePaper(row.Text), row.Expected);
  }
}

// Units is the expected count of length units, and empty where the text must be refused.
struct LengthCase {
  const char* Text;
  std::optional<std::int64_t> Units;
};

// A bare number is in millimetres; "mm" and "in" choose the unit.
TEST(PaperSizeTest, ParsesLengths) {
  // "0.00001" is the smallest step, one unit, because a millimetre has 100000 of them. Zero is a
  // proper result and differs from a refusal. Signs, exponents, leading spaces and a unit without
  // a number are refused, not skipped over.
  const LengthCase cases[] = {
      {"3.5", 35 * kMm / 10},
      {"0", 0},
      {"3.5mm", 35 * kMm / 10},
      {"0.25in", kIn / 4},
      {"1IN", kIn},
      {"0.00001", 1},
      {"1.2.3", std::nullopt},
      {".", std::nullopt},
      {"in", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {" 3", std::nullopt},
  };
  for (const LengthCase& row : cases) {
    SCOPED_TRACE(row.Text);
    // The second argument is the unit for a bare number only. "0.25in" still gives 635000 units
    // although millimetres are passed here.
    const std::optional<Length> length = ParseLength(row.Text, LengthUnit::Millimetre);
    // This has to be an ASSERT: it makes sure both optionals are filled or both are empty before
    // the lines below read them. With EXPECT, an unexpected length would go on to dereference an
    // empty row.Units. The price is that a mismatch ends the test and skips the later rows.
    ASSERT_EQ(length.has_value(), row.Units.has_value());
    if (length) {
      EXPECT_EQ(length->Units, *row.Units);
    }
  }
}

// Name gives the unrounded figure where rounding matters, so a failing row shows at once which way
// it should have gone.
struct PixelCase {
  const char* Name;
  Length Value;
  int Dpi;
  std::int64_t Pixels;
};

// Each length becomes pixels once, rounded to the nearest, an exact half away from zero.
TEST(PaperSizeTest, RoundsLengthsToTheNearestPixel) {
  // Pixels are units x dpi / units per inch. For 12.7 mm at 301 dpi that is 1270000 x 301 /
  // 2540000 = 150.5 exactly, which goes up to 151, the same as for half an inch. The 3.5 mm rows
  // show that the rounding happens at the resolution in use: 41.3 gives 41 at 300 dpi, but 82.7
  // gives 83 at 600, not twice 41.
  const PixelCase cases[] = {
      {"letter width at 300", Length{85 * kIn / 10}, 300, 2550},
      {"A4 width at 300 (2480.3)", Length{210 * kMm}, 300, 2480},
      {"A4 height at 300 (3507.9)", Length{297 * kMm}, 300, 3508},
      {"3.5 mm at 300 (41.3)", Length{35 * kMm / 10}, 300, 41},
      {"3.5 mm at 600 (82.7)", Length{35 * kMm / 10}, 600, 83},
      {"half inch at 301 (150.5)", Length{kIn / 2}, 301, 151},
      {"12.7 mm at 301 (exactly 150.5)", Length{127 * kMm / 10}, 301, 151},
      {"10.6 in at 300", Length{106 * kIn / 10}, 300, 3180},
      {"zero", Length{0}, 300, 0},
  };
  for (const PixelCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(LengthToPixels(row.Value, row.Dpi), row.Pixels);
  }
}

// Expected is empty when the margins leave no area to print on.
struct GeometryCase {
  const char* Name;
  PaperSize Paper;
  Length Margin;
  int Dpi;
  bool Landscape;
  std::optional<PageGeometry> Expected;  // Dpi, Dpi, page, physical, offsets
};

// The printable area is the paper less the rounded margin on each side; landscape turns the paper.
TEST(PaperSizeTest, FilePageGeometry) {
  const PaperSize letter = kLetterPaper;
  const PaperSize a4{Length{210 * kMm}, Length{297 * kMm}};
  // For letter at 300 dpi, 3.5 mm rounds to 41 pixels, so the page is 2550 - 2 x 41 = 2468 wide
  // and 3300 - 82 = 3218 high, and the offsets are 41. Landscape swaps the paper's sides before
  // the margins come off: 3300 - 150 = 3150 by 2550 - 150 = 2400. In the last row a 4.25 in margin
  // is 1275 pixels, and two of them use up the whole 2550, so a width of exactly zero already
  // counts as no page.
  const GeometryCase cases[] = {
      {"letter, 3.5 mm, 300 dpi", letter, Length{35 * kMm / 10}, 300, false,
       PageGeometry{300, 300, 2468, 3218, 2550, 3300, 41, 41}},
      {"letter, no margin", letter, Length{0}, 300, false,
       PageGeometry{300, 300, 2550, 3300, 2550, 3300, 0, 0}},
      {"letter landscape, quarter inch", letter, Length{kIn / 4}, 300, true,
       PageGeometry{300, 300, 3150, 2400, 3300, 2550, 75, 75}},
      {"A4, 3.5 mm, 600 dpi", a4, Length{35 * kMm / 10}, 600, false,
       PageGeometry{600, 600, 4795, 6850, 4961, 7016, 83, 83}},
      {"margins meet in the middle", letter, Length{425 * kIn / 100}, 300, false, std::nullopt},
  };
  for (const GeometryCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::optional<PageGeometry> geometry =
        FilePageGeometry(row.Paper, row.Margin, row.Dpi, row.Landscape);
    // Stops the test on a mismatch so that *row.Expected is not read while empty.
    ASSERT_EQ(geometry.has_value(), row.Expected.has_value());
    if (geometry) {
      EXPECT_EQ(*geometry, *row.Expected);
    }
  }
}

// Colour names are Qt's, taken in any case; the result is in 0x00BBGGRR order.
TEST(SheetOptionsTest, ColoursComeOutInBgrOrder) {
  // "#123456" has three different bytes and shows the whole reversal, 0x563412. Red, blue and
  // yellow would also come out wrong if the order were kept, but green and white read the same
  // both ways and only check the name lookup.
  const std::pair<const char*, TColor> cases[] = {
      {"#FF0000", clRed}, {"#0000ff", clBlue}, {"red", clRed},        {"Yellow", clYellow},
      {"green", clGreen}, {"white", clWhite},  {"#123456", 0x563412},
  };
  for (const auto& [text, color] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseColorOption(text), color);
  }
}

// The layout line reads exactly as documented; inches have two decimals.
TEST(LayoutLineTest, ReadsExactly) {
  // Inches are pixels over dpi: 525 / 300 = 1.75 and 393 / 300 = 1.31.
  EXPECT_EQ(LayoutLine(4, 6, 525, 393, 300, 300),
            "across 4, rows 6, cell 525x393 px (1.75x1.31 in), 300 dpi");
  EXPECT_EQ(LayoutLine(2, 3, 1125, 843, 300, 300),
            "across 2, rows 3, cell 1125x843 px (3.75x2.81 in), 300 dpi");
  // With unequal resolutions each direction uses its own: 1050 / 600 = 1.75 across and 1574 / 1200
  // = 1.31 down. The resolution is then written as a pair, where equal values shrink to one
  // number.
  EXPECT_EQ(LayoutLine(4, 6, 1050, 1574, 600, 1200),
            "across 4, rows 6, cell 1050x1574 px (1.75x1.31 in), 600x1200 dpi");
}

// Only the file's own name decides whether a picture is read or the placeholder drawn; the tool
// warns by the loader's own rule.
TEST(LayoutLineTest, PictureNamesFollowTheLoader) {
  EXPECT_EQ(KindFromName("PHOTO.JPG"), PictureKind::Jpeg);
  EXPECT_EQ(KindFromName("a/photo.jpe"), PictureKind::Jpeg);
  EXPECT_EQ(KindFromName("scan.BMP"), PictureKind::Bmp);
  // A PNG picture counts as a placeholder here, even though .png is an accepted ending for the
  // files the tool writes.
  EXPECT_EQ(KindFromName("photo.png"), PictureKind::Placeholder);
  // The dot belongs to the folder, and "cat" itself has no ending. A search for the last dot in
  // the whole path would look at the wrong part.
  EXPECT_EQ(KindFromName("holiday.jpgs/cat"), PictureKind::Placeholder);
}

// Expected is empty when no warning is due; otherwise it is the full text, compared word for word.
// The six numbers are filled in by position, so their order in the rows matters.
struct SoftPrintCase {
  const char* Name;
  int PictureWidth, PictureHeight, VignelWidth, VignelHeight, DpiX, DpiY;
  std::optional<std::string> Expected;
};

class SoftPrintTest : public testing::TestWithParam<SoftPrintCase> {};

// The warning comes exactly when either direction gives fewer than 150 picture pixels per printed
// inch, and names the figures and the direction.
TEST_P(SoftPrintTest, WarnsBelowTheThreshold) {
  const SoftPrintCase& c = GetParam();
  EXPECT_EQ(SoftPrintWarning("photo.png", c.PictureWidth, c.PictureHeight, c.VignelWidth,
                             c.VignelHeight, c.DpiX, c.DpiY),
            c.Expected);
}

// Pixels per inch are picture pixels x dpi / printed pixels. In ExactlyTheThreshold, 300 x 300 /
// 600 = 150, which is still sharp enough. In OnePixelShort, 299 gives 149.5 and is shown as 149:
// rounding up would print 150 beside the words "fewer than 150". SoftDownOnly uses a different dpi
// each way, 2000 x 600 / 1050 = 1142 across but 100 x 300 / 787 = 38 down. NoVignel has no printed
// size to divide by and must give no warning.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SoftPrintTest,
    testing::Values(
        SoftPrintCase{"SharpEnough", 800, 600, 525, 393, 300, 300, std::nullopt},
        SoftPrintCase{"ExactlyTheThreshold", 300, 300, 600, 600, 300, 300, std::nullopt},
        SoftPrintCase{
            "OnePixelShort", 299, 300, 600, 600, 300, 300,
            "photo.png (299 x 300) prints at 2.00 x 2.00 in, 149 x 150 pixels per inch, fewer "
            "than 150 across: the print will look soft"},
        SoftPrintCase{
            "SoftBothWays", 320, 240, 1125, 843, 300, 300,
            "photo.png (320 x 240) prints at 3.75 x 2.81 in, 85 x 85 pixels per inch, fewer "
            "than 150 across and down: the print will look soft"},
        SoftPrintCase{
            "SoftDownOnly", 2000, 100, 1050, 787, 600, 300,
            "photo.png (2000 x 100) prints at 1.75 x 2.62 in, 1142 x 38 pixels per inch, fewer "
            "than 150 down: the print will look soft"},
        SoftPrintCase{"NoVignel", 300, 200, 0, 0, 300, 300, std::nullopt}),
    [](const testing::TestParamInfo<SoftPrintCase>& row) { return std::string(row.param.Name); });

// The figures and sentences in the table above are written for a threshold of 150. Changing the
// constant stops the build here, as a reminder to work them out again.
static_assert(kSoftPrintPixelsPerInch == 150);
// A photo printer as CUPS would describe it: papers with a borderless variant, two trays, media
// types, qualities and colour modes.
PrinterOptions PhotoPrinter() {
  PrinterOptions options;
  // The last string of an entry is the queue's default. Order matters: the borderless 4x6 stands
  // before the plain one so that a search by size cannot pass by taking the first match, and the
  // listing test keeps just the first two entries. There is no entry for the colour mode, which
  // the OptionNotOffered case relies on.
  options.Options = {
      {"media",
       {{"na_letter_8.5x11in", "US Letter"},
        {"na_index-4x6_4x6in.borderless", "4x6 (borderless)"},
        {"na_index-4x6_4x6in", "4x6"},
        {"iso_a4_210x297mm", "A4"},
        {"iso_a5_148x210mm", "A5"}},
       "na_letter_8.5x11in"},
      {"media-source", {{"main", "Main"}, {"photo", "Photo"}}, "main"},
      {"media-type",
       {{"stationery", "Plain Paper"}, {"photographic-glossy", "Glossy Photo Paper"}},
       "stationery"},
      {"print-quality", {{"draft", "Draft"}, {"normal", "Normal"}, {"high", "High"}}, "normal"},
  };
  return options;
}

// Arguments leaves the picture out because the test appends it, so the rows hold nothing but the
// choices under test.
struct QueueSetupCase {
  const char* Name;
  std::vector<std::string> Arguments;      // before "photo.jpg"
  std::function<void(PageSetup&)> Expect;  // applied to an empty setup
};

// GoogleTest finds this overload through the parameter's namespace and uses it to show the case.
// Without it the struct would be printed as raw bytes.
void PrintTo(const QueueSetupCase& row, std::ostream* out) { *out << row.Name; }

class QueuePageSetupTest : public testing::TestWithParam<QueueSetupCase> {};

// Each choice reaches the setup as the queue's own keyword, found by keyword, label or short name.
TEST_P(QueuePageSetupTest, ChoicesBecomeTheQueuesKeywords) {
  std::vector<std::string> arguments = GetParam().Arguments;
  arguments.push_back("photo.jpg");
  const SheetOptions options = ParseSheetOptions(arguments);
  // Guards the rows themselves: a case that chose nothing of the queue's would not belong in this
  // table.
  EXPECT_TRUE(ChoosesQueueSetup(options));
  PageSetup expected;
  GetParam().Expect(expected);
  // A paper of the queue's also goes by its size, for a back end that looks papers up by size.
  if (!expected.Media.empty()) expected.PaperSize = MediaKeywordSize(expected.Media);
  const PageSetup setup = QueuePageSetup(options, "Photo", PhotoPrinter());
  EXPECT_EQ(setup.Media, expected.Media);
  // Validity is compared first, so a size that appears where none is expected fails even though
  // the measurements below are then skipped. The measurements are compared in millimetres, not as
  // QPageSize objects, so a differing name or id does not matter.
  EXPECT_EQ(setup.PaperSize.isValid(), expected.PaperSize.isValid());
  if (expected.PaperSize.isValid()) {
    EXPECT_EQ(setup.PaperSize.size(QPageSize::Millimeter),
              expected.PaperSize.size(QPageSize::Millimeter));
  }
  EXPECT_EQ(setup.Orientation, expected.Orientation);
  EXPECT_EQ(setup.MediaSource, expected.MediaSource);
  EXPECT_EQ(setup.MediaType, expected.MediaType);
  EXPECT_EQ(setup.PrintQuality, expected.PrintQuality);
  EXPECT_EQ(setup.ColorMode, expected.ColorMode);
}

// "A5" is no paper the parser knows, but it is the short name inside iso_a5_148x210mm. "4x6in"
// fits two papers and must give the one with margins, though the borderless one is listed first;
// borderless has to be asked for by its label. Labels match in any case, as "us letter" and "HIGH"
// show.
INSTANTIATE_TEST_SUITE_P(
    PhotoPrinter, QueuePageSetupTest,
    testing::Values(QueueSetupCase{"PaperByKeyword",
                                   {"--paper", "iso_a5_148x210mm"},
                                   [](PageSetup& s) { s.Media = "iso_a5_148x210mm"; }},
                    QueueSetupCase{"PaperByLabel",
                                   {"--paper", "us letter"},
                                   [](PageSetup& s) { s.Media = "na_letter_8.5x11in"; }},
                    QueueSetupCase{"PaperByShortName",
                                   {"--paper", "A5"},
                                   [](PageSetup& s) { s.Media = "iso_a5_148x210mm"; }},
                    QueueSetupCase{"PaperBySizeWithMarginsFirst",
                                   {"--paper", "4x6in"},
                                   [](PageSetup& s) { s.Media = "na_index-4x6_4x6in"; }},
                    QueueSetupCase{"BorderlessByItsLabel",
                                   {"--paper", "4x6 (Borderless)"},
                                   [](PageSetup& s) { s.Media = "na_index-4x6_4x6in.borderless"; }},
                    QueueSetupCase{"PaperOfOurOwnSize",
                                   {"--paper", "8x10in", "--landscape"},
                                   [](PageSetup& s) {
                                     // The queue has no 8x10 paper, so Media stays empty and the
                                     // size goes through by itself: 8 x 25.4 = 203.2 mm and 10 x
                                     // 25.4 = 254 mm. ExactMatch keeps Qt from replacing it with a
                                     // nearby standard size.
                                     s.PaperSize =
                                         QPageSize(QSizeF(203.2, 254), QPageSize::Millimeter,
                                                   QString(), QPageSize::ExactMatch);
                                     // Landscape is passed on as an orientation, and the paper's
                                     // sides stay unswapped, unlike in FilePageGeometry, where the
                                     // page itself is turned.
                                     s.Orientation = QPageLayout::Landscape;
                                   }},
                    QueueSetupCase{"TrayTypeQuality",
                                   {"--source", "Photo", "--media-type", "Glossy Photo Paper",
                                    "--quality", "HIGH"},
                                   [](PageSetup& s) {
                                     // The label "Photo" was typed, but the setup must hold the
                                     // keyword "photo", because the keyword is what the queue
                                     // understands.
                                     s.MediaSource = "photo";
                                     s.MediaType = "photographic-glossy";
                                     s.PrintQuality = "high";
                                   }}),
    [](const testing::TestParamInfo<QueueSetupCase>& row) { return std::string(row.param.Name); });

struct QueueRefusalCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Message;
};

void PrintTo(const QueueRefusalCase& row, std::ostream* out) { *out << row.Name; }

class QueuePageSetupRefusalTest : public testing::TestWithParam<QueueRefusalCase> {};

// A choice the queue does not have is refused naming the option, the value and the queue's choices.
TEST_P(QueuePageSetupRefusalTest, NamesTheOptionAndTheChoices) {
  std::vector<std::string> arguments = GetParam().Arguments;
  arguments.push_back("photo.jpg");
  // Parsing stays outside the try block, so a command line refused by the parser fails the test
  // and is not mistaken for the queue's refusal.
  const SheetOptions options = ParseSheetOptions(arguments);
  try {
    QueuePageSetup(options, "Photo", PhotoPrinter());
    FAIL() << "accepted";
  } catch (const Exception& error) {
    // The whole message is compared here, not a fragment, so the choices must appear as keywords
    // in the order PhotoPrinter lists them.
    EXPECT_EQ(std::string(error.what()), GetParam().Message);
  }
}

// "b5" gets past the parser because no --output is given, and is refused only once the queue's
// papers are known. An option the queue does not have at all ends in "choices: none", which tells
// it apart from a wrong value.
INSTANTIATE_TEST_SUITE_P(
    PhotoPrinter, QueuePageSetupRefusalTest,
    testing::Values(
        QueueRefusalCase{"UnknownPaper",
                         {"--paper", "b5"},
                         "--paper 'b5' is not offered by Photo; choices: na_letter_8.5x11in, "
                         "na_index-4x6_4x6in.borderless, na_index-4x6_4x6in, iso_a4_210x297mm, "
                         "iso_a5_148x210mm"},
        QueueRefusalCase{"UnknownMediaType",
                         {"--media-type", "cardstock"},
                         "--media-type 'cardstock' is not offered by Photo; choices: stationery, "
                         "photographic-glossy"},
        QueueRefusalCase{"UnknownQuality",
                         {"--quality", "best"},
                         "--quality 'best' is not offered by Photo; choices: draft, normal, high"},
        QueueRefusalCase{"OptionNotOffered",
                         {"--color-mode", "monochrome"},
                         "--color-mode 'monochrome' is not offered by Photo; choices: none"}),
    [](const testing::TestParamInfo<QueueRefusalCase>& row) {
      return std::string(row.param.Name);
    });

// Without a choice of the queue's the queue keeps its own defaults.
TEST(QueuePageSetupTest, NothingChosenKeepsTheQueuesDefaults) {
  EXPECT_FALSE(ChoosesQueueSetup(ParseSheetOptions({"photo.jpg"})));
  // Naming a printer and setting the layout do not count as choices about the queue's setup.
  EXPECT_FALSE(
      ChoosesQueueSetup(ParseSheetOptions({"--printer", "Photo", "--across", "3", "photo.jpg"})));
}

// --list-options: one line per option with its default and its choices, then whether custom sizes
// go.
TEST(QueuePageSetupTest, ListingIsOneLinePerOption) {
  PrinterOptions options = PhotoPrinter();
  // Keeps media and media-source, the first two entries, which is enough to show the line format.
  options.Options.resize(2);
  options.CustomSizes = true;
  // The listing gives keywords and leaves labels out, so a printed choice can be typed back as an
  // option's value. The closing custom-sizes line comes from its own flag, not from the option
  // entries.
  EXPECT_EQ(
      PrinterOptionsListing(options),
      "media default=na_letter_8.5x11in choices=na_letter_8.5x11in,na_index-4x6_4x6in.borderless,"
      "na_index-4x6_4x6in,iso_a4_210x297mm,iso_a5_148x210mm\n"
      "media-source default=main choices=main,photo\n"
      "custom-sizes=yes\n");
  // A printer that describes nothing still gives the custom-sizes line, so the output is not
  // empty.
  EXPECT_EQ(PrinterOptionsListing(PrinterOptions{}), "custom-sizes=no\n");
}

}  // namespace
