// CMainFrame: the one main window. It owns the ribbon, the status bar with the
// progress bar, the caption bar, the tree pane and the log pane, the engine of
// the current file and the state the scan, the record listing and the writer
// share; it implements the engine's owner interface.
//
// Threads: created, shown and destroyed on the UI thread; its handlers run
// there. Workers (at most one job at a time, guarded by theApp's busy flag)
// read its settings, call its controls (which marshal to the UI thread) and
// send it WM_PROGRESS_SETPOS, WM_PROGRESS_SETRANGE, WM_SET_CAPTION_TEXT and
// WM_APPEND_LOG_LINE after writing m_strCaption / m_strLogLine.
//
// Worker lifetime: every worker is started through StartWorker, which keeps
// its CWinThread. Stop only clears the busy flag; before anything a worker uses
// is discarded or refilled (the next Open, the next listing, closing), the
// frame calls WaitForWorker, which waits for the thread's end while the window
// keeps painting and the calls the worker hands to the UI thread still run (so
// a worker waiting in SendMessage or in a message box finishes); user input
// waits until then. A close the user confirms meanwhile (the window system's
// close is not held back) is carried out when that wait ends, and the command
// that waited gives up.
//
// A job cut short: a thread that cannot start, and an exception that leaves a
// worker's function (no memory left, most likely; a call the worker handed to
// the UI thread throws back to the worker) or a command handler, end the job
// with what its own end does (busy flag, progress bar, tree) and a message
// that names the job and the reason (EndJob). The window stays usable.
#pragma once
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "app/panes.h"
#include "app/object_tree.h"
#include "app/tree_item_info.h"
#include "engine/engine_owner.h"
#include "engine/mdb_parent.h"
#include "output/writer_host.h"
#include "platform/core/file.h"
#include "platform/core/thread.h"
#include "platform/gui/frame.h"
#include "scan/query_rows.h"

constexpr UINT WM_SET_CAPTION_TEXT = WM_USER + 181;
constexpr UINT WM_APPEND_LOG_LINE = WM_USER + 183;

// The ribbon without a context menu.
class CRibbonBarCls : public CRibbonBar {
protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override { return 0; }
};

// The status bar that holds the progress bar: left 270, top 3, right 250
// pixels from the bar's right edge, 17 pixels high.
class CRibbonStatusBarCls : public CRibbonStatusBar {
public:
  CProgressCtrl m_wndProgress;

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int OnCreate();
  void OnSize(UINT type, int cx, int cy);
};

// The frame is the engine's owner and the database writer's host (WriterHost
// is an EngineOwner).
class CMainFrame : public CFrameWnd, public WriterHost {
public:
  CMainFrame();
  ~CMainFrame() override;

  // EngineOwner.
  bool IsStopRequested() const override { return m_bStopRequested.load() != 0; }
  BYTE GetFileVersion() const override { return m_nFileVersion.load(); }
  int GetShowDeleted() const override { return m_nShowDeleted.load(); }

  COutputWnd* GetOutputWnd() const { return m_pOutputWnd; }
  CFileView* GetFileView() const { return m_pFileView; }
  CVelmoraDrelkinView* GetContentView() const { return m_pContentView; }
  CVelmoraListCtrl* GetLogList() const;
  CObjectTreeCtrl* GetObjectTree() const;
  CVelmoraStatic* GetContentPane() const;
  void SetOutputWnd(COutputWnd* wnd) { m_pOutputWnd = wnd; }
  void SetFileView(CFileView* wnd) { m_pFileView = wnd; }
  void SetContentView(CVelmoraDrelkinView* wnd) { m_pContentView = wnd; }

  void DeleteEngine();
  void FreeTreeItemData();
  void ClearRecordList(int n);
  // The engine factory: reads the header through m_file (open at 0).
  BOOL DetectVersionAndCreateEngine(CString path, int versionChoice);
  // Set by the factory when Auto Detect took the generation from the pages of
  // a file whose header page is damaged (the scan logs it after the version
  // line); empty otherwise. Written on the UI thread before the scan starts.
  CString m_strDetectNote;

