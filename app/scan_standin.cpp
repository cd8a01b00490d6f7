// A plain scan and record listing, standing in until the scan subsystem lands
// (it replaces this file): the scan opens the file through the engine, resets
// the tree, logs the chosen settings and ends as a scan does, without listing
// tables, queries or relationships. A tree click only shows the item's text.
#include "app/main_frame.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"

// Deletes the TreeItemInfo records on each non-null root item and on that root's direct children.
// Each item's data is then zeroed, so a later pass finds 0 and deletes nothing twice;
// grandchildren are not visited. Only the queries and relationships root handles are reset here.
// The tables root keeps its handle until ScanThreadProc inserts a new one.
void CMainFrame::FreeTreeItemData() {
  CObjectTreeCtrl* tree = GetObjectTree();
  for (HTREEITEM root : {m_hTablesRoot, m_hQueriesRoot, m_hRelationshipsRoot}) {
    if (!root || !tree) continue;
    auto free_item = [tree](HTREEITEM item) {
      delete reinterpret_cast<TreeItemInfo*>(tree->GetItemData(item));
      tree->SetItemData(item, 0);
    };
    free_item(root);
    for (HTREEITEM child = tree->GetChildItem(root); child; child = tree->GetNextSiblingItem(child)) free_item(child);
  }
  m_hQueriesRoot = nullptr;
  m_hRelationshipsRoot = nullptr;
  m_vecRelationItems.clear();
}

// Removes n columns by deleting column 0 each time, so the remaining columns shift left on every
// pass. For example, n of 6 deletes six leading columns. An n of 0 or a missing pane leaves the
// grid untouched.
void CMainFrame::ClearRecordList(int n) {
  if (n == 0) return;
  CVelmoraStatic* pane = GetContentPane();
  if (!pane) return;
  pane->m_wndRecordGrid.DeleteAllItems();
  for (int i = 0; i < n; ++i) pane->m_wndRecordGrid.DeleteColumn(0);
}

LRESULT CMainFrame::OnTreeItemClick(WPARAM, LPARAM lParam) {
  // The clicked item is stored before the busy check, so m_hCurrentItem follows the click even
  // when the click is refused.
  m_hCurrentItem = reinterpret_cast<HTREEITEM>(lParam);
  if (theApp.IsScanRunning()) {
    MessageBox(u"Please stop the running process to continue the next process.", PRODUCT_TITLE,
               MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // A worker stopped a moment ago may still write the caption member.
  if (!WaitForWorker()) return 0;
  CObjectTreeCtrl* tree = GetObjectTree();
  if (!tree) return 0;
  // The same text becomes both the selected table name and the caption. The send returns only
  // after the frame has handled WM_SET_CAPTION_TEXT from m_strCaption.
  m_strSelectedTable = tree->GetItemText(m_hCurrentItem);
  m_strCaption = m_strSelectedTable;
  SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  return 0;
}

// Returns 1 at once and lists no records.
UINT RecordListThreadProc(LPVOID) { return 1; }

// Runs on a worker, with the frame as its parameter. With no engine, or a file that will not open,
// it clears the busy flag, hides the progress bar and returns 0. Otherwise it returns 1 after
// rebuilding the tree with only the Tables root.
UINT ScanThreadProc(LPVOID param) {
  auto* frame = static_cast<CMainFrame*>(param);
  MdbParent* engine = frame->m_pEngine;
  if (!engine || !engine->OpenDatabaseFile(theApp.m_strFilePath)) {
    theApp.SetScanRunning(FALSE);
    frame->m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
    return 0;
  }
  engine->m_hNotifyWnd = frame->GetSafeHwnd();
  engine->m_pFrame = frame;
  CObjectTreeCtrl* tree = frame->GetObjectTree();
  // Item data is freed before DeleteAllItems, because once the items are deleted nothing reaches
  // their TreeItemInfo records.
  frame->FreeTreeItemData();
  tree->DeleteAllItems();
  frame->m_hTablesRoot = tree->InsertItem(u"Tables", 0, 0, TVI_ROOT, TVI_LAST);
  tree->SetItemData(frame->m_hTablesRoot, 0);
  // Version 3 reads the Jet3 header and version 4 the Jet4 header; any other value gives 0, so
  // ClearRecordList still receives 1.
  int columns = theApp.m_nDbVersion == 3 ? engine->m_jet3Header.ColumnCount()
                : theApp.m_nDbVersion == 4 ? engine->m_jet4Header.ColumnCount()
                                           : 0;
  frame->ClearRecordList(columns + 1);
  // The pointer is cleared only when FreeBuffer reports success; otherwise it keeps its value.
  if (engine->FreeBuffer(frame->m_pTdefPages)) frame->m_pTdefPages = nullptr;

  // Each line passes through the shared m_strLogLine and a synchronous send, so the next line
  // cannot overwrite the member before the frame has read it.
  auto log = [frame](const CString& line) {
    frame->m_strLogLine = line;
    frame->SendMessage(WM_APPEND_LOG_LINE, 0, 0);
  };
  // Mode 1 logs Standard; every other value logs Advanced.
  log(theApp.m_nRecoveryMode == 1 ? u"Standard Mode selected to scan the corrupt file."
                                  : u"Advanced Mode selected to scan the corrupt file.");
  if (theApp.m_nDbVersion == 3) log(u"File version \"Access 97\" is selected.");
  else if (theApp.m_nDbVersion == 4) log(u"File version \"Access(2000-2010)\" is selected.");
  if (theApp.m_bShowSystemTables == 1) log(u"User has selected \"Show system Tables\" option.");
  if (theApp.m_bShowDeletedRecords == 1) log(u"User has selected \"Deleted records\" option.");
  log(u"Listing Queries...");
  log(u"Listing relationships...");
  frame->m_strCaption = theApp.m_strFilePath;
  frame->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  frame->SendMessage(WM_PROGRESS_SETRANGE, 0, 100);
  frame->SendMessage(WM_PROGRESS_SETPOS, 100, 0);
  // The busy flag is cleared before the last log line and the message box, so IsScanRunning is
  // already false while the box is shown.
  theApp.SetScanRunning(FALSE);
  frame->m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
  log(u"Scanning process completed for the selected file.");
  tree->Expand(frame->m_hTablesRoot, TVE_EXPAND);
  tree->Invalidate(TRUE);
  frame->MessageBox(u"Scanning process completed for the selected file.", PRODUCT_TITLE, MB_OK | MB_ICONINFORMATION);
  return 1;
}
