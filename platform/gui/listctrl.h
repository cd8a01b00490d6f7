// CListCtrl: the list-view control in report view, for the record grid and the
// log list.
//
// Rows live in a store of this object guarded by a mutex, not in widget items:
// every operation changes or reads the store at once, from any thread, and
// returns the real result without waiting for the UI thread. The view (a
// QTableView over a model that reads the store) learns of changes through one
// queued refresh at most every 30 ms, so a worker that adds a million rows
// costs one lock per call and the window repaints only what is visible.
//
// Store rules, as the platform control has them: a row has one cell per column;
// InsertColumn shifts the cells of later columns; InsertItem clamps the index to
// [0, count]; setting a cell of a column that does not exist fails.
#pragma once
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/controls.h"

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

  QTableView* View() const;
  // Applies pending changes to the view now (UI thread; tests and grabs).
  void FlushToView();

private:
  void Changed(int structuralFrom);

  std::shared_ptr<ListStore> m_store;
  ListModel* m_model = nullptr;
  DWORD m_exStyle = 0;
};
