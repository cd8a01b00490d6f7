#include "platform/gui/listctrl.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "platform/gui/qt_ui.h"

// The rows and columns, shared by the control (any thread) and the model (UI).
class ListStore {
public:
  struct Column {
    QString heading;
    int format = LVCFMT_LEFT;
    int width = 100;
  };
  std::mutex mutex;
  std::vector<Column> columns;
  std::vector<std::vector<QString>> rows;
  // Changes the view has not seen: the first row index whose structure changed
  // (INT_MAX for none), a column change, and whether a refresh is queued.
  int dirtyFrom = INT_MAX;
  bool columnsDirty = false;
  bool cellsDirty = false;
  bool refreshQueued = false;
};

class ListModel : public QAbstractTableModel {
public:
  explicit ListModel(std::shared_ptr<ListStore> store) : m_store(std::move(store)) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_columns.size()); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
    if (role == Qt::TextAlignmentRole) {
      if (index.column() >= int(m_columns.size())) return {};
      int f = m_columns[std::size_t(index.column())].format;
      return int((f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                 Qt::AlignVCenter);
    }
    std::lock_guard<std::mutex> lock(m_store->mutex);
    // The store may already be ahead of the view: read with bounds checks.
    if (index.row() < 0 || std::size_t(index.row()) >= m_store->rows.size()) return QString();
    const auto& row = m_store->rows[std::size_t(index.row())];
    if (index.column() < 0 || std::size_t(index.column()) >= row.size()) return QString();
    return row[std::size_t(index.column())];
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= int(m_columns.size())) return {};
    return m_columns[std::size_t(section)].heading;
  }

  // UI thread: brings the view up to the store.
  void Sync(QTableView* view) {
    int n, from;
    bool columnsDirty, cellsDirty;
    std::vector<ListStore::Column> columns;
    {
      std::lock_guard<std::mutex> lock(m_store->mutex);
      n = int(m_store->rows.size());
      from = m_store->dirtyFrom;
      columnsDirty = m_store->columnsDirty;
      cellsDirty = m_store->cellsDirty;
      if (columnsDirty) columns = m_store->columns;
      m_store->dirtyFrom = INT_MAX;
      m_store->columnsDirty = m_store->cellsDirty = m_store->refreshQueued = false;
    }
    if (columnsDirty) {
      beginResetModel();
      m_columns = std::move(columns);
      m_rows = n;
      endResetModel();
      if (view) {
        for (std::size_t c = 0; c < m_columns.size(); ++c) view->setColumnWidth(int(c), m_columns[c].width);
      }
      return;
    }
    // Rows before `from` kept their place; the view's rows from there on are
    // replaced by the store's.
    if (from < m_rows) {
      beginRemoveRows(QModelIndex(), from, m_rows - 1);
      m_rows = from;
      endRemoveRows();
    }
    if (n > m_rows) {
      beginInsertRows(QModelIndex(), m_rows, n - 1);
      m_rows = n;
      endInsertRows();
    } else if (n < m_rows) {  // cannot happen without a structural mark; kept safe
      beginResetModel();
      m_rows = n;
      endResetModel();
    }
    if (cellsDirty && view) view->viewport()->update();
  }

private:
  std::shared_ptr<ListStore> m_store;
  std::vector<ListStore::Column> m_columns;
  int m_rows = 0;
};

CListCtrl::CListCtrl() : m_store(std::make_shared<ListStore>()) {}

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(UINT style, const RECT& rect, CWidgetWnd* parent, UINT) {
  auto* view = new QTableView(parent ? parent->GetClientWidget() : nullptr);
  m_model = new ListModel(m_store);
  m_model->setParent(view);
  view->setModel(m_model);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view->horizontalHeader()->setHighlightSections(false);
  view->horizontalHeader()->setVisible(!(style & LVS_NOCOLUMNHEADER));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  AttachWidget(view);
  return TRUE;
}

QTableView* CListCtrl::View() const { return static_cast<QTableView*>(GetWidget()); }

void CListCtrl::FlushToView() {
  if (m_model) m_model->Sync(View());
}

// Called with the store's mutex released. Queues one refresh for all changes
// made until it runs; on the UI thread too, so a burst of calls repaints once.
void CListCtrl::Changed(int structuralFrom) {
  bool queue = false;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (structuralFrom == -1) m_store->columnsDirty = true;
    else if (structuralFrom == INT_MAX) m_store->cellsDirty = true;
    else m_store->dirtyFrom = std::min(m_store->dirtyFrom, structuralFrom);
    if (!m_store->refreshQueued) m_store->refreshQueued = queue = true;
  }
  if (!queue) return;
  // The model is reached through a guarded pointer: the refresh may run after
  // the window is gone.
  QPointer<QWidget> view = GetWidget();
  ListModel* model = m_model;
  if (!view || !model) {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    m_store->refreshQueued = false;
    return;
  }
  auto refresh = [view, model] {
    if (view) model->Sync(static_cast<QTableView*>(view.data()));
  };
  // The view follows at most every 30 ms, so a burst of changes costs one
  // repaint; the store itself is always current.
  auto later = [view, refresh] {
    if (view) QTimer::singleShot(30, view.data(), refresh);
  };
  if (IsUiThread()) later();
  else RunOnUiThread(later, false);
}

