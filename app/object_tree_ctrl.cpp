/*
 * Keeps a check-box tree in which each item added through InsertItem gets a record in
 * m_mapItemData, keyed by its handle. The record holds the item's check, its expansion, its
 * descendant counts and the right edge of its painted label. Public calls run their Do*
 * counterpart through UiCall (SetCheck through UiPost), so workers can fill and read the tree
 * while the mouse, keyboard, notification and Do* code runs on the UI thread. With propagation on,
 * inserting and checking keep each ancestor's counts in step, and its box image (unchecked,
 * checked, partial) is derived from them. Labels are painted by custom draw, and tooltips come
 * from one tool per visible row, each showing a label that runs past the client area.
 */
#include "app/object_tree_ctrl.h"

#include <algorithm>

#include "app/tree_checkbox_images.h"
#include "platform/gui/qt_ui.h"

#include "platform/gui/frame.h"

// Null while there is no main window; right-clicks are reported to this window.
static HWND MainWindowHandle() {
  CWidgetWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

// Registered after g_uxThemeLibrary's library is loaded (same start-up), in
// this order.
const UINT WM_OBJECTTREE_CHECKBOX_CLICKED = RegisterWindowMessage(u"WM_OBJECTTREE_CHECKBOX_CLICKED");
const UINT WM_OBJECTTREE_ITEM_EXPANDED = RegisterWindowMessage(u"WM_OBJECTTREE_ITEM_EXPANDED");
const UINT WM_OBJECTTREE_DISPLAY_TOOLTIP = RegisterWindowMessage(u"WM_OBJECTTREE_DISPLAY_TOOLTIP");
const UINT WM_OBJECTTREE_INIT_TOOLTIP = RegisterWindowMessage(u"WM_OBJECTTREE_INIT_TOOLTIP");

namespace {
constexpr UINT kHitOnItem = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;  // 0x0046
constexpr UINT kHitOnItemOrButton = kHitOnItem | TVHT_ONITEMBUTTON;                      // 0x0056
constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;                  // 0x0824
// Tool ids count up from here, one per visible row; OnNotify treats ids up to 0xFFFF as tool ids.
constexpr UINT_PTR kFirstToolId = 10000;
// At most 78 characters are copied into the notification's 80-character szText, so the terminator
// written at index n always fits.
constexpr int kTipChars = 78;
}  // namespace

// Colours are taken at construction so that painting before Initialize already has them.
CObjectTreeCtrl::CObjectTreeCtrl() { SetColors(); }

CObjectTreeCtrl::~CObjectTreeCtrl() {
  // The window goes first, so WM_DESTROY reaches this class and deletes the
  // records; then the tooltip control and the strip.
  DestroyWindow();
  if (m_pToolTip) m_pToolTip->DestroyWindow();
  m_pToolTip.reset();
  m_imlCheckBoxes.DeleteImageList();
}

// ---------------------------------------------------------------------------
// Records

OBJECTTREEDATA* CObjectTreeCtrl::GetItemRecord(HTREEITEM item) const {
  // While lookups are suspended (deleting all items, Initialize), any handler run meanwhile finds
  // no record and takes its no-record path.
  if (!item || m_bLookupsSuspended) return nullptr;
  auto it = m_mapItemData.find(item);
  return it == m_mapItemData.end() ? nullptr : it->second.get();
}

// Copies the record on the UI thread, so a worker gets a snapshot; record may be null to ask only
// whether the item has one.
BOOL CObjectTreeCtrl::GetItemRecordCopy(HTREEITEM item, OBJECTTREEDATA* record) const {
  return UiCall([&]() -> BOOL {
    OBJECTTREEDATA* rec = GetItemRecord(item);
    if (!rec) return FALSE;
    if (record) *record = *rec;
    return TRUE;
  });
}

int CObjectTreeCtrl::GetRecordCount() const {
  return UiCall([&] { return int(m_mapItemData.size()); });
}

void CObjectTreeCtrl::DeleteItemRecords() {
  // The previous flag is restored rather than cleared, so a call from DoDeleteAllItems leaves the
  // caller's suspension in place.
  BOOL was = m_bLookupsSuspended;
  m_bLookupsSuspended = TRUE;
  m_mapItemData.clear();
  m_bLookupsSuspended = was;
}

// ---------------------------------------------------------------------------
// Creation and options

BOOL CObjectTreeCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  // The tree's own tooltips are turned off; this class supplies row tooltips through m_pToolTip.
  cs.style |= TVS_NOTOOLTIPS;
  return CTreeCtrl::PreCreateWindow(cs);
}

void CObjectTreeCtrl::PreSubclassWindow() {
  DWORD style = GetStyle();
  // The native check boxes are removed and only remembered; this class draws its own boxes through
  // the state image strip.
  if (style & TVS_CHECKBOXES) m_bCheckBoxes = TRUE;
  ModifyStyle(TVS_CHECKBOXES, TVS_NOTOOLTIPS | TVS_DISABLEDRAGDROP);
  if (m_bCheckBoxes) CreateCheckBoxImages();
  CTreeCtrl::PreSubclassWindow();
}