  // Starts a worker job after the previous worker has ended; keeps its thread.
  // FALSE when no worker started: the wait gave up, or the thread could not
  // start, which ends the job with a message (the busy flag is cleared).
  // REQUIRES: UI thread.
  BOOL StartWorker(AFX_THREADPROC proc);
  // Waits for the last worker to end: the window keeps painting, the worker's
  // calls to the UI thread run, user input waits. True when no worker remains;
  // false when called again while already waiting (the caller gives up).
  bool WaitForWorker();
  bool IsWorkerAlive() const { return m_pWorker && m_pWorker->IsRunning(); }

  // Ends the job of the worker function `job` that could not start (started
  // false) or was cut short, for `reason` ("the memory ran out"): the busy
  // flag, the progress bar and the tree as after the job's own end, then a log
  // line and a box that name the job and what of its work remains. Any thread;
  // each step that fails in turn is left out, and the steps that end the job
  // come first and take no memory.
  void EndJob(AFX_THREADPROC job, bool started, const char16_t* reason);

  // A worker's box after its job has ended (its result) waits until a Stop
  // question still open about that job has closed, which it then does by
  // itself (OnStop).
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = 0) override;

  void OnUpdateCommand(CCmdUI* cmd) override;

  // Command handlers (public so tests and automation can run them).
  void OnOpen();
  void OnStop();
  void OnSave();
  void OnSaveLog();
  void OnHelp();
  // Help's page could not be opened: says so, with the page's path.
  void OnHelpPageNotOpened();
  void OnAbout();
  void OnApplicationLook(UINT id);
  void OnViewCaptionBar();
  void OnClose() override;
  LRESULT OnTreeItemClick(WPARAM wParam, LPARAM lParam);

  CRibbonBarCls m_wndRibbonBar;
  CRibbonMainButton m_MainButton;
  CToolBarImages m_PanelImages;
  CRibbonStatusBarCls m_wndStatusBar;
  COutputWnd m_wndOutput;
  CCaptionBar m_wndCaptionBar;
  CFileView m_wndFileView;

  COutputWnd* m_pOutputWnd = nullptr;
  CVelmoraListCtrl* m_pLogList = nullptr;
  CFileView* m_pFileView = nullptr;
  CObjectTreeCtrl* m_pObjectTree = nullptr;
  CVelmoraDrelkinView* m_pContentView = nullptr;
  CVelmoraStatic* m_pContentPane = nullptr;
  HTREEITEM m_hCurrentItem = nullptr;
  CString m_strCaption;
  CString m_strLogLine;
  HTREEITEM m_hTablesRoot = nullptr, m_hQueriesRoot = nullptr, m_hRelationshipsRoot = nullptr;
  MdbParent* m_pEngine = nullptr;
  int* m_pTdefPages = nullptr;

  // Scan working members (the listings of the scan use them).
  int m_nCurrentTable = 0;
  int m_nTableCounter = 0;
  std::vector<CString> m_vecTableNames;
  std::vector<int> m_aTableIds = std::vector<int>(30000, 0);
  std::map<int, int> m_mapTableIds;
  int m_nMSysQueriesPage = 0;
  int m_nSelectedTableId = 0;
  CString m_strSelectedTable;

  std::vector<TableEntry> m_vecTables;
  std::vector<QueryDefEntry> m_vecSaveQueries;
  std::vector<TreeItemInfo*> m_vecRelationItems;
  CFile m_file;
  std::atomic<BYTE> m_bStopRequested{0};
  std::atomic<BYTE> m_nFileVersion{0};
  std::atomic<int> m_nShowDeleted{0};

  // ---- scan and catalog recovery ----
