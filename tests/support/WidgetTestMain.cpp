// Test entry for the window's tests: the program's own application object, so that exceptions
// escaping event handlers reach its error box as they do in the program; offscreen unless told
// otherwise. The first non-flag argument, when it names a folder, is the conformance picture set.

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "VignelApplication.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Nothing a test runs may read or write the user's own settings.
  const ScopedConfigHome configHome(ScopedConfigHome::Home::Kept);
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) SetFixturesDir(argv[1]);
  VignelApplication application(argc, argv);
  return TestProgramStatus(RUN_ALL_TESTS());
}
