#pragma once
// A queue's choices described once: for each, its IPP attribute, the PageSetup field that holds it,
// the PPD options CUPS maps it onto, the tool's flag and the setup dialog's label. The listing, the
// check, the job options, the tool's parser and the dialog all go through this table, and the rules
// they share (borderless papers, "the same paper", the messages naming a refused choice) live here.

#include <cups/cups.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "printing/SystemPrinter.h"

struct QueueOptionRow {
  const char* Ipp;                 // "media-source"
  std::string PageSetup::*Field;   // &PageSetup::MediaSource
  std::array<const char*, 2> Ppd;  // {"InputSlot", nullptr}
  const char* Flag;                // "--source"; nullptr where the tool has none
  const char* DialogLabel;         // "Source:"
};

inline constexpr std::array<QueueOptionRow, 6> kQueueOptions{{
    {"media", &PageSetup::Media, {"PageSize", "PageRegion"}, "--paper", "Size:"},
    {"media-source", &PageSetup::MediaSource, {"InputSlot", nullptr}, "--source", "Source:"},
    {"media-type", &PageSetup::MediaType, {"MediaType", nullptr}, "--media-type", "Type:"},
    {"print-quality",
     &PageSetup::PrintQuality,
     {"cupsPrintQuality", nullptr},
     "--quality",
     "Print quality:"},
    {"print-color-mode", &PageSetup::ColorMode, {"ColorModel", nullptr}, "--color-mode", "Colour:"},
    {"printer-resolution", &PageSetup::Resolution, {"Resolution", nullptr}, nullptr, "Resolution:"},
}};

// The row of an IPP attribute; nullptr for one the table does not have.
const QueueOptionRow* FindQueueOption(std::string_view ipp);
// The option named so among what a queue offers; nullptr when it does not offer it.
const PrinterOption* FindOffered(const PrinterOptions& offered, std::string_view ipp);

// A borderless variant of a paper that also has margins is a choice of its own, named with this
// suffix; a paper is borderless when none of its four margins is left. CUPS itself names some
// borderless papers with "_borderless" after the size; both spellings mean the same.
constexpr const char* kBorderlessSuffix = ".borderless";
bool IsBorderlessKeyword(std::string_view keyword);
// The keyword without its borderless suffix: the paper's own PWG name.
std::string_view WithoutBorderless(std::string_view keyword);
bool IsBorderless(const cups_size_t& size);

// Two papers are the same sheet when each side is within 1.76 mm of the other's: libcups's own
// idea of close (what cupsGetDestMediaBySize accepts as a match), so that a paper we recognise is
// the paper libcups answers for it. It covers what separates a PPD's rounded points from a PWG
// size's exact millimetres (A4 as 595 x 842 pt is 0.1 mm off) and keeps apart the papers that
// differ by more than a rounding (4x6 in and 10x15 cm are 2.4 mm apart in length).
constexpr double kSamePaperMillimetres = 1.76;
bool SamePaper(double widthMm, double lengthMm, double otherWidthMm, double otherLengthMm);

// "media-type \"labels\"" as the check names a choice, and "--quality 'best'" as the tool does.
std::string ChoiceNamed(std::string_view option, std::string_view keyword);
std::string FlagNamed(std::string_view flag, std::string_view value);
// "SUBJECT is not offered by QUEUE; choices: a, b" ("none" when the queue offers none).
std::string NotOfferedMessage(const std::string& subject, const std::string& queue,
                              const PrinterOption* option);
// "A, B and C cannot be chosen together on QUEUE".
std::string NotTogetherMessage(const std::vector<std::string>& choices, const std::string& queue);

// What libcups said about its last failure, or nothing.
std::string LastCupsError();

// "600dpi", or "1200x600dpi" when the two differ.
std::string ResolutionKeyword(int xResolution, int yResolution, ipp_res_t units);
// print-quality's enum values as the keywords the program uses.
std::string PrintQualityKeyword(int value);
int PrintQualityValue(const std::string& keyword);
