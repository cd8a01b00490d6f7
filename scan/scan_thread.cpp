// The scan worker: opens the file through the engine, lists tables, saved
// queries and relationships into the tree and ends with its message box.
#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "platform/gui/listctrl.h"
#include "scan/scan_walk.h"

namespace {
const char16_t* const kTitle = u"Velmora Brisquel v5.0";
const char16_t* const kScanCompleted = u"Scanning process completed for the selected file.";
const char16_t* const kScanCompletedUnreadable =
    u"Scanning process completed for the selected file, but some of its tables could not be read: the log names them.";
const char16_t* const kScanCompletedUnreadPages =
    u"Scanning process completed for the selected file, but the rows of some pages of its tables could not be read: "
    u"the log names them.";
const char16_t* const kScanStopped =
    u"Scanning process stopped for the selected file: the Folder List shows only what was found before the stop.";
const char16_t* const kNoTableFound = u"No table found in the selected file.";
}  // namespace

int CMainFrame::LoadedColumnCount(int generation) const {
  if (!m_pEngine) return 0;
  if (generation == 3) return m_pEngine->m_jet3Header.ColumnCount();
  if (generation == 4) return m_pEngine->m_jet4Header.ColumnCount();
  return 0;
}

void CMainFrame::AddLogLineDirect(const CString& text) {
  if (CListCtrl* log = GetLogList()) log->InsertItem(log->GetItemCount(), text);
}

void CMainFrame::SendLogLine(const CString& text) {
  m_strLogLine = text;
  SendMessage(WM_APPEND_LOG_LINE, 0, 0);
}

void CMainFrame::SendCaption(const CString& text) {
  m_strCaption = text;
  SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
}

CProgressCtrl* CMainFrame::ScanProgress() { return &m_wndStatusBar.m_wndProgress; }

CListCtrl* CMainFrame::RecordGrid() {
  CVelmoraStatic* pane = GetContentPane();
  return pane ? &pane->m_wndRecordGrid : nullptr;
}

CRichEditCtrl* CMainFrame::SqlBox() {
  CVelmoraStatic* pane = GetContentPane();
  return pane ? &pane->m_wndSqlText : nullptr;
}

void CMainFrame::FreeTreeItemData() {
  CObjectTreeCtrl* tree = m_pObjectTree;
  if (tree) {
    for (HTREEITEM root : {m_hTablesRoot, m_hQueriesRoot, m_hRelationshipsRoot}) {
      if (!root) continue;
      auto release = [tree](HTREEITEM item) {
        if (auto* info = reinterpret_cast<TreeItemInfo*>(tree->GetItemData(item))) {
          // The item lets go first: should that fail (no memory left), the
          // record is not freed twice by the next release.
          tree->SetItemData(item, 0);
          delete info;
        }
      };
      release(root);
      for (HTREEITEM child = tree->GetChildItem(root); child; child = tree->GetNextSiblingItem(child))
        release(child);
    }
  }
  m_hQueriesRoot = nullptr;
  m_hRelationshipsRoot = nullptr;
  m_vecRelationItems.clear();
}

UINT ScanThreadProc(LPVOID param) {
  auto* frame = static_cast<CMainFrame*>(param);
  MdbParent* engine = frame->m_pEngine;
  CProgressCtrl* progress = frame->ScanProgress();
  if (!engine || !engine->OpenDatabaseFile(theApp.m_strFilePath)) {
    theApp.SetScanRunning(FALSE);
    progress->ShowWindow(SW_HIDE);
    return 0;
  }
  engine->m_hNotifyWnd = frame->GetSafeHwnd();
  engine->m_pFrame = frame;

  CObjectTreeCtrl* tree = frame->m_pObjectTree;
  frame->FreeTreeItemData();
  if (tree) {
    tree->DeleteAllItems();
    frame->m_hTablesRoot = tree->InsertItem(u"Tables", 0, 0, TVI_ROOT, TVI_LAST);
    tree->SetItemData(frame->m_hTablesRoot, 0);
  }
  frame->ClearRecordList(frame->LoadedColumnCount(theApp.m_nDbVersion) + 1);
  if (engine->FreeBuffer(frame->m_pTdefPages)) frame->m_pTdefPages = nullptr;
  // Each scan looks for MSysQueries afresh: a file without it never reads the
  // page of the file scanned before.
  frame->m_nMSysQueriesPage = 0;
  frame->m_nUnreadableTables = 0;
  frame->m_nTablesWithUnreadPages = 0;

  frame->SendLogLine(theApp.m_nRecoveryMode == 1 ? u"Standard Mode selected to scan the corrupt file."
                                                 : u"Advanced Mode selected to scan the corrupt file.");
  if (theApp.m_nDbVersion == 3) frame->SendLogLine(u"File version \"Access 97\" is selected.");
  else if (theApp.m_nDbVersion == 4) frame->SendLogLine(u"File version \"Access(2000-2010)\" is selected.");
  if (!frame->m_strDetectNote.IsEmpty()) frame->SendLogLine(frame->m_strDetectNote);
  if (theApp.m_bShowSystemTables == 1) frame->SendLogLine(u"User has selected \"Show system Tables\" option.");
  if (theApp.m_bShowDeletedRecords == 1) frame->SendLogLine(u"User has selected \"Deleted records\" option.");

  if (theApp.m_nRecoveryMode == 2) {
    frame->ListTablesByPages(TRUE);
  } else {
    frame->FindCatalog();
    frame->ListTablesFromCatalog(TRUE);
  }
  frame->NameUnreadPages();

  frame->SendLogLine(u"Listing Queries...");
  frame->ListQueries();
  frame->ReadQueryDefinitions();
  frame->SendLogLine(u"Listing relationships...");
  frame->ListRelationships();

  frame->SendCaption(theApp.m_strFilePath);
  frame->SendMessage(WM_PROGRESS_SETRANGE, 0, 100);
  frame->SendMessage(WM_PROGRESS_SETPOS, 100, 0);
  // A stopped scan ended its listings early: what the tree shows is only what
  // was found before the stop, and the user must not read it as the whole file.
  const bool stopped = frame->IsStopRequested();
  theApp.SetScanRunning(FALSE);
  progress->ShowWindow(SW_HIDE);
  if (!stopped && frame->m_vecTables.empty()) {
    // An empty tree after a scan that ran to its end: the file gave no table
    // (nothing readable, or no catalog), which the tree alone does not tell.
    frame->SendLogLine(kNoTableFound);
    // (The listing gave the hint already with the tables it could not read.)
    if (theApp.m_nRecoveryMode == 1 && frame->m_nUnreadableTables == 0) frame->SendLogLine(kTryAdvancedMode);
  }
  const char16_t* const result = stopped                            ? kScanStopped
                                 : frame->m_nUnreadableTables > 0     ? kScanCompletedUnreadable
                                 : frame->m_nTablesWithUnreadPages > 0 ? kScanCompletedUnreadPages
                                                                       : kScanCompleted;
  frame->SendLogLine(result);
  if (tree) {
    tree->Expand(frame->m_hTablesRoot, TVE_EXPAND);
    tree->Invalidate(TRUE);
  }
  frame->MessageBox(result, kTitle, MB_OK | MB_ICONINFORMATION);
  return 1;
}
