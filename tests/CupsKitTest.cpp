// The printer tests' wait for a queue (CupsKit's WaitForQueue) on a scheduler of its own, started
// empty by tests/support/cups-sandbox run: a job that cannot reach its printer is reported at once
// with CUPS's own words rather than waited on until the wait gives up.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <fstream>
#include <string>

#include "CupsKit.h"
#include "TestSupport.h"

namespace {

struct UnreachableCase {
  const char* Name;
  const char* DeviceUri;
  bool Stopped;          // the queue is stopped before the job comes
  const char* Reported;  // what follows "cannot reach its printer: "
};

class WaitForQueueTest : public testing::TestWithParam<UnreachableCase> {};

TEST_P(WaitForQueueTest, ReportsAJobThatCannotReachItsPrinter) {
  const std::string problem = cupskit::SandboxProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  const UnreachableCase& row = GetParam();
  const QString queue = QString("unreachable-") + row.Name;
  cupskit::Run("lpadmin", {"-p", queue, "-v", row.DeviceUri, "-P",
                           QString(VIGNEL_TEST_SUPPORT_DIR) + "/photo-inkjet.ppd", "-E"});
  if (row.Stopped) cupskit::Run("cupsdisable", {"-r", "paused by the test", queue});
  TempDir work;
  const std::string job = (work.Path() / "job.txt").string();
  std::ofstream(job) << "a page\n";
  // Raw: the job goes to the backend as it is, without the queue's filters.
  cupskit::Run("lp", {"-d", queue, "-o", "raw", "-t", "lost", QString::fromStdString(job)});

  const std::string reported = cupskit::WaitForQueue(queue.toStdString());
  const std::string expected = "(lost) on " + queue.toStdString() + " cannot reach its printer: ";
  EXPECT_NE(reported.find(expected), std::string::npos) << reported;
  EXPECT_EQ(reported.substr(reported.find(": ") + 2), row.Reported) << reported;
}

INSTANTIATE_TEST_SUITE_P(
    Printers, WaitForQueueTest,
    testing::Values(UnreachableCase{"NothingListens", "ipp://127.0.0.1:9/ipp/print", false,
                                    "The printer may not exist or is unavailable at this time."},
                    UnreachableCase{"QueueStopped", "ipp://127.0.0.1:9/ipp/print", true,
                                    "the queue is stopped (paused by the test)"}),
    [](const testing::TestParamInfo<UnreachableCase>& row) { return std::string(row.param.Name); });

}  // namespace
