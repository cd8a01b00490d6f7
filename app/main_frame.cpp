/*
 * Runs the main window. OnCreate builds the view, the splash screen, the ribbon, the status bar
 * with its progress control, the docking panes and the caption bar, and WindowProc routes commands
 * and the workers' messages. Long jobs (scan, record listing, save) run on one worker thread at a
 * time: StartWorker waits for any previous worker, stores the job and starts WorkerEntry, which
 * calls it. Workers pass text to the UI by setting m_strCaption or m_strLogLine and then sending a
 * message. Any exception escaping a job or a command handler ends in EndJob, which clears the busy
 * flag, restores the UI and logs and shows why the job stopped.
 */
#include "app/main_frame.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMainWindow>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "app/about_dlg.h"
#include "app/file_settings_dlg.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "platform/core/registry.h"
#include "platform/core/shell.h"
#include "platform/gui/qt_ui.h"

const char16_t* const PRODUCT_WEB_PAGE = u"https://velmora-brisquel.example.org/";

namespace {

constexpr UINT MB_INFO = MB_OK | MB_ICONINFORMATION;

// Why a job ended early.
const char16_t* const kMemoryRanOut = u"the memory ran out";
// StartWorker gives this reason when thread creation fails with anything other than bad_alloc.
const char16_t* const kNoThread = u"the memory ran out (the system could not start a thread for it)";
const char16_t* const kUnexpected = u"an unexpected error stopped it";

// A step of ending a job that runs out of memory in turn is left out.
template <class F>
void Attempt(F&& step) {
  try {
    step();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
}

}  // namespace

// Three places are tried in order, and the first that exists is returned as an absolute path. When
// none exists, the source-tree path is still returned, and OnHelpPageNotOpened shows it to the
// user.
CString GetHelpPagePath() {
  // Installed beside the program (build: app/res/help.html), else in the sources.
  QString exeDir = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {exeDir + "/res/help.html", exeDir + "/../share/velmora/help.html",
                                   QString(VELMORA_SOURCE_RES_DIR) + "/help.html"}) {
    if (QFileInfo::exists(candidate)) return FromQString(QFileInfo(candidate).absoluteFilePath());
  }
  return FromQString(QString(VELMORA_SOURCE_RES_DIR) + "/help.html");
}

// ---- status bar ----

LRESULT CRibbonStatusBarCls::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return OnCreate();
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    // Every other message returns 0 and reaches no base handler.
    default: return 0;  // WM_CONTEXTMENU: no menu
  }
}

int CRibbonStatusBarCls::OnCreate() {
  // The progress control is created with an empty rectangle; OnSize gives it its place.
  m_wndProgress.Create(0x50000000, RECT{0, 0, 0, 0}, this, IDC_PROGRESS);
  return 0;
}

void CRibbonStatusBarCls::OnSize(UINT, int cx, int) {
  // The progress bar starts at x = 270 and leaves 250 px free at the right, so a 1000 px status
  // bar gives a width of 480. Sizes that arrive before OnCreate has made the widget are ignored.
  if (m_wndProgress.GetWidget()) m_wndProgress.MoveWindow(270, 3, (cx - 250) - 270, 17, TRUE);
}

// ---- frame ----

CMainFrame::CMainFrame() {
  // Without a stored value, the look falls back to ID_VIEW_APPLOOK_OFF_2007_BLUE.
  theApp.m_nApplicationLook = GetProfileInt(u"BCGWorkspace", u"ApplicationLook", ID_VIEW_APPLOOK_OFF_2007_BLUE);
  theApp.SetScanRunning(FALSE);
}

CMainFrame::~CMainFrame() {
  // The worker must end before the tree data, the pages and the engine it may use are freed.
  WaitForWorker();
  FreeTreeItemData();
  if (m_pTdefPages) {
    std::free(m_pTdefPages);
    m_pTdefPages = nullptr;
  }
  DeleteEngine();
}

