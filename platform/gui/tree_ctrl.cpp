/*
 * Implements a tree-view control drawn on a Qt scroll area. Items are Node objects owned by
 * m_items, keyed by handle, and linked into sibling lists under a hidden root node. TreeViewWidget
 * turns Qt mouse, key, paint and resize events into window messages that pass through
 * DispatchInput and WindowProc to the On handlers. The visible rows are a flattened list that
 * EnsureRows rebuilds lazily once Changed marks it dirty, and scroll ranges follow through a
 * queued UpdateScrollBars. Notifications go out through SendNotify, and after each one nodes are
 * looked up again by handle because a handler may change the tree.
 */
#include "platform/gui/tree_ctrl.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/gui/qt_ui.h"

// One item. Handles map to nodes through m_items; a node is never reachable
// after it has been freed.
struct CTreeCtrl::Node {
  // Key into m_items, made in InsertNode from a counter shifted left by 4 bits: the first item
  // gets 0x10, the second 0x20.
  HTREEITEM handle = nullptr;
  Node* parent = nullptr;
  Node* first = nullptr;
  Node* last = nullptr;
  Node* next = nullptr;
  Node* prev = nullptr;
  // Depth below the root: 0 for top-level items, one more for each level down; GeometryOf indents
  // by it.
  int level = 0;
  CString text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  int cChildren = 0;  // TVIF_CHILDREN: 1 shows a button before children exist
  LPARAM lParam = 0;
  mutable int textWidth = -1;  // cached label text width
  // Valid only while rowGeneration equals the control's m_rowGeneration; a node that a rebuild
  // skipped, such as one inside a collapsed branch, keeps an older generation and RowOf reports -1
  // for it.
  mutable int row = -1;
  mutable unsigned rowGeneration = 0;
};

// Left edges of the parts of an item's row, in client coordinates.
struct CTreeCtrl::Geometry {
  int button = 0;  // the expand-button slot [button, state)
  int state = 0;   // state image [state, image)
  int image = 0;   // image [image, text)
  int text = 0;    // label [text, text + textWidth)
  int textWidth = 0;
};

// The control's Qt widget; it forwards events to m_ctrl. DestroyWindow clears m_ctrl, so the
// destructor and any queued layout call stop touching a control that is gone.
class TreeViewWidget : public QAbstractScrollArea {
public:
  TreeViewWidget(CTreeCtrl* ctrl, QWidget* parent) : QAbstractScrollArea(parent), m_ctrl(ctrl) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  ~TreeViewWidget() override {
    // Deleted with its Qt parent while the control lives: the window is gone,
    // as when Windows destroys a child with its parent.
    if (m_ctrl) m_ctrl->ViewDestroyed();
  }
  CTreeCtrl* m_ctrl;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    m_ctrl->Paint(p);
  }
  // Builds the MK_ mask from the buttons held and the modifiers; Shift with the left button held
  // gives MK_LBUTTON | MK_SHIFT.
  static WPARAM KeyFlags(const QMouseEvent* e) {
    WPARAM w = 0;
    if (e->buttons() & Qt::LeftButton) w |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) w |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) w |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) w |= MK_CONTROL;
    return w;
  }
  static POINT Pt(const QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    return POINT{p.x(), p.y()};
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) m_ctrl->DispatchInput(WM_LBUTTONDOWN, KeyFlags(e), Pt(e));
    else if (e->button() == Qt::RightButton) m_ctrl->DispatchInput(WM_RBUTTONDOWN, KeyFlags(e), Pt(e));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) m_ctrl->DispatchInput(WM_LBUTTONUP, KeyFlags(e), Pt(e));
    else if (e->button() == Qt::RightButton) m_ctrl->DispatchInput(WM_RBUTTONUP, KeyFlags(e), Pt(e));
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) m_ctrl->DispatchInput(WM_LBUTTONDBLCLK, KeyFlags(e), Pt(e));
  }
  void mouseMoveEvent(QMouseEvent* e) override { m_ctrl->DispatchInput(WM_MOUSEMOVE, KeyFlags(e), Pt(e)); }
  // The point (-1, -1) is packed into lParam, so a leave carries a position outside the client
  // area.
  void leaveEvent(QEvent*) override { m_ctrl->DispatchInput(WM_MOUSELEAVE, 0, POINT{-1, -1}); }
  // Only navigation keys, Enter and Space map to virtual keys; *, + and - count only from the
  // keypad, so typed characters do not expand branches. Qt's codes for A-Z and 0-9 equal the ASCII
  // codes the virtual keys use, so they pass through unchanged.
  void keyPressEvent(QKeyEvent* e) override {
    UINT vk = 0;
    bool keypad = e->modifiers() & Qt::KeypadModifier;
    switch (e->key()) {
      case Qt::Key_Up: vk = VK_UP; break;
      case Qt::Key_Down: vk = VK_DOWN; break;
      case Qt::Key_Left: vk = VK_LEFT; break;
      case Qt::Key_Right: vk = VK_RIGHT; break;
      case Qt::Key_Home: vk = VK_HOME; break;
      case Qt::Key_End: vk = VK_END; break;
      case Qt::Key_PageUp: vk = VK_PRIOR; break;
      case Qt::Key_PageDown: vk = VK_NEXT; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: vk = VK_RETURN; break;
      case Qt::Key_Space: vk = VK_SPACE; break;
      case Qt::Key_Asterisk: vk = keypad ? VK_MULTIPLY : 0; break;
      case Qt::Key_Plus: vk = keypad ? VK_ADD : 0; break;
      case Qt::Key_Minus: vk = keypad ? VK_SUBTRACT : 0; break;
      default:
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) vk = UINT(e->key());
        if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) vk = UINT(e->key());
        break;
    }
    if (vk) m_ctrl->DispatchInput(WM_KEYDOWN, vk, POINT{0, 0});
    // Each printable character (code 0x20 or above) also goes out as WM_CHAR, after the WM_KEYDOWN
    // for the key.
    QString text = e->text();
    for (QChar c : text)
      if (c.unicode() >= 0x20) m_ctrl->DispatchInput(WM_CHAR, c.unicode(), POINT{0, 0});
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    m_ctrl->UpdateScrollBars();  // the window's filter then sends WM_SIZE
  }
  // Painting reads the scroll bar values directly (TopRow, GeometryOf), so scrolling only needs a
  // repaint, not a pixel move.
  void scrollContentsBy(int, int) override { viewport()->update(); }
  void focusInEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
  }
  void changeEvent(QEvent* e) override {
    QAbstractScrollArea::changeEvent(e);
    // A palette change reaches the handlers as WM_SYSCOLORCHANGE, the same message a system colour
    // change sends.
    if (e->type() == QEvent::PaletteChange) m_ctrl->WindowProc(WM_SYSCOLORCHANGE, 0, 0);
    if (e->type() == QEvent::EnabledChange) viewport()->update();
    if (e->type() == QEvent::FontChange && m_ctrl) m_ctrl->FontChanged();
  }
};

namespace {
// Lower bound of the computed item height, before font and icon sizes are considered.
constexpr int kMinItemHeight = 16;
}

// The root is hidden and never stored in m_items; its children are the top-level items.
CTreeCtrl::CTreeCtrl() : m_root(new Node) {}

CTreeCtrl::~CTreeCtrl() { DestroyWindow(); }

