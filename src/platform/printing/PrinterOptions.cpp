/*
 * Reads from CUPS what a queue offers (papers, trays, types, qualities, colour modes, resolutions)
 * and turns a page setup into a paper size, job options or a message of refusal. OpenCupsDest
 * comes first, since the other queries need both the destination and its info. QueueMedia decides
 * the paper keywords, and listing, checking, ChosenMedia and SetupJobOptions all rely on that same
 * spelling. What CUPS does not report for a PPD queue is filled in from its QueuePpd, which may be
 * null.
 */
#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "graphics/Errors.h"
#include "printing/CupsDest.h"
#include "printing/CupsPpd.h"
#include "printing/SystemPrinter.h"

namespace {

// libcups's own idea of a paper close to another, in hundredths of a millimetre.
constexpr int kCloseHmm = 176;

// A null message becomes an empty string, since a std::string cannot be built from null.
std::string LastCupsError() {
  const char* message = cupsLastErrorString();
  return message ? message : "";
}

// The length test must come first: for a text shorter than the tail the unsigned subtraction would
// wrap and substr would throw.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// All four margins must be zero; a paper with a margin on even one side counts as one with
// margins.
bool IsBorderless(const cups_size_t& size) {
  return size.left == 0 && size.right == 0 && size.top == 0 && size.bottom == 0;
}

// A value of an IPP attribute as the keyword a job option carries.
std::string ValueKeyword(ipp_attribute_t* attribute, int index) {
  // The value's tag picks the reader. Enums and integers become decimal text, except
  // print-quality, whose 4 becomes "normal"; resolutions become text such as "600dpi"; the rest is
  // read as a string.
  switch (ippGetValueTag(attribute)) {
    case IPP_TAG_ENUM:
    case IPP_TAG_INTEGER: {
      const int value = ippGetInteger(attribute, index);
      // Both names are tested because ListedOption passes the supported values and DefaultKeyword
      // the default, and a default has to be spelled like the choice it points to.
      if (std::strcmp(ippGetName(attribute), "print-quality-supported") == 0 ||
          std::strcmp(ippGetName(attribute), "print-quality-default") == 0) {
        return PrintQualityKeyword(value);
      }
      return std::to_string(value);
    }
    case IPP_TAG_RESOLUTION: {
      int yResolution = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int xResolution = ippGetResolution(attribute, index, &yResolution, &units);
      return ResolutionKeyword(xResolution, yResolution, units);
    }
    default: {
      // ippGetString gives null for a value that is not a string; the empty keyword is then
      // skipped by ListedOption.
      const char* text = ippGetString(attribute, index, nullptr);
      return text ? text : "";
    }
  }
}

// The queue's default for option: option-default, or for the media's members media-col-default.
std::string DefaultKeyword(const CupsDest& queue, const char* option) {
  ipp_attribute_t* attribute =
      cupsFindDestDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), option);
  // A default sent with the no-value tag counts as absent, and the search goes on in media-col.
  if (attribute && ippGetCount(attribute) > 0 && ippGetValueTag(attribute) != IPP_TAG_NOVALUE) {
    return ValueKeyword(attribute, 0);
  }
  ipp_attribute_t* mediaCol =
      cupsFindDestDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), "media-col");
  if (mediaCol && ippGetValueTag(mediaCol) == IPP_TAG_BEGIN_COLLECTION) {
    // IPP_TAG_ZERO matches a member of whatever type, so a tray or media type is found whether it
    // is sent as a keyword or as a name.
    ipp_attribute_t* member = ippFindAttribute(ippGetCollection(mediaCol, 0), option, IPP_TAG_ZERO);
    if (member && ippGetCount(member) > 0) return ValueKeyword(member, 0);
  }
  return "";
}

// The localized text, or value when CUPS has none. localizedValue is the spelling CUPS looks up
// and can differ from value: for print-quality "4" is looked up, and if "4" comes back unchanged
// the label is "normal", not the number.
std::string ChoiceLabel(const CupsDest& queue, const char* option, const std::string& value,
                        const std::string& localizedValue) {
  const char* label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                            option, localizedValue.c_str());
  if (label == nullptr || localizedValue == label) return value;
  return label;
}

