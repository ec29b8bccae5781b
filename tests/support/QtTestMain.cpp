// Test entry: a QGuiApplication (offscreen unless told otherwise) for fonts and painting, then
// GoogleTest. The first non-flag argument, when it names a folder, is the conformance picture set.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

#include "TestSupport.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Nothing a test runs may read or write the user's own settings.
  const ScopedConfigHome configHome(ScopedConfigHome::Home::Kept);
  // Parameterised suites list their cases (some from the picture set) inside InitGoogleTest, so the
  // folder must be known before it runs.
  for (int index = 1; index < argc; ++index) {
    if (argv[index][0] == '-') continue;
    SetFixturesDir(argv[index]);
    break;
  }
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return TestProgramStatus(RUN_ALL_TESTS());
}
