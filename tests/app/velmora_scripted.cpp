// The program as main() starts it, but with message boxes printed and
// answered (OK / Yes) instead of shown. Used to test start-up as a process.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "platform/core/shell.h"
#include "platform/gui/qt_ui.h"

namespace {
class PrintingPresenter : public MessageBoxPresenter {
public:
  int Show(HWND, const CString& text, const CString& caption, UINT type) override {
    std::printf("BOX\t%s\t%s\t%u\n", caption.ToUtf8().c_str(), text.ToUtf8().c_str(), type);
    std::fflush(stdout);
    UINT kind = type & MB_TYPEMASK;
    return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDYES : IDOK;
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  static PrintingPresenter presenter;
  InstallQtUi(true);
  SetMessageBoxPresenter(&presenter);
  SetShellExecuteHook([](const CString& verb, const CString& file) {
    std::printf("SHELL\t%s\t%s\n", verb.ToUtf8().c_str(), file.ToUtf8().c_str());
    std::fflush(stdout);
  });
  // The single-instance lock is one for the machine: a test names one of its
  // own, so that test runs and a running program leave each other alone.
  if (const char* lock = std::getenv("VELMORA_SCRIPTED_LOCK")) g_singleInstanceMutex.Recreate(CString(lock));
  if (!theApp.InitInstance()) return theApp.ExitInstance(0);
  std::printf("STARTED\n");
  std::fflush(stdout);
  // With an argument "close", the window is closed at once as the user would.
  if (argc > 1 && std::string(argv[1]) == "close")
    QMetaObject::invokeMethod(qApp, [] { theApp.GetMainFrame()->OnClose(); }, Qt::QueuedConnection);
  int code = app.exec();
  return theApp.ExitInstance(code);
}
