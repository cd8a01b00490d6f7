// CListCtrl: the list-view control in report view, for the record grid and the
// log list.
//
// Rows live in a store of this object guarded by a mutex, not in widget items:
// every operation changes or reads the store at once, from any thread, and
// returns the real result without waiting for the UI thread. The view (a
// QTableView over a model that reads the store) learns of changes through one
// queued refresh at most every 30 ms, so a worker that adds a million rows
// costs one lock per call and the window repaints only what is visible. The
// store keeps the cell texts packed as UTF-8 (listctrl_store.h): about the
// texts' own bytes plus 8 bytes a row; a text becomes a QString only when it
// is painted.
//
// Store rules, as the platform control has them: a row has one cell per column;
// InsertColumn shifts the cells of later columns; InsertItem clamps the index to
// [0, count]; setting a cell of a column that does not exist fails; a text ends
// at its first NUL character.
//
// The view: DeleteAllItems also brings the view back to the first row and the
// first column, so the next rows start there. With SetFollowLastItem the view
// keeps the last item in sight as items are added, while it shows the end
// (a user who scrolled up keeps the place). Both scroll bars draw their handle
// darker than the groove.
#pragma once
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/listctrl_store.h"

constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVS_REPORT = 0x0001;
constexpr UINT LVS_SINGLESEL = 0x0004;
constexpr UINT LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPCTSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};

class ListStore;
class ListModel;
class QTableView;

class CListCtrl : public CWidgetWnd {
public:
  CListCtrl();
  ~CListCtrl() override;

  // REQUIRES: UI thread. style: LVS_ bits (LVS_NOCOLUMNHEADER hides the header).
  BOOL Create(UINT style, const RECT& rect, CWidgetWnd* parent, UINT id);

  int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnCount() const;
  CString GetColumnHeading(int col) const;

  int InsertItem(int item, LPCTSTR text);
  int InsertItem(const LVITEM* item);
  int InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM lParam);
  // Inserts an item with all its cells at once (one lock for the row): the
  // same as InsertItem with the first cell, then SetItemText for each further
  // cell that has a column (the others are dropped). Returns the new index.
  int InsertItem(int item, ListRowBlob& cells);
  BOOL SetItem(const LVITEM* item);
  BOOL SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask, LPARAM lParam);
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  CString GetItemText(int item, int subItem) const;
  int GetItemCount() const;
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();

  DWORD GetExtendedStyle() const;
  DWORD SetExtendedStyle(DWORD style);
  void SetFont(const CFont* font);
  void SetHeaderFont(const CFont* font);
  BOOL EnsureVisible(int item, BOOL partialOK);
  // The order in which the view shows the columns: order[i] is the column shown
  // i-th. InsertColumn and DeleteColumn bring back the columns' own order.
  BOOL SetColumnOrderArray(int count, const int* order);
  BOOL GetColumnOrderArray(int* order, int count) const;
  // Keeps the last item in view as items are added (while the view shows it).
  void SetFollowLastItem(BOOL follow);

  // What the row store holds and has taken from the system (benchmarks).
  ListRowStore::Usage GetStoreUsage() const;

  QTableView* View() const;
  // Applies pending changes to the view now (UI thread; tests and grabs).
  void FlushToView();

private:
  // Queues one refresh of the view (with the store's mutex released) when
  // MarkChanged asked for it.
  void QueueRefresh();

  std::shared_ptr<ListStore> m_store;
  ListModel* m_model = nullptr;
  DWORD m_exStyle = 0;
};
