#pragma once
// The window needs a display. Qt, started without one, aborts with a page of advice about
// reinstalling; the program says in one line what is missing and ends with exit status 1 instead.

// Ends the process with the one-line message when the environment names no display that the
// platform Qt will use could reach (X11's DISPLAY, Wayland's WAYLAND_DISPLAY). Call before the
// application object is made.
void RequireGraphicalSession(int argc, char** argv);

// Made around the application object's construction: while it lives, a platform that fails to start
// ends the process with the same one-line message (and Qt's diagnostics about it are kept back);
// once it goes, those diagnostics of a start that succeeded are passed on.
class GraphicalSessionStart {
 public:
  GraphicalSessionStart();
  ~GraphicalSessionStart();
  GraphicalSessionStart(const GraphicalSessionStart&) = delete;
  GraphicalSessionStart& operator=(const GraphicalSessionStart&) = delete;
};
