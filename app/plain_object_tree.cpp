/*
 * Implements the object tree on a QTreeWidget. A handle is the address of a QTreeWidgetItem, and
 * the set m_items holds the live ones so Item can reject sentinels and stale handles. Most public
 * operations run their work inside UiCall and return its result. Checks are the items' own Qt
 * check states, and several options are accepted without effect. Mouse signals become
 * WM_TREEITEM_CLICK to m_hNotifyWnd or WM_TREEITEM_RCLICK to the main window.
 */
#include "app/plain_object_tree.h"

#include <QApplication>
#include <QHeaderView>

#include "platform/gui/frame.h"
#include "platform/gui/qt_ui.h"

namespace {
// Role under which the caller's item data value is stored.
constexpr int kDataRole = Qt::UserRole + 1;
HTREEITEM H(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }
}  // namespace

QTreeWidgetItem* CObjectTreeCtrl::Item(HTREEITEM h) const {
  // Null and the insertion sentinels resolve to no item.
  if (!h || h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST) return nullptr;
  // Only handles of items still in this tree are used.
  auto* item = reinterpret_cast<QTreeWidgetItem*>(h);
  // The pointer is only compared, so a handle of an item deleted by DeleteAllItems yields nullptr.
  return m_items.contains(item) ? item : nullptr;
}

BOOL CObjectTreeCtrl::Create(DWORD, const RECT& rect, CWidgetWnd* parent, UINT) {
  // Style and id are ignored, and the tree lives in the parent's client widget.
  auto* tree = new QTreeWidget(parent ? parent->GetClientWidget() : nullptr);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setRootIsDecorated(true);
  tree->setUniformRowHeights(true);
  tree->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  AttachWidget(tree);
  // A press clears the flag and a check change during the click sets it, so itemClicked can tell a
  // check box toggle from a label click.
  QObject::connect(tree, &QTreeWidget::itemChanged, [this](QTreeWidgetItem*, int) { m_checkChanged = true; });
  QObject::connect(tree, &QTreeWidget::itemPressed, [this](QTreeWidgetItem*, int) { m_checkChanged = false; });
  QObject::connect(tree, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* item, int) {
    // A click that toggled the check box is no label click.
    if (m_checkChanged) return;
    // Right clicks are reported only through the context menu below.
    if (QApplication::mouseButtons() & Qt::RightButton) return;
    ::SendMessage(m_hNotifyWnd, WM_TREEITEM_CLICK, TVHT_ONITEMLABEL, LPARAM(H(item)));
  });
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tree, &QTreeWidget::customContextMenuRequested, [this, tree](const QPoint& p) {
    // Null over empty space, which sends hit flags 0 and a NULL item.
    QTreeWidgetItem* item = tree->itemAt(p);
    if (CWidgetWnd* main = AfxGetMainWnd())
      ::SendMessage(main->GetSafeHwnd(), WM_TREEITEM_RCLICK, item ? TVHT_ONITEMLABEL : 0, LPARAM(H(item)));
  });
  return TRUE;
}

QTreeWidget* CObjectTreeCtrl::Tree() const { return static_cast<QTreeWidget*>(GetWidget()); }

// These options have no effect here and only allow chaining.
CObjectTreeCtrl& CObjectTreeCtrl::Initialize(BOOL, BOOL) { return *this; }
CObjectTreeCtrl& CObjectTreeCtrl::SetCheckPropagation(BOOL) { return *this; }
CObjectTreeCtrl& CObjectTreeCtrl::SetItemImages(BOOL) { return *this; }
CObjectTreeCtrl& CObjectTreeCtrl::SetChecksReadOnly(BOOL on) {
  m_checksReadOnly = on != FALSE;
  return *this;
}

HTREEITEM CObjectTreeCtrl::InsertItem(LPCTSTR text, int, int, HTREEITEM parent, HTREEITEM insertAfter) {
  QString t = ToQString(text);
  return UiCall([&]() -> HTREEITEM {
    QTreeWidget* tree = Tree();
    if (!tree) return nullptr;
    QTreeWidgetItem* p = Item(parent);
    // NULL counts as the root. Any other parent that is not a live item fails with nothing
    // inserted.
    if (parent && parent != TVI_ROOT && !p) return nullptr;
    auto* item = new QTreeWidgetItem(QStringList(t));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // Image indices are ignored: every item shows the 16x16 cell from SetImageList, or the style's
    // folder icon when none was set.
    item->setIcon(0, m_images.isNull() ? tree->style()->standardIcon(QStyle::SP_DirIcon) : m_images);
    int count = p ? p->childCount() : tree->topLevelItemCount();
    int at = count;
    // TVI_FIRST inserts at 0. A live sibling inserts right after it, so with children A, B, C,
    // inserting after B gives i 1 and at 2. Anything else, including an item under another parent
    // (i -1), appends.
    if (insertAfter == TVI_FIRST) {
      at = 0;
    } else if (QTreeWidgetItem* after = Item(insertAfter)) {
      int i = p ? p->indexOfChild(after) : tree->indexOfTopLevelItem(after);
      if (i >= 0) at = i + 1;
    }
    m_items.insert(item);
    if (p) p->insertChild(at, item);
    else tree->insertTopLevelItem(at, item);
    return H(item);
  });
}