#include "scan/main_frame_scan.inc"
  // ---- end of scan and catalog recovery ----

  // ---- save and export ----
  // Save (ribbon command 315): the checked tables, saved queries and
  // relationships of the tree go into a new database, or, when the file type
  // chosen in Save's dialog is CSV or TSV, the checked tables are exported as
  // text files into the export folder. The job runs on a worker with the busy
  // flag set (Stop works); its result goes to the log and a message box.
  // app/save_command.cpp.

  // WriterHost: called by the writer on the save worker. They return the
  // order's copies made on the UI thread before the worker started, or carry
  // their work to the UI thread.
  std::vector<QueryDefEntry> GetSaveQueries() const override { return m_vecSaveQueries; }
  std::vector<RelationItemText> GetRelationItems() const override { return m_vecSaveRelations; }
  std::vector<TableEntry> GetListedTables() const override { return m_vecSaveListedTables; }
  void AppendLogLine(const CString& line) override;
  void EnableObjectTree(bool enable) override;
  void ShowWriterMessage(const CString& text) override;
  void SaveFinished(const SaveResult& result) override;

  // The user's selection in the tree (UI thread): the checked table items in
  // tree order, the checked saved queries with their rebuilt SQL text, the
  // checked relationship items with their node texts.
  std::vector<TableEntry> CheckedTables() const;
  std::vector<QueryDefEntry> CheckedQueries() const;
  std::vector<RelationItemText> CheckedRelations() const;

  enum SaveKind { SAVE_DATABASE = 0, SAVE_CSV = 1, SAVE_TSV = 2 };
  // What a destination chosen in Save's dialog asks for, by its extension
  // (".csv", ".tsv", anything else a database).
  static SaveKind SaveKindOf(const CString& path);

  // The order of the running Save or Export (written on the UI thread before
  // the worker starts, read by the worker).
  SaveJob m_saveJob;
  SaveKind m_nSaveKind = SAVE_DATABASE;
  std::vector<RelationItemText> m_vecSaveRelations;
  std::vector<TableEntry> m_vecSaveListedTables;
  CString m_strSaveCaption;  // the caption to show again after the job
  SaveResult m_saveResult;   // what the writer reported (read by the save worker)
  bool m_bSaveResult = false;
  bool m_bSaveCompleted = false;  // the writer reported a complete database (also when its copy failed)

  static UINT SaveThreadProc(LPVOID frame);
  // ---- end of save and export ----

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int OnCreate() override;
  BOOL OnCommand(UINT id) override;

private:
  void BuildRibbon();
  BOOL CreateDockingPanes();
  BOOL CreateCaptionBar();
  void SetDockingPaneIcons(BOOL highColor);
  LRESULT OnProgressSetPos(WPARAM wParam, LPARAM lParam);
  LRESULT OnProgressSetRange(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCaptionText(WPARAM wParam, LPARAM lParam);
  LRESULT OnAppendLogLine(WPARAM wParam, LPARAM lParam);

  // Closing once the question was answered Yes: the records, the page list and
  // the engine go, the log gets its last line, the loop ends with 16.
  void CloseApplication();

  // Runs the job's function on the worker; an exception it lets out ends the job.
  static UINT WorkerEntry(LPVOID frame);
  // A command handler (or a tree click) run so that an exception it lets out
  // ends the job it was starting, `job` (null: it starts none). The handler
  // is taken as it is: wrapping it (std::function) could itself run out of
  // memory before anything catches that.
  template <class Handler>
  LRESULT RunHandler(AFX_THREADPROC job, Handler&& handler);
  CString JobName(AFX_THREADPROC job) const;

  CWinThread* m_pWorker = nullptr;
  AFX_THREADPROC m_workerJob = nullptr;  // the function the worker runs
  std::atomic<bool> m_bStopQuestionOpen{false};
  bool m_bWaitingForWorker = false;
  bool m_bCloseAfterWait = false;  // a close confirmed during WaitForWorker
  std::unique_ptr<CVelmoraDrelkinView> m_pViewObject;  // the view the template makes
};

// The scan worker (started by Open) and the record-listing worker.
UINT ScanThreadProc(LPVOID frame);
UINT RecordListThreadProc(LPVOID frame);

// Where Help and closing go: the help page shipped with the program and the
// product page.
CString GetHelpPagePath();
extern const char16_t* const PRODUCT_WEB_PAGE;