int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int) {
  if (col < 0) return -1;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    std::size_t at = std::min(std::size_t(col), m_store->columns.size());
    m_store->columns.insert(m_store->columns.begin() + at, ListStore::Column{ToQString(heading), format, width < 0 ? 100 : width});
    for (auto& row : m_store->rows) row.insert(row.begin() + std::min(at, row.size()), QString());
    col = int(at);
  }
  Changed(-1);
  return col;
}

BOOL CListCtrl::DeleteColumn(int col) {
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (col < 0 || std::size_t(col) >= m_store->columns.size()) return FALSE;
    m_store->columns.erase(m_store->columns.begin() + col);
    for (auto& row : m_store->rows)
      if (std::size_t(col) < row.size()) row.erase(row.begin() + col);
  }
  Changed(-1);
  return TRUE;
}

int CListCtrl::GetColumnCount() const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  return int(m_store->columns.size());
}

CString CListCtrl::GetColumnHeading(int col) const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  if (col < 0 || std::size_t(col) >= m_store->columns.size()) return CString();
  return FromQString(m_store->columns[std::size_t(col)].heading);
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
  QString t = ToQString(text);
  int at;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (item < 0) return -1;
    at = int(std::min(std::size_t(item), m_store->rows.size()));
    std::vector<QString> row(std::max<std::size_t>(m_store->columns.size(), 1));
    row[0] = t;
    m_store->rows.insert(m_store->rows.begin() + at, std::move(row));
  }
  Changed(at);
  return at;
}

int CListCtrl::InsertItem(const LVITEM* item) {
  if (!item) return -1;
  return InsertItem(item->iItem, (item->mask & LVIF_TEXT) ? item->pszText : u"");
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT, UINT, int, LPARAM) {
  return InsertItem(item, (mask & LVIF_TEXT) ? text : u"");
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  QString t = ToQString(text);
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (item < 0 || std::size_t(item) >= m_store->rows.size()) return FALSE;
    auto& row = m_store->rows[std::size_t(item)];
    // Cell 0 exists even without columns; other cells need their column.
    if (subItem < 0 || (subItem > 0 && std::size_t(subItem) >= m_store->columns.size())) return FALSE;
    if (std::size_t(subItem) >= row.size()) row.resize(std::size_t(subItem) + 1);
    row[std::size_t(subItem)] = t;
  }
  Changed(INT_MAX);
  return TRUE;
}

BOOL CListCtrl::SetItem(const LVITEM* item) {
  if (!item || !(item->mask & LVIF_TEXT)) return item ? TRUE : FALSE;
  return SetItemText(item->iItem, item->iSubItem, item->pszText);
}

BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCTSTR text, int, UINT, UINT, LPARAM) {
  if (!(mask & LVIF_TEXT)) return TRUE;
  return SetItemText(item, subItem, text);
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  if (item < 0 || std::size_t(item) >= m_store->rows.size()) return CString();
  const auto& row = m_store->rows[std::size_t(item)];
  if (subItem < 0 || std::size_t(subItem) >= row.size()) return CString();
  return FromQString(row[std::size_t(subItem)]);
}

int CListCtrl::GetItemCount() const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  return int(m_store->rows.size());
}

BOOL CListCtrl::DeleteItem(int item) {
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (item < 0 || std::size_t(item) >= m_store->rows.size()) return FALSE;
    m_store->rows.erase(m_store->rows.begin() + item);
  }
  Changed(item);
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  std::vector<std::vector<QString>> old;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    old.swap(m_store->rows);
  }
  Changed(0);
  return TRUE;  // `old` frees the rows outside the lock
}

DWORD CListCtrl::GetExtendedStyle() const { return m_exStyle; }

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  DWORD old = m_exStyle;
  m_exStyle = style;
  UiPost([this, style] {
    if (!View()) return;
    View()->setShowGrid((style & LVS_EX_GRIDLINES) != 0);
    View()->setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                                 : QAbstractItemView::SelectItems);
  });
  return old;
}

void CListCtrl::SetFont(const CFont* font) {
  QFont f = font->GetQFont();
  UiPost([this, f] {
    if (!View()) return;
    View()->setFont(f);
    View()->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
  });
}

void CListCtrl::SetHeaderFont(const CFont* font) {
  QFont f = font->GetQFont();
  UiPost([this, f] {
    if (View()) View()->horizontalHeader()->setFont(f);
  });
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  UiPost([this, item] {
    if (!View() || !m_model) return;
    FlushToView();
    View()->scrollTo(m_model->index(item, 0));
  });
  return TRUE;
}