// Fails when a view already exists or when PreCreateWindow refuses; PreCreateWindow may rewrite
// style and id, so only the values it leaves are stored. Negative sizes clamp to zero, and the
// view is attached before PreSubclassWindow runs.
BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return UiCall([&]() -> BOOL {
    if (m_view) return FALSE;
    CREATESTRUCT cs;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent ? parent->GetSafeHwnd() : nullptr;
    cs.id = id;
    if (!PreCreateWindow(cs)) return FALSE;
    m_style = cs.style;
    m_nID = cs.id;
    m_pParent = parent;
    m_hWndParent = cs.hwndParent;
    auto* parentWnd = dynamic_cast<CWidgetWnd*>(parent);
    QWidget* parentWidget = parentWnd ? parentWnd->GetClientWidget() : nullptr;
    m_view = new TreeViewWidget(this, parentWidget);
    m_view->setGeometry(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
    if (m_style & WS_BORDER) m_view->setFrameShape(QFrame::Box);
    AttachWidget(m_view);
    PreSubclassWindow();
    m_view->setEnabled(!(m_style & WS_DISABLED));
    if (m_style & WS_VISIBLE) m_view->show();
    UpdateScrollBars();
    return TRUE;
  });
}

// The order matters: queued calls run while the view still exists, WM_DESTROY is handled while the
// items can still be read, and only then are the items cleared. Clearing m_ctrl on the view keeps
// its destructor from calling ViewDestroyed and makes pending layout calls skip.
void CTreeCtrl::DestroyWindow() {
  UiCall([&] {
    if (!m_view) return;
    PumpMessages();  // calls that workers queued for this window run first
    WindowProc(WM_DESTROY, 0, 0);
    ClearAll();
    m_view->m_ctrl = nullptr;
    m_view = nullptr;
    CWidgetWnd::DestroyWindow();
  });
}

// Reached from the view's destructor, so m_view is cleared first and ClearAll and Changed do not
// touch the dying widget.
void CTreeCtrl::ViewDestroyed() {
  m_view = nullptr;
  WindowProc(WM_DESTROY, 0, 0);
  ClearAll();
}

DWORD CTreeCtrl::GetStyle() const {
  return UiCall([&]() -> DWORD {
    // Visibility and the disabled state come from the live widget, not from the stored style bits.
    DWORD s = m_style & ~(WS_VISIBLE | WS_DISABLED);
    if (m_view && m_view->isVisible()) s |= WS_VISIBLE;
    if (m_view && !m_view->isEnabled()) s |= WS_DISABLED;
    return s;
  });
}

// Returns TRUE only when the style really changed; line and button styles move item geometry, so
// the rows are laid out again.
BOOL CTreeCtrl::ModifyStyle(DWORD remove, DWORD add) {
  return UiCall([&]() -> BOOL {
    DWORD old = m_style;
    m_style = (m_style & ~remove) | add;
    if (old != m_style) Changed(true);
    return old != m_style;
  });
}

void CTreeCtrl::GetClientRect(RECT* rect) const {
  UiCall([&] {
    if (!rect) return;
    *rect = RECT{0, 0, ClientWidth(), ClientHeight()};
  });
}

void CTreeCtrl::ClientToScreen(POINT* pt) const {
  UiCall([&] {
    if (!pt || !m_view) return;
    QPoint g = m_view->viewport()->mapToGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{g.x(), g.y()};
  });
}

void CTreeCtrl::ScreenToClient(POINT* pt) const {
  UiCall([&] {
    if (!pt || !m_view) return;
    QPoint c = m_view->viewport()->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{c.x(), c.y()};
  });
}

BOOL CTreeCtrl::EnableWindow(BOOL enable) {
  return UiCall([&]() -> BOOL {
    BOOL wasDisabled = CWidgetWnd::EnableWindow(enable);
    // The viewport is repainted because disabled text is drawn grey.
    if (m_view) m_view->viewport()->update();
    return wasDisabled;
  });
}

QWidget* CTreeCtrl::GetClientWidget() const { return m_view ? m_view->viewport() : GetWidget(); }

int CTreeCtrl::ClientWidth() const { return m_view ? m_view->viewport()->width() : 0; }
int CTreeCtrl::ClientHeight() const { return m_view ? m_view->viewport()->height() : 0; }

// ---------------------------------------------------------------------------
// Items

CTreeCtrl::Node* CTreeCtrl::Find(HTREEITEM item) const {
  if (!item) return nullptr;
  auto it = m_items.find(item);
  return it == m_items.end() ? nullptr : it->second.get();
}

// A null handle or TVI_ROOT means the hidden root; an unknown handle gives null, and insertion
// under it fails.
CTreeCtrl::Node* CTreeCtrl::Parent(HTREEITEM parent) const {
  if (!parent || parent == TVI_ROOT) return m_root.get();
  return Find(parent);
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert) {
  if (!insert) return nullptr;
  return UiCall([&] { return InsertNode(*insert); });
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT is;
  is.hParent = parent;
  is.hInsertAfter = after;
  is.item.mask = mask;
  is.item.pszText = const_cast<LPTSTR>(text);
  is.item.iImage = image;
  is.item.iSelectedImage = selectedImage;
  is.item.state = state;
  is.item.stateMask = stateMask;
  is.item.lParam = lParam;
  return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

// Nothing is inserted while there is no view. Text given as LPSTR_TEXTCALLBACK is stored as empty
// text.
HTREEITEM CTreeCtrl::InsertNode(const TVINSERTSTRUCT& is) {
  if (!m_view) return nullptr;
  Node* parent = Parent(is.hParent);
  if (!parent) return nullptr;
  auto node = std::make_unique<Node>();
  const TVITEM& item = is.item;
  if ((item.mask & TVIF_TEXT) && item.pszText && item.pszText != LPSTR_TEXTCALLBACK) node->text = item.pszText;
  if (item.mask & TVIF_IMAGE) node->image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) node->selectedImage = item.iSelectedImage;
  if (item.mask & TVIF_PARAM) node->lParam = item.lParam;
  if (item.mask & TVIF_CHILDREN) node->cChildren = item.cChildren;
  // The selection, drop highlight and expansion are the control's to set.
  if (item.mask & TVIF_STATE)
    node->state = item.state & item.stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED | TVIS_EXPANDED);
  node->parent = parent;
  // Children of the root sit at level 0, like the root itself.
  node->level = parent == m_root.get() ? 0 : parent->level + 1;

  // Where among the siblings: first, last, sorted by text, or after a sibling
  // (an item that is not a child of this parent counts as TVI_LAST).
  Node* prev = parent->last;
  if (is.hInsertAfter == TVI_FIRST) {
    prev = nullptr;
  } else if (is.hInsertAfter == TVI_SORT) {
    prev = nullptr;
    // Example of TVI_SORT: with siblings "apple" and "Cherry", "banana" goes after "apple",
    // because the case-insensitive compare stops at the first larger text. An equal text goes
    // after the existing equal ones.
    for (Node* c = parent->first; c; c = c->next) {
      if (node->text.CompareNoCase(c->text) < 0) break;
      prev = c;
    }
  } else if (is.hInsertAfter && is.hInsertAfter != TVI_LAST) {
    Node* after = Find(is.hInsertAfter);
    if (after && after->parent == parent) prev = after;
  }
  Node* n = node.get();
  // Links the node between prev and its old successor; with prev null the node becomes the first
  // child, and with no successor it becomes the last.
  n->prev = prev;
  n->next = prev ? prev->next : parent->first;
  if (n->next) n->next->prev = n;
  else parent->last = n;
  if (prev) prev->next = n;
  else parent->first = n;

  n->handle = reinterpret_cast<HTREEITEM>(++m_lastHandle << 4);
  m_items.emplace(n->handle, std::move(node));
  // Rows are rebuilt only when the new item's row can be seen, or when its parent can, since the
  // parent's expand button may appear.
  Changed(IsShown(n) || IsShown(parent));
  return n->handle;
}