// Where the queue has no words of its own for a paper, the short name CUPS gives it ("Letter",
// "A4", "4x6").
std::string MediaLabel(const CupsMedia& media, const char* queueLabel) {
  // A label equal to the keyword is no wording of the queue's own, so it falls through to the
  // short name.
  if (queueLabel != nullptr && media.Keyword != queueLabel) return queueLabel;
  std::string name = media.Size.media;
  const bool borderless = IsBorderless(media.Size);
  const std::string_view tail = "_borderless";
  // The short name is looked up without the tail and the borderless remark is added back at the
  // end: "na_index-4x6_4x6in_borderless" is looked up as "na_index-4x6_4x6in" and shown as "4x6
  // (borderless)".
  if (EndsWith(name, tail)) name.resize(name.size() - tail.size());
  const pwg_media_t* pwg = pwgMediaForPWG(name.c_str());
  // Not every PWG size has a PPD name; such a paper shows its keyword.
  if (pwg == nullptr || pwg->ppd == nullptr) return media.Keyword;
  return std::string(pwg->ppd) + (borderless ? " (borderless)" : "");
}

PrinterOption MediaOption(const CupsDest& queue) {
  PrinterOption option{"media", {}, {}};
  for (CupsMedia& media : QueueMedia(queue)) {
    // The flag follows the entry's margins, so that the borderless variant of a paper is looked up
    // as borderless.
    const char* label = cupsLocalizeDestMedia(
        CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
        IsBorderless(media.Size) ? CUPS_MEDIA_FLAGS_BORDERLESS : CUPS_MEDIA_FLAGS_DEFAULT,
        &media.Size);
    option.Choices.push_back({media.Keyword, MediaLabel(media, label)});
  }
  cups_size_t size{};
  // When CUPS reports no default paper, Default stays empty.
  if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                              CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
    option.Default = size.media;
  }
  return option;
}

// An option whose choices are the values of its -supported attribute.
PrinterOption ListedOption(const CupsDest& queue, const char* name) {
  // The default is read before the supported values, so an option without a supported attribute
  // still returns it, with no choices.
  PrinterOption option{name, {}, DefaultKeyword(queue, name)};
  ipp_attribute_t* supported =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), name);
  if (supported == nullptr) return option;
  const bool quality = option.Name == "print-quality";
  for (int i = 0; i < ippGetCount(supported); ++i) {
    const std::string keyword = ValueKeyword(supported, i);
    if (keyword.empty()) continue;
    // A value listed twice becomes one choice, the first; choices keep the queue's order.
    if (std::any_of(option.Choices.begin(), option.Choices.end(),
                    [&](const PrinterChoice& choice) { return choice.Keyword == keyword; })) {
      continue;
    }
    // CUPS localizes print-quality by its number.
    const std::string localized = quality ? std::to_string(PrintQualityValue(keyword)) : keyword;
    option.Choices.push_back({keyword, ChoiceLabel(queue, name, keyword, localized)});
  }
  return option;
}

// The queue's option; for printer-resolution also the resolutions its print qualities set, which
// CUPS leaves out of printer-resolution-supported on the queues it makes for driverless printers
// although a job asking for one prints at it.
PrinterOption QueueOption(const CupsDest& queue, const QueuePpd* ppd, const char* name) {
  // Starts from what CUPS lists; without a PPD that is the whole answer. The PPD then only fills
  // gaps: a default CUPS left empty, or resolutions not yet listed.
  PrinterOption option = ListedOption(queue, name);
  if (ppd == nullptr) return option;
  // A PPD queue's trays and media types have their defaults in the PPD alone.
  const char* ppdOption = option.Name == "media-source" ? "InputSlot"
                          : option.Name == "media-type" ? "MediaType"
                                                        : nullptr;
  if (ppdOption != nullptr && option.Default.empty()) {
    // The PPD answers with a position, used here as an index into the choices CUPS listed, so the
    // number of choices goes along. A negative answer leaves the default empty, as does a queue
    // without choices if the PPD finds no position.
    const int index = ppd->DefaultChoiceIndex(ppdOption, option.Choices.size());
    if (index >= 0) option.Default = option.Choices[static_cast<std::size_t>(index)].Keyword;
  }
  if (option.Name != "printer-resolution") return option;
  for (const std::string& resolution : ppd->QualityResolutions()) {
    // The comparison is by text, so a resolution from the PPD counts as known only when spelled as
    // ResolutionKeyword spells it: "600dpi", not "600x600dpi".
    if (std::none_of(option.Choices.begin(), option.Choices.end(),
                     [&](const PrinterChoice& choice) { return choice.Keyword == resolution; })) {
      option.Choices.push_back({resolution, resolution});
    }
  }
  return option;
}

