// A printer found on DNS-SD: run by tests/support/with-dnssd-printer, inside a network of its own
// with a scheduler of its own, which names the printer in VIGNEL_DNSSD_PRINTER.

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "CupsKit.h"
#include "graphics/Canvas.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"

namespace {

// A printer advertised on DNS-SD, which the scheduler has no queue for until it is used, is listed
// with the queues, and the program prints on it as on a queue: CUPS's own letter paper of an
// IPP Everywhere printer, a quarter inch all round at 600 dpi, and the job leaves the queue done.
TEST(DiscoveredPrinter, ListedAndPrintsLikeAQueue) {
  const char* advertised = std::getenv("VIGNEL_DNSSD_PRINTER");
  if (advertised == nullptr)
    GTEST_SKIP() << "no printer advertised on DNS-SD: run under tests/support/with-dnssd-printer";
  const std::string problem = cupskit::SandboxProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  // The queue name CUPS gives the service: a run of anything but letters and digits is one '_'.
  std::string name;
  for (const char c : std::string(advertised)) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (plain)
      name += c;
    else if (name.empty() || name.back() != '_')
      name += '_';
  }
  const std::vector<std::string> names = SystemPrinterNames();
  ASSERT_NE(std::find(names.begin(), names.end(), name), names.end())
      << testing::PrintToString(names);

  PageSetup setup;
  setup.Media = "na_letter_8.5x11in";
  EXPECT_EQ(CheckPageSetup(name, setup), "");
  TPrinter printer(MakeSystemPrinter(name, setup));
  EXPECT_EQ(printer.Backend()->Geometry(),
            (PageGeometry{600, 600, 4800, 6300, 5100, 6600, 150, 150}));
  printer.Title = "discovered";
  printer.BeginDoc();
  printer.Canvas().Brush.Color = clBlack;
  printer.Canvas().FillRect(Rect(0, 0, 600, 600));
  printer.EndDoc();
  EXPECT_EQ(cupskit::WaitForQueue(name), "");
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.c_str(), 0, CUPS_WHICHJOBS_ALL);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  cupsFreeJobs(count, jobs);
}

}  // namespace
