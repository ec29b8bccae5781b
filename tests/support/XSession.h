#pragma once
// A private X display for tests that need real input events: Xvfb on a display number the server
// picks itself (-displayfd), with a window manager, so that windows are placed, decorated and
// activated as on a desktop. Both are stopped when the object goes. Nothing is written to the home
// folder: the window manager gets a temporary one.

#include <sys/types.h>
#include <string>
#include <vector>

#include "TestSupport.h"

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Empty when the display and its window manager run; otherwise why not (a program missing, ...).
  const std::string& Problem() const { return problem_; }
  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }

  // Runs xdotool with args on this display and waits for it; true when it exited with 0.
  bool Xdotool(const std::vector<std::string>& args) const;

 private:
  void StartServer(const std::string& xvfb);
  void StartWindowManager(const std::string& windowManager);
  bool WindowManagerReady() const;
  int Run(const std::string& program, const std::vector<std::string>& args) const;

  TempDir home_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
  std::string problem_;
};