// The pointer leads into options.Options and holds only until that vector is changed; null when no
// option has the name.
const PrinterOption* FindOption(const PrinterOptions& options, const std::string& name) {
  for (const PrinterOption& option : options.Options) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

// The match is exact, case included.
bool Offers(const PrinterOption& option, const std::string& keyword) {
  return std::any_of(option.Choices.begin(), option.Choices.end(),
                     [&](const PrinterChoice& choice) { return choice.Keyword == keyword; });
}

// Text for the refusal message. An option the queue lacks and one without choices both read
// "none".
std::string ChoiceList(const PrinterOption* option) {
  std::string list;
  if (option == nullptr) return "none";
  for (const PrinterChoice& choice : option->Choices) {
    if (!list.empty()) list += ", ";
    list += choice.Keyword;
  }
  return list.empty() ? "none" : list;
}

// cupsGetNamedDest fails alike for a queue the scheduler does not know and for a scheduler that
// cannot be reached, and then says the queue does not exist; only a connection tells them apart.
std::string WhyNoQueue() {
  const std::string server = cupsServer();
  // A blocking connection attempt of at most 5000 ms, made only after the queue lookup has failed.
  // Its result is used for nothing but choosing the message, and it is closed at once.
  http_t* connection = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, 5000, nullptr);
  // errno is not kept reliably through httpConnect2's retries, so no reason is guessed from it.
  if (connection == nullptr) return "cannot reach the printing system (CUPS) at " + server;
  httpClose(connection);
  return LastCupsError();
}

}  // namespace

// Fills the destination first and its info second, because the info is queried through the
// destination. A lookup that fails is explained by WhyNoQueue, since the CUPS error alone would be
// ambiguous there; for the info the last CUPS error is used as it is.
CupsDest OpenCupsDest(const std::string& queue) {
  CupsDest opened;
  opened.Queue = queue;
  opened.Dest.reset(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr));
  if (!opened.Dest) ThrowPrinterNotValid(WhyNoQueue());
  opened.Info.reset(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, opened.Dest.get()));
  if (!opened.Info) ThrowPrinterNotValid(LastCupsError());
  return opened;
}

// Works in two passes. All sizes are collected first, because whether a borderless entry needs the
// suffix depends on the whole list, not on what came before it. A 4x6 with margins and a 4x6
// without become two choices, the second with kBorderlessSuffix.
std::vector<CupsMedia> QueueMedia(const CupsDest& queue) {
  std::vector<cups_size_t> sizes;
  const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                          CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    // An entry CUPS cannot return is passed over, so there may be fewer sizes than count.
    if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), i,
                                CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      sizes.push_back(size);
    }
  }
  auto hasMargins = [&](const char* name) {
    return std::any_of(sizes.begin(), sizes.end(), [&](const cups_size_t& size) {
      return std::strcmp(size.media, name) == 0 && !IsBorderless(size);
    });
  };
  std::vector<CupsMedia> media;
  for (const cups_size_t& size : sizes) {
    std::string keyword = size.media;
    // A paper that exists only without margins keeps its plain name, as there is nothing to tell
    // it apart from.
    if (IsBorderless(size) && hasMargins(size.media)) keyword += kBorderlessSuffix;
    // Entries of one paper that differ in tray or type only are one choice here; with margins the
    // smallest come first, as CUPS picks them.
    if (std::any_of(media.begin(), media.end(),
                    [&](const CupsMedia& known) { return known.Keyword == keyword; })) {
      continue;
    }
    media.push_back({keyword, size});
  }
  return media;
}

namespace {

// The custom range's corner named in media-supported ("custom_min_0.5x0.5in", "custom_max_...") as
// width and length; copied, since libcups answers a size it has no table entry for in one buffer.
std::optional<std::pair<int, int>> CustomLimit(const CupsDest& queue, const char* prefix) {
  // Takes the first name with the prefix that pwgMediaForPWG can read. The result is in hundredths
  // of a millimetre: "custom_min_0.5x0.5in" gives 1270 x 1270.
  ipp_attribute_t* media =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), "media");
  for (int i = 0; media != nullptr && i < ippGetCount(media); ++i) {
    const char* name = ippGetString(media, i, nullptr);
    if (name == nullptr || std::strncmp(name, prefix, std::strlen(prefix)) != 0) continue;
    if (const pwg_media_t* size = pwgMediaForPWG(name)) return std::pair(size->width, size->length);
  }
  return std::nullopt;
}

