/*
 * Judges a page setup against one queue and returns the first objection as a message, or an empty
 * string when there is none. The chosen keywords are looked up among the queue's choices first,
 * then libcups is asked about conflicts among the job options, and the queue's PPD is asked last.
 * The destination opened at the start serves all three steps.
 */
#include <cups/cups.h>

#include <algorithm>
#include <optional>

#include "printing/CupsDest.h"
#include "printing/CupsPpd.h"
#include "printing/QueueListing.h"
#include "printing/QueueOptions.h"
#include "printing/SystemPrinter.h"

namespace {

bool Offers(const PrinterOption& option, const std::string& keyword) {
  return std::any_of(option.Choices.begin(), option.Choices.end(),
                     [&](const PrinterChoice& choice) { return choice.Keyword == keyword; });
}

// The pairs libcups finds in conflict among the job's options (IPP's job-constraints-supported).
std::string IppConflicts(const CupsDest& dest, const PageSetup& setup) {
  // cupsAddOption allocates and grows the array, so it starts as null with a count of 0, and each
  // returned count goes into the next call.
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : SetupJobOptions(dest, setup)) {
    count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  }
  int conflictCount = 0;
  cups_option_t* conflicts = nullptr;
  const int conflicting =
      cupsCopyDestConflicts(CUPS_HTTP_DEFAULT, dest.Dest.get(), dest.Info.get(), count, options,
                            nullptr, nullptr, &conflictCount, &conflicts, nullptr, nullptr);
  cupsFreeOptions(count, options);
  std::vector<std::string> named;
  if (conflicting != 0) {
    for (int i = 0; i < conflictCount; ++i)
      named.push_back(ChoiceNamed(conflicts[i].name, conflicts[i].value));
  }
  // The names were built into strings of their own above, so the conflict array can go before the
  // message is made.
  cupsFreeOptions(conflictCount, conflicts);
  return named.empty() ? std::string() : NotTogetherMessage(named, dest.Queue);
}

}  // namespace

std::string CheckPageSetup(const std::string& queue, const PageSetup& setup) {
  const CupsDest dest = OpenCupsDest(queue);
  const std::unique_ptr<QueuePpd> ppd = QueuePpd::Open(dest);
  const PrinterOptions offered = ListQueueOptions(dest, ppd.get());
  for (const QueueOptionRow& row : kQueueOptions) {
    const std::string& keyword = setup.*row.Field;
    // An empty field is a choice left to the queue, so there is nothing to look up.
    if (keyword.empty()) continue;
    const PrinterOption* option = FindOffered(offered, row.Ipp);
    if (option && Offers(*option, keyword)) continue;
    return NotOfferedMessage(ChoiceNamed(row.Ipp, keyword), queue, option);
  }
  std::string message = IppConflicts(dest, setup);
  if (message.empty() && ppd != nullptr) {
    // Every choice is among the queue's by now, so the chosen paper is one it has.
    std::optional<cups_size_t> media;
    // Without a chosen paper the PPD gets a null size.
    if (!setup.Media.empty()) media = ChosenMedia(dest, setup);
    message = ppd->Conflicts(queue, setup, media ? &*media : nullptr);
  }
  return message;
}