BOOL CObjectTreeCtrl::DeleteAllItems() {
  return UiCall([&]() -> BOOL {
    // clear deletes the items, and emptying the set makes all of their handles stop resolving.
    m_items.clear();
    if (Tree()) Tree()->clear();
    return TRUE;
  });
}

CObjectTreeCtrl& CObjectTreeCtrl::SetCheck(HTREEITEM h, BOOL check) {
  UiCall([&] {
    // Unknown handles are ignored.
    if (QTreeWidgetItem* i = Item(h)) i->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  });
  return *this;
}

BOOL CObjectTreeCtrl::GetCheck(HTREEITEM h) const {
  return UiCall([&]() -> BOOL {
    QTreeWidgetItem* i = Item(h);
    // Partly checked counts as unchecked.
    return i && i->checkState(0) == Qt::Checked;
  });
}

CString CObjectTreeCtrl::GetItemText(HTREEITEM h) const {
  return UiCall([&] {
    QTreeWidgetItem* i = Item(h);
    return i ? FromQString(i->text(0)) : CString();
  });
}

BOOL CObjectTreeCtrl::SelectItem(HTREEITEM h) {
  return UiCall([&]() -> BOOL {
    QTreeWidgetItem* i = Item(h);
    if (!i) return FALSE;
    Tree()->setCurrentItem(i);
    return TRUE;
  });
}

// No drop highlight is drawn. This only reports whether the handle is live.
BOOL CObjectTreeCtrl::SelectDropTarget(HTREEITEM h) { return Item(h) ? TRUE : FALSE; }

BOOL CObjectTreeCtrl::SetItemState(HTREEITEM h, UINT state, UINT mask) {
  return UiCall([&]() -> BOOL {
    QTreeWidgetItem* i = Item(h);
    if (!i) return FALSE;
    // Only the selected bit is honoured. Any live item returns TRUE.
    if (mask & TVIS_SELECTED) i->setSelected((state & TVIS_SELECTED) != 0);
    return TRUE;
  });
}

BOOL CObjectTreeCtrl::Expand(HTREEITEM h, UINT code) {
  return UiCall([&]() -> BOOL {
    QTreeWidgetItem* i = Item(h);
    if (!i) return FALSE;
    // Other codes change nothing but still return TRUE.
    if (code == TVE_EXPAND) i->setExpanded(true);
    else if (code == TVE_COLLAPSE) i->setExpanded(false);
    else if (code == TVE_TOGGLE) i->setExpanded(!i->isExpanded());
    return TRUE;
  });
}

BOOL CObjectTreeCtrl::SetItemData(HTREEITEM h, DWORD_PTR data) {
  return UiCall([&]() -> BOOL {
    QTreeWidgetItem* i = Item(h);
    if (!i) return FALSE;
    // Stored as qulonglong so a full pointer-sized value round-trips through GetItemData.
    i->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
  });
}

DWORD_PTR CObjectTreeCtrl::GetItemData(HTREEITEM h) const {
  return UiCall([&]() -> DWORD_PTR {
    QTreeWidgetItem* i = Item(h);
    // 0 for an unknown handle or an item never given data, since an empty QVariant converts to 0.
    return i ? DWORD_PTR(i->data(0, kDataRole).toULongLong()) : 0;
  });
}

HTREEITEM CObjectTreeCtrl::GetRootItem() const {
  return UiCall([&]() -> HTREEITEM { return Tree() && Tree()->topLevelItemCount() ? H(Tree()->topLevelItem(0)) : nullptr; });
}

HTREEITEM CObjectTreeCtrl::GetParentItem(HTREEITEM h) const {
  return UiCall([&]() -> HTREEITEM {
    QTreeWidgetItem* i = Item(h);
    // Top-level items give NULL here, not TVI_ROOT.
    return i ? H(i->parent()) : nullptr;
  });
}

HTREEITEM CObjectTreeCtrl::GetChildItem(HTREEITEM h) const {
  return UiCall([&]() -> HTREEITEM {
    QTreeWidgetItem* i = Item(h);
    return i && i->childCount() ? H(i->child(0)) : nullptr;
  });
}

HTREEITEM CObjectTreeCtrl::GetNextSiblingItem(HTREEITEM h) const {
  return UiCall([&]() -> HTREEITEM {
    QTreeWidgetItem* i = Item(h);
    if (!i) return nullptr;
    QTreeWidgetItem* p = i->parent();
    int at = p ? p->indexOfChild(i) : Tree()->indexOfTopLevelItem(i);
    int count = p ? p->childCount() : Tree()->topLevelItemCount();
    // With three siblings, the last one (at 2) gives 3 >= 3 and so NULL.
    if (at < 0 || at + 1 >= count) return nullptr;
    return H(p ? p->child(at + 1) : Tree()->topLevelItem(at + 1));
  });
}

UINT CObjectTreeCtrl::GetCount() const {
  return UiCall([&]() -> UINT {
    if (!Tree()) return 0;
    // Counts items at all depths. Without a widget the count is 0.
    return UINT(m_items.size());
  });
}

void CObjectTreeCtrl::SetImageList(const QPixmap& strip) {
  // Image 0 of the 16x16 strip is what every item shows.
  if (strip.width() >= 16) m_images = QIcon(strip.copy(0, 0, 16, 16));
}