CVelmoraListCtrl* CMainFrame::GetLogList() const { return m_pOutputWnd ? m_pOutputWnd->GetLogList() : nullptr; }
CObjectTreeCtrl* CMainFrame::GetObjectTree() const { return m_pFileView ? m_pFileView->GetTree() : nullptr; }
CVelmoraStatic* CMainFrame::GetContentPane() const {
  return m_pContentView ? m_pContentView->GetContentPane() : nullptr;
}

int CMainFrame::OnCreate() {
  // The base creation makes the client: the view the template asks for.
  m_pViewObject = std::make_unique<CVelmoraDrelkinView>(this);
  // If the view cannot be created, returning -1 aborts creation of the frame.
  if (!m_pViewObject->Create(this, 0xE900)) return -1;

  auto* splash = new CSplashScreenEx;
  splash->Create(this, nullptr, 2000, CSplashScreenEx::CSS_FADEIN | CSplashScreenEx::CSS_FADEOUT |
                                          CSplashScreenEx::CSS_SHADOW | CSplashScreenEx::CSS_CENTERSCREEN);
  splash->SetBitmap(RES_SPLASH, RGB(255, 0, 255));
  splash->Show();

  OnApplicationLook(theApp.m_nApplicationLook);

  m_wndRibbonBar.Create(this, 0x50002800, 0xE806);
  BuildRibbon();

  if (!m_wndStatusBar.Create(this, 0x50008200, 0xE801)) return -1;
  m_wndStatusBar.AddElement(new CRibbonStatusBarPane(ID_STATUSBAR_PANE1, PRODUCT_TITLE, TRUE), PRODUCT_TITLE);

  EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_RIGHT | CBRS_ALIGN_BOTTOM);
  EnableDocking(CBRS_ALIGN_LEFT);
  if (!CreateDockingPanes()) return -1;
  if (!CreateCaptionBar()) return -1;

  // These pointers are cached only after the panes exist, because the getters return null before
  // that.
  m_pObjectTree = GetObjectTree();
  m_pLogList = GetLogList();
  m_pContentPane = GetContentPane();
  m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
  SetDefaultDialogOwner(GetWidget());
  return 0;
}

void CMainFrame::BuildRibbon() {
  m_PanelImages.SetImageSize(16, 16);
  m_PanelImages.Load(RES_PANEL_IMAGES);
  m_MainButton.SetImage(RES_MAIN_BUTTON);
  m_MainButton.SetText(u"\nf");
  m_MainButton.SetToolTipText(PRODUCT_TITLE);
  m_wndRibbonBar.SetApplicationButton(&m_MainButton, SIZE{42, 42});
  CRibbonCategory* category = m_wndRibbonBar.AddCategory(u"Velmora Brisquel", RES_RIBBON_SMALL, RES_RIBBON_LARGE);
  CRibbonPanel* panel = category->AddPanel(u"Velmora Brisquel", m_PanelImages.GetIcon(1));
  struct Command {
    UINT id;
    const char16_t* text;
    int image;
    const char16_t* tooltip;
  };
  // Each command uses its image index for both the small and the large image. The table's order is
  // the button order on the panel.
  static const Command commands[] = {
      {ID_APP_OPEN, u"Open", 0, u"Select file to recover."},
      {ID_APP_STOP, u"Stop", 1, u"Stop the process."},
      {ID_APP_SAVE, u"Save", 2, u"Save recovered data."},
      {ID_APP_LOG, u"Log", 3, u"Save log file for the recovery process."},
      {ID_APP_HELP, u"Help", 4, u"Help"},
      {ID_APP_ABOUT_BOX, u"About", 5, u"About"},
  };
  for (const Command& c : commands) {
    auto* button = new CRibbonButton(c.id, c.text, c.image, c.image);
    button->SetToolTipText(c.tooltip);
    panel->Add(button);
  }
  RecalcLayout();
  RedrawWindow();
}