BOOL CObjectTreeCtrl::CreateCheckBoxImages() {
  // The window's device context: what the strip is made compatible with.
  CDC dc;
  if (QWidget* w = GetWidget()) dc.SelectFont(w->font());
  // The strip is built at m_nCheckBoxSize on the tree's background colour; when no list handle
  // results, the state image list is cleared and no boxes show.
  BOOL ok = BuildCheckBoxImageList(&dc, &m_imlCheckBoxes, m_nCheckBoxSize, m_crBackground);
  CTreeCtrl::SetImageList(m_imlCheckBoxes.GetSafeHandle() ? &m_imlCheckBoxes : nullptr, TVSIL_STATE);
  return ok;
}

// Resets the tree to defaults: propagation off, select-on-check on, box size 16. m_bChecksReadOnly
// and m_bItemImages keep their values. Call it before the chained setters, since it would
// overwrite what they set.
CObjectTreeCtrl& CObjectTreeCtrl::Initialize(BOOL bCheckBoxes, BOOL bToolTips) {
  UiCall([&] {
    m_bLookupsSuspended = TRUE;
    DoDeleteAllItems();
    if (m_pToolTip) m_pToolTip->DestroyWindow();
    m_pToolTip.reset();
    m_nToolCount = 0;
    CTreeCtrl::SetImageList(nullptr, TVSIL_STATE);
    m_imlCheckBoxes.DeleteImageList();
    m_bCheckBoxes = bCheckBoxes;
    m_bToolTips = bToolTips;
    m_bPropagateChecks = FALSE;
    m_bSelectOnCheck = TRUE;
    m_nCheckBoxSize = 16;
    m_bRebuildTools = TRUE;
    SetColors();
    if (m_bToolTips) {
      auto tip = std::make_unique<CToolTipCtrl>();
      // The tooltip is kept only when its window was created; otherwise the tree runs without
      // tips.
      if (tip->Create(this, 0)) m_pToolTip = std::move(tip);
    }
    if (m_bCheckBoxes) CreateCheckBoxImages();
    m_bLookupsSuspended = FALSE;
  });
  return *this;
}

// Descendant counts are kept only while this is on: DoInsertItem counts ancestors only then. Items
// inserted earlier leave their ancestors' nDescendants where they were.
CObjectTreeCtrl& CObjectTreeCtrl::SetCheckPropagation(BOOL bPropagate) {
  UiCall([&] { m_bPropagateChecks = bPropagate; });
  return *this;
}

CObjectTreeCtrl& CObjectTreeCtrl::SetItemImages(BOOL bItemImages) {
  UiCall([&] { m_bItemImages = bItemImages; });
  return *this;
}

CObjectTreeCtrl& CObjectTreeCtrl::SetChecksReadOnly(BOOL bReadOnly) {
  UiCall([&] { m_bChecksReadOnly = bReadOnly; });
  return *this;
}

CObjectTreeCtrl& CObjectTreeCtrl::SetSelectOnCheck(BOOL bSelect) {
  UiCall([&] { m_bSelectOnCheck = bSelect; });
  return *this;
}

// ---------------------------------------------------------------------------
// Checks

int CObjectTreeCtrl::StateImageOf(const OBJECTTREEDATA* rec) const {
  // A null record gives image 0 (no box). Example under propagation: a parent with 3 descendants
  // of which 1 is checked shows partial, with 0 unchecked, with 3 checked. Leaves, and every item
  // when propagation is off, follow bChecked.
  if (!rec) return 0;
  if (m_bPropagateChecks && rec->nDescendants > 0) {
    if (rec->nCheckedDescendants == 0) return kStateUnchecked;
    if (rec->nCheckedDescendants == rec->nDescendants) return kStateChecked;
    return kStatePartial;
  }
  return rec->bChecked ? kStateChecked : kStateUnchecked;
}

void CObjectTreeCtrl::StoreStateImage(HTREEITEM item, int image) {
  CTreeCtrl::SetItemState(item, INDEXTOSTATEIMAGEMASK(UINT(image)), TVIS_STATEIMAGEMASK);
}

BOOL CObjectTreeCtrl::GetCheck(HTREEITEM item) const {
  return UiCall([&]() -> BOOL {
    if (!m_bCheckBoxes) return FALSE;
    OBJECTTREEDATA* rec = GetItemRecord(item);
    if (!rec) return FALSE;
    // With propagation, a parent reads as checked only when all its descendants are.
    if (m_bPropagateChecks && rec->nDescendants > 0) return rec->nCheckedDescendants == rec->nDescendants;
    return rec->bChecked;
  });
}

int CObjectTreeCtrl::GetStateImage(HTREEITEM item) const {
  return UiCall([&] { return StateImageOf(GetItemRecord(item)); });
}

void CObjectTreeCtrl::AddDescendants(HTREEITEM item, int count) {
  OBJECTTREEDATA* rec = GetItemRecord(item);
  if (!rec) return;
  // Clamped at zero so a negative count can never come out.
  rec->nDescendants = std::max(0, rec->nDescendants + count);
}

