// Clicks on tree items and the record listing: a table click lists the table's
// rows in the record grid on a worker; a query click shows its rebuilt SQL.
//
// Cost: the grid keeps its rows in a store and repaints lazily, so a row costs
// one store update per cell. The caption, which the listing refreshes with the
// row count, is sent at most every 100 ms and once more at the end of the
// listing, so a million rows do not wait a million times for the UI thread.
#include <chrono>

#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "platform/gui/listctrl.h"
#include "scan/scan_walk.h"

namespace {

const char16_t* const kTitle = u"Velmora Brisquel v5.0";

bool CountsAsEmpty(const CString& t) { return t.IsEmpty() || t == u" " || t == u"False"; }

}  // namespace

int CMainFrame::InsertRecordRow(int row, CString text) {
  CListCtrl* grid = RecordGrid();
  if (!grid) return -1;
  return grid->InsertItem(LVIF_TEXT, row, text, 0, 0, 0, 0);
}

void CMainFrame::SetRecordCell(int row, int column, CString text) {
  if (CListCtrl* grid = RecordGrid()) grid->SetItem(row, column, LVIF_TEXT, text, 0, 0, 0, 0);
}

void CMainFrame::ClearRecordList(int n) {
  if (n == 0) return;
  CListCtrl* grid = RecordGrid();
  if (!grid) return;
  grid->DeleteAllItems();
  for (int i = 0; i < n && grid->GetColumnCount() > 0; ++i) grid->DeleteColumn(0);
}

void CMainFrame::SetUpRecordColumns() {
  CListCtrl* grid = RecordGrid();
  if (!grid || !m_pEngine) return;
  const int count = LoadedColumnCount(m_nFileVersion);
  for (int i = 0; i < count && i < 256 && !IsStopRequested(); ++i)
    grid->InsertColumn(i, m_pEngine->GetColumnName(i), LVCFMT_LEFT, 200, i);
}

void CMainFrame::FillRecordList() { FillRecordList(theApp.m_bShowDeletedRecords != 0); }

void CMainFrame::FillRecordList(bool showDeleted) {
  if (!theApp.IsScanRunning()) return;
  MdbParent* engine = m_pEngine;
  CListCtrl* grid = RecordGrid();
  if (!engine || !grid) return;
  CProgressCtrl* progress = ScanProgress();
  const std::uint64_t total = engine->CountRows(m_nCurrentTable);
  progress->SetRange32(0, int(total + 1));
  progress->SetPos(0);

  using Clock = std::chrono::steady_clock;
  Clock::time_point lastCaption = Clock::now() - std::chrono::seconds(1);
  bool captionPending = false;
  auto refreshCaption = [&](bool force) {
    if (m_strSelectedTable.IsEmpty()) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - lastCaption < std::chrono::milliseconds(100)) {
      captionPending = true;
      return;
    }
    CString caption;
    caption.Format(u"%s [%d]", m_strSelectedTable.GetString(), grid->GetItemCount());
    SendCaption(caption);
    lastCaption = now;
    captionPending = false;
  };

  const int generation = theApp.m_nDbVersion;
  int r = 0;
  std::uint64_t visited = 0;
  const std::uint64_t pageLimit = engine->m_nPageCount + 1;
  for (std::uint64_t n = 1; n <= pageLimit && theApp.IsScanRunning(); ++n) {
    if (!engine->SeekDataPage(m_nCurrentTable, std::int64_t(n))) break;
    progress->SetPos(int(visited));
    for (int i = 0; i < int(engine->m_nPageRows); ++i) {
      ++visited;
      FieldSlot* row = engine->CrackRowAt(i);
      if (!row) continue;
      const int slotCount = engine->LoadedColumnCount();  // size of the slot array
      const int c = std::min(LoadedColumnCount(generation), slotCount);
      const bool deleted = row[0].m_bDeleted != 0;
      if (deleted && !showDeleted) {
        FreeSplitRow(engine, row, slotCount);
        continue;
      }
      const int page = engine->m_nCurPage;
      int empty = 0;
      CString t = GetValueText(0, row, page);
      InsertRecordRow(r, t);
      if (CountsAsEmpty(t)) ++empty;
      for (int j = 1; j < c; ++j) {
        t = GetValueText(j, row, page);
        SetRecordCell(r, j, t);
        if (CountsAsEmpty(t)) ++empty;
      }
      // The mark goes one past the last column; the grid has no column there.
      if (deleted) SetRecordCell(r, c, u"Deleted Record");
      if (empty == c) grid->DeleteItem(r);
      else ++r;
      FreeSplitRow(engine, row, slotCount);
      m_nListedRows = r;
      refreshCaption(false);
    }
  }
  if (captionPending) refreshCaption(true);
  progress->SetPos(int(total + 1));
}

