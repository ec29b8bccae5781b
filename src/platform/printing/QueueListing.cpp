/*
 * Turns what CUPS reports about one print queue into a list of options, each with its choices and
 * its default. Media is built from the queue's paper list, and the other options from their
 * supported attributes; where a PPD is open it fills in missing tray and media type defaults and
 * adds resolutions. IPP values go through one conversion to keywords, so choices can be compared
 * as text and duplicates dropped. The listing keeps options without choices, while the query by
 * queue name opens the destination and PPD itself and drops them.
 */
#include "printing/QueueListing.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "printing/CupsDest.h"
#include "printing/CupsPpd.h"
#include "printing/QueueOptions.h"

namespace {

// A value of an IPP attribute as the keyword a job option carries.
std::string ValueKeyword(ipp_attribute_t* attribute, int index) {
  // The value's tag decides which ippGet call can read it; a tag not named here is read as text.
  switch (ippGetValueTag(attribute)) {
    case IPP_TAG_ENUM:
    case IPP_TAG_INTEGER: {
      const int value = ippGetInteger(attribute, index);
      // Quality is a number in IPP but a word in this program, so 4 becomes "normal". Other
      // integers keep their digits.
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
      // CUPS gives a null string for a value that is not text. The empty keyword returned then
      // makes ListedOption skip the value.
      const char* text = ippGetString(attribute, index, nullptr);
      return text ? text : "";
    }
  }
}

// The queue's default for option: option-default, or for the media's members media-col-default.
std::string DefaultKeyword(const CupsDest& queue, const char* option) {
  ipp_attribute_t* attribute =
      cupsFindDestDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), option);
  // An attribute can be present and still carry the no-value tag; it counts as having no default,
  // and the search goes on to media-col.
  if (attribute && ippGetCount(attribute) > 0 && ippGetValueTag(attribute) != IPP_TAG_NOVALUE) {
    return ValueKeyword(attribute, 0);
  }
  ipp_attribute_t* mediaCol =
      cupsFindDestDefault(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), "media-col");
  if (mediaCol && ippGetValueTag(mediaCol) == IPP_TAG_BEGIN_COLLECTION) {
    // IPP_TAG_ZERO accepts a member of whatever type, and ValueKeyword then sorts the types out.
    // Only the first media-col collection is searched.
    ipp_attribute_t* member = ippFindAttribute(ippGetCollection(mediaCol, 0), option, IPP_TAG_ZERO);
    if (member && ippGetCount(member) > 0) return ValueKeyword(member, 0);
  }
  return "";
}

// localizedValue is the spelling CUPS looks up, and value is the program's keyword. They differ
// for print-quality, where "4" is looked up for "normal".
std::string ChoiceLabel(const CupsDest& queue, const char* option, const std::string& value,
                        const std::string& localizedValue) {
  const char* label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(),
                                            option, localizedValue.c_str());
  // CUPS hands back the text it was given when it has no translation. Comparing with
  // localizedValue catches that, so an untranslated quality is shown as "normal" and not as "4".
  if (label == nullptr || localizedValue == label) return value;
  return label;
}

// Where the queue has no words of its own for a paper, the short name CUPS gives it ("Letter",
// "A4", "4x6").
std::string MediaLabel(const CupsMedia& media, const char* queueLabel) {
  // A label equal to the keyword means the queue has no wording of its own, so it is treated like
  // a missing one.
  if (queueLabel != nullptr && media.Keyword != queueLabel) return queueLabel;
  // The PWG lookup needs the paper's own name, so the suffix comes off first; whether the sheet is
  // borderless is decided by its margins. For example, na_letter_8.5x11in_borderless with four
  // zero margins becomes "Letter (borderless)".
  const std::string name(WithoutBorderless(media.Size.media));
  const bool borderless = IsBorderless(media.Size);
  const pwg_media_t* pwg = pwgMediaForPWG(name.c_str());
  // A paper unknown to the PWG table, or known there without a short PPD name, falls back to its
  // full keyword.
  if (pwg == nullptr || pwg->ppd == nullptr) return media.Keyword;
  return std::string(pwg->ppd) + (borderless ? " (borderless)" : "");
}