// delta is the change in the number of checked items below the ancestor. If the ancestor's own
// check flips, ±1 is added so the next ancestor also counts it. Example: P with children A, B (2
// descendants, 1 checked). Checking B gives delta 1, so P has 2 of 2 and becomes checked, and the
// grandparent receives 2 (B and P). An ancestor without a record passes delta on unchanged.
int CObjectTreeCtrl::AdjustAncestorCheck(HTREEITEM ancestor, int delta) {
  OBJECTTREEDATA* rec = GetItemRecord(ancestor);
  if (!rec) return delta;
  rec->nCheckedDescendants = std::max(0, rec->nCheckedDescendants + delta);
  BOOL checked = rec->nCheckedDescendants == rec->nDescendants;
  if (checked != rec->bChecked) {
    rec->bChecked = checked;
    delta += checked ? 1 : -1;
  }
  StoreStateImage(ancestor, StateImageOf(rec));
  return delta;
}

// Sets the item and its count to all or none; ancestors are left to DoSetCheck.
void CObjectTreeCtrl::SetItemCheckState(HTREEITEM item, BOOL bCheck) {
  OBJECTTREEDATA* rec = GetItemRecord(item);
  if (!rec) return;
  rec->bChecked = bCheck;
  rec->nCheckedDescendants = bCheck ? rec->nDescendants : 0;
  StoreStateImage(item, bCheck ? kStateChecked : kStateUnchecked);
}

void CObjectTreeCtrl::SetBranchCheck(HTREEITEM item, BOOL bCheck) {
  // Depth first without recursion: a damaged file may nest deeply.
  std::vector<HTREEITEM> stack{item};
  while (!stack.empty()) {
    HTREEITEM h = stack.back();
    stack.pop_back();
    SetItemCheckState(h, bCheck);
    std::vector<HTREEITEM> children;
    for (HTREEITEM c = CTreeCtrl::GetChildItem(h); c; c = CTreeCtrl::GetNextSiblingItem(c)) children.push_back(c);
    // Children are pushed in reverse so that they are popped in tree order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void CObjectTreeCtrl::DoSetCheck(HTREEITEM item, BOOL bCheck) {
  if (!item || !m_bCheckBoxes) return;
  OBJECTTREEDATA* rec = GetItemRecord(item);
  if (!rec) return;
  BOOL old = rec->bChecked;
  // The counts are read before SetBranchCheck overwrites them, because the delta is computed from
  // the old values.
  int descendants = rec->nDescendants;
  int checkedDescendants = rec->nCheckedDescendants;
  rec->bChecked = bCheck;
  StoreStateImage(item, StateImageOf(rec));
  if (m_bPropagateChecks && (old != FALSE) != (bCheck != FALSE)) {
    // The item itself flips, hence the +1. Checking an item with 4 descendants, 1 of them checked,
    // adds 4-1+1 = 4. Unchecking one with 2 checked descendants subtracts 2+1 = 3.
    int delta = bCheck ? descendants - checkedDescendants + 1 : -(checkedDescendants + 1);
    SetBranchCheck(item, bCheck);
    for (HTREEITEM a = CTreeCtrl::GetParentItem(item); a; a = CTreeCtrl::GetParentItem(a))
      delta = AdjustAncestorCheck(a, delta);
  }
  // Sent even when the check did not change and when propagation is off.
  SendRegisteredMessage(WM_OBJECTTREE_CHECKBOX_CLICKED, item, LPARAM(bCheck));
}

CObjectTreeCtrl& CObjectTreeCtrl::SetCheck(HTREEITEM item, BOOL bCheck) {
  // Nothing is answered, so a worker need not wait: the call is queued behind
  // the worker's earlier calls, and any later call of that worker that reads
  // the tree runs after it.
  UiPost([this, item, bCheck] { DoSetCheck(item, bCheck); });
  return *this;
}

// ---------------------------------------------------------------------------
// Items

HTREEITEM CObjectTreeCtrl::DoInsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent,
                                        HTREEITEM after) {
  // The new record's bChecked decides both the item's first box image and whether its ancestors
  // count it as checked.
  auto rec = std::make_unique<OBJECTTREEDATA>();
  TVINSERTSTRUCT tvis;
  tvis.hParent = parent;
  tvis.hInsertAfter = after;
  tvis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  // A null text becomes empty, and the copy keeps the buffer alive through the insert.
  CString copy(text ? text : u"");
  tvis.item.pszText = const_cast<LPTSTR>(copy.GetString());
  tvis.item.iImage = image;
  tvis.item.iSelectedImage = selectedImage;
  tvis.item.state = INDEXTOSTATEIMAGEMASK(rec->bChecked && m_bCheckBoxes ? kStateChecked : kStateUnchecked);
  tvis.item.stateMask = TVIS_STATEIMAGEMASK;
  HTREEITEM item = CTreeCtrl::InsertItem(&tvis);
  // On failure the record is freed with rec and nothing is stored.
  if (!item) return nullptr;
  BOOL checked = rec->bChecked;
  m_mapItemData[item] = std::move(rec);
  if (m_bPropagateChecks) {
    int delta = checked ? 1 : 0;
    // Each ancestor gains one descendant. Example: inserting an unchecked child under a parent
    // with 2 of 2 checked gives 2 of 3. The parent unchecks, and -1 goes up to the grandparent.
    for (HTREEITEM a = CTreeCtrl::GetParentItem(item); a; a = CTreeCtrl::GetParentItem(a)) {
      AddDescendants(a, 1);
      delta = AdjustAncestorCheck(a, delta);
    }
  }
  return item;
}

