// Entry of the window tests of Save and Export: a QApplication on the main
// thread (the UI thread), offscreen, with this process's own settings folder
// and lock name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/velmora_app.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string config = TempDir() + "/config";
  std::filesystem::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::u16string name = u"VelmoraSaveTest";
  for (char c : std::to_string(::getpid())) name += char16_t(c);
  g_singleInstanceMutex.Recreate(name.c_str());
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  theApp.ExitInstance(0);
  std::filesystem::remove_all(TempDir());
  return rc;
}
