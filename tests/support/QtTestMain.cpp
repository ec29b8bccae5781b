// Test entry: a QGuiApplication (offscreen unless told otherwise) for fonts and painting, then
// GoogleTest. The first non-flag argument, when it names a folder, is the conformance picture set.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

#include "TestSupport.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) SetFixturesDir(argv[1]);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
