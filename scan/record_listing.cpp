// Clicks on tree items and the record listing: a table click lists the table's
// rows in the record grid on a worker; a query click shows its rebuilt SQL.
//
// The grid lists the rows Save stores and the export writes: every row the
// split gives, a row of Nulls, blanks or "False" too. A row that holds bytes
// no split can take apart is no row in any of them; the caption and the log
// line count it ("1 row could not be read").
//
// Cost: the grid keeps its rows packed in a store and repaints lazily. The
// listing makes each row's cells first and hands the row to the grid in one
// call (one lock), so the grid's side of a row is a few dozen nanoseconds.
// The caption, which the listing refreshes with the row count, is sent at
// most every 100 ms and once more at the end of the listing, so a million
// rows do not wait a million times for the UI thread.
//
// Rows flagged deleted (listed with "Show Deleted Records") carry the mark
// "Deleted Record" in a column of its own, after the table's columns, that
// the grid shows first, so the mark is in sight however wide the table is.
#include <algorithm>
#include <chrono>
#include <vector>

#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "platform/gui/listctrl.h"
#include "scan/scan_walk.h"

namespace {

const char16_t* const kTitle = u"Velmora Brisquel v5.0";
const char16_t* const kDeletedMark = u"Deleted Record";
constexpr int kMaxGridColumns = 256;
constexpr int kMarkColumnWidth = 120;

// "1 row could not be read", "2 rows could not be read"; "" for none.
CString RowsNotRead(std::uint64_t n) {
  CString text;
  if (n) text.Format(u"%llu %s could not be read", (unsigned long long)n, n == 1 ? u"row" : u"rows");
  return text;
}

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
  // Every column goes. Callers pass the loaded table's column count + 1, but
  // the engine may have loaded another table since the grid was set up (Save
  // loads every table it writes), and the grid may hold the deleted mark's
  // column: no column of an earlier table may stay.
  while (grid->GetColumnCount() > 0) grid->DeleteColumn(0);
  m_nMarkColumn = -1;
}

void CMainFrame::SetUpRecordColumns() {
  CListCtrl* grid = RecordGrid();
  if (!grid || !m_pEngine) return;
  const int count = LoadedColumnCount(m_nFileVersion);
  int i = 0;
  for (; i < count && i < kMaxGridColumns && !IsStopRequested(); ++i)
    grid->InsertColumn(i, m_pEngine->GetColumnName(i), LVCFMT_LEFT, 200, i);
  // The column of the deleted mark: right after the table's columns, shown first.
  m_nMarkColumn = -1;
  if (i > 0 && i == std::min(count, kMaxGridColumns) && theApp.m_bShowDeletedRecords && !IsStopRequested()) {
    const int mark = grid->InsertColumn(i, kDeletedMark, LVCFMT_LEFT, kMarkColumnWidth, i);
    m_nMarkColumn = mark;
    std::vector<int> order;
    order.push_back(mark);
    for (int c = 0; c < grid->GetColumnCount(); ++c)
      if (c != mark) order.push_back(c);
    grid->SetColumnOrderArray(int(order.size()), order.data());
  }
}

void CMainFrame::FillRecordList() { FillRecordList(theApp.m_bShowDeletedRecords != 0); }

void CMainFrame::FillRecordList(bool showDeleted) {
  m_bListingComplete = false;
  m_nListingRowsUnreadable = 0;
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
  // Grid cells of a row: the table's columns that have a grid column, then
  // the mark's column when the grid has one.
  const int markColumn = showDeleted ? m_nMarkColumn : -1;
  const int tableCells = markColumn >= 0 ? markColumn : grid->GetColumnCount();
  ListRowBlob cells;
  int r = 0;
  std::uint64_t visited = 0;
  const std::uint64_t pageLimit = engine->m_nPageCount + 1;
  bool walked = false;
  for (std::uint64_t n = 1; theApp.IsScanRunning(); ++n) {
    if (n > pageLimit || !engine->SeekDataPage(m_nCurrentTable, std::int64_t(n))) {
      // The page search also ends on Stop: a Stop that came after the test
      // above ended the walk as much as one before it.
      walked = !IsStopRequested();
      break;
    }
    progress->SetPos(int(visited));
    const int page = engine->m_nCurPage;
    for (int i = 0; i < int(engine->m_nPageRows); ++i) {
      ++visited;
      FieldSlot* row = engine->CrackRowAt(i);
      if (!row) {
        // A moved copy or a slot without bytes is no row.
        if (engine->MetUnreadableRow(showDeleted)) ++m_nListingRowsUnreadable;
        continue;
      }
      const int slotCount = engine->LoadedColumnCount();  // size of the slot array
      const int c = std::min(LoadedColumnCount(generation), slotCount);
      const bool deleted = row[0].m_bDeleted != 0;
      if (deleted && !showDeleted) {
        FreeSplitRow(engine, row, slotCount);
        continue;
      }
      // The texts of the columns the grid has (the split row's buffers go
      // back below, formatted or not).
      cells.Clear();
      CString t = GetValueText(0, row, page);
      // Without a mark column the mark of a table without columns lands in
      // its one cell, as it always did.
      cells.AddCell(deleted && c == 0 && markColumn < 0 ? CString(kDeletedMark).str() : t.str());
      for (int j = 1; j < c && j < tableCells; ++j) cells.AddCell(GetValueText(j, row, page).str());
      if (markColumn >= 0 && deleted) {
        while (int(cells.CellCount()) < markColumn) cells.AddCell(std::u16string_view());
        cells.AddCell(kDeletedMark);
      }
      FreeSplitRow(engine, row, slotCount);
      grid->InsertItem(r, cells);
      ++r;
      m_nListedRows.store(r, std::memory_order_relaxed);
      if ((r & 15) == 0) refreshCaption(false);
      else captionPending = true;
    }
  }
  m_bListingComplete = walked;
  if (captionPending) refreshCaption(true);
  progress->SetPos(int(total + 1));
}

LRESULT CMainFrame::OnTreeItemClick(WPARAM, LPARAM lParam) {
  HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
  CObjectTreeCtrl* tree = m_pObjectTree;
  if (!tree) return 0;
  if (theApp.IsScanRunning()) {
    // Refused: the tree's click has selected the item already; the selection
    // goes back to where it was, so that it still names what the grid shows.
    tree->UndoClickSelection(item);
    MessageBox(u"Please stop the running process to continue the next process.", kTitle, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  m_hCurrentItem = item;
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
  const CString& name = frame->m_strSelectedTable;
  CString text;
  const CString notRead = RowsNotRead(frame->m_nListingRowsUnreadable);
  const CString inCaption = notRead.IsEmpty() ? CString() : u" (" + notRead + u")";
  const CString inLog = notRead.IsEmpty() ? CString() : u" " + notRead + u".";
  if (!frame->m_bListingComplete) {
    // Stopped: the count is what was listed, not the table's size.
    text.Format(u"%s [stopped after %d records]%s", name.GetString(), n, inCaption.GetString());
    frame->SendCaption(text);
    text.Format(u"%s[%d]%s%s", name.GetString(), n, u" records found before the listing was stopped.",
                inLog.GetString());
    frame->SendLogLine(text);
    return 1;
  }
  if (n > 0 || !notRead.IsEmpty()) {
    text.Format(u"%s [%d]%s", name.GetString(), n, inCaption.GetString());
    frame->SendCaption(text);
  }
  text.Format(u"%s[%d]%s%s", name.GetString(), n, u" records found.", inLog.GetString());
  frame->SendLogLine(text);
  return 1;
}