BOOL CMainFrame::CreateDockingPanes() {
  m_wndFileView.m_pFrame = this;
  if (!m_wndFileView.Create(u"Folder List", this, RECT{0, 0, 200, 200}, TRUE, ID_VIEW_FILEVIEW, 0x50C01400, 0x40, 4))
    return FALSE;
  m_wndFileView.RemoveCaptionButtons();
  m_wndFileView.EnableDocking(CBRS_ALIGN_LEFT);
  m_wndFileView.DockTo(CBRS_ALIGN_LEFT);

  m_wndOutput.m_pFrame = this;
  if (!m_wndOutput.Create(u" ", this, RECT{0, 0, 100, 100}, TRUE, ID_VIEW_OUTPUTWND, 0x52008208, 0x40, 4))
    return FALSE;
  m_wndOutput.RemoveCaptionButtons();
  m_wndOutput.EnableDocking(CBRS_ALIGN_ANY);
  m_wndOutput.DockTo(CBRS_ALIGN_BOTTOM);
  m_wndOutput.EnableGripper(FALSE);
  SetDockingPaneIcons(theApp.m_bHighColorIcons);

  // Start sizes close to the Windows layout: the tree a quarter, the log a fifth.
  if (QMainWindow* w = MainWindow()) {
    w->resizeDocks({m_wndFileView.Dock()}, {260}, Qt::Horizontal);
    w->resizeDocks({m_wndOutput.Dock()}, {150}, Qt::Vertical);
  }
  return TRUE;
}

void CMainFrame::SetDockingPaneIcons(BOOL) { m_wndOutput.SetIcon(QIcon(RES_LOG_ICON)); }

BOOL CMainFrame::CreateCaptionBar() {
  if (!m_wndCaptionBar.Create(0x54000000, this, ID_VIEW_CAPTION_BAR, -1, FALSE)) return FALSE;
  m_wndCaptionBar.SetFlatBorder(TRUE);
  m_wndCaptionBar.ShowWindow(SW_SHOW);
  QFont bold = QApplication::font();
  bold.setBold(true);
  m_wndCaptionBar.SetFont(bold);
  m_strCaption = u"Velmora Brisquel";
  // The caption travels through m_strCaption and WM_SET_CAPTION_TEXT, the same path the workers
  // use.
  SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  RecalcLayout();
  OnViewCaptionBar();
  return TRUE;
}

// Runs a UI-thread handler and returns its result. If the handler throws, bad_alloc gives the
// memory reason and anything else the unexpected one, and EndJob reports the failure. A null job
// reports only that the command failed; the busy flag and the UI are reset only when no worker is
// alive.
template <class Handler>
LRESULT CMainFrame::RunHandler(AFX_THREADPROC job, Handler&& handler) {
  const char16_t* reason = kUnexpected;
  try {
    return handler();
  } catch (const std::bad_alloc&) {
    reason = kMemoryRanOut;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  // A worker still running belongs to an earlier command, which goes on.
  const AFX_THREADPROC failed = IsWorkerAlive() ? nullptr : job;
  Attempt([&] { EndJob(failed, false, reason); });
  return 0;
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PROGRESS_SETPOS: return OnProgressSetPos(wParam, lParam);
    case WM_PROGRESS_SETRANGE: return OnProgressSetRange(wParam, lParam);
    case WM_SET_CAPTION_TEXT: return OnSetCaptionText(wParam, lParam);
    case WM_APPEND_LOG_LINE: return OnAppendLogLine(wParam, lParam);
    case WM_TREEITEM_CLICK:
      // A tree click may start the record-listing worker, so a failure there is charged to
      // RecordListThreadProc.
      return RunHandler(RecordListThreadProc, [&] { return OnTreeItemClick(wParam, lParam); });
    case WM_COMMAND: {
      // Only Open and Save start workers, so only they name a job; any other failing command
      // reports with no job.
      const UINT id = UINT(LOWORD(LPARAM(wParam)));
      const AFX_THREADPROC job =
          id == ID_APP_OPEN ? ScanThreadProc : id == ID_APP_SAVE ? &CMainFrame::SaveThreadProc : nullptr;
      return RunHandler(job, [&] { return CFrameWnd::WindowProc(msg, wParam, lParam); });
    }
    case WM_SHELLEXECUTE_FAILED: OnHelpPageNotOpened(); return 0;  // only Help gives the frame as owner
    case WM_CONTEXTMENU: return 0;
    default: return CFrameWnd::WindowProc(msg, wParam, lParam);
  }
}