HTREEITEM CObjectTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent,
                                      HTREEITEM after) {
  return UiCall([&] { return DoInsertItem(text, image, selectedImage, parent, after); });
}

CString CObjectTreeCtrl::GetItemText(HTREEITEM item) const {
  // A null item gives an empty string.
  if (!item) return CString();
  return CTreeCtrl::GetItemText(item);
}

LRESULT CObjectTreeCtrl::SendRegisteredMessage(UINT msg, HTREEITEM item, LPARAM lParam) {
  HWND parent = GetParentHwnd();
  if (!parent || !IsWindow(parent)) return 0;
  // wParam points to this stack header, valid only for the duration of the send; 0 is returned
  // when there is no parent window.
  TreeMessageHeader header{m_hWnd, GetDlgCtrlID(), item};
  return ::SendMessage(parent, msg, reinterpret_cast<WPARAM>(&header), lParam);
}

BOOL CObjectTreeCtrl::DoSelectItem(HTREEITEM item) {
  HTREEITEM selected = CTreeCtrl::GetSelectedItem();
  // An item that is already selected gives TRUE with no notification.
  if (item && item == selected) return TRUE;
  // An item with a record is announced to the parent with TVN_SELCHANGEDW before it is selected.
  // For null or an item without a record, the current selection is re-selected.
  if (GetItemRecord(item)) {
    HWND parent = GetParentHwnd();
    if (parent && IsWindow(parent)) {
      NMTREEVIEW nm;
      nm.hdr.hwndFrom = m_hWnd;
      nm.hdr.idFrom = GetDlgCtrlID();
      nm.hdr.code = TVN_SELCHANGEDW;
      nm.itemNew.hItem = item;
      ::SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
    }
    return CTreeCtrl::Select(item, TVGN_CARET);
  }
  if (selected) return CTreeCtrl::Select(selected, TVGN_CARET);
  return TRUE;
}

BOOL CObjectTreeCtrl::SelectItem(HTREEITEM item) {
  return UiCall([&] { return DoSelectItem(item); });
}

BOOL CObjectTreeCtrl::DoExpandItem(HTREEITEM item, UINT code) {
  OBJECTTREEDATA* rec = GetItemRecord(item);
  if (rec && CTreeCtrl::ItemHasChildren(item)) {
    BOOL expanded = rec->bExpanded;
    // TVE_TOGGLE covers both the collapse and the expand bit, so masking leaves only the action.
    // The full code still goes to Expand.
    switch (code & TVE_TOGGLE) {
      case TVE_COLLAPSE: expanded = FALSE; break;
      case TVE_EXPAND: expanded = TRUE; break;
      case TVE_TOGGLE: expanded = !rec->bExpanded; break;
      default: break;
    }
    // bExpanded tracks the state, and the parent hears only of a real change. The native Expand
    // runs in every case, also for items without a record.
    if (expanded != rec->bExpanded) {
      rec->bExpanded = expanded;
      SendRegisteredMessage(WM_OBJECTTREE_ITEM_EXPANDED, item, LPARAM(expanded));
    }
  }
  return CTreeCtrl::Expand(item, code);
}

BOOL CObjectTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return UiCall([&] { return DoExpandItem(item, code); });
}

// Expands every item with children below item, without recursion; leaves are skipped.
void CObjectTreeCtrl::DoExpandBranch(HTREEITEM item) {
  std::vector<HTREEITEM> stack{item};
  while (!stack.empty()) {
    HTREEITEM h = stack.back();
    stack.pop_back();
    if (!CTreeCtrl::ItemHasChildren(h)) continue;
    DoExpandItem(h, TVE_EXPAND);
    for (HTREEITEM c = CTreeCtrl::GetChildItem(h); c; c = CTreeCtrl::GetNextSiblingItem(c)) stack.push_back(c);
  }
}

void CObjectTreeCtrl::ExpandBranch(HTREEITEM item) {
  UiCall([&] { DoExpandBranch(item); });
}

void CObjectTreeCtrl::DoCollapseAll() {
  HTREEITEM first = CTreeCtrl::GetRootItem();
  if (!first) return;
  // Only top-level items are collapsed; deeper items keep their own bExpanded.
  for (HTREEITEM h = first; h; h = CTreeCtrl::GetNextSiblingItem(h))
    if (CTreeCtrl::ItemHasChildren(h)) DoExpandItem(h, TVE_COLLAPSE);
  DoSelectItem(CTreeCtrl::GetRootItem());
  CWnd::SendMessage(WM_HSCROLL, SB_LEFT, 0);
  UpdateWindow();
}

void CObjectTreeCtrl::CollapseAll() {
  UiCall([&] { DoCollapseAll(); });
}

