/*
 * Starts and ends the application. InitInstance loads the compiled-in resources, registers the
 * database writer and applies the starting look. It then sets the message-box and registry
 * defaults, refuses to run beside another instance, and creates the document and frame through
 * OnFileNew before showing the window maximised. ExitInstance destroys the frame before the
 * document. CSingleInstanceMutex keeps the error code of its mutex creation, which
 * IsAnotherInstanceRunning reads.
 */
#include "app/velmora_app.h"

#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <QStyleFactory>

#include "app/main_frame.h"
#include "app/resource.h"
#include "output/database_writer.h"
#include "platform/core/msgbox.h"
#include "platform/core/registry.h"
#include "platform/gui/qt_ui.h"

// The pictures are compiled into the static library; this makes sure they load.
static void InitAppResources() { Q_INIT_RESOURCE(resources); }

// ---- single instance ----

CSingleInstanceMutex::CSingleInstanceMutex(LPCTSTR name) {
  m_hMutex = CreateMutexW(nullptr, FALSE, name);
  // The error is read straight after creation, because ERROR_ALREADY_EXISTS is reported this way
  // even though a handle is returned.
  m_dwLastError = GetLastError();
}

CSingleInstanceMutex::~CSingleInstanceMutex() {
  if (m_hMutex) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
}

void CSingleInstanceMutex::Recreate(LPCTSTR name) {
  // The old handle is closed first. Recreating under the same name, when no other process holds
  // it, therefore does not report ERROR_ALREADY_EXISTS.
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = CreateMutexW(nullptr, FALSE, name);
  m_dwLastError = GetLastError();
}

// ---- look ----

void ApplyApplicationStyle() {
  // With no QApplication it returns before the flag is set, so a later call can still apply the
  // look.
  if (!qApp) return;
  static bool applied = false;
  // Any call after the first does nothing, so it cannot overwrite a look the frame has set since.
  if (applied) return;
  applied = true;
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QPalette p;
  p.setColor(QPalette::Window, QColor(0xE4, 0xEC, 0xF7));
  p.setColor(QPalette::WindowText, QColor(0x15, 0x2A, 0x4A));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xF2, 0xF6, 0xFC));
  p.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
  p.setColor(QPalette::Button, QColor(0xDA, 0xE5, 0xF3));
  p.setColor(QPalette::ButtonText, QColor(0x15, 0x2A, 0x4A));
  p.setColor(QPalette::Highlight, QColor(0x33, 0x72, 0xC4));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE8));
  p.setColor(QPalette::ToolTipText, Qt::black);
  p.setColor(QPalette::Dark, QColor(0x8D, 0xA2, 0xC0));
  QApplication::setPalette(p);
  // The # selectors match widgets by their object name.
  qApp->setStyleSheet(
      "#ribbonBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dfe9f5, stop:1 #c7d8ee);"
      "  border-bottom: 1px solid #8da2c0; }"
      "#ribbonTab { padding: 3px 12px; background: #f4f8fd; border: 1px solid #8da2c0; border-bottom: none;"
      "  border-top-left-radius: 3px; border-top-right-radius: 3px; font-weight: bold; }"
      "#ribbonCategory { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fd, stop:1 #dbe7f5);"
      "  border-top: 1px solid #8da2c0; }"
      "#ribbonPanel { border: 1px solid #a9bcd6; border-radius: 3px; background: rgba(255,255,255,90); }"
      "#ribbonPanelCaption { color: #3b5a82; padding: 1px; background: #c9d9ee; }"
      "#ribbonButton { padding: 2px 6px; }"
      "#captionBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b86bf, stop:1 #3d6aa6);"
      "  color: white; font-weight: bold; }");
}

// ---- application ----

CVelmoraDrelkinApp::CVelmoraDrelkinApp() = default;

CVelmoraDrelkinApp::~CVelmoraDrelkinApp() = default;

BOOL CVelmoraDrelkinApp::InitInstance() {
  InitAppResources();
  // Save writes through the database writer, which the engines reach once it
  // is registered.
  InstallDatabaseWriter();
  // The look of the kit at start; the frame applies the stored look later.
  ApplyApplicationStyle();
  KeepPaintThreads();
  SetDefaultMessageBoxCaption(PRODUCT_TITLE);
  SetRegistryKey(u"VelmoraQuilmarv5.0", PRODUCT_TITLE);
  // This reads the error recorded when g_singleInstanceMutex was built before main, so it reflects
  // whether the lock existed at that moment.
  if (g_singleInstanceMutex.IsAnotherInstanceRunning()) {
    MessageBox(nullptr, u"Another instance of application is already running", PRODUCT_TITLE, MB_ICONINFORMATION);
    return FALSE;
  }
  QApplication::setWindowIcon(QIcon(RES_APP_ICON));
  if (!OnFileNew()) return FALSE;
  CMainFrame* frame = m_pMainFrame.get();
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  // The window is shown and updated at normal size first, then maximised.
  frame->ShowWindow(SW_MAXIMIZE);
  return TRUE;
}

BOOL CVelmoraDrelkinApp::OnFileNew() {
  // A repeated call makes nothing new and reports success.
  if (m_pMainFrame) return TRUE;  // one document, one frame
  m_pDocument = std::make_unique<CVelmoraDrelkinDoc>();
  // When the document fails, no frame is made and the document stays in m_pDocument.
  if (!m_pDocument->OnNewDocument()) return FALSE;
  m_pMainFrame = std::make_unique<CMainFrame>();
  // A frame that fails to load is destroyed at once, so m_pMainFrame stays null and a later call
  // tries again.
  if (!m_pMainFrame->LoadFrame(PRODUCT_TITLE)) {
    m_pMainFrame.reset();
    return FALSE;
  }
  m_pMainFrame->MainWindow()->resize(1200, 800);
  AfxSetMainWnd(m_pMainFrame.get());
  return TRUE;
}

int CVelmoraDrelkinApp::ExitInstance(int quitCode) {
  // The frame is destroyed before the document it shows.
  m_pMainFrame.reset();
  m_pDocument.reset();
  return quitCode;
}
