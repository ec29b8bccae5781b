// The tool's progress line: what it writes as the steps come, on a clock the test sets, and the
// built tool run in a pseudo-terminal, through a pipe and with --quiet.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgressLine.h"
#include "VignelSheetToolFixture.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One call on the line: a step of a stage at a moment after the line was made, or its end.
struct Call {
  int AtMs;
  const char* Stage;  // null: End()
  std::int64_t Done = 0;
  std::int64_t Total = 0;
};

struct LineCase {
  const char* Name;
  std::vector<Call> Calls;
  std::string Written;
};

void PrintTo(const LineCase& row, std::ostream* out) { *out << row.Name; }

class ProgressLineTest : public testing::TestWithParam<LineCase> {};

// The line shows after a second, rewrites itself in place only when its text changes, covers a
// longer text it replaces, and ends with a newline when its stage is done or the run ends.
TEST_P(ProgressLineTest, WritesTheLine) {
  Clock::time_point now{};
  std::ostringstream terminal;
  ProgressLine line(terminal, milliseconds(1000), [&now] { return now; });
  for (const Call& call : GetParam().Calls) {
    now = Clock::time_point{} + milliseconds(call.AtMs);
    if (call.Stage == nullptr)
      line.End();
    else
      line.Step(call.Stage, call.Done, call.Total);
  }
  EXPECT_EQ(terminal.str(), GetParam().Written);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLineTest,
    testing::Values(LineCase{"ShortRunSaysNothing",
                             {{10, "drawing the sheet", 1, 2}, {999, "drawing the sheet", 2, 2}},
                             ""},
                    LineCase{"ShowsOnceASecondHasPassed",
                             {{500, "writing the sheet", 1, 10},
                              {1000, "writing the sheet", 4, 10},
                              {1500, "writing the sheet", 10, 10}},
                             "\rvignelsheet: writing the sheet... 40%"
                             "\rvignelsheet: writing the sheet... 100%\n"},
                    LineCase{"SamePercentIsNotWrittenAgain",
                             {{1000, "writing the sheet", 401, 1000},
                              {1001, "writing the sheet", 409, 1000},
                              {1002, "writing the sheet", 410, 1000}},
                             "\rvignelsheet: writing the sheet... 40%"
                             "\rvignelsheet: writing the sheet... 41%"},
                    LineCase{"ShorterTextCoversTheLonger",
                             {{2000, "drawing the sheet", 99, 100}, {2000, "drawing", 1, 100}},
                             "\rvignelsheet: drawing the sheet... 99%"
                             "\rvignelsheet: drawing... 1%           "},
                    LineCase{"EachStageEndsItsLine",
                             {{2000, "drawing the sheet", 3, 3}, {2000, "writing the sheet", 1, 2}},
                             "\rvignelsheet: drawing the sheet... 100%\n"
                             "\rvignelsheet: writing the sheet... 50%"},
                    LineCase{"EndFinishesAnOpenLineOnce",
                             {{2000, "writing the sheet", 1, 4}, {2000, nullptr}, {2000, nullptr}},
                             "\rvignelsheet: writing the sheet... 25%\n"},
                    LineCase{"EndWithoutALineWritesNothing",
                             {{100, "writing the sheet", 1, 4}, {100, nullptr}},
                             ""},
                    LineCase{"NoStepsNoLine", {{2000, "writing the sheet", 0, 0}}, ""}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.Name); });

// Rows pass through unchanged, each one told as a step of all the rows.
TEST(ReportedRowsTest, TellsEachRowOfAll) {
  TBitmap bitmap;
  FillBitmap(bitmap, 3, 4, clRed);
  BitmapRows rows(bitmap);
  std::vector<std::pair<std::int64_t, std::int64_t>> told;
  ReportedRows reported(
      rows, [&told](std::int64_t done, std::int64_t total) { told.emplace_back(done, total); });
  ASSERT_EQ(reported.Width(), 3);
  ASSERT_EQ(reported.Height(), 4);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(reported.Row(y), rows.Row(y));
  EXPECT_EQ(told,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

// The built tool, with its line due at once (VIGNELSHEET_PROGRESS_AFTER_MS=0, so that a small
// sheet shows it without taking a second): on a terminal it tells the drawing and the writing of
// the sheet; through a pipe, or with --quiet, it tells nothing.
class ToolProgressTest : public tooltest::VignelSheetToolTest {
 protected:
  // Runs the tool with its standard output and error on a pseudo-terminal; what the terminal got.
  std::string RunOnTerminal(const std::vector<std::string>& arguments, int& exitCode) const {
    std::vector<std::string> texts{tool_};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string folder = dir_.Path().string();
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return "forkpty failed";
    if (child == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::setenv("VIGNELSHEET_PROGRESS_AFTER_MS", "0", 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::string written;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(terminal, buffer, sizeof buffer);
      if (got > 0) {
        written.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the tool has closed its side
      }
    }
    ::close(terminal);
    int status = 0;
    exitCode =
        ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return written;
  }
};

TEST_F(ToolProgressTest, LineOnATerminalOnly) {
  const std::string picture = MakePicture("photo.bmp");
  int exitCode = -1;
  const std::string shown =
      RunOnTerminal({picture, "--output", "sheet.png", "--across", "3"}, exitCode);
  EXPECT_EQ(exitCode, 0) << shown;
  EXPECT_NE(shown.find("\rvignelsheet: drawing the sheet... 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rvignelsheet: writing the sheet... 100%"), std::string::npos) << shown;
  // The line is ended before the layout line, so that the layout line starts a line of its own.
  EXPECT_LT(shown.find("writing the sheet... 100%"), shown.find("across 3"));

  const std::string quiet =
      RunOnTerminal({picture, "--output", "quiet.png", "--across", "3", "--quiet"}, exitCode);
  EXPECT_EQ(exitCode, 0) << quiet;
  EXPECT_EQ(quiet.find("vignelsheet:"), std::string::npos) << quiet;

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VIGNELSHEET_PROGRESS_AFTER_MS"), QStringLiteral("0"));
  const tooltest::ToolRun piped =
      Run({picture, "--output", "piped.png", "--across", "3"}, environment);
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Err, "");
}

}  // namespace