BOOL CMainFrame::OnCommand(UINT id) {
  switch (id) {
    case ID_APP_OPEN: OnOpen(); return TRUE;
    case ID_APP_STOP: OnStop(); return TRUE;
    case ID_APP_SAVE: OnSave(); return TRUE;
    case ID_APP_LOG: OnSaveLog(); return TRUE;
    case ID_APP_HELP: OnHelp(); return TRUE;
    case ID_APP_ABOUT_BOX: OnAbout(); return TRUE;
    case ID_VIEW_CAPTION_BAR: OnViewCaptionBar(); return TRUE;
    default:
      // Any id in the look range is accepted, and OnApplicationLook applies the one style for all
      // of them.
      if (id >= ID_VIEW_APPLOOK_WIN_2000 && id <= ID_VIEW_APPLOOK_OFF_2007_AQUA) {
        OnApplicationLook(id);
        return TRUE;
      }
      return FALSE;
  }
}

void CMainFrame::OnUpdateCommand(CCmdUI* cmd) {
  // Stop is enabled only while the busy flag is set. The look items show as radio items, with the
  // stored look checked.
  if (cmd->m_nID == ID_APP_STOP) cmd->Enable(theApp.IsScanRunning());
  else if (cmd->m_nID >= ID_VIEW_APPLOOK_WIN_2000 && cmd->m_nID <= ID_VIEW_APPLOOK_OFF_2007_AQUA)
    cmd->SetRadio(theApp.m_nApplicationLook == cmd->m_nID);
}

// ---- messages of the workers ----

LRESULT CMainFrame::OnProgressSetPos(WPARAM wParam, LPARAM) {
  int pos = int(wParam);
  // Zero and negative positions are ignored; only OnProgressSetRange sets 0.
  if (pos > 0) m_wndStatusBar.m_wndProgress.SetPos(pos);
  return 1;
}

LRESULT CMainFrame::OnProgressSetRange(WPARAM wParam, LPARAM lParam) {
  // The position is reset first, so a new range always starts empty.
  m_wndStatusBar.m_wndProgress.SetPos(0);
  m_wndStatusBar.m_wndProgress.SetRange32(int(wParam), int(lParam));
  return 1;
}

LRESULT CMainFrame::OnSetCaptionText(WPARAM, LPARAM) {
  // The text comes from m_strCaption, set before the message is sent; the message parameters carry
  // nothing.
  m_wndCaptionBar.SetText(m_strCaption, CBRS_ALIGN_TEXT_CENTER);
  return 1;
}

LRESULT CMainFrame::OnAppendLogLine(WPARAM, LPARAM) {
  // Appends m_strLogLine after the last row. Before the output pane exists, nothing happens.
  if (CVelmoraListCtrl* log = GetLogList()) log->InsertItem(log->GetItemCount(), m_strLogLine);
  return 1;
}

// ---- workers ----

BOOL CMainFrame::StartWorker(AFX_THREADPROC proc) {
  // If the wait gives up, nothing starts and no EndJob is called; the caller has to reset the busy
  // flag itself, as OnOpen does.
  if (!WaitForWorker()) return FALSE;
  // The job travels to WorkerEntry through this member, because the thread entry receives only the
  // frame pointer.
  m_workerJob = proc;
  const char16_t* reason = kNoThread;
  try {
    m_pWorker = AfxBeginThread(&CMainFrame::WorkerEntry, this);
    return TRUE;
  } catch (const std::bad_alloc&) {
    reason = kMemoryRanOut;
  } catch (const std::system_error&) {
  }
  // Thread creation failed, so the job is reported as never started.
  m_pWorker = nullptr;
  Attempt([&] { EndJob(proc, false, reason); });
  return FALSE;
}