BOOL CObjectTreeCtrl::DoDeleteAllItems() {
  // Collapsing first lets the parent hear of each open root closing. The records are removed after
  // the native items, with lookups still suspended.
  DoCollapseAll();
  BOOL was = m_bLookupsSuspended;
  m_bLookupsSuspended = TRUE;
  BOOL result = CTreeCtrl::DeleteAllItems();
  DeleteItemRecords();
  m_bLookupsSuspended = was;
  return result;
}

BOOL CObjectTreeCtrl::DeleteAllItems() {
  return UiCall([&] { return DoDeleteAllItems(); });
}

// ---------------------------------------------------------------------------
// Mouse and keyboard

HTREEITEM CObjectTreeCtrl::CursorHitTest(UINT* flags) const {
  // Uses the position of the message being handled, not the live cursor, converted to client
  // coordinates.
  DWORD pos = GetMessagePos();
  POINT pt{GET_X_LPARAM(LPARAM(pos)), GET_Y_LPARAM(LPARAM(pos))};
  ScreenToClient(&pt);
  return CTreeCtrl::HitTest(pt, flags);
}

void CObjectTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  UINT flags = 0;
  // The hit test runs before the default handling, which may change the tree.
  HTREEITEM hit = CTreeCtrl::HitTest(point, &flags);
  HTREEITEM selected = CTreeCtrl::GetSelectedItem();
  if (selected) CTreeCtrl::SetItemState(selected, 0, TVIS_SELECTED);
  CTreeCtrl::OnLButtonDown(nFlags, point);
  // The default processing may have run handlers that changed the tree.
  if (hit && !CTreeCtrl::ItemExists(hit)) return;
  DoSelectItem(hit);
  CTreeCtrl::SelectDropTarget(hit);
  if (hit) CTreeCtrl::SetItemState(hit, TVIS_SELECTED, TVIS_SELECTED);
  // Only a click exactly on the label notifies m_hNotifyWnd; clicks on the icon, box or indent do
  // not. The saved values are restored afterwards, so a nested click inside the send leaves the
  // outer click's state intact.
  if (hit && flags == TVHT_ONITEMLABEL && m_hNotifyWnd) {
    // The receiver may refuse the click and undo its selection
    // (UndoClickSelection) while it handles the message.
    const bool wasSending = m_bSendingClick;
    HTREEITEM const wasClicked = m_hClickedItem, wasBefore = m_hSelectedBeforeClick;
    m_bSendingClick = true;
    m_hClickedItem = hit;
    m_hSelectedBeforeClick = selected;
    ::SendMessage(m_hNotifyWnd, WM_TREEITEM_CLICK, WPARAM(flags), reinterpret_cast<LPARAM>(hit));
    m_bSendingClick = wasSending;
    m_hClickedItem = wasClicked;
    m_hSelectedBeforeClick = wasBefore;
  }
}

HTREEITEM CObjectTreeCtrl::UndoClickSelection(HTREEITEM clicked) {
  return UiCall([&]() -> HTREEITEM {
    // Acts only for the click now being sent; in any other case the current selection is returned
    // unchanged.
    if (!m_bSendingClick || !clicked || clicked != m_hClickedItem) return CTreeCtrl::GetSelectedItem();
    HTREEITEM before = m_hSelectedBeforeClick;
    // The receiver may have run a message loop meanwhile (a message box) in
    // which the tree was emptied or refilled.
    if (before && !CTreeCtrl::ItemExists(before)) before = nullptr;
    if (CTreeCtrl::ItemExists(clicked)) CTreeCtrl::SetItemState(clicked, 0, TVIS_SELECTED);
    if (before) {
      DoSelectItem(before);
      CTreeCtrl::SetItemState(before, TVIS_SELECTED, TVIS_SELECTED);
    } else {
      CTreeCtrl::Select(nullptr, TVGN_CARET);
    }
    CTreeCtrl::SelectDropTarget(before);
    return CTreeCtrl::GetSelectedItem();
  });
}

void CObjectTreeCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
  // An empty tree ignores right-clicks; otherwise the first root loses any selection highlight
  // first.
  if (CTreeCtrl::GetCount() == 0) return;
  HTREEITEM first = CTreeCtrl::GetRootItem();
  if (first && (CTreeCtrl::GetItemState(first, TVIS_SELECTED) & TVIS_SELECTED))
    CTreeCtrl::SetItemState(first, 0, TVIS_SELECTED);
  UINT flags = 0;
  HTREEITEM hit = CTreeCtrl::HitTest(point, &flags);
  CTreeCtrl::OnRButtonDown(nFlags, point);
  // An item removed by the default handling counts as no hit; DoSelectItem(null) then keeps the
  // current selection, and the main window is still told of the click.
  if (hit && !CTreeCtrl::ItemExists(hit)) hit = nullptr;
  DoSelectItem(hit);
  CTreeCtrl::SelectDropTarget(hit);
  if (hit) CTreeCtrl::SetItemState(hit, TVIS_SELECTED, TVIS_SELECTED);
  HWND main = MainWindowHandle();
  if (main) ::SendMessage(main, WM_TREEITEM_RCLICK, WPARAM(flags), reinterpret_cast<LPARAM>(hit));
}

