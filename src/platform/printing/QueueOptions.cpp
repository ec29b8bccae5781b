/*
 * Holds the lookups, paper comparisons, keyword conversions and message texts shared by code that
 * works with queue options. The functions keep no state: the lookups return pointers into the
 * table or the caller's list, and suffix removal returns a view of its argument. The two quality
 * conversions mirror each other, so a number without a word survives the round trip as digits.
 */
#include "printing/QueueOptions.h"

#include <cmath>
#include <cstdlib>

namespace {

// The length test comes first because the sizes are unsigned: subtracting a longer tail would wrap
// round.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

constexpr std::string_view kCupsBorderlessSuffix = "_borderless";

}  // namespace

const QueueOptionRow* FindQueueOption(std::string_view ipp) {
  for (const QueueOptionRow& row : kQueueOptions) {
    if (ipp == row.Ipp) return &row;
  }
  return nullptr;
}

// The result points into offered, so it is good only while that object lives and its option list
// is unchanged.
const PrinterOption* FindOffered(const PrinterOptions& offered, std::string_view ipp) {
  for (const PrinterOption& option : offered.Options) {
    if (option.Name == ipp) return &option;
  }
  return nullptr;
}

bool IsBorderlessKeyword(std::string_view keyword) {
  // Both suffixes are non-empty, so removing one always shortens the keyword, and equal sizes mean
  // there was none.
  return WithoutBorderless(keyword).size() != keyword.size();
}

std::string_view WithoutBorderless(std::string_view keyword) {
  // At most one suffix is removed. The result views the caller's characters and must not outlive
  // them.
  for (std::string_view suffix : {std::string_view(kBorderlessSuffix), kCupsBorderlessSuffix}) {
    if (EndsWith(keyword, suffix)) return keyword.substr(0, keyword.size() - suffix.size());
  }
  return keyword;
}

bool IsBorderless(const cups_size_t& size) {
  return size.left == 0 && size.right == 0 && size.top == 0 && size.bottom == 0;
}

bool SamePaper(double widthMm, double lengthMm, double otherWidthMm, double otherLengthMm) {
  // Sides are compared in the order given, so a sheet and the same sheet turned, 210 x 297 and 297
  // x 210, are not the same paper. A difference of exactly the limit still matches.
  return std::abs(widthMm - otherWidthMm) <= kSamePaperMillimetres &&
         std::abs(lengthMm - otherLengthMm) <= kSamePaperMillimetres;
}

std::string ChoiceNamed(std::string_view option, std::string_view keyword) {
  return std::string(option) + " \"" + std::string(keyword) + "\"";
}

std::string FlagNamed(std::string_view flag, std::string_view value) {
  return std::string(flag) + " '" + std::string(value) + "'";
}

std::string NotOfferedMessage(const std::string& subject, const std::string& queue,
                              const PrinterOption* option) {
  std::string list;
  if (option != nullptr) {
    // A null option and one with no choices both leave the list empty and read as "none".
    for (const PrinterChoice& choice : option->Choices)
      list += (list.empty() ? "" : ", ") + choice.Keyword;
  }
  return subject + " is not offered by " + queue + "; choices: " + (list.empty() ? "none" : list);
}

std::string NotTogetherMessage(const std::vector<std::string>& choices, const std::string& queue) {
  std::string message;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // With three choices the second is preceded by a comma and the last by "and"; with two, only
    // "and" is used.
    message += (i == 0 ? "" : (i + 1 == choices.size() ? " and " : ", "));
    message += choices[i];
  }
  return message + " cannot be chosen together on " + queue;
}

std::string LastCupsError() {
  const char* message = cupsLastErrorString();
  return message ? message : "";
}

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
      // A value without a word is kept as its digits, which PrintQualityValue turns back into the
      // same number.
      return std::to_string(value);
  }
}

int PrintQualityValue(const std::string& keyword) {
  if (keyword == "draft") return IPP_QUALITY_DRAFT;
  if (keyword == "normal") return IPP_QUALITY_NORMAL;
  if (keyword == "high") return IPP_QUALITY_HIGH;
  // Text that does not start with a number gives 0.
  return std::atoi(keyword.c_str());
}
