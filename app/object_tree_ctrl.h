// CObjectTreeCtrl: the tree of recovered objects ("Tables", "QUERIES",
// "RELATIONSHIPS" and what the scan finds below them), a tree-view with
//  - check boxes of its own: state images from the strip of
//    tree_checkbox_images.h. With propagation on, checking an item checks its
//    whole branch, and an item with descendants shows checked when all of them
//    are, unchecked when none is, partly checked otherwise;
//  - one record (OBJECTTREEDATA) per item, keyed by the item handle; the item
//    data value (lParam) stays free for the caller's TreeItemInfo pointers;
//  - its own label painting (custom draw), colours and disabled look, and its
//    own tooltip for labels cut off at the right edge;
//  - space, arrow and keypad keys; WM_TREEITEM_CLICK to m_hNotifyWnd for a left
//    click on a label, WM_TREEITEM_RCLICK to the main window for a right click.
//
// Items must be added only with InsertItem and removed only with
// DeleteAllItems, so that every item has exactly one record.
//
// Threads: the control belongs to the UI thread. The scan's worker calls
// DeleteAllItems, InsertItem, SetCheck and Expand while the UI thread paints:
// every public operation runs as a whole on the UI thread (a worker waits for
// it, as for a window message; SetCheck, which answers nothing, is queued in
// order behind the worker's earlier calls), so the records and their map are
// only read and changed on the UI thread and each operation sees them
// consistent. Messages an operation sends leave from the UI thread.
// REQUIRES: the tree outlives the workers that call it (the window's
// destruction runs the calls still queued for it).
#pragma once
#include <memory>
#include <unordered_map>

#include "platform/gui/tooltip_ctrl.h"
#include "platform/gui/tree_ctrl.h"

// The record of one item.
struct OBJECTTREEDATA {
  BOOL bChecked = FALSE;        // own check; with descendants TRUE exactly when all are checked
  BOOL bExpanded = FALSE;       // as last set through Expand or a double click
  int nDescendants = 0;         // items below at all depths (counted while propagating)
  int nCheckedDescendants = 0;  // of those, the checked ones
  int nTextRight = 0;           // client x of the right edge of the label as last drawn
};

// wParam of the registered messages: lives for the duration of the call.
struct TreeMessageHeader {
  HWND hwndTree;
  UINT idTree;
  HTREEITEM hItem;
};

constexpr UINT WM_TREEITEM_CLICK = WM_USER + 150;   // wParam hit-test flags, lParam the item
constexpr UINT WM_TREEITEM_RCLICK = WM_USER + 152;  // wParam hit-test flags, lParam the item or NULL

// Registered at program start, in this order.
extern const UINT WM_OBJECTTREE_CHECKBOX_CLICKED;
extern const UINT WM_OBJECTTREE_ITEM_EXPANDED;
extern const UINT WM_OBJECTTREE_DISPLAY_TOOLTIP;
extern const UINT WM_OBJECTTREE_INIT_TOOLTIP;

class CObjectTreeCtrl : public CTreeCtrl {
public:
  CObjectTreeCtrl();
  ~CObjectTreeCtrl() override;

  // Empties the tree and resets the options (propagation off); the setters
  // below come after it.
  CObjectTreeCtrl& Initialize(BOOL bCheckBoxes, BOOL bToolTips);
  CObjectTreeCtrl& SetCheckPropagation(BOOL bPropagate);
  CObjectTreeCtrl& SetItemImages(BOOL bItemImages);
  CObjectTreeCtrl& SetChecksReadOnly(BOOL bReadOnly);
  CObjectTreeCtrl& SetSelectOnCheck(BOOL bSelect);