// The smallest margin other than none the queue offers on one side, or none when that is all.
int SmallestMargin(const CupsDest& queue, const char* attribute) {
  ipp_attribute_t* margins =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), attribute);
  int smallest = 0;
  for (int i = 0; margins != nullptr && i < ippGetCount(margins); ++i) {
    const int margin = ippGetInteger(margins, i);
    // Zero entries are skipped, and smallest being 0 means nothing found yet: margins of 0, 423
    // and 300 give 300, a lone 0 gives 0, and so does a missing attribute.
    if (margin > 0 && (smallest == 0 || margin < smallest)) smallest = margin;
  }
  return smallest;
}

}  // namespace

// Both corners are needed; a queue naming only one of them has no usable range.
bool QueueTakesCustomSizes(const CupsDest& queue) {
  return CustomLimit(queue, "custom_min_") && CustomLimit(queue, "custom_max_");
}

// Builds a size for a sheet the queue does not list, with width and length in hundredths of a
// millimetre. The result is empty when the queue has no range, the sheet lies outside it or no PWG
// name can be made.
std::optional<cups_size_t> QueueCustomMedia(const CupsDest& queue, int width, int length) {
  const auto smallest = CustomLimit(queue, "custom_min_");
  const auto largest = CustomLimit(queue, "custom_max_");
  // The limits themselves are allowed. Each side is compared with its own limit and the sheet is
  // not turned: with a largest size of 21590 x 35560, a sheet of 29700 x 21000 is refused for its
  // width.
  if (!smallest || !largest || width < smallest->first || width > largest->first ||
      length < smallest->second || length > largest->second) {
    return std::nullopt;
  }
  const pwg_media_t* named = pwgMediaForSize(width, length);
  if (named == nullptr) return std::nullopt;
  cups_size_t size{};
  // Only the name is taken from libcups; the dimensions below stay those asked for. snprintf keeps
  // the name within the fixed array and terminated.
  std::snprintf(size.media, sizeof size.media, "%s", named->pwg);
  size.width = width;
  size.length = length;
  // A custom sheet gets the smallest real margins, so it comes out borderless only where the queue
  // reports no margin above zero on any side.
  size.left = SmallestMargin(queue, "media-left-margin");
  size.right = SmallestMargin(queue, "media-right-margin");
  size.top = SmallestMargin(queue, "media-top-margin");
  size.bottom = SmallestMargin(queue, "media-bottom-margin");
  return size;
}

// The setup's paper is settled in a fixed order: the keyword, then a paper size, then the queue's
// default. A keyword that is set wins over PaperSize, and one that cannot be found is an error
// rather than a step to the next source.
cups_size_t ChosenMedia(const CupsDest& queue, const PageSetup& setup) {
  cups_size_t media{};
  if (!setup.Media.empty()) {
    // The list is searched before CUPS is asked by name, because the borderless suffix is added by
    // QueueMedia and the matching entry carries the right margins.
    for (const CupsMedia& offered : QueueMedia(queue)) {
      if (offered.Keyword == setup.Media) return offered.Size;
    }
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                setup.Media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
      ThrowPrinterNotValid(queue.Queue + " has no paper " + setup.Media);
    }
    return media;
  }
  if (setup.PaperSize.isValid()) {
    const QSizeF millimetres = setup.PaperSize.size(QPageSize::Millimeter);
    // CUPS counts in hundredths of a millimetre: A4's 210 x 297 mm becomes 21000 x 29700. Rounding
    // matters because a product that lands just below a whole number would lose a unit if it were
    // cut off.
    const int width = static_cast<int>(std::lround(millimetres.width() * 100));
    const int length = static_cast<int>(std::lround(millimetres.height() * 100));
    // libcups may answer a size far from the one asked (a 0.3 in square as 17 x 11 in), so its
    // answer is taken only within its own idea of close, 1.76 mm.
    if (cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), width, length,
                               CUPS_MEDIA_FLAGS_DEFAULT, &media) &&
        std::abs(media.width - width) <= kCloseHmm &&
        std::abs(media.length - length) <= kCloseHmm) {
      return media;
    }
    // A custom size is tried only after the listed papers, so a listed paper that is close enough
    // wins, along with its own margins.
    if (std::optional<cups_size_t> custom = QueueCustomMedia(queue, width, length)) return *custom;
    ThrowPrinterNotValid(queue.Queue + " has no paper " + setup.PaperSize.name().toStdString() +
                         (QueueTakesCustomSizes(queue) ? "" : " and takes no custom sizes"));
  }
  // Reached only when the setup names neither a keyword nor a valid paper size.
  if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                               CUPS_MEDIA_FLAGS_DEFAULT, &media)) {
    ThrowPrinterNotValid(queue.Queue + " reports no default paper");
  }
  return media;
}