// Gathers the branch breadth-first and forgets the caret and drop pointers inside it before
// erasing; the erase from m_items is what frees each node. The root is never in m_items, so it is
// skipped. Callers must unlink the branch from its siblings first.
void CTreeCtrl::FreeBranch(Node* node) {
  // Without recursion: the depth of a branch is not limited.
  std::vector<Node*> branch{node};
  for (std::size_t i = 0; i < branch.size(); ++i)
    for (Node* c = branch[i]->first; c; c = c->next) branch.push_back(c);
  for (Node* n : branch) {
    if (m_caret == n) m_caret = nullptr;
    if (m_drop == n) m_drop = nullptr;
  }
  for (Node* n : branch)
    if (n != m_root.get()) m_items.erase(n->handle);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  return UiCall([&]() -> BOOL {
    if (item == TVI_ROOT) {
      ClearAll();
      return TRUE;
    }
    Node* n = Find(item);
    if (!n) return FALSE;
    Node* parent = n->parent;
    bool caretInside = false;
    // Whether the caret lies in the deleted branch must be known before the nodes are freed;
    // afterwards the selection moves to the parent, or disappears when the parent is the root.
    for (Node* c = m_caret; c; c = c->parent)
      if (c == n) caretInside = true;
    if (n->prev) n->prev->next = n->next;
    else parent->first = n->next;
    if (n->next) n->next->prev = n->prev;
    else parent->last = n->prev;
    FreeBranch(n);
    if (caretInside && parent != m_root.get()) DoSelect(parent, TVC_UNKNOWN);
    Changed(true);
    return TRUE;
  });
}

// Drops every node, resets the root's child links and scrolls back to the top-left.
void CTreeCtrl::ClearAll() {
  m_items.clear();
  m_root->first = m_root->last = nullptr;
  m_caret = nullptr;
  m_drop = nullptr;
  if (m_view) {
    m_view->verticalScrollBar()->setValue(0);
    m_view->horizontalScrollBar()->setValue(0);
  }
  Changed(true);
}

BOOL CTreeCtrl::DeleteAllItems() {
  return UiCall([&]() -> BOOL {
    ClearAll();
    return TRUE;
  });
}

UINT CTreeCtrl::GetCount() const {
  return UiCall([&] { return UINT(m_items.size()); });
}

BOOL CTreeCtrl::ItemExists(HTREEITEM item) const {
  return UiCall([&]() -> BOOL { return Find(item) != nullptr; });
}

BOOL CTreeCtrl::GetItem(TVITEM* item) const {
  if (!item) return FALSE;
  return UiCall([&]() -> BOOL {
    Node* n = Find(item->hItem);
    if (!n) return FALSE;
    if (item->mask & TVIF_TEXT) {
      if (item->pszText && item->cchTextMax > 0) {
        // The text is cut to fit cchTextMax with its terminator: cchTextMax 4 and the text
        // "branch" give "bra".
        int len = std::min(n->text.GetLength(), item->cchTextMax - 1);
        std::copy_n(n->text.GetString(), len, item->pszText);
        item->pszText[len] = 0;
      }
    }
    if (item->mask & TVIF_IMAGE) item->iImage = n->image;
    if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selectedImage;
    if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
    if (item->mask & TVIF_PARAM) item->lParam = n->lParam;
    // Reports 1 when the item has real children or was given a positive cChildren.
    if (item->mask & TVIF_CHILDREN) item->cChildren = HasChildren(n) ? 1 : 0;
    return TRUE;
  });
}

BOOL CTreeCtrl::SetItem(const TVITEM* item) {
  if (!item) return FALSE;
  return UiCall([&]() -> BOOL {
    Node* n = Find(item->hItem);
    if (!n) return FALSE;
    bool rows = false;
    // TVIF_TEXT with LPSTR_TEXTCALLBACK leaves the text as it is; a null text empties the label. A
    // new text drops the cached width.
    if ((item->mask & TVIF_TEXT) && item->pszText != LPSTR_TEXTCALLBACK) {
      n->text = item->pszText ? CString(item->pszText) : CString();
      n->textWidth = -1;
    }
    if (item->mask & TVIF_IMAGE) n->image = item->iImage;
    if (item->mask & TVIF_SELECTEDIMAGE) n->selectedImage = item->iSelectedImage;
    if (item->mask & TVIF_PARAM) n->lParam = item->lParam;
    if (item->mask & TVIF_CHILDREN) n->cChildren = item->cChildren;
    if (item->mask & TVIF_STATE) {
      UINT mask = item->stateMask;
      UINT old = n->state;
      // Only the bits in stateMask change. A change of TVIS_EXPANDED here rebuilds the rows but
      // sends no expand notifications.
      n->state = (n->state & ~mask) | (item->state & mask);
      if ((old ^ n->state) & TVIS_EXPANDED) rows = true;
      // At most one item carries the drop highlight: setting it on one item clears it on the
      // previous one.
      if (mask & TVIS_DROPHILITED) {
        if (n->state & TVIS_DROPHILITED) {
          if (m_drop && m_drop != n) m_drop->state &= ~TVIS_DROPHILITED;
          m_drop = n;
        } else if (m_drop == n) {
          m_drop = nullptr;
        }
      }
    }
    Changed(rows);
    return TRUE;
  });
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  return UiCall([&] {
    Node* n = Find(item);
    return n ? n->text : CString();
  });
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM it;
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = const_cast<LPTSTR>(text ? text : u"");
  return SetItem(&it);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  return UiCall([&]() -> BOOL {
    Node* n = Find(item);
    if (!n) return FALSE;
    image = n->image;
    selectedImage = n->selectedImage;
    return TRUE;
  });
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEM it;
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = item;
  it.iImage = image;
  it.iSelectedImage = selectedImage;
  return SetItem(&it);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  return UiCall([&]() -> UINT {
    Node* n = Find(item);
    return n ? (n->state & mask) : 0;
  });
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM it;
  it.mask = TVIF_STATE;
  it.hItem = item;
  it.state = state;
  it.stateMask = mask;
  return SetItem(&it);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  return UiCall([&]() -> DWORD_PTR {
    Node* n = Find(item);
    return n ? DWORD_PTR(n->lParam) : 0;
  });
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM it;
  it.mask = TVIF_PARAM;
  it.hItem = item;
  it.lParam = LPARAM(data);
  return SetItem(&it);
}

// A positive cChildren shows an expand button before any child exists.
bool CTreeCtrl::HasChildren(const Node* node) const { return node->first || node->cChildren > 0; }

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  return UiCall([&]() -> BOOL {
    Node* n = Find(item);
    return n && HasChildren(n);
  });
}

// ---------------------------------------------------------------------------
// Walks and visible rows

