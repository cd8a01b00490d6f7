// CTreeCtrl: the platform tree-view control, a widget that keeps its items and
// paints its own rows, with the behaviour a Windows tree-view gives:
//  - items are opaque handles (HTREEITEM) that are never reused; a stale or
//    foreign handle is refused (NULL, FALSE, empty) instead of being trusted;
//  - walks over parent, child, sibling and visible items, item data (lParam),
//    text, images, and an item state whose bits 12-15 choose the state image;
//  - expand and collapse, the caret selection (TVN_SELCHANGING/ED to the
//    parent), the drop-highlighted item, EnsureVisible and scrolling;
//  - HitTest with the TVHT_ flags: the indent, the expand button, the state
//    image, the image, the label and the space right of the label are separate
//    hit areas;
//  - custom draw: NM_CUSTOMDRAW with the stages CDDS_PREPAINT,
//    CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT and CDDS_POSTPAINT, with the item's
//    row rectangle and its text colours, on a device context of the paint.
//
// Messages. Qt input becomes Windows messages (MSG): each goes first to
// PreTranslateMessage (TRUE consumes it), then to WindowProc, which calls the
// On... handlers. The handlers of this class are the control's default
// processing; a derived class overrides them and calls the base for default
// processing. Notifications (WM_NOTIFY) are first offered to ReflectNotify
// (the control handling its own notification); what it leaves goes to the
// parent window's handle.
//
// Mouse: drag and drop is not supported, so a button press is a click at once:
// the default processing of WM_LBUTTONDOWN sends NM_CLICK, then moves the
// selection (a press on the expand button toggles the item and sends nothing).
// WM_RBUTTONDOWN sends NM_RCLICK; WM_LBUTTONDBLCLK sends NM_DBLCLK and, when it
// is not handled, toggles the item.
//
// Threads: the control belongs to the UI thread. Every public method may be
// called from any thread: from a worker it runs on the UI thread while the
// worker waits (as a window message would), so the items are only ever read
// and changed on the UI thread.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gui/commctrl.h"
#include "platform/gui/dc.h"
#include "platform/gui/image_list.h"
#include "platform/gui/wnd.h"

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFD));

// Window styles.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_TABSTOP = 0x00010000;

// Tree-view styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Item fields (TVITEM::mask).
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

// Item state.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
constexpr UINT STATEIMAGEINDEX(UINT state) { return (state & TVIS_STATEIMAGEMASK) >> 12; }

// GetNextItem codes.
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_DROPHILITE = 0x0008;
constexpr UINT TVGN_CARET = 0x0009;
constexpr UINT TVGN_LASTVISIBLE = 0x000A;

// Expand codes.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_COLLAPSERESET = 0x8000;

// Image lists.
constexpr int TVSIL_NORMAL = 0;
constexpr int TVSIL_STATE = 2;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

// Notifications (parent gets WM_NOTIFY).
constexpr UINT TVN_FIRST = UINT(0 - 400);
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50;
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
constexpr UINT TVN_ITEMEXPANDEDW = TVN_FIRST - 55;
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW;
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;

// Causes of a selection change (NMTREEVIEW::action).
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPTSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
  HTREEITEM hParent = nullptr;
  HTREEITEM hInsertAfter = nullptr;
  TVITEM item;
};

struct TVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action = 0;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};

struct NMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iLevel = 0;
};

struct CREATESTRUCT {
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  HWND hwndParent = nullptr;
  UINT id = 0;
};

class TreeViewWidget;

class CTreeCtrl : public CWidgetWnd {
public:
  CTreeCtrl();
  ~CTreeCtrl() override;

  // Creates the widget (a child of the parent's widget when the parent shows
  // one) and the handle. PreCreateWindow may change the style first;
  // PreSubclassWindow runs once the window exists.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Sends WM_DESTROY to the control, then deletes the widget and the handle.
  void DestroyWindow();

