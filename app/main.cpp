// The program's entry: the Qt application on the main thread (the UI thread),
// the application object's start, the message loop, and the exit code the main
// frame gives when it ends the loop.
#include <QApplication>

#include "app/velmora_app.h"
#include "platform/gui/qt_ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velmora Brisquel v5.0");
  InstallQtUi();
  if (!theApp.InitInstance()) return theApp.ExitInstance(0);
  int code = app.exec();
  return theApp.ExitInstance(code);
}