bool CTreeCtrl::IsShown(const Node* node) const {
  if (node == m_root.get()) return true;
  for (const Node* p = node->parent; p && p != m_root.get(); p = p->parent)
    if (!(p->state & TVIS_EXPANDED)) return false;
  return true;
}

// Lists the rows in pre-order. Example: top-level A (expanded, children A1 and A2) and B
// (collapsed, child B1) give rows A, A1, A2, B. After A2 the climb goes up to A and on to its next
// sibling B, and B1 keeps an older generation, so RowOf gives -1 for it.
void CTreeCtrl::EnsureRows() const {
  if (!m_rowsDirty) return;
  m_rowsDirty = false;
  ++m_rowGeneration;
  m_rows.clear();
  // Depth-first over expanded branches, without recursion (no depth limit).
  const Node* n = m_root->first;
  while (n) {
    n->row = int(m_rows.size());
    n->rowGeneration = m_rowGeneration;
    m_rows.push_back(const_cast<Node*>(n));
    if (n->first && (n->state & TVIS_EXPANDED)) {
      n = n->first;
      continue;
    }
    while (n && !n->next) {
      n = n->parent;
      if (n == m_root.get()) n = nullptr;
    }
    if (n) n = n->next;
  }
}

int CTreeCtrl::RowOf(const Node* node) const {
  EnsureRows();
  return node && node->rowGeneration == m_rowGeneration ? node->row : -1;
}

// Clamps the scroll value to a row index; with no rows this still gives 0, so callers check for an
// empty list before indexing.
int CTreeCtrl::TopRow() const {
  EnsureRows();
  int top = m_view ? m_view->verticalScrollBar()->value() : 0;
  return std::max(0, std::min(top, int(m_rows.size()) - 1));
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return UiCall([&]() -> HTREEITEM {
    Node* n = nullptr;
    switch (code) {
      case TVGN_ROOT: n = m_root->first; break;
      case TVGN_CARET: n = m_caret; break;
      case TVGN_DROPHILITE: n = m_drop; break;
      case TVGN_FIRSTVISIBLE: {
        EnsureRows();
        if (!m_rows.empty()) n = m_rows[std::size_t(TopRow())];
        break;
      }
      case TVGN_LASTVISIBLE: {
        EnsureRows();
        if (!m_rows.empty()) n = m_rows.back();
        break;
      }
      default: {
        Node* from = Find(item);
        if (!from) {
          // With no item, TVGN_CHILD answers the first top-level item; other codes give null.
          if (code == TVGN_CHILD && (!item || item == TVI_ROOT)) n = m_root->first;
          break;
        }
        switch (code) {
          case TVGN_NEXT: n = from->next; break;
          case TVGN_PREVIOUS: n = from->prev; break;
          // Top-level items have no parent to report, so the hidden root is never returned.
          case TVGN_PARENT: n = from->parent == m_root.get() ? nullptr : from->parent; break;
          case TVGN_CHILD: n = from->first; break;
          case TVGN_NEXTVISIBLE:
          case TVGN_PREVIOUSVISIBLE: {
            int row = RowOf(from);
            if (row < 0) break;
            row += code == TVGN_NEXTVISIBLE ? 1 : -1;
            if (row >= 0 && row < int(m_rows.size())) n = m_rows[std::size_t(row)];
            break;
          }
          default: break;
        }
      }
    }
    return n ? n->handle : nullptr;
  });
}

// ---------------------------------------------------------------------------
// Selection and expansion

BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
  return UiCall([&]() -> BOOL {
    Node* n = Find(item);
    // A null item is accepted: it clears the caret or the drop highlight. An unknown handle fails.
    if (item && !n) return FALSE;
    switch (code) {
      case TVGN_CARET: return DoSelect(n, TVC_UNKNOWN);
      case TVGN_DROPHILITE:
        if (m_drop) m_drop->state &= ~TVIS_DROPHILITED;
        m_drop = n;
        if (n) n->state |= TVIS_DROPHILITED;
        Changed(false);
        return TRUE;
      case TVGN_FIRSTVISIBLE:
        if (!n) return FALSE;
        DoEnsureVisible(n);
        // Asks for the item's row at the top; the scroll bar clamps the value to its range, so
        // near the end the item lands lower.
        if (m_view) m_view->verticalScrollBar()->setValue(RowOf(n));
        return TRUE;
      default: return FALSE;
    }
  });
}

// Selecting the current caret only restores its selected bit and sends nothing. Otherwise
// TVN_SELCHANGING goes first and a non-zero answer vetoes; TVN_SELCHANGED follows once the caret
// has moved, and the new item is then scrolled into view. The states in the notification are the
// ones before the change.
BOOL CTreeCtrl::DoSelect(Node* node, UINT action) {
  Node* prev = m_caret;
  if (node == prev) {
    if (node) node->state |= TVIS_SELECTED;
    Changed(false);
    return TRUE;
  }
  NMTREEVIEW nm;
  nm.hdr.code = TVN_SELCHANGINGW;
  nm.action = action;
  nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  if (prev) {
    nm.itemOld.hItem = prev->handle;
    nm.itemOld.state = prev->state;
    nm.itemOld.lParam = prev->lParam;
  }
  if (node) {
    nm.itemNew.hItem = node->handle;
    nm.itemNew.state = node->state;
    nm.itemNew.lParam = node->lParam;
  }
  HTREEITEM want = node ? node->handle : nullptr;
  if (SendNotify(&nm.hdr)) return FALSE;
  // The parent may have changed the tree while it was notified.
  node = Find(want);
  if (want && !node) return FALSE;
  if (m_caret) m_caret->state &= ~TVIS_SELECTED;
  m_caret = node;
  if (node) node->state |= TVIS_SELECTED;
  nm.hdr.code = TVN_SELCHANGEDW;
  SendNotify(&nm.hdr);
  node = Find(want);
  if (node) DoEnsureVisible(node);
  Changed(false);
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return UiCall([&]() -> BOOL {
    Node* n = Find(item);
    return n ? DoExpand(n, code, false) : FALSE;
  });
}

