// The signal handler that removes the temporaries, with a second signal landing while it runs: the
// handler's module is built into this test with a pause at the start of its removal
// (VIGNEL_SIGNAL_TEST_HOOK), so the second signal comes in the middle of it every time, not only
// when two quick signals happen to. The process has a second thread, as the programs have, which
// the kernel gives the second signal to while the first thread is in the handler.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "writers/PendingFile.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> handlerEntries{0};
int toParent = -1;    // the child tells the parent: 'r' ready, 'h' in the handler
int fromParent = -1;  // closed by the parent to let a paused handler go on

}  // namespace

void SignalRemovalStarts();

// Called by the handler as its removal starts. The first call tells the parent and waits for it;
// later ones (the second signal's, on the other thread) go straight on. Async-signal-safe calls
// only.
void SignalRemovalStarts() {
  if (handlerEntries.fetch_add(1) != 0) return;
  char byte = 'h';
  if (::write(toParent, &byte, 1) != 1) return;
  while (::read(fromParent, &byte, 1) > 0) {
  }
}

namespace {

struct SignalPair {
  const char* Name;
  int First;
  int Second;
};

void PrintTo(const SignalPair& row, std::ostream* out) { *out << row.Name; }

class SecondSignalTest : public testing::TestWithParam<SignalPair> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vignel-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
};

// Runs in the forked child: the handler in place, a temporary being written, a second thread
// idle; then waits for the signals.
[[noreturn]] void BeWritingWhenSignalled(const fs::path& dir, int up, int down) {
  toParent = up;
  fromParent = down;
  RemovePendingFilesOnSignals();
  std::thread idle([] {
    for (;;) ::pause();
  });
  idle.detach();
  PendingFile file((dir / "sheet.png").string());
  file.Write("partial", 7);
  char byte = 'r';
  if (::write(up, &byte, 1) != 1) ::_exit(3);
  for (;;) ::pause();
}

// The second signal, on the other thread while the first thread's handler is removing, must not
// end the process before the temporary is gone; the process then ends by the signal.
TEST_P(SecondSignalTest, TemporaryIsGone) {
  const SignalPair& row = GetParam();
  int up[2];
  int down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(up[0]);
    ::close(down[1]);
    BeWritingWhenSignalled(dir_, up[1], down[0]);
  }
  ::close(up[1]);
  ::close(down[0]);
  char byte = 0;
  ASSERT_EQ(::read(up[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'r');
  ASSERT_FALSE(fs::is_empty(dir_)) << "no temporary was written";
  ::kill(child, row.First);
  ASSERT_EQ(::read(up[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  ::kill(child, row.Second);
  // A handler that kept the second signal off every thread would wait here for ever: after ten
  // seconds the paused handler is let go, to finish as it would have.
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 1000 && ended == 0; ++tries) {
    ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) ::usleep(10000);
  }
  ::close(down[1]);
  if (ended == 0) ended = ::waitpid(child, &status, 0);
  ::close(up[0]);
  ASSERT_EQ(ended, child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_TRUE(WTERMSIG(status) == row.First || WTERMSIG(status) == row.Second);
  EXPECT_TRUE(fs::is_empty(dir_)) << "the temporary was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignalTest,
                         testing::Values(SignalPair{"TermThenTerm", SIGTERM, SIGTERM},
                                         SignalPair{"IntThenInt", SIGINT, SIGINT},
                                         SignalPair{"TermThenInt", SIGTERM, SIGINT}),
                         [](const testing::TestParamInfo<SignalPair>& row) {
                           return std::string(row.param.Name);
                         });

}  // namespace