  DWORD GetStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add);
  UINT GetDlgCtrlID() const { return m_nID; }
  CWnd* GetParent() const { return m_pParent; }
  // The client area: the part of the widget that shows the rows.
  QWidget* GetClientWidget() const override;
  HWND GetParentHwnd() const { return m_hWndParent; }
  // The client area is the part of the widget that shows the rows.
  void GetClientRect(RECT* rect) const;
  void ClientToScreen(POINT* pt) const;
  void ScreenToClient(POINT* pt) const;
  BOOL EnableWindow(BOOL enable = TRUE);

  // Items.
  HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
  HTREEITEM InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM lParam, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  UINT GetCount() const;
  BOOL ItemExists(HTREEITEM item) const;

  BOOL GetItem(TVITEM* item) const;
  BOOL SetItem(const TVITEM* item);
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL ItemHasChildren(HTREEITEM item) const;

  // Walks.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
  HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }

  // Selection, expansion, scrolling.
  BOOL Select(HTREEITEM item, UINT code);
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL EnsureVisible(HTREEITEM item);

  // Geometry.
  HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  // The item's row (full client width) or, with textOnly, its label; FALSE when
  // the item is hidden in a collapsed branch. Scrolled-out rows lie outside
  // the client area.
  BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
  UINT GetVisibleCount() const;
  UINT GetIndent() const;
  void SetIndent(UINT indent);
  int GetItemHeight() const;
  int SetItemHeight(int height);  // -1 restores the default

  // Image lists (not owned).
  CImageList* SetImageList(CImageList* list, int type);
  CImageList* GetImageList(int type) const;

  COLORREF SetTextColor(COLORREF color);  // (COLORREF)-1: system colour
  COLORREF SetBkColor(COLORREF color);

protected:
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs) { return TRUE; }
  virtual void PreSubclassWindow() {}
  // Sees every input message before it is dispatched; TRUE consumes it.
  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
  // The control's own handling of a notification it sends. TRUE: handled,
  // *result is the answer and the parent does not see it.
  virtual BOOL ReflectNotify(NMHDR* hdr, LRESULT* result) { return FALSE; }
  // WM_NOTIFY that reached this window (from a child such as a tooltip).
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) { return FALSE; }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Default processing of the messages.
  virtual void OnLButtonDown(UINT flags, CPoint pt);
  virtual void OnLButtonUp(UINT flags, CPoint pt) {}
  virtual void OnLButtonDblClk(UINT flags, CPoint pt);
  virtual void OnRButtonDown(UINT flags, CPoint pt);
  virtual void OnRButtonUp(UINT flags, CPoint pt) {}
  virtual void OnMouseMove(UINT flags, CPoint pt) {}
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags) {}
  virtual void OnHScroll(UINT code, UINT pos);
  virtual void OnVScroll(UINT code, UINT pos);
  virtual void OnSize(UINT type, int cx, int cy) {}
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnSysColorChange() {}
  virtual void OnDestroy() {}

  // Sends a notification: to ReflectNotify, then to the parent.
  LRESULT SendNotify(NMHDR* hdr);

private:
  friend class TreeViewWidget;
  struct Node;
  struct Geometry;

  Node* Find(HTREEITEM item) const;
  Node* Parent(HTREEITEM parent) const;  // TVI_ROOT / NULL: the hidden root
  HTREEITEM InsertNode(const TVINSERTSTRUCT& insert);
  void FreeBranch(Node* node);
  void ClearAll();
  bool HasChildren(const Node* node) const;
  bool IsShown(const Node* node) const;  // every ancestor expanded
  void EnsureRows() const;
  int RowOf(const Node* node) const;  // -1 when hidden
  int TopRow() const;
  int ClientWidth() const;
  int ClientHeight() const;
  int TextWidth(Node* node) const;
  Geometry GeometryOf(Node* node) const;
  Node* HitNode(POINT pt, UINT* flags) const;
  BOOL DoSelect(Node* node, UINT action);
  BOOL DoExpand(Node* node, UINT code, bool byUser);
  void DoEnsureVisible(Node* node);
  void ScrollToRow(int row);
  void Changed(bool rows);
  void UpdateScrollBars();
  void FontChanged();
  void ViewDestroyed();
  void ComputeItemHeight() const;

  // Called by the widget (UI thread).
  void Paint(QPainter& painter);
  void DispatchInput(UINT message, WPARAM wParam, POINT clientPt);
  void DrawItem(CDC& dc, Node* node, int row, const NMTVCUSTOMDRAW& cd);

  TreeViewWidget* m_view = nullptr;
  DWORD m_style = 0;
  UINT m_nID = 0;
  CWnd* m_pParent = nullptr;
  HWND m_hWndParent = nullptr;

  std::unique_ptr<Node> m_root;
  std::unordered_map<HTREEITEM, std::unique_ptr<Node>> m_items;
  std::uintptr_t m_lastHandle = 0;
  Node* m_caret = nullptr;
  Node* m_drop = nullptr;
  CImageList* m_normalList = nullptr;
  CImageList* m_stateList = nullptr;
  int m_indent = 19;
  int m_fixedHeight = -1;
  mutable int m_itemHeight = 0;
  COLORREF m_clrText = COLORREF(-1);
  COLORREF m_clrBk = COLORREF(-1);

  mutable std::vector<Node*> m_rows;
  mutable bool m_rowsDirty = true;
  mutable unsigned m_rowGeneration = 0;
  bool m_layoutPending = false;
  bool m_painting = false;
};