BOOL CTreeCtrl::DoExpand(Node* node, UINT code, bool byUser) {
  // TVE_TOGGLE holds both TVE_EXPAND and TVE_COLLAPSE, so masking with it drops extra flags such
  // as TVE_COLLAPSERESET. A toggle becomes whichever action the item's current state calls for.
  UINT action = code & TVE_TOGGLE;
  if (!HasChildren(node)) return FALSE;
  bool expanded = node->state & TVIS_EXPANDED;
  if (action == TVE_TOGGLE) action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  // Expanding an expanded item counts as success; collapsing a collapsed one, or a code with
  // neither action, fails.
  if (action == TVE_EXPAND && expanded) return TRUE;
  if (action == TVE_COLLAPSE && !expanded) return FALSE;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE) return FALSE;
  HTREEITEM h = node->handle;
  // Only expansions by the user notify the parent; a non-zero answer to TVN_ITEMEXPANDING vetoes,
  // and the node is found again because the handler may have deleted it.
  if (byUser) {
    NMTREEVIEW nm;
    nm.hdr.code = TVN_ITEMEXPANDINGW;
    nm.action = action;
    nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    nm.itemNew.hItem = h;
    nm.itemNew.state = node->state;
    nm.itemNew.lParam = node->lParam;
    if (SendNotify(&nm.hdr)) return FALSE;
    node = Find(h);
    if (!node) return FALSE;
  }
  if (action == TVE_EXPAND) {
    node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    node->state &= ~TVIS_EXPANDED;
    // TVE_COLLAPSERESET keeps the children here: the items belong to their
    // inserters, who keep records of them.
    if (code & TVE_COLLAPSERESET) node->state &= ~TVIS_EXPANDEDONCE;
    // A selection inside the collapsed branch moves to the collapsed item.
    bool inside = false;
    // The walk starts at the caret's parent, so a caret on the collapsed item itself stays where
    // it is.
    for (Node* c = m_caret ? m_caret->parent : nullptr; c; c = c->parent)
      if (c == node) inside = true;
    if (inside) DoSelect(node, byUser ? TVC_BYMOUSE : TVC_UNKNOWN);
  }
  Changed(true);
  if (byUser) {
    node = Find(h);
    if (node) {
      NMTREEVIEW nm;
      nm.hdr.code = TVN_ITEMEXPANDEDW;
      nm.action = action;
      nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
      nm.itemNew.hItem = h;
      nm.itemNew.state = node->state;
      nm.itemNew.lParam = node->lParam;
      SendNotify(&nm.hdr);
    }
  }
  return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  return UiCall([&]() -> BOOL {
    Node* n = Find(item);
    if (!n) return FALSE;
    DoEnsureVisible(n);
    return TRUE;
  });
}

// Expands the ancestors from the outermost inward, without notifications, so each level's rows
// exist before the item's row is looked up; then scrolls the least needed to show it.
void CTreeCtrl::DoEnsureVisible(Node* node) {
  std::vector<Node*> ancestors;
  for (Node* p = node->parent; p && p != m_root.get(); p = p->parent) ancestors.push_back(p);
  HTREEITEM h = node->handle;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    if (!((*it)->state & TVIS_EXPANDED)) DoExpand(*it, TVE_EXPAND, false);
  node = Find(h);
  if (!node) return;
  ScrollToRow(RowOf(node));
}

void CTreeCtrl::ScrollToRow(int row) {
  if (!m_view || row < 0) return;
  UpdateScrollBars();
  QScrollBar* bar = m_view->verticalScrollBar();
  int visible = std::max(1, int(GetVisibleCount()));
  int top = bar->value();
  // Example: with 10 whole rows visible and the top at 5, row 20 sets the top to 11 so it becomes
  // the last visible row, and row 3 sets the top to 3.
  if (row < top) bar->setValue(row);
  else if (row >= top + visible) bar->setValue(row - visible + 1);
}

// ---------------------------------------------------------------------------
// Geometry

void CTreeCtrl::ComputeItemHeight() const {
  // A fixed height wins. Otherwise the height is the largest of 16, the font height plus 3 and
  // each image list's icon height plus 2: a font 15 high gives 18, and 16-pixel icons also give
  // 18.
  if (m_fixedHeight > 0) {
    m_itemHeight = m_fixedHeight;
    return;
  }
  int h = kMinItemHeight;
  if (m_view) h = std::max(h, QFontMetrics(m_view->font()).height() + 3);
  int cx = 0, cy = 0;
  if (m_normalList && m_normalList->GetIconSize(&cx, &cy)) h = std::max(h, cy + 2);
  if (m_stateList && m_stateList->GetIconSize(&cx, &cy)) h = std::max(h, cy + 2);
  m_itemHeight = h;
}

int CTreeCtrl::GetItemHeight() const {
  return UiCall([&] {
    ComputeItemHeight();
    return m_itemHeight;
  });
}

// Returns the height in effect before the call; zero or a negative height goes back to the
// computed height.
int CTreeCtrl::SetItemHeight(int height) {
  return UiCall([&] {
    ComputeItemHeight();
    int old = m_itemHeight;
    m_fixedHeight = height > 0 ? height : -1;
    Changed(true);
    return old;
  });
}

UINT CTreeCtrl::GetIndent() const {
  return UiCall([&] { return UINT(m_indent); });
}

void CTreeCtrl::SetIndent(UINT indent) {
  UiCall([&] {
    // The indent is clamped to 4..200 pixels: 1 becomes 4 and 500 becomes 200.
    m_indent = std::max(4, std::min(int(indent), 200));
    Changed(true);
  });
}

UINT CTreeCtrl::GetVisibleCount() const {
  return UiCall([&] {
    ComputeItemHeight();
    // Counts whole rows only: a client 100 pixels high with 18-pixel items gives 5.
    return UINT(std::max(0, ClientHeight() / m_itemHeight));
  });
}

// Measured once with the view's font and cached; SetItem and FontChanged reset the cache by
// setting it to -1.
int CTreeCtrl::TextWidth(Node* node) const {
  if (node->textWidth < 0) {
    QFont font = m_view ? m_view->font() : QApplication::font();
    node->textWidth = QFontMetrics(font).horizontalAdvance(ToQString(node->text));
  }
  return node->textWidth;
}

CTreeCtrl::Geometry CTreeCtrl::GeometryOf(Node* node) const {
  Geometry g;
  int scrollX = m_view ? m_view->horizontalScrollBar()->value() : 0;
  // Root lines add a level only when lines or buttons exist to draw in it.
  bool rootLines = (m_style & TVS_LINESATROOT) && (m_style & (TVS_HASLINES | TVS_HASBUTTONS));
  int levels = node->level + (rootLines ? 1 : 0);
  // Example: indent 19, level 1, root lines, no horizontal scroll: levels 2, x 38, button slot
  // 19..38. A 16-pixel state icon puts the image at 54 and a 16-pixel image the label at 70. At
  // level 0 without root lines the button slot is empty (button equals state), so no button is
  // drawn or hit.
  int x = levels * m_indent - scrollX;
  g.button = levels > 0 ? x - m_indent : x;
  g.state = x;
  int cx = 0, cy = 0;
  int stateWidth = 0;
  if (m_stateList && STATEIMAGEINDEX(node->state) > 0 && m_stateList->GetIconSize(&cx, &cy)) stateWidth = cx;
  g.image = g.state + stateWidth;
  int imageWidth = m_normalList && m_normalList->GetIconSize(&cx, &cy) ? cx : 0;
  g.text = g.image + imageWidth;
  // The label is 4 pixels wider than its text, matching the 2-pixel inset used when drawing.
  g.textWidth = TextWidth(node) + 4;
  return g;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  return UiCall([&]() -> BOOL {
    Node* n = Find(item);
    // A hidden item, one inside a collapsed branch, has no row and fails; rows above the top give
    // negative y.
    int row = RowOf(n);
    if (row < 0) return FALSE;
    ComputeItemHeight();
    int y = (row - TopRow()) * m_itemHeight;
    if (textOnly) {
      Geometry g = GeometryOf(n);
      *rect = RECT{g.text, y, g.text + g.textWidth, y + m_itemHeight};
    } else {
      *rect = RECT{0, y, ClientWidth(), y + m_itemHeight};
    }
    return TRUE;
  });
}