UINT CMainFrame::WorkerEntry(LPVOID param) {
  auto* f = static_cast<CMainFrame*>(param);
  // The job is copied at once so that EndJob below names the job this thread ran.
  const AFX_THREADPROC job = f->m_workerJob;
  const char16_t* reason = kUnexpected;
  try {
    return job(f);
  } catch (const std::bad_alloc&) {
    reason = kMemoryRanOut;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  // EndJob runs on the worker thread here with started set to true, so its text says the job has
  // ended rather than that it could not start.
  Attempt([&] { f->EndJob(job, true, reason); });
  return 0;
}

CString CMainFrame::JobName(AFX_THREADPROC job) const {
  if (job == ScanThreadProc) return u"Scanning process";
  if (job == RecordListThreadProc) return u"The listing of the records";
  if (job == &CMainFrame::SaveThreadProc) return m_nSaveKind == SAVE_DATABASE ? u"Saving process" : u"Export";
  return u"The running process";
}

void CMainFrame::EndJob(AFX_THREADPROC job, bool started, const char16_t* reason) {
  const bool save = job == &CMainFrame::SaveThreadProc;
  // What the job's own end does; without a job (a command that failed while
  // a worker runs) the worker's job goes on.
  if (job || !IsWorkerAlive()) {
    theApp.SetScanRunning(FALSE);
    Attempt([&] { m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE); });
    Attempt([&] { EnableObjectTree(true); });
    // After an export that had started, the caption goes back to m_strSaveCaption.
    if (save && started && m_nSaveKind != SAVE_DATABASE)
      Attempt([&] {
        m_strCaption = m_strSaveCaption;
        SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
      });
  }
  CString text;
  Attempt([&] {
    if (!job) {
      // For example, kMemoryRanOut gives "The command could not be completed: the memory ran out."
      text = CString(u"The command could not be completed: ") + reason + u".";
      return;
    }
    // For example, a scan whose worker threw bad_alloc gives "Scanning process has ended: the
    // memory ran out." followed by the Folder List sentence.
    text = JobName(job) + (started ? u" has ended: " : u" could not be started: ") + reason + u".";
    if (job == ScanThreadProc && started) {
      text += u" The Folder List shows only what was found before.";
    } else if (job == RecordListThreadProc && started) {
      text += u" The grid shows only the records listed before.";
    } else if (save && m_nSaveKind == SAVE_DATABASE) {
      // The database has the chosen name only once it is complete.
      if (started && m_bSaveCompleted) text += u" The database was completed before.";
      else if (started) text += u" Nothing was saved to \" " + m_saveJob.m_strPath + u" \".";
      else text += u" Nothing was saved.";
    } else if (save && started) {
      text += u" No table's file in \" " + MdbParent::ExportFolderPath(m_saveJob.m_strPath) +
              u" \" was left half-written.";
    } else if (save) {
      text += u" Nothing was exported.";
    }
  });
  // The text is empty only when building it threw; then nothing is logged or shown.
  if (text.IsEmpty()) return;
  Attempt([&] { AppendLogLine(text); });
  Attempt([&] { MessageBox(text, PRODUCT_TITLE, MB_OK | MB_ICONWARNING); });
}

int CMainFrame::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  // Off the UI thread, a result box waits (polling every 5 ms) while the Stop question is open and
  // the busy flag is already cleared. That question closes by itself once the flag is clear, so
  // the box appears only after it.
  if (!IsUiThread())
    while (m_bStopQuestionOpen.load() && !theApp.IsScanRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return CFrameWnd::MessageBox(text, caption, type);
}

