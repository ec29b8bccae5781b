#pragma once
// What a PPD queue's own description says that CUPS's IPP answers round off or leave out: its
// papers in its own points, the margins of a custom size, and the resolution each print quality
// prints at.

#include <cups/cups.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printing/PdfPage.h"

class QueuePpd {
 public:
  // The queue's PPD, or nullptr for a queue that has none (an IPP printer described by IPP alone).
  static std::unique_ptr<QueuePpd> Open(const std::string& queue);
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

 private:
  struct Handle;
  explicit QueuePpd(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};