CTreeCtrl::Node* CTreeCtrl::HitNode(POINT pt, UINT* flagsOut) const {
  UINT flags = 0;
  // Points outside the client get only position flags and no item.
  if (pt.x < 0) flags |= TVHT_TOLEFT;
  else if (pt.x >= ClientWidth()) flags |= TVHT_TORIGHT;
  if (pt.y < 0) flags |= TVHT_ABOVE;
  else if (pt.y >= ClientHeight()) flags |= TVHT_BELOW;
  Node* hit = nullptr;
  if (!flags) {
    ComputeItemHeight();
    EnsureRows();
    // Example: item height 18, top row 3 and y 40 give row 3 + 40 / 18 = 5. Below the last row the
    // point is on no item.
    int row = TopRow() + pt.y / m_itemHeight;
    if (m_rows.empty() || row >= int(m_rows.size())) {
      flags = TVHT_NOWHERE;
    } else {
      hit = m_rows[std::size_t(row)];
      Geometry g = GeometryOf(hit);
      // Zones are tested from the right: beyond the label, label, image, state image, then the
      // expand button, which counts only when buttons are on, the item has children and the slot
      // is not empty.
      if (pt.x >= g.text + g.textWidth) flags = TVHT_ONITEMRIGHT;
      else if (pt.x >= g.text) flags = TVHT_ONITEMLABEL;
      else if (pt.x >= g.image) flags = TVHT_ONITEMICON;
      else if (pt.x >= g.state) flags = TVHT_ONITEMSTATEICON;
      else if (pt.x >= g.button && (m_style & TVS_HASBUTTONS) && HasChildren(hit) && g.button < g.state)
        flags = TVHT_ONITEMBUTTON;
      else flags = TVHT_ONITEMINDENT;
    }
  }
  if (flagsOut) *flagsOut = flags;
  return hit;
}

HTREEITEM CTreeCtrl::HitTest(POINT pt, UINT* flags) const {
  return UiCall([&]() -> HTREEITEM {
    Node* n = HitNode(pt, flags);
    return n ? n->handle : nullptr;
  });
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  if (!info) return nullptr;
  info->hItem = HitTest(info->pt, &info->flags);
  return info->hItem;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int type) {
  return UiCall([&] {
    CImageList* old = nullptr;
    // Any other type changes nothing and returns null. Icon sizes feed the item height and
    // geometry, so rows are laid out again.
    if (type == TVSIL_NORMAL) {
      old = m_normalList;
      m_normalList = list;
    } else if (type == TVSIL_STATE) {
      old = m_stateList;
      m_stateList = list;
    }
    Changed(true);
    return old;
  });
}

CImageList* CTreeCtrl::GetImageList(int type) const {
  return UiCall([&] { return type == TVSIL_NORMAL ? m_normalList : type == TVSIL_STATE ? m_stateList : nullptr; });
}

COLORREF CTreeCtrl::SetTextColor(COLORREF color) {
  return UiCall([&] {
    COLORREF old = m_clrText;
    m_clrText = color;
    Changed(false);
    return old;
  });
}

COLORREF CTreeCtrl::SetBkColor(COLORREF color) {
  return UiCall([&] {
    COLORREF old = m_clrBk;
    m_clrBk = color;
    Changed(false);
    return old;
  });
}

// ---------------------------------------------------------------------------
// Layout, scrolling and painting

void CTreeCtrl::Changed(bool rows) {
  // The dirty mark is kept even without a view, so the next EnsureRows rebuilds. The queued call
  // runs with the view as context, and it checks m_ctrl so a control destroyed in the meantime is
  // skipped.
  if (rows) m_rowsDirty = true;
  if (!m_view) return;
  m_view->viewport()->update();
  if (rows && !m_layoutPending) {
    // Scroll ranges follow once per burst of changes, not once per item.
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        m_view,
        [view = m_view] {
          if (view->m_ctrl) {
            view->m_ctrl->m_layoutPending = false;
            view->m_ctrl->UpdateScrollBars();
          }
        },
        Qt::QueuedConnection);
  }
}

void CTreeCtrl::FontChanged() {
  // Cached label widths belong to the old font; the item height is recomputed from the font on
  // each use.
  for (auto& entry : m_items) entry.second->textWidth = -1;
  Changed(true);
}

void CTreeCtrl::UpdateScrollBars() {
  if (!m_view) return;
  EnsureRows();
  ComputeItemHeight();
  // The vertical bar counts rows, not pixels: 50 rows with 10 visible give the range 0..40 and a
  // page of 10.
  int visible = std::max(1, ClientHeight() / m_itemHeight);
  int rows = int(m_rows.size());
  QScrollBar* v = m_view->verticalScrollBar();
  v->setRange(0, std::max(0, rows - visible));
  v->setPageStep(visible);
  v->setSingleStep(1);
  int contentRight = 0;
  int scrollX = m_view->horizontalScrollBar()->value();
  for (Node* n : m_rows) {
    Geometry g = GeometryOf(n);
    // GeometryOf subtracts the current horizontal scroll, so it is added back to get the content's
    // real right edge: a label ending at 300 while scrolled by 50 reaches 350, and a client 200
    // wide then gets the range 0..150.
    contentRight = std::max(contentRight, g.text + g.textWidth + scrollX);
  }
  QScrollBar* h = m_view->horizontalScrollBar();
  h->setRange(0, std::max(0, contentRight - ClientWidth()));
  h->setPageStep(std::max(1, ClientWidth()));
  h->setSingleStep(std::max(1, m_indent));
}

void CTreeCtrl::OnHScroll(UINT code, UINT pos) {
  if (!m_view) return;
  QScrollBar* h = m_view->horizontalScrollBar();
  // Codes not listed, including the thumb positions, do nothing; QScrollBar clamps the new values
  // to its range.
  switch (code) {
    case SB_LEFT: h->setValue(h->minimum()); break;
    case SB_RIGHT: h->setValue(h->maximum()); break;
    case SB_LINELEFT: h->setValue(h->value() - h->singleStep()); break;
    case SB_LINERIGHT: h->setValue(h->value() + h->singleStep()); break;
    case SB_PAGELEFT: h->setValue(h->value() - h->pageStep()); break;
    case SB_PAGERIGHT: h->setValue(h->value() + h->pageStep()); break;
    default: break;
  }
}

void CTreeCtrl::OnVScroll(UINT code, UINT pos) {
  if (!m_view) return;
  QScrollBar* v = m_view->verticalScrollBar();
  switch (code) {
    case SB_TOP: v->setValue(v->minimum()); break;
    case SB_BOTTOM: v->setValue(v->maximum()); break;
    case SB_LINEUP: v->setValue(v->value() - 1); break;
    case SB_LINEDOWN: v->setValue(v->value() + 1); break;
    case SB_PAGEUP: v->setValue(v->value() - v->pageStep()); break;
    case SB_PAGEDOWN: v->setValue(v->value() + v->pageStep()); break;
    default: break;
  }
}

BOOL CTreeCtrl::OnEraseBkgnd(CDC* dc) {
  if (!dc) return FALSE;
  // The colour -1 means the system window colour.
  COLORREF bk = m_clrBk != COLORREF(-1) ? m_clrBk : GetSysColor(COLOR_WINDOW);
  dc->FillSolidRect(RECT{0, 0, ClientWidth(), ClientHeight()}, bk);
  return TRUE;
}