  // A new unchecked item with its record; NULL (and no record) on failure.
  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  CObjectTreeCtrl& SetCheck(HTREEITEM item, BOOL bCheck);
  BOOL GetCheck(HTREEITEM item) const;
  // The state-image cell the item's check shows (0 without a record).
  int GetStateImage(HTREEITEM item) const;
  CString GetItemText(HTREEITEM item) const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT code);
  void ExpandBranch(HTREEITEM item);
  void CollapseAll();
  BOOL DeleteAllItems();
  BOOL EnableWindow(BOOL bEnable = TRUE);
  void SetColors();
  static COLORREF DarkenColor(COLORREF color);
  int GetDefaultTipWidth() const;

  // For the owner and for tests: a copy of an item's record (FALSE without one),
  // the number of records, the colours and the tooltip control.
  BOOL GetItemRecordCopy(HTREEITEM item, OBJECTTREEDATA* record) const;
  int GetRecordCount() const;
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetSelectedBackColor() const { return m_crSelectedBack; }
  COLORREF GetSelectedTextColor() const { return m_crSelectedText; }
  CToolTipCtrl* GetToolTip() const { return m_pToolTip.get(); }
  int GetToolCount() const { return m_nToolCount; }
  CImageList* GetCheckBoxImages() { return &m_imlCheckBoxes; }

  // Receiver of WM_TREEITEM_CLICK, set by the owner.
  HWND m_hNotifyWnd = nullptr;

  // For the receiver of WM_TREEITEM_CLICK that refuses the click it is
  // handling: puts the selection (and the drop highlight) back on the item
  // selected before the label click on `clicked` selected it, or on none when
  // none was or that item is gone. Outside the handling of a mouse click on
  // `clicked` the selection did not move and nothing changes. Returns the
  // item selected afterwards.
  HTREEITEM UndoClickSelection(HTREEITEM clicked);

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  virtual BOOL OnNeedToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

  BOOL ReflectNotify(NMHDR* hdr, LRESULT* result) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSysColorChange() override;
  void OnDestroy() override;

private:
  OBJECTTREEDATA* GetItemRecord(HTREEITEM item) const;
  BOOL CreateCheckBoxImages();
  void DeleteItemRecords();
  int StateImageOf(const OBJECTTREEDATA* rec) const;
  void StoreStateImage(HTREEITEM item, int image);
  void AddDescendants(HTREEITEM item, int count);
  int AdjustAncestorCheck(HTREEITEM ancestor, int delta);
  void SetBranchCheck(HTREEITEM item, BOOL bCheck);
  void SetItemCheckState(HTREEITEM item, BOOL bCheck);
  LRESULT SendRegisteredMessage(UINT msg, HTREEITEM item, LPARAM lParam);
  void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
  BOOL OnDblclk(NMHDR* pNMHDR, LRESULT* pResult);
  void OnSelChanged(NMHDR* pNMHDR);
  void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
  int DrawItemText(CDC* pDC, HTREEITEM item, const CString& text, COLORREF crText, COLORREF crTextBk,
                   COLORREF crBack, const RECT& rect);
  void CreateToolTipTools();
  BOOL GetToolTipText(CString& text);
  HTREEITEM CursorHitTest(UINT* flags) const;
  // The items' own operations, run on the UI thread.
  HTREEITEM DoInsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after);
  void DoSetCheck(HTREEITEM item, BOOL bCheck);
  BOOL DoSelectItem(HTREEITEM item);
  BOOL DoExpandItem(HTREEITEM item, UINT code);
  void DoExpandBranch(HTREEITEM item);
  void DoCollapseAll();
  BOOL DoDeleteAllItems();

  std::unordered_map<HTREEITEM, std::unique_ptr<OBJECTTREEDATA>> m_mapItemData;
  // While a label click is sent to m_hNotifyWnd: the item clicked and the
  // item selected before the click.
  bool m_bSendingClick = false;
  HTREEITEM m_hClickedItem = nullptr;
  HTREEITEM m_hSelectedBeforeClick = nullptr;
  BOOL m_bCheckBoxes = FALSE;
  BOOL m_bPropagateChecks = FALSE;
  BOOL m_bChecksReadOnly = FALSE;
  BOOL m_bSelectOnCheck = TRUE;
  BOOL m_bItemImages = TRUE;
  BOOL m_bLookupsSuspended = FALSE;
  int m_nCheckBoxSize = 16;
  CImageList m_imlCheckBoxes;

  COLORREF m_crBackground = 0;
  COLORREF m_crText = 0;
  COLORREF m_crSelectedBack = 0;
  COLORREF m_crSelectedText = 0;
  BOOL m_bToolTips = FALSE;
  std::unique_ptr<CToolTipCtrl> m_pToolTip;
  int m_nToolCount = 0;
  BOOL m_bRebuildTools = TRUE;
  CString m_strTipText;  // the text of the last tip supplied, until the next
};