void CObjectTreeCtrl::OnClick(NMHDR*, LRESULT* pResult) {
  UINT flags = 0;
  HTREEITEM item = CursorHitTest(&flags);
  OBJECTTREEDATA* rec = GetItemRecord(item);
  // Only a click on the state icon toggles the check, and not while checks are read-only;
  // DoSetCheck itself ignores trees without boxes.
  if (rec && (flags & TVHT_ONITEMSTATEICON) && !m_bChecksReadOnly) {
    DoSetCheck(item, !rec->bChecked);
    if (m_bSelectOnCheck) DoSelectItem(item);
    // Re-read after the check message, whose handler may have changed the tree.
    rec = GetItemRecord(item);
    // The hot offset makes the box show as hot while the cursor is still on it.
    if (rec && m_bCheckBoxes) StoreStateImage(item, StateImageOf(rec) + kStateHotOffset);
  }
  *pResult = 0;
}

BOOL CObjectTreeCtrl::OnDblclk(NMHDR*, LRESULT* pResult) {
  UINT flags = 0;
  HTREEITEM item = CursorHitTest(&flags);
  OBJECTTREEDATA* rec = GetItemRecord(item);
  // The record's flag is flipped here, and the control does the actual toggle after FALSE is
  // returned.
  if (item && (flags & kHitOnItemOrButton) && rec && CTreeCtrl::ItemHasChildren(item)) {
    rec->bExpanded = !rec->bExpanded;
    SendRegisteredMessage(WM_OBJECTTREE_ITEM_EXPANDED, item, LPARAM(rec->bExpanded));
  }
  *pResult = 0;
  return FALSE;  // the parent sees it too, and the control toggles the item
}

BOOL CObjectTreeCtrl::PreTranslateMessage(MSG* pMsg) {
  // Relayed first so the tooltip sees every message, including those consumed below.
  if (m_pToolTip && IsWindow(m_pToolTip->GetSafeHwnd())) m_pToolTip->RelayEvent(pMsg);

  // Space toggles the selected item's check and is consumed even when that item has no record.
  if (pMsg->message == WM_CHAR && pMsg->wParam == WPARAM(' ') && m_bCheckBoxes && !m_bChecksReadOnly) {
    HTREEITEM selected = CTreeCtrl::GetSelectedItem();
    if (OBJECTTREEDATA* rec = GetItemRecord(selected)) DoSetCheck(selected, !rec->bChecked);
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN) {
    HTREEITEM selected = CTreeCtrl::GetSelectedItem();
    UINT vk = UINT(pMsg->wParam);
    if (vk == VK_RIGHT || vk == VK_LEFT) {
      OBJECTTREEDATA* rec = GetItemRecord(selected);
      // nDescendants grows only while propagation is on, so without it Right and Left fall to the
      // default handling.
      if (rec && rec->nDescendants > 0) {
        BOOL wanted = vk == VK_RIGHT;
        if (wanted != rec->bExpanded) {
          DoExpandItem(selected, wanted ? TVE_EXPAND : TVE_COLLAPSE);
          return TRUE;
        }
      }
    }
    if ((vk == VK_DOWN || vk == VK_UP) && selected) {
      HTREEITEM h = selected;
      for (;;) {
        h = vk == VK_DOWN ? CTreeCtrl::GetNextVisibleItem(h) : CTreeCtrl::GetPrevVisibleItem(h);
        // Skips visible items without a record; when none remains in that direction, the key goes
        // to the default handling.
        if (!h || GetItemRecord(h)) break;
      }
      if (h) {
        DoSelectItem(h);
        return TRUE;
      }
    }
    if (vk == VK_MULTIPLY && selected) {
      DoExpandBranch(selected);
      CTreeCtrl::EnsureVisible(selected);
      CWnd::SendMessage(WM_HSCROLL, SB_LEFT, 0);
      return TRUE;
    }
    if ((vk == VK_ADD || vk == VK_SUBTRACT) && selected) {
      DoExpandItem(selected, vk == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE);
      return TRUE;
    }
  }
  return CTreeCtrl::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------------------
// Notifications

BOOL CObjectTreeCtrl::ReflectNotify(NMHDR* hdr, LRESULT* result) {
  // TRUE consumes the notification; a FALSE result lets the parent see it as well.
  switch (hdr->code) {
    case NM_CLICK: OnClick(hdr, result); return TRUE;
    case NM_DBLCLK: return OnDblclk(hdr, result);
    case NM_CUSTOMDRAW: OnCustomDraw(hdr, result); return TRUE;
    case TVN_SELCHANGEDW: OnSelChanged(hdr); return FALSE;  // the parent sees it too
    default: return CTreeCtrl::ReflectNotify(hdr, result);
  }
}

void CObjectTreeCtrl::OnSelChanged(NMHDR* pNMHDR) {
  // A click gives its item the drop highlight, which paints in the selection
  // colours also while the tree has no focus. When the selection moves on
  // (the arrow keys, a program call), the highlight moves with it: one item
  // shows as selected.
  HTREEITEM drop = CTreeCtrl::GetDropHilightItem();
  HTREEITEM selected = reinterpret_cast<NMTREEVIEW*>(pNMHDR)->itemNew.hItem;
  if (drop && drop != selected) CTreeCtrl::SelectDropTarget(selected);
}

BOOL CObjectTreeCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Only ids that fit in 16 bits are taken as tool ids.
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW) && hdr->idFrom <= 0xFFFF)
    return OnToolTipText(UINT(hdr->idFrom), hdr, result);
  return CTreeCtrl::OnNotify(wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// Painting

void CObjectTreeCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(pNMHDR);
  *pResult = 0;
  CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
  auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      *pResult = CDRF_NOTIFYITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT: {
      // The control's own label text is drawn invisible; the label is painted
      // after the item.
      cd->clrText = cd->clrTextBk;
      RECT row;
      if (item && dc && CTreeCtrl::GetItemRect(item, &row, FALSE) && !CRect(row).IsRectEmpty())
        dc->FillSolidRect(row, m_crBackground);
      *pResult = CDRF_NOTIFYPOSTPAINT | CDRF_NEWFONT;
      break;
    }
    case CDDS_ITEMPOSTPAINT: {
      // Tools are rebuilt on the first item post-paint after a resize or Initialize, when the row
      // rectangles are known.
      if (m_bRebuildTools) {
        if (m_bToolTips) CreateToolTipTools();
        m_bRebuildTools = FALSE;
      }
      RECT text, row;
      if (!item || !CTreeCtrl::GetItemRect(item, &text, TRUE) || !CTreeCtrl::GetItemRect(item, &row, FALSE)) break;
      // The label area is stretched to the row's right edge, so DrawItemText clears everything
      // after the text.
      text.right = row.right;
      COLORREF crText = m_crText, crTextBk = m_crBackground, crBack = m_crBackground;
      // Selected and drop-highlighted items are both painted in selection colours.
      if (item == CTreeCtrl::GetSelectedItem() || (CTreeCtrl::GetItemState(item, TVIS_DROPHILITED) & TVIS_DROPHILITED)) {
        crTextBk = m_crSelectedBack;
        crText = m_crSelectedText;
      }
      DrawItemText(dc, item, CTreeCtrl::GetItemText(item), crText, crTextBk, crBack, text);
      break;
    }
    default:
      break;
  }
}

