/*
 * Starts a private session D-Bus, runs the accessibility launcher on it, and gathers the
 * environment that leads a program to both. The constructor first looks for the programs and a
 * Python that imports pyatspi, and starts nothing if one is missing. The session bus has to come
 * first, because its printed address goes into environment_, which the launcher and the readiness
 * check both need. Each of these stages leaves its reason for failing in problem_, and the
 * destructor stops whatever was started.
 */
#include "AtSpiBus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"

namespace {

constexpr int kStartTimeoutMs = 30000;
const char* const kLauncherPaths[] = {"/usr/libexec/at-spi-bus-launcher",
                                      "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

}  // namespace

AtSpiBus::AtSpiBus(const std::string& display) {
  const std::string dbusDaemon = FindProgram("dbus-daemon");
  const std::string dbusSend = FindProgram("dbus-send");
  std::string launcher;
  for (const char* path : kLauncherPaths) {
    if (launcher.empty() && access(path, X_OK) == 0) launcher = path;
  }
  if (dbusDaemon.empty() || dbusSend.empty()) {
    problem_ = "dbus-daemon or dbus-send is not installed (packages dbus-daemon, dbus-bin)";
  } else if (launcher.empty()) {
    problem_ = "at-spi-bus-launcher is not installed (package at-spi2-core)";
  }
  for (const std::string& python : {std::string("/usr/bin/python3"), FindProgram("python3")}) {
    if (python_.empty() && !python.empty() &&
        RunShell("'" + python + "' -c 'import pyatspi' 2>/dev/null", EnvironmentWith({})) == 0)
      python_ = python;
  }
  if (problem_.empty() && python_.empty())
    problem_ = "pyatspi is not installed (package python3-pyatspi)";
  // Nothing has been spawned yet, so both pids are still -1 and the destructor has nothing to
  // stop.
  if (!problem_.empty()) return;
  const std::string home = home_.Path().string();
  const std::string runtime = home + "/runtime";
  std::filesystem::create_directories(runtime);
  // The runtime folder must be open to its owner alone, and create_directories leaves its mode to
  // the umask.
  chmod(runtime.c_str(), 0700);
  environment_ = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                  "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
                  "XDG_DATA_HOME=" + home + "/data"};
  StartSessionBus(dbusDaemon);
  if (problem_.empty()) StartAccessibilityBus(launcher, display);
}

AtSpiBus::~AtSpiBus() {
  // The launcher goes before the bus it talks to; home_ is destroyed after this body, so the
  // folder outlasts both processes.
  Stop(launcher_);
  Stop(sessionBus_);
}

// dbus-daemon writes its address to the descriptor given once it accepts connections.
void AtSpiBus::StartSessionBus(const std::string& dbusDaemon) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    problem_ = "no pipe for dbus-daemon";
    return;
  }
  const int writeFd = fcntl(pipeFds[1], F_DUPFD, 3);  // without close-on-exec: the daemon's end
  close(pipeFds[1]);
  const std::string socket = home_.Path().string() + "/session-bus";
  sessionBus_ = Spawn(dbusDaemon,
                      {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket,
                       "--print-address=" + std::to_string(writeFd)},
                      EnvironmentWith(environment_));
  // If this copy stayed open, a daemon that dies early would cause no end of file, and ReadLine
  // would sit out its timeout.
  close(writeFd);
  const std::string address = ReadLine(pipeFds[0], kStartTimeoutMs);
  close(pipeFds[0]);
  if (sessionBus_ <= 0 || address.empty()) {
    problem_ = "the session D-Bus did not start";
    return;
  }
  environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
}

void AtSpiBus::StartAccessibilityBus(const std::string& launcher, const std::string& display) {
  // DISPLAY goes into a copy, so Environment() names the buses without choosing a display for the
  // caller.
  launcher_ = Spawn(launcher, {"--launch-immediately"}, EnvironmentWith([&] {
                      std::vector<std::string> entries = environment_;
                      entries.push_back("DISPLAY=" + display);
                      return entries;
                    }()));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (launcher_ > 0 && !AccessibilityBusReady()) {
    if (std::chrono::steady_clock::now() > deadline) {
      problem_ = "the AT-SPI bus did not start";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (launcher_ <= 0) problem_ = "at-spi-bus-launcher could not be run";
}

// The launcher answers for the bus's address once the accessibility bus runs.
bool AtSpiBus::AccessibilityBusReady() const {
  return RunShell(
             "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
             "org.a11y.Bus.GetAddress >/dev/null 2>&1",
             EnvironmentWith(environment_)) == 0;
}
