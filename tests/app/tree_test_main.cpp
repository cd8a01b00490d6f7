// Test entry for the tree tests: one QApplication on the main thread, which is
// the UI thread; offscreen unless the caller chose a platform. The Fusion style
// and its palette make the pictures the same on every machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "platform/gui/qt_ui.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication app(argc, argv);
  QApplication::setPalette(QApplication::style()->standardPalette());
  InstallQtUi(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
