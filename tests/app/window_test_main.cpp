// Entry of the tests that drive the real main window (app_tests,
// scan_window_tests, save_window_tests): a QApplication on the main thread
// (the UI thread), offscreen, with this process's own settings folder and lock
// name. Each executable names its lock through WINDOW_TEST_LOCK_NAME.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "app/velmora_app.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"

#ifndef WINDOW_TEST_LOCK_NAME
#error "WINDOW_TEST_LOCK_NAME names the executable's single-instance lock"
#endif

int main(int argc, char** argv) {
  PrepareWindowProcess(WINDOW_TEST_LOCK_NAME);
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  theApp.ExitInstance(0);
  std::filesystem::remove_all(TempDir());
  return rc;
}
