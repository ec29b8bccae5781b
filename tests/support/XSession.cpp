/*
 * Brings up an X server and a window manager as child processes and runs short commands against
 * them. The constructor works in a fixed order: look up the programs, start the server, learn its
 * display number, then start the window manager on that display. A failed step leaves its reason
 * in problem_, and the steps after it are skipped. Later commands reach the server through
 * display_, so they make sense only while problem_ is empty.
 */
#include "XSession.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ChildProcess.h"

namespace {

constexpr int kStartTimeoutMs = 30000;

}  // namespace

XSession::XSession() {
  const std::string xvfb = FindProgram("Xvfb");
  const std::string windowManager = FindProgram("openbox");
  if (xvfb.empty())
    problem_ = "Xvfb is not installed (package xvfb)";
  else if (windowManager.empty())
    problem_ = "openbox is not installed (package openbox)";
  else if (FindProgram("xdotool").empty())
    problem_ = "xdotool is not installed (package xdotool)";
  else if (FindProgram("xprop").empty())
    problem_ = "xprop is not installed (package x11-utils)";
  if (!problem_.empty()) return;
  StartServer(xvfb);
  if (problem_.empty()) StartWindowManager(windowManager);
}

XSession::~XSession() {
  // The window manager is a client of the server, so it goes first. Either id is still -1 if the
  // constructor gave up early, and Stop has to accept that.
  Stop(windowManager_);
  Stop(server_);
}

// Xvfb writes the display number it took to the descriptor given once it accepts connections.
void XSession::StartServer(const std::string& xvfb) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    problem_ = "no pipe for Xvfb";
    return;
  }
  const int writeFd = fcntl(pipeFds[1], F_DUPFD, 3);  // without close-on-exec: the server's end
  close(pipeFds[1]);
  server_ = Spawn(xvfb,
                  {"-displayfd", std::to_string(writeFd), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset"},
                  EnvironmentWith({}));
  // With the parent's copies of the write end closed, the pipe reaches end of file if the server
  // exits without writing a number.
  close(writeFd);
  const std::string number = ReadLine(pipeFds[0], kStartTimeoutMs);
  close(pipeFds[0]);
  if (server_ <= 0 || number.empty()) {
    problem_ = "Xvfb did not start";
    return;
  }
  // A server that reports 5 gives ":5"; on failure display_ stays empty.
  display_ = ":" + number;
}

void XSession::StartWindowManager(const std::string& windowManager) {
  const std::string home = home_.Path().string();
  windowManager_ = Spawn(
      windowManager, {"--sm-disable"},
      EnvironmentWith({"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                       "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"}));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  // A failed spawn skips the loop and is reported below it.
  while (windowManager_ > 0 && !WindowManagerReady()) {
    if (std::chrono::steady_clock::now() > deadline) {
      problem_ = "the window manager did not start on " + display_;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (windowManager_ <= 0) problem_ = "the window manager could not be run";
}

// A window manager that follows the desktop conventions names its check window on the root.
bool XSession::WindowManagerReady() const {
  return Run("/bin/sh", {"-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}) == 0;
}

bool XSession::Xdotool(const std::vector<std::string>& args) const {
  return Run(FindProgram("xdotool"), args) == 0;
}

int XSession::Run(const std::string& program, const std::vector<std::string>& args) const {
  const pid_t pid = Spawn(program, args, EnvironmentWith({"DISPLAY=" + display_}));
  if (pid <= 0) return -1;
  int status = 0;
  // -1 stands for not started or ended by a signal, and cannot be mistaken for an exit status,
  // which is 0 to 255.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