LRESULT CMainFrame::OnTreeItemClick(WPARAM, LPARAM lParam) {
  HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
  m_hCurrentItem = item;
  CObjectTreeCtrl* tree = m_pObjectTree;
  if (!tree) return 0;
  if (theApp.IsScanRunning()) {
    tree->SelectItem(item);
    tree->SelectDropTarget(item);
    tree->SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    MessageBox(u"Please stop the running process to continue the next process.", kTitle, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // A worker stopped a moment ago may still read the selected table's name and
  // the caption text, fill the grid or use the engine: let it end first.
  if (!WaitForWorker()) return 0;
  const CString text = tree->GetItemText(item);
  m_strSelectedTable = text;
  SendCaption(text);
  if (CListCtrl* grid = RecordGrid()) grid->ShowWindow(SW_SHOW);
  if (CRichEditCtrl* box = SqlBox()) {
    box->ShowWindow(SW_HIDE);
    box->SetWindowText(u"");
  }
  if (!tree->GetParentItem(item)) return 0;
  auto* info = reinterpret_cast<TreeItemInfo*>(tree->GetItemData(item));
  if (!info) return 0;
  m_bStopRequested = 0;
  if (!m_pEngine) return 0;
  ClearRecordList(LoadedColumnCount(theApp.m_nDbVersion) + 1);
  theApp.SetScanRunning(TRUE);
  switch (info->m_nKind) {
    case TREEITEM_TABLE: {
      m_nSelectedTableId = info->m_nId;
      ScanProgress()->ShowWindow(SW_SHOW);
      CString line;
      line.Format(u"%s%s%s", u"Please wait while ", text.GetString(), u" Table is scanning....");
      SendLogLine(line);
      m_nListedRows = 0;
      if (!StartWorker(RecordListThreadProc)) {
        theApp.SetScanRunning(FALSE);
        ScanProgress()->ShowWindow(SW_HIDE);
      }
      return 1;
    }
    case TREEITEM_QUERY:
      m_itQueryRows = m_mapQueryRows.find(info->m_nId);
      if (m_itQueryRows != m_mapQueryRows.end()) {
        m_vecQueryRows = m_itQueryRows->second;
        BuildQuerySql(m_vecQueryRows, info->m_nId);
      }
      theApp.SetScanRunning(FALSE);
      return 1;
    default:
      theApp.SetScanRunning(FALSE);
      return 0;
  }
}

UINT RecordListThreadProc(LPVOID param) {
  auto* frame = static_cast<CMainFrame*>(param);
  MdbParent* engine = frame->m_pEngine;
  frame->m_nCurrentTable = frame->m_nSelectedTableId;
  if (!engine || frame->m_nCurrentTable < 0 ||
      std::uint64_t(std::int64_t(frame->m_nCurrentTable)) > engine->m_nPageCount) {
    theApp.SetScanRunning(FALSE);
    frame->ScanProgress()->ShowWindow(SW_HIDE);
    return 1;
  }
  frame->LoadTableDef(frame->m_nCurrentTable);
  frame->SetUpRecordColumns();
  frame->FillRecordList();
  theApp.SetScanRunning(FALSE);
  frame->ScanProgress()->ShowWindow(SW_HIDE);
  CListCtrl* grid = frame->RecordGrid();
  const int n = grid ? grid->GetItemCount() : 0;
  CString text;
  if (n > 0) {
    text.Format(u"%s [%d]", frame->m_strSelectedTable.GetString(), n);
    frame->SendCaption(text);
  }
  text.Format(u"%s[%d]%s", frame->m_strSelectedTable.GetString(), n, u" records found.");
  frame->SendLogLine(text);
  return 1;
}
