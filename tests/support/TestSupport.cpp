/*
 * Supports the test programs with process-wide state, scoped resources and bitmap checks. The
 * scoped classes change the environment, the working directory or the file system in their
 * constructors and undo it in their destructors, so nested objects must end in reverse order.
 * TestProgramStatus turns GoogleTest's counts into an exit status once all tests have run.
 * SilentServer relies on the kernel's listen backlog, and takes connections only when asked to
 * count them.
 */
#include "TestSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "graphics/Bitmap.h"

namespace {
// A function-local static is built on first use, so it is ready even for code that runs during
// static initialisation.
std::filesystem::path& FixturesDirStorage() {
  static std::filesystem::path dir;
  return dir;
}
}  // namespace

const std::filesystem::path& FixturesDir() { return FixturesDirStorage(); }

void SetFixturesDir(const std::string& path) {
  // A path that is empty or not a folder leaves the earlier value in place.
  if (!path.empty() && std::filesystem::is_directory(path)) FixturesDirStorage() = path;
}

namespace {

bool IsSetToOne(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The skipped tests, one "  Suite.Name: reason" line each.
std::string SkippedTests(const testing::UnitTest& unit) {
  std::string lines;
  for (int suite = 0; suite < unit.total_test_suite_count(); ++suite) {
    const testing::TestSuite& tests = *unit.GetTestSuite(suite);
    for (int index = 0; index < tests.total_test_count(); ++index) {
      const testing::TestInfo& test = *tests.GetTestInfo(index);
      // Tests left out by a filter have should_run false and are not listed.
      if (!test.should_run() || !test.result()->Skipped()) continue;
      std::string reason;
      for (int part = 0; part < test.result()->total_part_count(); ++part) {
        const testing::TestPartResult& result = test.result()->GetTestPartResult(part);
        // With several skip messages in one test, the last one is reported.
        if (result.skipped()) reason = result.message();
      }
      lines += std::string("  ") + tests.name() + "." + test.name() + ": " + reason + "\n";
    }
  }
  return lines;
}

}  // namespace

int TestProgramStatus(int testResult) {
  if (testResult != 0) return testResult;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (unit.skipped_test_count() == 0) return 0;
  // Tested before the all-skipped case, so a printing suite that skipped everything returns 1 here
  // and not 77.
  if (IsSetToOne("VIGNEL_PRINTING_SUITE") && IsSetToOne("VIGNEL_REQUIRE_PRINTERS")) {
    std::printf(
        "[  FAILED  ] %d printing tests skipped, and VIGNEL_REQUIRE_PRINTERS=1 allows none:\n%s",
        unit.skipped_test_count(), SkippedTests(unit).c_str());
    std::fflush(stdout);
    return 1;
  }
  // Some test was skipped if this point is reached, so no pass and no failure means all that ran
  // were skipped. One pass beside nine skips returns 0.
  if (unit.successful_test_count() == 0 && unit.failed_test_count() == 0) {
    std::printf("[  SKIPPED ] every test of this program was skipped:\n%s",
                SkippedTests(unit).c_str());
    std::fflush(stdout);
    return 77;
  }
  return 0;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vignel-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// An unset variable is kept apart from an empty one: nullopt removes it again, while an empty
// string is set back as empty.
void Restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

ScopedConfigHome::ScopedConfigHome(Home home)
    : config_(Environment("XDG_CONFIG_HOME")),
      home_(Environment("HOME")),
      homeMoved_(home == Home::Moved) {
  // The old values were read in the initialiser list, before this overwrites them. setenv copies
  // its argument, so the temporary string may go.
  setenv("XDG_CONFIG_HOME", (dir_.Path() / "config").c_str(), 1);
  if (homeMoved_) setenv("HOME", dir_.Path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  // The destructor body runs before dir_ is destroyed, so the variables stop pointing at the
  // folder before it is removed.
  Restore("XDG_CONFIG_HOME", config_);
  if (homeMoved_) Restore("HOME", home_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away its own rights on the folder, which would block deleting its
  // entries. Errors are ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
  // If this throws, the object was never built, so its destructor does not run and the directory
  // stays as it was.
  std::filesystem::current_path(path);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void FillBitmap(TBitmap& bitmap, int width, int height, TColor color) {
  bitmap.SetSize(width, height);
  const std::uint32_t pixel = ColorToPixel(color);
  for (int y = 0; y < height; ++y) std::fill_n(bitmap.ScanLine(y), width, pixel);
}

long CountPixels(const TBitmap& bitmap, TColor color, int left, int top, int right, int bottom) {
  const std::uint32_t pixel = ColorToPixel(color);
  long count = 0;
  // The rectangle is clamped to the bitmap: left -5 and right 10 on a width of 8 counts columns 0
  // to 7. An inverted or outside rectangle counts 0.
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = std::max(left, 0); x < std::min(right, bitmap.Width()); ++x)
      count += row[x] == pixel;
  }
  return count;
}

bool SamePixels(const TBitmap& first, const TBitmap& second) {
  if (first.Width() != second.Width() || first.Height() != second.Height()) return false;
  for (int y = 0; y < first.Height(); ++y) {
    if (!std::equal(first.ScanLine(y), first.ScanLine(y) + first.Width(), second.ScanLine(y)))
      return false;
  }
  return true;
}

SilentServer::SilentServer(const std::filesystem::path& path) : path_(path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // The name must fit with its terminating zero. On this and each later failure fd_ stays or
  // becomes -1, which Listening reports as false.
  if (name.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, SOMAXCONN) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

SilentServer::~SilentServer() {
  for (int connection : taken_) ::close(connection);
  // Without a successful bind and listen the path is left alone, so a file that was already there
  // is not deleted.
  if (fd_ < 0) return;
  ::close(fd_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

int SilentServer::OpenConnections() {
  if (fd_ < 0) return 0;
  pollfd waiting{fd_, POLLIN, 0};
  // The zero timeout makes poll return at once when nothing is waiting, so accept4 is called only
  // with a connection pending.
  while (::poll(&waiting, 1, 0) == 1) {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) break;
    taken_.push_back(connection);
  }
  int open = 0;
  for (int connection : taken_) {
    // Only the peer's hang-up or an error wakes this poll; unread data does not, as POLLIN is not
    // requested. A result of 0 therefore means still open: of three taken connections with one
    // closed by its client, 2 are counted. Closed ones stay in taken_ until the destructor.
    pollfd client{connection, POLLRDHUP, 0};
    if (::poll(&client, 1, 0) == 0) ++open;
  }
  return open;
}