int CObjectTreeCtrl::DrawItemText(CDC* pDC, HTREEITEM item, const CString& text, COLORREF crText,
                                  COLORREF crTextBk, COLORREF crBack, const RECT& rect) {
  // The rectangle is filled even when the item has no record or no text, in which case 0 is
  // returned.
  if (!pDC || !item || CRect(rect).IsRectEmpty()) return 0;
  pDC->FillSolidRect(rect, crBack);
  OBJECTTREEDATA* rec = GetItemRecord(item);
  if (!rec || text.IsEmpty()) return 0;
  QFont font = pDC->GetFont();
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  QFont oldFont = pDC->SelectFont(font);
  pDC->SetTextColor(crText);
  pDC->SetBkColor(crTextBk);
  RECT measured = rect;
  // Measured first with DT_CALCRECT, then drawn into the measured rectangle. Its right edge is
  // kept in nTextRight, which GetToolTipText compares with the client width.
  pDC->DrawText(text, &measured, kLabelFormat | DT_CALCRECT);
  pDC->DrawText(text, &measured, kLabelFormat);
  rec->nTextRight = measured.right;
  pDC->SelectFont(oldFont);
  return measured.right;
}

BOOL CObjectTreeCtrl::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return FALSE;
  RECT client;
  CTreeCtrl::GetClientRect(&client);
  // TRUE tells the control that the background is already erased.
  pDC->FillSolidRect(client, m_crBackground);
  return TRUE;
}

void CObjectTreeCtrl::OnSize(UINT nType, int cx, int cy) {
  CTreeCtrl::OnSize(nType, cx, cy);
  // A new size changes the number of visible rows, so the tools are rebuilt on the next paint.
  m_bRebuildTools = TRUE;
}

void CObjectTreeCtrl::OnSysColorChange() {
  CTreeCtrl::OnSysColorChange();
  SetColors();
}

void CObjectTreeCtrl::OnDestroy() {
  // The records go when the window is destroyed, before the base class handles it.
  DeleteItemRecords();
  CTreeCtrl::OnDestroy();
}

void CObjectTreeCtrl::SetColors() {
  m_crBackground = GetSysColor(COLOR_WINDOW);
  m_crText = GetSysColor(COLOR_WINDOWTEXT);
  m_crSelectedBack = GetSysColor(COLOR_HIGHLIGHT);
  m_crSelectedText = GetSysColor(COLOR_HIGHLIGHTTEXT);
}

COLORREF CObjectTreeCtrl::DarkenColor(COLORREF color) {
  // Each channel of 10 or more is lowered by 10: white 255 becomes 245, while a channel of 5 stays
  // 5.
  auto darken = [](int c) { return c >= 10 ? c - 10 : c; };
  return RGB(darken(GetRValue(color)), darken(GetGValue(color)), darken(GetBValue(color)));
}