bool CMainFrame::WaitForWorker() {
  // No worker has been started since the last wait, so there is nothing to end.
  if (!m_pWorker) return true;
  // A command that arrives while we wait (the window system's close, a timer)
  // must not wait a second time on the same thread object.
  if (m_bWaitingForWorker) return false;
  m_bWaitingForWorker = true;
  try {
    CWaitCursor wait;
    // The window keeps painting; the user's input waits until the worker has
    // ended. The worker's calls to the UI thread are served meanwhile.
    while (m_pWorker->IsRunning()) {
      // Each round serves non-user events for up to 10 ms, then the frame's own queue, then pauses
      // 1 ms.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The finished thread is joined before its object is deleted.
    m_pWorker->WaitForEnd();
  } catch (...) {
    // (No memory for the cursor, say.) A wait left marked would make every
    // later command give up without a word.
    m_bWaitingForWorker = false;
    throw;
  }
  delete m_pWorker;
  m_pWorker = nullptr;
  m_bWaitingForWorker = false;
  if (m_bCloseAfterWait) {
    // The user confirmed closing while we waited: close now, and the command
    // that waited gives up.
    m_bCloseAfterWait = false;
    CloseApplication();
    return false;
  }
  return true;
}

void CMainFrame::DeleteEngine() {
  if (!m_pEngine) return;
  // Exceptions from the engine's destructor are swallowed, so the pointer is always cleared.
  try {
    delete m_pEngine;
  } catch (...) {
  }
  m_pEngine = nullptr;
}

// ---- commands ----

void CMainFrame::OnOpen() {
  // Only one job runs at a time: Open is refused while the busy flag is set.
  if (theApp.IsScanRunning()) {
    MessageBox(u"Please stop the running process to continue the next process.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  // A stopped worker may still be ending: the dialog's OK discards what it uses.
  if (!WaitForWorker()) return;
  // The dialog's OK reaches this frame through m_pFrame.
  g_dlgFileSettings.m_pFrame = this;
  if (g_dlgFileSettings.DoModal() != IDOK) {
    MessageBox(u"Please select corrupt file to continue repair process.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  m_bStopRequested = 0;
  // The engine generation (3 or 4) and the deleted-records choice that the dialog stored in theApp
  // are copied into the frame before the worker starts.
  m_nFileVersion = BYTE(theApp.m_nDbVersion.load());
  m_nShowDeleted = theApp.m_bShowDeletedRecords.load();
  if (CVelmoraListCtrl* log = GetLogList()) log->DeleteAllItems();
  // The busy flag is set before the worker starts; Stop, Open and Close all read it.
  theApp.SetScanRunning(TRUE);
  m_strCaption = theApp.m_strFilePath;
  SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  m_strLogLine = theApp.m_strFilePath + u" File is selected for recovery....";
  SendMessage(WM_APPEND_LOG_LINE, 0, 0);
  m_wndStatusBar.m_wndProgress.ShowWindow(SW_SHOW);
  m_wndStatusBar.m_wndProgress.SetPos(0);
  if (CVelmoraStatic* pane = GetContentPane()) {
    // The rows and the SQL text on show belong to the previous file.
    CListCtrl& grid = pane->m_wndRecordGrid;
    grid.DeleteAllItems();
    // Deleting column 0 once per column removes them all, because the remaining columns shift
    // left.
    for (int n = grid.GetColumnCount(); n > 0; --n) grid.DeleteColumn(0);
    pane->m_wndSqlText.SetWindowText(u"");
    grid.ShowWindow(SW_HIDE);
    pane->m_wndSqlText.ShowWindow(SW_SHOW);
  }
  if (!StartWorker(ScanThreadProc)) {
    // No thread: nothing will clear the busy flag, so do it here.
    theApp.SetScanRunning(FALSE);
    m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
  }
}

void CMainFrame::OnStop() {
  if (!theApp.IsScanRunning()) return;
  // The question closes by itself when the job it asks about ends meanwhile;
  // the job's result box waits for that (MessageBox).
  m_bStopQuestionOpen = true;
  int answer = 0;
  try {
    // MessageBoxWhile keeps the question up only while the predicate holds, so the question closes
    // when the job clears the busy flag.
    answer = MessageBoxWhile(GetSafeHwnd(), u"Are you sure to stop the running process?", PRODUCT_TITLE,
                             MB_YESNO | MB_ICONINFORMATION, [] { return theApp.IsScanRunning() != FALSE; });
  } catch (...) {
    m_bStopQuestionOpen = false;
    throw;
  }
  m_bStopQuestionOpen = false;
  // The flag is checked again because the job may have ended while the question was open, leaving
  // nothing to stop.
  if (answer != IDYES || !theApp.IsScanRunning()) return;
  // Stop only clears the busy flag and raises m_bStopRequested for the worker; no thread is waited
  // for here.
  theApp.SetScanRunning(FALSE);
  m_bStopRequested = 1;
}

void CMainFrame::OnHelp() {
  // The handler reports a failure later (WM_SHELLEXECUTE_FAILED) when it
  // starts but finds no program for the page.
  HINSTANCE started = ShellExecute(GetSafeHwnd(), u"open", GetHelpPagePath(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute signals failure by returning a value of 32 or less, and the fallback message is
  // then shown at once.
  if (reinterpret_cast<std::intptr_t>(started) <= 32) OnHelpPageNotOpened();
}

void CMainFrame::OnHelpPageNotOpened() {
  MessageBox(u"No program could open the help page. Please open this file in a web browser:\n" + GetHelpPagePath(),
             PRODUCT_TITLE, MB_INFO);
}

void CMainFrame::OnAbout() {
  CVelmoraAboutDlg dlg;
  dlg.DoModal();
}

void CMainFrame::OnApplicationLook(UINT id) {
  CWaitCursor wait;
  // The id is stored first and then written to the profile, which the constructor reads at the
  // next start.
  theApp.m_nApplicationLook = id;
  // Every look id gives the same look: the one style of the program.
  ApplyApplicationStyle();
  RedrawWindow();
  WriteProfileInt(u"BCGWorkspace", u"ApplicationLook", int(theApp.m_nApplicationLook));
}

void CMainFrame::OnViewCaptionBar() {
  m_wndCaptionBar.ShowWindow(SW_SHOW);
  RecalcLayout();
}

void CMainFrame::OnClose() {
  if (theApp.IsScanRunning()) {
    MessageBox(u"Please stop the running process to close the application.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  if (MessageBox(u"Do you want to close the application?", PRODUCT_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The flag is raised before any wait, so a worker still ending sees the stop request.
  m_bStopRequested = 1;
  // A worker stopped a moment ago may still use the records and the engine.
  // When a command already waits for it (this close came in meanwhile), that
  // wait closes the window once the worker has ended.
  if (m_bWaitingForWorker) {
    m_bCloseAfterWait = true;
    return;
  }
  // If the wait gives up, the window stays open.
  if (!WaitForWorker()) return;
  CloseApplication();
}

void CMainFrame::CloseApplication() {
  // The pages and the engine are freed and nulled here, so the destructor later finds them null
  // and skips them.
  FreeTreeItemData();
  if (m_pTdefPages) {
    try {
      std::free(m_pTdefPages);
    } catch (...) {
    }
    m_pTdefPages = nullptr;
  }
  DeleteEngine();
  m_strLogLine = u"Application has been closed.";
  // Opens the product page with no owner window, logs the closing line, and then ends the message
  // loop with exit code 16.
  ShellExecute(nullptr, u"open", PRODUCT_WEB_PAGE, nullptr, nullptr, SW_SHOWNORMAL);
  SendMessage(WM_APPEND_LOG_LINE, 0, 0);
  PostQuitMessage(16);
}
