#pragma once
// A private session D-Bus with the accessibility bus of AT-SPI on it, for tests that read the
// window as a screen reader does. Both are stopped when the object goes; their sockets and runtime
// files live in a temporary folder of their own, which also serves them as the home folder.

#include <sys/types.h>

#include <string>
#include <vector>

#include "TestSupport.h"

class AtSpiBus {
 public:
  // display: the X display the accessibility bus announces itself on (":N").
  explicit AtSpiBus(const std::string& display);
  ~AtSpiBus();
  AtSpiBus(const AtSpiBus&) = delete;
  AtSpiBus& operator=(const AtSpiBus&) = delete;

  // Empty when both buses run; otherwise why not.
  const std::string& Problem() const { return problem_; }
  // The environment entries ("NAME=value") that lead a program to these buses.
  const std::vector<std::string>& Environment() const { return environment_; }
  // A Python that has pyatspi: the system's, where another comes first on the PATH.
  const std::string& Python() const { return python_; }

 private:
  void StartSessionBus(const std::string& dbusDaemon);
  void StartAccessibilityBus(const std::string& launcher, const std::string& display);
  bool AccessibilityBusReady() const;

  TempDir home_;
  pid_t sessionBus_ = -1;
  pid_t launcher_ = -1;
  std::vector<std::string> environment_;
  std::string python_;
  std::string problem_;
};
