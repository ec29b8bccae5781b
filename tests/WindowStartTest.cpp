// The built window program started where it cannot show a window: it says so in one line and ends
// with exit status 1, where Qt on its own aborts with a page of advice.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct StartCase {
  const char* Name;
  std::vector<const char*> Set;    // "NAME=value"
  std::vector<const char*> Unset;  // names taken out of the environment
  const char* Why;                 // what follows the message's colon
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.Name; }

class WindowStartTest : public testing::TestWithParam<StartCase> {};

constexpr const char* kNeedsSession = "vignel: vignel needs a graphical session (X11 or Wayland): ";

// No display, or a platform that cannot start: one line on the error output and exit status 1,
// within seconds.
TEST_P(WindowStartTest, SaysWhatIsMissingInOneLine) {
  const char* program = std::getenv("VIGNEL");
  if (program == nullptr || *program == '\0')
    GTEST_SKIP() << "VIGNEL does not name the built window";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  for (const char* name : GetParam().Unset) environment.remove(QString::fromLatin1(name));
  for (const char* entry : GetParam().Set) {
    const std::string text = entry;
    const std::size_t equals = text.find('=');
    environment.insert(QString::fromStdString(text.substr(0, equals)),
                       QString::fromStdString(text.substr(equals + 1)));
  }
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QString::fromLocal8Bit(program), {});
  ASSERT_TRUE(process.waitForStarted());
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    FAIL() << "the window program was still running after 30 s";
  }
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "it crashed";
  EXPECT_EQ(process.exitCode(), 1);
  const std::string err = process.readAllStandardError().toStdString();
  EXPECT_EQ(err, std::string(kNeedsSession) + GetParam().Why + "\n");
  EXPECT_EQ(process.readAllStandardOutput().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WindowStartTest,
    testing::Values(
        StartCase{"NoDisplayAtAll", {}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        StartCase{"X11AskedWithoutDisplay",
                  {"QT_QPA_PLATFORM=xcb"},
                  {},
                  "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        StartCase{"BogusPlatform",
                  {"QT_QPA_PLATFORM=bogus", "DISPLAY=:0"},
                  {},
                  "the platform 'bogus' could not be started"},
        StartCase{"DisplayNobodyServes",
                  {"QT_QPA_PLATFORM=xcb", "DISPLAY=/nonexistent/vignel-test:0"},
                  {},
                  "the platform 'xcb' could not be started"}),
    [](const testing::TestParamInfo<StartCase>& row) { return std::string(row.param.Name); });

}  // namespace
