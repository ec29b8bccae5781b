#pragma once
// Small helpers shared by the tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Color.h"

class TBitmap;

// The conformance picture folder handed to the test on its command line; empty when absent.
const std::filesystem::path& FixturesDir();
// Sets FixturesDir from argv[1] when that folder exists.
void SetFixturesDir(const std::string& path);

// A fresh empty directory under the system's temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A printing system that is hung: a Unix socket at path that takes every connection (the kernel
// completes them from its backlog) and never answers, for the object's lifetime.
class SilentServer {
 public:
  explicit SilentServer(const std::filesystem::path& path);
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  bool Listening() const { return fd_ >= 0; }
  // How many of the connections made to it so far their clients still hold open.
  int OpenConnections();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<int> taken_;  // connections taken from the backlog, to watch their clients
};

// A fresh temporary folder as XDG_CONFIG_HOME (and, unless told not to, HOME) for the object's
// lifetime, the old values back after: what the programs keep between runs lands there, never in
// the user's home. Every test program starts inside one (its main makes it, XDG_CONFIG_HOME only).
class ScopedConfigHome {
 public:
  enum class Home { Moved, Kept };
  explicit ScopedConfigHome(Home home = Home::Moved);
  ~ScopedConfigHome();
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;
  // The programs' own folder in it, where printers.conf goes.
  std::filesystem::path ProgramFolder() const { return dir_.Path() / "config" / "vignel"; }
  const std::filesystem::path& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  std::optional<std::string> config_;
  std::optional<std::string> home_;
  bool homeMoved_;
};

// Makes path the process's working directory for the object's lifetime.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& path);
  ~ScopedCurrentDir();

 private:
  std::filesystem::path previous_;
};

// The exit status of a test program from RUN_ALL_TESTS's result, for CTest (which registers every
// test program with SKIP_RETURN_CODE 77): 77 when tests ran and every one of them was skipped, so
// that the program shows as skipped rather than passed. A program CTest runs as a printing suite
// (VIGNEL_PRINTING_SUITE=1) fails instead of skipping anything when VIGNEL_REQUIRE_PRINTERS=1, as
// it is where printing must be checked. Says why on standard output.
int TestProgramStatus(int testResult);

// Fills bitmap (sized width x height) with color.
void FillBitmap(TBitmap& bitmap, int width, int height, TColor color);
// Counts pixels of exactly color inside (left, top)-(right, bottom), right and bottom excluded.
long CountPixels(const TBitmap& bitmap, TColor color, int left, int top, int right, int bottom);
// Whether the two bitmaps have the same size and the same pixels, every one.
bool SamePixels(const TBitmap& first, const TBitmap& second);
