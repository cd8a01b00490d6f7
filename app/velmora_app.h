// The application object, the single-instance guard and the process's static
// objects.
//
// Static objects, built before main() in this order (one translation unit,
// app_globals.cpp) and destroyed in reverse: g_dlgFileSettings (the one
// file-settings dialog; its window exists only while shown),
// g_singleInstanceMutex (takes the machine-wide lock), theApp.
//
// Threads: InitInstance, ExitInstance and the settings run on the UI thread.
// The busy flag is read and written by workers too; it is atomic (a plain flag
// would be a data race), and so are the other values workers read while the UI
// may write them.
#pragma once
#include <atomic>
#include <memory>

#include "platform/core/instance_lock.h"
#include "platform/core/window.h"

class CMainFrame;
class CVelmoraDrelkinDoc;

class CSingleInstanceMutex {
public:
  explicit CSingleInstanceMutex(LPCTSTR name);
  ~CSingleInstanceMutex();
  // True when another process held the lock when it was made.
  BOOL IsAnotherInstanceRunning() const { return m_dwLastError == ERROR_ALREADY_EXISTS; }
  // Closes and makes the lock again under another name (tests run side by side).
  void Recreate(LPCTSTR name);

  DWORD m_dwLastError = 0;
  HANDLE m_hMutex = nullptr;
};

// The mutex name of the single-instance guard.
#define SINGLE_INSTANCE_MUTEX_NAME u"Global\\{VELMORABRISQUELV4.0_EXE_RUNNING1}"

class CVelmoraDrelkinApp {
public:
  CVelmoraDrelkinApp();
  ~CVelmoraDrelkinApp();

  // REQUIRES: UI thread, a QApplication exists. FALSE ends the process.
  BOOL InitInstance();
  // Destroys the main window; returns the exit code.
  int ExitInstance(int quitCode);

  void SetScanRunning(BOOL running) { m_bScanRunning = running; }
  BOOL IsScanRunning() const { return m_bScanRunning.load(); }

  // The framework's new-file command: document, main frame and view.
  BOOL OnFileNew();
  CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }

  UINT m_nApplicationLook = 0;
  BOOL m_bHighColorIcons = 1;
  std::atomic<BOOL> m_bScanRunning{0};
  std::atomic<int> m_nRecoveryMode{0};
  std::atomic<int> m_nDbVersion{0};
  std::atomic<BOOL> m_bShowDeletedRecords{0};
  std::atomic<BOOL> m_bShowSystemTables{0};
  CString m_strFilePath;

private:
  std::unique_ptr<CVelmoraDrelkinDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainFrame;
};

class CVelmoraFileSettingsDlg;

extern CVelmoraFileSettingsDlg g_dlgFileSettings;
extern CSingleInstanceMutex g_singleInstanceMutex;
extern CVelmoraDrelkinApp theApp;

// The application's look at start: Fusion with the program's colours.
void ApplyApplicationStyle();
