#pragma once
// What a PPD queue's own description says that CUPS's IPP answers round off or leave out: its
// papers in its own points, the margins of a custom size, and the resolution each print quality
// prints at.

#include <cups/cups.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printing/SheetPoints.h"
#include "printing/SystemPrinter.h"

struct CupsDest;

class QueuePpd {
 public:
  // The queue's PPD, or nullptr for a queue that has none (an IPP printer described by IPP alone).
  static std::unique_ptr<QueuePpd> Open(const CupsDest& queue);
  ~QueuePpd();
  QueuePpd(const QueuePpd&) = delete;
  QueuePpd& operator=(const QueuePpd&) = delete;

  // The PPD's own paper for what CUPS made of it (CUPS hands out PWG sizes, A4 as 210 x 297 mm,
  // where the PPD may say 595 x 842 pt, and the PPD's numbers are what its filters draw on); for a
  // size it does not list but takes as a custom size, that size with the PPD's custom margins.
  std::optional<SheetPoints> Sheet(const cups_size_t& media) const;

  // The resolution ("300dpi", "1200x600dpi") a print quality ("draft", "normal", "high"; empty: the
  // PPD's default quality) prints at where the PPD's quality choices set the device's resolution
  // themselves, as the queues CUPS makes for driverless printers do; empty where they do not.
  std::string QualityResolution(const std::string& quality) const;
  // Every resolution some print quality prints at, in the PPD's order.
  std::vector<std::string> QualityResolutions() const;

  // Where the PPD's option (e.g. "InputSlot") has count choices, the place of its default among
  // them; -1 otherwise. CUPS lists a PPD queue's trays and media types in the PPD's order but says
  // nothing of their defaults.
  int DefaultChoiceIndex(const char* ppdOption, std::size_t count) const;

  // The setup's choices that the PPD's constraints forbid together ("no borderless on plain
  // paper"), as
  // media "na_index-4x6_4x6in_borderless" and media-type "stationery" cannot be chosen together on
  // Q CUPS does not turn a PPD's constraints into IPP's job-constraints-supported, so
  // cupsCopyDestConflicts never sees them. Empty when there is no such pair. Only choices the setup
  // makes count: a choice in conflict with a default of the queue is left to the queue. media is
  // the paper chosen (ChosenMedia), or nullptr when the setup chooses none.
  std::string Conflicts(const std::string& queue, const PageSetup& setup, const cups_size_t* media);

 private:
  struct Handle;
  explicit QueuePpd(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};