// Equal resolutions are written once, as "600dpi", and unequal ones as "1200x600dpi". Choices are
// compared as text, so everything that names a resolution has to follow this form.
std::string ResolutionKeyword(int xResolution, int yResolution, ipp_res_t units) {
  const char* unit = units == IPP_RES_PER_CM ? "dpcm" : "dpi";
  if (xResolution == yResolution) return std::to_string(xResolution) + unit;
  return std::to_string(xResolution) + "x" + std::to_string(yResolution) + unit;
}

std::string PrintQualityKeyword(int value) {
  switch (value) {
    case IPP_QUALITY_DRAFT:
      return "draft";
    case IPP_QUALITY_NORMAL:
      return "normal";
    case IPP_QUALITY_HIGH:
      return "high";
    default:
      // An unknown number is kept as decimal text, which PrintQualityValue turns back into the
      // same number.
      return std::to_string(value);
  }
}

// The reverse of PrintQualityKeyword: "high" gives 5, and other text goes through atoi, so text
// that does not start with a number gives 0.
int PrintQualityValue(const std::string& keyword) {
  if (keyword == "draft") return IPP_QUALITY_DRAFT;
  if (keyword == "normal") return IPP_QUALITY_NORMAL;
  if (keyword == "high") return IPP_QUALITY_HIGH;
  return std::atoi(keyword.c_str());
}

// Lists name and value pairs for the choices the setup makes. An empty field adds no pair, which
// leaves that option to the queue's default. PaperSize is not looked at here; only the Media
// keyword yields a paper option.
std::vector<std::pair<std::string, std::string>> SetupJobOptions(const CupsDest& queue,
                                                                 const PageSetup& setup) {
  std::vector<std::pair<std::string, std::string>> options;
  if (!setup.Media.empty()) {
    if (EndsWith(setup.Media, kBorderlessSuffix)) {
      // A borderless paper is the same size name with no margins, which only media-col can say.
      for (const CupsMedia& media : QueueMedia(queue)) {
        // QueueMedia holds each keyword once, so at most one media-col is added; a suffixed
        // keyword the queue does not list adds none.
        if (media.Keyword != setup.Media) continue;
        char collection[256];
        // The dimensions are in hundredths of a millimetre, 10160 x 15240 for 4 x 6 in. The fixed
        // text and two integers fit the buffer.
        std::snprintf(
            collection, sizeof collection,
            "{media-size={x-dimension=%d y-dimension=%d} media-top-margin=0 media-bottom-margin=0 "
            "media-left-margin=0 media-right-margin=0}",
            media.Size.width, media.Size.length);
        options.emplace_back("media-col", collection);
      }
    } else {
      options.emplace_back("media", setup.Media);
    }
  }
  if (!setup.MediaSource.empty()) options.emplace_back("media-source", setup.MediaSource);
  if (!setup.MediaType.empty()) options.emplace_back("media-type", setup.MediaType);
  if (!setup.PrintQuality.empty()) {
    // IPP defines print-quality as an enum, so the number goes out, "5" for "high".
    options.emplace_back("print-quality", std::to_string(PrintQualityValue(setup.PrintQuality)));
  }
  if (!setup.ColorMode.empty()) options.emplace_back("print-color-mode", setup.ColorMode);
  if (!setup.Resolution.empty()) options.emplace_back("printer-resolution", setup.Resolution);
  return options;
}

