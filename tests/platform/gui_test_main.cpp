// Test entry for window tests: one QApplication on the main thread, which is
// the UI thread; offscreen unless the caller chose a platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/gui/qt_ui.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallQtUi();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