PrinterOption MediaOption(const CupsDest& queue) {
  PrinterOption option{"media", {}, {}};
  for (CupsMedia& media : QueueMedia(queue)) {
    // The flag tells CUPS which variant is being named, so that a borderless paper is not looked
    // up as the one with margins.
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
  // The default is read before the choices, so an option without a supported attribute still comes
  // back with its name and whatever default was found, but no choices.
  PrinterOption option{name, {}, DefaultKeyword(queue, name)};
  ipp_attribute_t* supported =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue.Dest.get(), queue.Info.get(), name);
  if (supported == nullptr) return option;
  const bool quality = option.Name == "print-quality";
  for (int i = 0; i < ippGetCount(supported); ++i) {
    const std::string keyword = ValueKeyword(supported, i);
    if (keyword.empty()) continue;
    // Values that convert to the same keyword are listed once, at the place of the first.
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
  PrinterOption option = ListedOption(queue, name);
  if (ppd == nullptr) return option;
  // A PPD queue's trays and media types have their defaults in the PPD alone.
  const bool defaultInPpd = option.Name == "media-source" || option.Name == "media-type";
  // The lookup cannot return null here, because both names are rows of the table. Ppd[0] is then
  // "InputSlot" or "MediaType".
  const char* ppdOption = defaultInPpd ? FindQueueOption(option.Name)->Ppd[0] : nullptr;
  // A default reported through IPP wins; the PPD is consulted only when there is none.
  if (ppdOption != nullptr && option.Default.empty()) {
    // The index is applied directly to option.Choices, which is why the number of choices is
    // passed along. A negative index leaves the default empty.
    const int index = ppd->DefaultChoiceIndex(ppdOption, option.Choices.size());
    if (index >= 0) option.Default = option.Choices[static_cast<std::size_t>(index)].Keyword;
  }
  if (option.Name != "printer-resolution") return option;
  for (const std::string& resolution : ppd->QualityResolutions()) {
    // Resolutions already listed are left alone, and the added ones go after them with the keyword
    // as their label.
    if (std::none_of(option.Choices.begin(), option.Choices.end(),
                     [&](const PrinterChoice& choice) { return choice.Keyword == resolution; })) {
      option.Choices.push_back({resolution, resolution});
    }
  }
  return option;
}

}  // namespace

PrinterOptions ListQueueOptions(const CupsDest& queue, const QueuePpd* ppd) {
  PrinterOptions options;
  for (const QueueOptionRow& row : kQueueOptions) {
    // Media has its own path because its choices depend on sizes and margins, which a plain list
    // of attribute values does not carry.
    options.Options.push_back(std::string_view(row.Ipp) == "media"
                                  ? MediaOption(queue)
                                  : QueueOption(queue, ppd, row.Ipp));
  }
  options.CustomSizes = QueueTakesCustomSizes(queue);
  // This points into options.Options, so that vector must not grow while quality is in use. The
  // loop below appends to a different vector.
  const PrinterOption* quality = FindOffered(options, "print-quality");
  if (quality != nullptr && ppd != nullptr) {
    for (const PrinterChoice& choice : quality->Choices) {
      std::string resolution = ppd->QualityResolution(choice.Keyword);
      // Only qualities for which the PPD gives a resolution are paired; for the others there is no
      // entry.
      if (!resolution.empty()) options.QualityResolutions.emplace_back(choice.Keyword, resolution);
    }
  }
  return options;
}

PrinterOptions QueryPrinterOptions(const std::string& queue) {
  const CupsDest dest = OpenCupsDest(queue);
  const std::unique_ptr<QueuePpd> ppd = QueuePpd::Open(dest);
  PrinterOptions options = ListQueueOptions(dest, ppd.get());
  // After this, FindOffered returns null for an option the queue has no choices for, instead of an
  // empty entry.
  std::erase_if(options.Options,
                [](const PrinterOption& option) { return option.Choices.empty(); });
  return options;
}