void CTreeCtrl::Paint(QPainter& painter) {
  // m_painting stops a paint that a notification handler triggers from running inside this one.
  if (!m_view || m_painting) return;
  m_painting = true;
  CDC dc(&painter);
  dc.SelectFont(m_view->font());
  WindowProc(WM_ERASEBKGND, WPARAM(dc.GetSafeHdc()), 0);

  NMTVCUSTOMDRAW cd;
  cd.nmcd.hdr.code = NM_CUSTOMDRAW;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc.GetSafeHdc();
  cd.nmcd.rc = RECT{0, 0, ClientWidth(), ClientHeight()};
  // The answer to CDDS_PREPAINT decides whether item and post-paint notifications follow.
  LRESULT paintResult = SendNotify(&cd.nmcd.hdr);

  ComputeItemHeight();
  EnsureRows();
  bool focused = m_view->hasFocus();
  int top = TopRow();
  // One row more than fit whole, so a partly visible last row is painted too.
  int count = ClientHeight() / m_itemHeight + 1;
  COLORREF normalText = m_clrText != COLORREF(-1) ? m_clrText : GetSysColor(COLOR_WINDOWTEXT);
  COLORREF normalBk = m_clrBk != COLORREF(-1) ? m_clrBk : GetSysColor(COLOR_WINDOW);
  // Handles, not nodes, are carried over the notifications: a handler may
  // change the tree while it paints.
  std::vector<HTREEITEM> shown;
  for (int row = top; row < int(m_rows.size()) && row < top + count; ++row) shown.push_back(m_rows[std::size_t(row)]->handle);
  for (HTREEITEM h : shown) {
    Node* n = Find(h);
    int row = RowOf(n);
    if (row < 0) continue;
    int y = (row - top) * m_itemHeight;
    // Drop highlight, or selection while focused, uses the highlight colours; without focus a
    // selected item shows a button-face background only with TVS_SHOWSELALWAYS, and a disabled
    // control draws other text grey.
    bool highlighted = (n->state & TVIS_DROPHILITED) || ((n->state & TVIS_SELECTED) && focused);
    cd.clrText = highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : normalText;
    cd.clrTextBk = highlighted ? GetSysColor(COLOR_HIGHLIGHT) : normalBk;
    if (!highlighted && (n->state & TVIS_SELECTED) && (m_style & TVS_SHOWSELALWAYS)) cd.clrTextBk = GetSysColor(COLOR_BTNFACE);
    if (!m_view->isEnabled() && !highlighted) cd.clrText = GetSysColor(COLOR_GRAYTEXT);
    cd.iLevel = n->level;
    cd.nmcd.rc = RECT{0, y, ClientWidth(), y + m_itemHeight};
    cd.nmcd.dwItemSpec = DWORD_PTR(h);
    cd.nmcd.lItemlParam = n->lParam;
    cd.nmcd.uItemState = 0;
    if (n->state & TVIS_SELECTED) cd.nmcd.uItemState |= CDIS_SELECTED;
    if (n == m_caret && focused) cd.nmcd.uItemState |= CDIS_FOCUS;
    LRESULT itemResult = CDRF_DODEFAULT;
    if (paintResult & CDRF_NOTIFYITEMDRAW) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      itemResult = SendNotify(&cd.nmcd.hdr);
    }
    n = Find(h);
    // The item's handler may delete or move the item, so it is drawn only if it still sits on the
    // same row.
    if (!n || RowOf(n) != row) continue;
    if (!(itemResult & CDRF_SKIPDEFAULT)) DrawItem(dc, n, row - top, cd);
    if (itemResult & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
      cd.nmcd.rc = RECT{0, y, ClientWidth(), y + m_itemHeight};
      SendNotify(&cd.nmcd.hdr);
    }
  }
  if (paintResult & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    cd.nmcd.dwItemSpec = 0;
    cd.nmcd.rc = RECT{0, 0, ClientWidth(), ClientHeight()};
    SendNotify(&cd.nmcd.hdr);
  }
  m_painting = false;
}