// Disabled gives a darkened background and gray text; the selection colours stay as they are. The
// repaint applies the change.
BOOL CObjectTreeCtrl::EnableWindow(BOOL bEnable) {
  return UiCall([&]() -> BOOL {
    BOOL result = CTreeCtrl::EnableWindow(bEnable);
    if (bEnable) {
      m_crBackground = GetSysColor(COLOR_WINDOW);
      m_crText = GetSysColor(COLOR_WINDOWTEXT);
    } else {
      m_crBackground = DarkenColor(GetSysColor(COLOR_WINDOW));
      m_crText = GetSysColor(COLOR_GRAYTEXT);
    }
    Invalidate();
    return result;
  });
}

// ---------------------------------------------------------------------------
// Tooltips

int CObjectTreeCtrl::GetDefaultTipWidth() const {
  return UiCall([&] {
    RECT window;
    GetWindowRect(&window);
    // Three quarters of the tree's width, e.g. 400 px gives 300. Below 200 the result is half the
    // parent's width when the parent is a CWidgetWnd with a widget, else 200; e.g. a 240 px tree
    // in a 600 px parent gives 300.
    int w = (window.right - window.left) * 3 / 4;
    if (w >= 200) return w;
    auto* parent = dynamic_cast<CWidgetWnd*>(GetParent());
    if (parent && parent->GetWidget()) {
      RECT pr;
      parent->GetWindowRect(&pr);
      return (pr.right - pr.left) / 2;
    }
    return 200;
  });
}

void CObjectTreeCtrl::CreateToolTipTools() {
  if (!m_pToolTip || !IsWindow(m_pToolTip->GetSafeHwnd())) return;
  m_pToolTip->SetMaxTipWidth(GetDefaultTipWidth());
  // The old tools are removed by their ids before new ones are made.
  for (int i = 0; i < m_nToolCount; ++i) m_pToolTip->DelTool(this, kFirstToolId + UINT_PTR(i));
  m_nToolCount = 0;
  int h = 0;
  RECT first;
  HTREEITEM top = CTreeCtrl::GetFirstVisibleItem();
  // The row height comes from the first visible item; with no visible item h stays 0 and no tool
  // is added.
  if (top && CTreeCtrl::GetItemRect(top, &first, FALSE)) h = first.bottom - first.top;
  RECT client;
  CTreeCtrl::GetClientRect(&client);
  int rows = int(CTreeCtrl::GetVisibleCount());
  for (int i = 0; h > 0 && i < rows; ++i) {
    RECT r{client.left, i * h, client.right, i * h + h};
    if (m_pToolTip->AddTool(this, LPSTR_TEXTCALLBACK, &r, kFirstToolId + UINT_PTR(i))) ++m_nToolCount;
  }
  // The parent receives the tooltip control, e.g. to adjust it after each rebuild.
  SendRegisteredMessage(WM_OBJECTTREE_INIT_TOOLTIP, nullptr, reinterpret_cast<LPARAM>(m_pToolTip.get()));
}

BOOL CObjectTreeCtrl::GetToolTipText(CString& text) {
  UINT flags = 0;
  HTREEITEM item = CursorHitTest(&flags);
  // A tip shows only over an item's icon, label or box.
  if (!item || !(flags & kHitOnItem)) return FALSE;
  OBJECTTREEDATA* rec = GetItemRecord(item);
  if (!rec) return FALSE;
  RECT client;
  CTreeCtrl::GetClientRect(&client);
  // The tip is offered only when the label painted last ran past the client's right edge minus 3
  // pixels, i.e. it was cut off.
  if (rec->nTextRight <= client.right - 3) return FALSE;
  if (m_pToolTip &&
      SendRegisteredMessage(WM_OBJECTTREE_DISPLAY_TOOLTIP, item, reinterpret_cast<LPARAM>(m_pToolTip.get())))
    return FALSE;
  text = CTreeCtrl::GetItemText(item);
  if (m_pToolTip && IsWindow(m_pToolTip->GetSafeHwnd())) m_pToolTip->SetMaxTipWidth(GetDefaultTipWidth());
  return TRUE;
}

BOOL CObjectTreeCtrl::OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult) {
  return OnNeedToolTipText(id, pNMHDR, pResult);
}

BOOL CObjectTreeCtrl::OnNeedToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult) {
  // Id 0 is answered TRUE with nothing filled in.
  if (id == 0) return TRUE;
  *pResult = 0;
  CString text;
  if (GetToolTipText(text)) {
    int n = std::min(text.GetLength(), kTipChars);
    if (pNMHDR->code == TTN_NEEDTEXTW) {
      // The notification's buffer holds 80 characters; the whole text is
      // passed through lpszText, which the tooltip shows, so a long name is
      // not cut off again in the tip meant to show it whole.
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(pNMHDR);
      std::copy_n(text.GetString(), n, info->szText);
      info->szText[n] = 0;
      // Kept in a member so that lpszText still points at live text after this handler returns.
      m_strTipText = text;
      info->lpszText = const_cast<WCHAR*>(m_strTipText.GetString());
    } else {
      // The single-byte code page: what Latin-1 cannot show becomes '?'.
      auto* info = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
      for (int i = 0; i < n; ++i) {
        char16_t c = text[i];
        info->szText[i] = c < 0x100 ? char(c) : '?';
      }
      info->szText[n] = 0;
    }
  }
  return FALSE;
}
