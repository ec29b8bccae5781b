#pragma once
// A CUPS queue opened for questions: its destination and what it supports, read once, shared by the
// options listing, the setup check and the back end's geometry and job options.

#include <cups/cups.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "printing/QueueOptions.h"
#include "printing/SystemPrinter.h"

// A connection of our own to the scheduler, with libcups's timeouts on it: CUPS_HTTP_DEFAULT waits
// a minute for each answer and libcups retries on another connection of that kind, so a scheduler
// that accepts and never answers held the tool and the window for minutes.
class CupsConnection {
 public:
  // Connects and asks the scheduler one cheap question; "Printer selected is not valid" with
  // "cannot reach the printing system (CUPS) at SERVER" when it cannot be connected to, or "the
  // printing system (CUPS) at SERVER does not answer" when it does not answer within seconds.
  CupsConnection();
  ~CupsConnection();
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;

  http_t* Http() const { return http_; }
  // After a call on the connection failed: "does not answer" when it was the timeout, else what
  // libcups said.
  std::string WhyFailed() const;
  [[noreturn]] void Fail() const;

 private:
  static int OnTimeout(http_t* http, void* connection);

  std::string server_;
  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

struct CupsDestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct CupsDestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

struct CupsDest {
  std::string Queue;
  std::unique_ptr<CupsConnection> Connection;
  std::unique_ptr<cups_dest_t, CupsDestFree> Dest;
  std::unique_ptr<cups_dinfo_t, CupsDestInfoFree> Info;
};

// "Printer selected is not valid" with what CUPS said when the queue cannot be reached.
CupsDest OpenCupsDest(const std::string& queue);

// One of the queue's papers as CUPS describes it, margins in hundredths of a millimetre on the
// sheet held portrait. A borderless variant of a paper that also has margins is its own choice, its
// keyword the paper's name with kBorderlessSuffix.
struct CupsMedia {
  std::string Keyword;
  cups_size_t Size{};
};
std::vector<CupsMedia> QueueMedia(const CupsDest& queue);

// Whether the queue takes paper sizes of the user's own (its media-supported has a custom range).
bool QueueTakesCustomSizes(const CupsDest& queue);
// A paper of width x length hundredths of a millimetre that the queue takes as a custom size, named
// by its PWG name, with the smallest margins the queue prints with; none when out of its range.
// libcups answers this itself only for printers that describe the range in media-col-database.
std::optional<cups_size_t> QueueCustomMedia(const CupsDest& queue, int width, int length);

// The paper a job with setup's choices is for, with the margins CUPS gives it: the media chosen,
// else the paper size (listed, or custom where the queue takes it), else the queue's default.
// "Printer selected is not valid" when the queue has no such paper.
cups_size_t ChosenMedia(const CupsDest& queue, const PageSetup& setup);

// The setup's choices as job options, in the order the printer options are listed; empty choices
// are left out. Media is the size name alone (a borderless choice goes as media-col).
std::vector<std::pair<std::string, std::string>> SetupJobOptions(const CupsDest& queue,
                                                                 const PageSetup& setup);
