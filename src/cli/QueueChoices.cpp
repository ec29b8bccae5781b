#include "QueueChoices.h"

#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cctype>
#include <optional>

#include "graphics/Errors.h"
#include "printing/MediaSize.h"

namespace {

bool SameIgnoringCase(const std::string& first, const std::string& second) {
  return first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin(),
                                                     [](unsigned char a, unsigned char b) {
                                                       return std::tolower(a) == std::tolower(b);
                                                     });
}

const PrinterOption* FindOffered(const PrinterOptions& offered, const std::string& name) {
  for (const PrinterOption& option : offered.Options)
    if (option.Name == name) return &option;
  return nullptr;
}

std::string ChoiceList(const PrinterOption* option) {
  std::string list;
  if (option != nullptr) {
    for (const PrinterChoice& choice : option->Choices)
      list += (list.empty() ? "" : ", ") + choice.Keyword;
  }
  return list.empty() ? "none" : list;
}

[[noreturn]] void ThrowNotOffered(const char* flag, const std::string& value,
                                  const std::string& queue, const PrinterOption* option) {
  throw Exception(std::string(flag) + " '" + value + "' is not offered by " + queue +
                  "; choices: " + ChoiceList(option));
}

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
  std::size_t start = 0;
  for (int part = 0; part < index; ++part) {
    start = keyword.find('_', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const std::size_t end = keyword.find('_', start);
  return keyword.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool Borderless(const std::string& keyword) {
  return keyword.find("borderless") != std::string::npos;
}

// By keyword or label, then by short name ("a4", "letter", "index-4x6"), then by size ("4x6in"); a
// paper with margins before its borderless variant, which has to be asked for by its own name.
std::optional<std::string> MatchMedia(const PrinterOption* media, const std::string& value) {
  if (std::optional<std::string> keyword = MatchChoice(media, value)) return keyword;
  if (media == nullptr) return std::nullopt;
  for (int part : {1, 2}) {
    for (bool borderless : {false, true}) {
      for (const PrinterChoice& choice : media->Choices) {
        if (Borderless(choice.Keyword) == borderless &&
            SameIgnoringCase(MediaNamePart(choice.Keyword, part), value))
          return choice.Keyword;
      }
    }
  }
  return std::nullopt;
}

QPageSize QtPaperSize(const PaperSize& paper) {
  const double millimetres = static_cast<double>(Length::kUnitsPerMillimetre);
  return QPageSize(QSizeF(static_cast<double>(paper.Width.Units) / millimetres,
                          static_cast<double>(paper.Height.Units) / millimetres),
                   QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

bool ChoosesQueueSetup(const SheetOptions& options) {
  return options.PaperGiven || options.Landscape || !options.MediaSource.empty() ||
         !options.MediaType.empty() || !options.PrintQuality.empty() || !options.ColorMode.empty();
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
      setup.PaperSize = QtPaperSize(*size);
    } else {
      ThrowNotOffered("--paper", options.PaperText, queue, media);
    }
  }
  const struct {
    const char* Flag;
    const char* Option;
    const std::string& Value;
    std::string& Keyword;
  } chosen[] = {
      {"--source", "media-source", options.MediaSource, setup.MediaSource},
      {"--media-type", "media-type", options.MediaType, setup.MediaType},
      {"--quality", "print-quality", options.PrintQuality, setup.PrintQuality},
      {"--color-mode", "print-color-mode", options.ColorMode, setup.ColorMode},
  };
  for (const auto& row : chosen) {
    if (row.Value.empty()) continue;
    const PrinterOption* option = FindOffered(offered, row.Option);
    const std::optional<std::string> keyword = MatchChoice(option, row.Value);
    if (!keyword) ThrowNotOffered(row.Flag, row.Value, queue, option);
    row.Keyword = *keyword;
  }
  return setup;
}

std::string PrinterOptionsListing(const PrinterOptions& offered) {
  std::string listing;
  for (const PrinterOption& option : offered.Options) {
    std::string choices;
    for (const PrinterChoice& choice : option.Choices)
      choices += (choices.empty() ? "" : ",") + choice.Keyword;
    listing += option.Name + " default=" + option.Default + " choices=" + choices + "\n";
  }
  listing += std::string("custom-sizes=") + (offered.CustomSizes ? "yes" : "no") + "\n";
  return listing;
}