// Collects the choices for display. Options without choices are left out, so a caller has to
// expect that one it looks for is absent.
PrinterOptions QueryPrinterOptions(const std::string& queue) {
  const CupsDest dest = OpenCupsDest(queue);
  const std::unique_ptr<QueuePpd> ppd = QueuePpd::Open(queue);
  PrinterOptions options;
  options.Options.push_back(MediaOption(dest));
  for (const char* name :
       {"media-source", "media-type", "print-quality", "print-color-mode", "printer-resolution"}) {
    PrinterOption option = QueueOption(dest, ppd.get(), name);
    if (!option.Choices.empty()) options.Options.push_back(std::move(option));
  }
  // Media was pushed first and without a test, so front() exists and is the media entry here; it
  // goes if the queue lists no paper.
  if (options.Options.front().Choices.empty()) options.Options.erase(options.Options.begin());
  options.CustomSizes = QueueTakesCustomSizes(dest);
  // The pointer into options.Options is taken after the last change to that vector; the loop below
  // adds only to QualityResolutions.
  const PrinterOption* quality = FindOption(options, "print-quality");
  if (quality != nullptr && ppd != nullptr) {
    for (const PrinterChoice& choice : quality->Choices) {
      std::string resolution = ppd->QualityResolution(choice.Keyword);
      // Only qualities for which the PPD gives a resolution are recorded.
      if (!resolution.empty()) options.QualityResolutions.emplace_back(choice.Keyword, resolution);
    }
  }
  return options;
}

// Returns the first objection, or an empty string. The steps depend on their order: conflicts are
// looked for only once every chosen keyword is known to be offered.
std::string CheckPageSetup(const std::string& queue, const PageSetup& setup) {
  const CupsDest dest = OpenCupsDest(queue);
  const std::unique_ptr<QueuePpd> ppd = QueuePpd::Open(queue);
  PrinterOptions offered;
  offered.Options.push_back(MediaOption(dest));
  for (const char* name :
       {"media-source", "media-type", "print-quality", "print-color-mode", "printer-resolution"}) {
    offered.Options.push_back(QueueOption(dest, ppd.get(), name));
  }
  // Pairs each IPP name with a pointer to the setup's own field, so nothing is copied. The order
  // decides which refusal is reported first when several choices are not offered.
  const std::pair<const char*, const std::string*> chosen[] = {
      {"media", &setup.Media},
      {"media-source", &setup.MediaSource},
      {"media-type", &setup.MediaType},
      {"print-quality", &setup.PrintQuality},
      {"print-color-mode", &setup.ColorMode},
      {"printer-resolution", &setup.Resolution},
  };
  for (const auto& [name, keyword] : chosen) {
    if (keyword->empty()) continue;
    const PrinterOption* option = FindOption(offered, name);
    // A null option is one the queue does not have; the message then lists its choices as "none".
    if (option && Offers(*option, *keyword)) continue;
    return std::string(name) + " \"" + *keyword + "\" is not offered by " + queue +
           "; choices: " + ChoiceList(option);
  }

  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : SetupJobOptions(dest, setup)) {
    // The array may move as it grows, so the count and the pointer are both updated by each call.
    count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  }
  int conflictCount = 0;
  cups_option_t* conflicts = nullptr;
  const int conflicting =
      cupsCopyDestConflicts(CUPS_HTTP_DEFAULT, dest.Dest.get(), dest.Info.get(), count, options,
                            nullptr, nullptr, &conflictCount, &conflicts, nullptr, nullptr);
  cupsFreeOptions(count, options);
  std::string message;
  // Both conditions are needed: without named options there would be no text to put before the
  // closing words.
  if (conflicting != 0 && conflictCount > 0) {
    for (int i = 0; i < conflictCount; ++i) {
      // Joins the names as a sentence does: two read "A and B", three "A, B and C".
      message += (i == 0 ? "" : (i + 1 == conflictCount ? " and " : ", "));
      message += std::string(conflicts[i].name) + " \"" + conflicts[i].value + "\"";
    }
    message += " cannot be chosen together on " + queue;
  }
  // Freed only now, because the loop above reads the names and values out of this array.
  cupsFreeOptions(conflictCount, conflicts);
  if (message.empty() && ppd != nullptr) {
    // Every choice is among the queue's by now, so the chosen paper is one it has.
    std::optional<cups_size_t> media;
    if (!setup.Media.empty()) media = ChosenMedia(dest, setup);
    // The PPD is asked only when libcups found nothing, so one message is returned at most. A null
    // size tells it that the setup chose no paper keyword.
    message = ppd->Conflicts(queue, setup, media ? &*media : nullptr);
  }
  return message;
}
