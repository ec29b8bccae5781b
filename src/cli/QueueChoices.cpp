/*
 * Turns the paper and option texts of a command line into one queue's own keywords, and lists what
 * a queue offers as text. ChoosesQueueSetup tells a caller whether there is anything to match.
 * QueuePageSetup then does the matching: the paper goes through MatchMedia, with a parsed size as
 * the last resort, and the other options go through MatchChoice, row by row of kQueueOptions. A
 * value that matches nothing ends in ThrowNotOffered, so no half-matched setup is returned.
 */
#include "QueueChoices.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "graphics/Errors.h"
#include "printing/MediaSize.h"
#include "printing/QueueOptions.h"
#include "printing/SheetGeometry.h"

namespace {

bool SameIgnoringCase(const std::string& first, const std::string& second) {
  // The sizes are compared first because this form of std::equal would otherwise read past the end
  // of a shorter second string.
  return first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin(),
                                                     [](unsigned char a, unsigned char b) {
                                                       // std::tolower is undefined for negative values,
                                                       // which a plain char can hold for bytes above 127,
                                                       // hence the unsigned parameters.
                                                       return std::tolower(a) == std::tolower(b);
                                                     });
}

// option is null when the queue lacks the option altogether, as MatchChoice finds nothing then
// either.
[[noreturn]] void ThrowNotOffered(const char* flag, const std::string& value,
                                  const std::string& queue, const PrinterOption* option) {
  throw Exception(NotOfferedMessage(FlagNamed(flag, value), queue, option));
}

// Returns the queue's spelling, not the user's; the first choice whose keyword or label fits wins.
std::optional<std::string> MatchChoice(const PrinterOption* option, const std::string& value) {
  if (option == nullptr) return std::nullopt;
  for (const PrinterChoice& choice : option->Choices)
    if (SameIgnoringCase(choice.Keyword, value) || SameIgnoringCase(choice.Label, value))
      return choice.Keyword;
  return std::nullopt;
}

// The parts of a PWG self-describing name: "na_index-4x6_4x6in" is "na", "index-4x6" and "4x6in";
// CUPS may add a variant such as "_borderless" after them.
std::string MediaNamePart(const std::string& keyword, int index) {
  // For index 1 of "na_index-4x6_4x6in" start moves past the underscore at 2 to 3, and the next
  // one, at 12, ends the part. An index beyond the last part gives an empty string.
  std::size_t start = 0;
  for (int part = 0; part < index; ++part) {
    start = keyword.find('_', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const std::size_t end = keyword.find('_', start);
  return keyword.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// By keyword or label, then by short name ("a4", "letter", "index-4x6"), then by size ("4x6in"); a
// paper with margins before its borderless variant, which has to be asked for by its own name.
std::optional<std::string> MatchMedia(const PrinterOption* media, const std::string& value) {
  if (std::optional<std::string> keyword = MatchChoice(media, value)) return keyword;
  if (media == nullptr) return std::nullopt;
  // Part 0, the "na", is not tried. The part is the outer loop, so a short name wins over a size
  // even if only a borderless paper has that name.
  for (int part : {1, 2}) {
    for (bool borderless : {false, true}) {
      for (const PrinterChoice& choice : media->Choices) {
        if (IsBorderlessKeyword(choice.Keyword) == borderless &&
            SameIgnoringCase(MediaNamePart(choice.Keyword, part), value))
          return choice.Keyword;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool ChoosesQueueSetup(const SheetOptions& options) {
  return options.PaperGiven || options.Landscape ||
         std::any_of(kQueueOptions.begin(), kQueueOptions.end(), [&](const QueueOptionRow& row) {
           return !(options.QueueSetup.*row.Field).empty();
         });
}

PageSetup QueuePageSetup(const SheetOptions& options, const std::string& queue,
                         const PrinterOptions& offered) {
  PageSetup setup;
  setup.Orientation = options.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  if (options.PaperGiven) {
    const PrinterOption* media = FindOffered(offered, "media");
    if (std::optional<std::string> keyword = MatchMedia(media, options.PaperText)) {
      setup.Media = *keyword;
      setup.PaperSize = MediaKeywordSize(*keyword);
    } else if (const std::optional<PaperSize> size = ParsePaper(options.PaperText)) {
      // Only the size is set on this path; Media gets no keyword.
      setup.PaperSize = QtPaperSize(*size);
    } else {
      ThrowNotOffered(FindQueueOption("media")->Flag, options.PaperText, queue, media);
    }
  }
  for (const QueueOptionRow& row : kQueueOptions) {
    const std::string& value = options.QueueSetup.*row.Field;
    // Media was matched above by its wider rules, and an empty value means the option was not
    // given, so its field keeps its default.
    if (row.Field == &PageSetup::Media || value.empty()) continue;
    const PrinterOption* option = FindOffered(offered, row.Ipp);
    const std::optional<std::string> keyword = MatchChoice(option, value);
    if (!keyword) ThrowNotOffered(row.Flag, value, queue, option);
    setup.*row.Field = *keyword;
  }
  return setup;
}

std::string PrinterOptionsListing(const PrinterOptions& offered) {
  std::string listing;
  for (const PrinterOption& option : offered.Options) {
    std::string choices;
    for (const PrinterChoice& choice : option.Choices)
      choices += (choices.empty() ? "" : ",") + choice.Keyword;
    // An option without choices still gets its line, ending in "choices=".
    listing += option.Name + " default=" + option.Default + " choices=" + choices + "\n";
  }
  listing += std::string("custom-sizes=") + (offered.CustomSizes ? "yes" : "no") + "\n";
  return listing;
}