// Draws the dotted lines, the expand button, the state image, the image and the label of one row,
// using the colours that custom draw may have changed.
void CTreeCtrl::DrawItem(CDC& dc, Node* n, int visibleRow, const NMTVCUSTOMDRAW& cd) {
  QPainter* p = dc.Painter();
  int y = visibleRow * m_itemHeight;
  int mid = y + m_itemHeight / 2;
  Geometry g = GeometryOf(n);
  p->save();
  // Lines: through every ancestor slot whose branch goes on below, and the
  // item's own elbow.
  if (m_style & TVS_HASLINES) {
    QPen pen(QColor(160, 160, 160));
    pen.setStyle(Qt::DotLine);
    p->setPen(pen);
    bool rootLines = m_style & TVS_LINESATROOT;
    if (n->level > 0 || rootLines) {
      int cx = g.button + m_indent / 2;
      p->drawLine(cx, mid, g.state - 1, mid);
      bool firstRoot = n->parent == m_root.get() && !n->prev;
      // The vertical line starts at mid-row for the very first top-level item and runs to the
      // bottom only when a next sibling follows.
      p->drawLine(cx, firstRoot ? mid : y, cx, n->next ? y + m_itemHeight : mid);
      int slot = g.button;
      // Each ancestor's slot lies one indent further left, and a line runs through it when that
      // ancestor has a later sibling.
      for (Node* a = n->parent; a && a != m_root.get(); a = a->parent) {
        slot -= m_indent;
        if (a->next && (a->level > 0 || rootLines)) p->drawLine(slot + m_indent / 2, y, slot + m_indent / 2, y + m_itemHeight);
      }
    }
  }
  // Expand button.
  if ((m_style & TVS_HASBUTTONS) && HasChildren(n) && g.button < g.state) {
    int cx = g.button + m_indent / 2;
    // An 8-by-8 box centred in the button slot: a minus sign, with a vertical stroke added while
    // collapsed to make a plus.
    QRect box(cx - 4, mid - 4, 8, 8);
    p->setPen(QColor(128, 128, 128));
    p->fillRect(box, Qt::white);
    p->drawRect(box);
    p->setPen(QColor(0, 0, 0));
    p->drawLine(cx - 2, mid, cx + 2, mid);
    if (!(n->state & TVIS_EXPANDED)) p->drawLine(cx, mid - 2, cx, mid + 2);
  }
  p->restore();
  int cx = 0, cy = 0;
  UINT stateIndex = STATEIMAGEINDEX(n->state);
  // Icons are centred vertically: an item 18 high and a 16-pixel icon give an offset of 1.
  if (m_stateList && stateIndex > 0 && m_stateList->GetIconSize(&cx, &cy))
    m_stateList->Draw(&dc, int(stateIndex), POINT{g.state, y + (m_itemHeight - cy) / 2}, ILD_NORMAL);
  if (m_normalList && m_normalList->GetIconSize(&cx, &cy)) {
    // The selected image replaces the normal one while the item is selected.
    int image = (n->state & TVIS_SELECTED) ? n->selectedImage : n->image;
    m_normalList->Draw(&dc, image, POINT{g.image, y + (m_itemHeight - cy) / 2}, ILD_TRANSPARENT);
  }
  // Label.
  RECT label{g.text, y, g.text + g.textWidth, y + m_itemHeight};
  dc.FillSolidRect(label, cd.clrTextBk);
  dc.SetTextColor(cd.clrText);
  dc.SetBkColor(cd.clrTextBk);
  RECT textRect{g.text + 2, y, g.text + g.textWidth, y + m_itemHeight};
  dc.DrawText(n->text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------
// Messages

LRESULT CTreeCtrl::SendNotify(NMHDR* hdr) {
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = m_nID;
  LRESULT result = 0;
  // A reflected notification is answered by the control itself; otherwise the parent's WM_NOTIFY
  // result is returned, or 0 when there is no live parent window.
  if (ReflectNotify(hdr, &result)) return result;
  if (m_hWndParent && IsWindow(m_hWndParent))
    result = ::SendMessage(m_hWndParent, WM_NOTIFY, WPARAM(m_nID), reinterpret_cast<LPARAM>(hdr));
  return result;
}

void CTreeCtrl::DispatchInput(UINT message, WPARAM wParam, POINT clientPt) {
  if (!m_view) return;
  MSG msg;
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = wParam;
  if (message == WM_KEYDOWN || message == WM_CHAR) {
    // Key messages carry a repeat count of 1 in the low word of lParam.
    msg.lParam = 1;
  } else {
    msg.lParam = MAKELPARAM(clientPt.x, clientPt.y);
    QPoint g = m_view->viewport()->mapToGlobal(QPoint(clientPt.x, clientPt.y));
    // The message position is set to the screen point, so code that asks for the message position
    // sees where this input happened.
    SetMessagePos(POINT{g.x(), g.y()});
  }
  // A PreTranslateMessage that returns non-zero consumes the message.
  if (PreTranslateMessage(&msg)) return;
  WindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CTreeCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  switch (msg) {
    case WM_NOTIFY: {
      LRESULT result = 0;
      return OnNotify(wParam, lParam, &result) ? result : 0;
    }
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), pt); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), pt); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(wParam), pt); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), pt); return 0;
    case WM_RBUTTONUP: OnRButtonUp(UINT(wParam), pt); return 0;
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), pt); return 0;
    // The key messages' lParam is split into its low word (repeat count) and high word (flags).
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), UINT(lParam & 0xFFFF), UINT(lParam >> 16)); return 0;
    case WM_CHAR: OnChar(UINT(wParam), UINT(lParam & 0xFFFF), UINT(lParam >> 16)); return 0;
    case WM_HSCROLL: OnHScroll(UINT(wParam & 0xFFFF), UINT(wParam >> 16)); return 0;
    case WM_VSCROLL: OnVScroll(UINT(wParam & 0xFFFF), UINT(wParam >> 16)); return 0;
    case WM_SIZE: OnSize(UINT(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case WM_SYSCOLORCHANGE: OnSysColorChange(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: return 0;
  }
}

void CTreeCtrl::OnLButtonDown(UINT, CPoint pt) {
  if (!m_view) return;
  // Focus moves before anything else, so the control has focus even when a handler vetoes the
  // click.
  m_view->setFocus(Qt::MouseFocusReason);
  UINT flags = 0;
  Node* hit = HitNode(pt, &flags);
  HTREEITEM h = hit ? hit->handle : nullptr;
  // A click on the expand button toggles the branch, with notifications, and sends no NM_CLICK.
  if (hit && (flags & TVHT_ONITEMBUTTON)) {
    DoExpand(hit, TVE_TOGGLE, true);
    return;
  }
  NMHDR hdr;
  hdr.code = NM_CLICK;
  if (SendNotify(&hdr)) return;
  hit = Find(h);
  UINT selectable = TVHT_ONITEM;
  // TVHT_ONITEM covers the icon, label and state icon; full-row select adds the indent and the
  // area right of the label, but only without lines.
  if ((m_style & TVS_FULLROWSELECT) && !(m_style & TVS_HASLINES)) selectable |= TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT;
  if (hit && (flags & selectable)) DoSelect(hit, TVC_BYMOUSE);
}

void CTreeCtrl::OnLButtonDblClk(UINT, CPoint pt) {
  if (!m_view) return;
  UINT flags = 0;
  Node* hit = HitNode(pt, &flags);
  HTREEITEM h = hit ? hit->handle : nullptr;
  if (hit && (flags & TVHT_ONITEMBUTTON)) {
    DoExpand(hit, TVE_TOGGLE, true);
    return;
  }
  NMHDR hdr;
  hdr.code = NM_DBLCLK;
  if (SendNotify(&hdr)) return;
  hit = Find(h);
  // A double click on the image or label toggles the branch unless the NM_DBLCLK handler answers
  // non-zero.
  if (hit && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) DoExpand(hit, TVE_TOGGLE, true);
}

void CTreeCtrl::OnRButtonDown(UINT, CPoint) {
  if (!m_view) return;
  m_view->setFocus(Qt::MouseFocusReason);
  NMHDR hdr;
  hdr.code = NM_RCLICK;
  SendNotify(&hdr);
}

void CTreeCtrl::OnKeyDown(UINT vk, UINT, UINT) {
  EnsureRows();
  Node* sel = m_caret;
  // With no caret, or a caret inside a collapsed branch, the row is -1 and the moves by row start
  // at the first row.
  int row = RowOf(sel);
  auto selectRow = [&](int r) {
    if (m_rows.empty()) return;
    r = std::max(0, std::min(r, int(m_rows.size()) - 1));
    DoSelect(m_rows[std::size_t(r)], TVC_BYKEYBOARD);
  };
  // Page moves go one row less than a screenful: 10 visible rows give 9.
  int page = std::max(1, int(GetVisibleCount()) - 1);
  switch (vk) {
    case VK_UP: selectRow(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: selectRow(row < 0 ? 0 : row + 1); break;
    case VK_HOME: selectRow(0); break;
    case VK_END: selectRow(int(m_rows.size()) - 1); break;
    case VK_PRIOR: selectRow(row < 0 ? 0 : row - page); break;
    case VK_NEXT: selectRow(row < 0 ? 0 : row + page); break;
    case VK_LEFT:
      if (!sel) break;
      // Left collapses an expanded item, or else moves to its parent; Right expands a collapsed
      // item, or else moves to its first child.
      if ((sel->state & TVIS_EXPANDED) && HasChildren(sel)) DoExpand(sel, TVE_COLLAPSE, true);
      else if (sel->parent != m_root.get()) DoSelect(sel->parent, TVC_BYKEYBOARD);
      break;
    case VK_RIGHT:
      if (!sel || !HasChildren(sel)) break;
      if (!(sel->state & TVIS_EXPANDED)) DoExpand(sel, TVE_EXPAND, true);
      else if (sel->first) DoSelect(sel->first, TVC_BYKEYBOARD);
      break;
    case VK_ADD:
      if (sel) DoExpand(sel, TVE_EXPAND, true);
      break;
    case VK_SUBTRACT:
      if (sel) DoExpand(sel, TVE_COLLAPSE, true);
      break;
    case VK_MULTIPLY:
      if (sel) {
        // Expand the whole branch, iteratively.
        std::vector<HTREEITEM> stack{sel->handle};
        while (!stack.empty()) {
          Node* n = Find(stack.back());
          stack.pop_back();
          if (!n) continue;
          if (HasChildren(n)) DoExpand(n, TVE_EXPAND, true);
          for (Node* c = n->first; c; c = c->next) stack.push_back(c->handle);
        }
      }
      break;
    case VK_RETURN: {
      NMHDR hdr;
      hdr.code = NM_RETURN;
      SendNotify(&hdr);
      break;
    }
    default: break;
  }
}
