#include "platform/gui/listctrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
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
  std::vector<int> order;  // shown order of the columns; empty: their own order
  ListRowStore rows;
  // Changes the view has not seen: the first row index whose structure changed
  // (INT_MAX for none), a column change, cell changes, a return to the first
  // row and column, and whether a refresh is queued.
  int dirtyFrom = INT_MAX;
  bool columnsDirty = false;
  bool cellsDirty = false;
  bool scrollHome = false;
  bool refreshQueued = false;
  bool followLast = false;

  // REQUIRES: mutex held. structuralFrom: -1 columns, INT_MAX cells only, else
  // the first row whose place changed. True when the caller must queue a refresh.
  bool MarkChanged(int structuralFrom) {
    if (structuralFrom == -1) columnsDirty = true;
    else if (structuralFrom == INT_MAX) cellsDirty = true;
    else dirtyFrom = std::min(dirtyFrom, structuralFrom);
    if (refreshQueued) return false;
    refreshQueued = true;
    return true;
  }
  int RowCount() const { return int(std::min<std::size_t>(rows.RowCount(), INT_MAX)); }
};

namespace {

// Fusion draws a scroll bar's handle lighter than its groove. With this
// program's pale palette the groove reads as the thumb: at the top while the
// view shows its end, and as two thumbs around a handle in the middle. The
// list control's bars draw a pale groove and a darker handle where the view is.
class ListScrollBarStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;

  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    QProxyStyle::drawComplexControl(cc, opt, p, w);  // frame and arrows
    if (cc != CC_ScrollBar || !bar) return;
    const QRect groove = subControlRect(cc, opt, SC_ScrollBarGroove, w);
    const QRect handle = subControlRect(cc, opt, SC_ScrollBarSlider, w);
    p->save();
    p->fillRect(groove, opt->palette.color(QPalette::Base).darker(103));
    if (bar->maximum > bar->minimum && handle.isValid()) {
      QColor fill = opt->palette.color(QPalette::Dark);
      const bool onHandle = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
      if (onHandle && (opt->state & State_Sunken)) fill = fill.darker(125);
      else if (onHandle && (opt->state & State_MouseOver)) fill = fill.darker(112);
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(fill.darker(130));
      p->setBrush(fill);
      p->drawRoundedRect(QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
    p->restore();
  }
};

// One style for every list control's scroll bars, made on the UI thread over
// the application's style of that moment; it lives as long as the process.
QStyle* ScrollBarStyle() {
  static QStyle* style = new ListScrollBarStyle(QStyleFactory::create(QApplication::style()->name()));
  return style;
}

}  // namespace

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
    if (index.row() < 0 || index.column() < 0) return QString();
    {
      // The store may already be ahead of the view: it checks the bounds.
      std::lock_guard<std::mutex> lock(m_store->mutex);
      m_store->rows.CellText(std::size_t(index.row()), std::size_t(index.column()), m_text);
    }
    return QString::fromUtf16(m_text.data(), qsizetype(m_text.size()));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= int(m_columns.size())) return {};
    return m_columns[std::size_t(section)].heading;
  }

  // UI thread: brings the view up to the store.
  void Sync(QTableView* view) {
    int n, from;
    bool columnsDirty, cellsDirty, scrollHome, followLast;
    std::vector<ListStore::Column> columns;
    std::vector<int> order;
    {
      std::lock_guard<std::mutex> lock(m_store->mutex);
      n = m_store->RowCount();
      from = m_store->dirtyFrom;
      columnsDirty = m_store->columnsDirty;
      cellsDirty = m_store->cellsDirty;
      scrollHome = m_store->scrollHome;
      followLast = m_store->followLast;
      if (columnsDirty) {
        columns = m_store->columns;
        order = m_store->order;
      }
      m_store->dirtyFrom = INT_MAX;
      m_store->columnsDirty = m_store->cellsDirty = m_store->scrollHome = m_store->refreshQueued = false;
    }
    // The view follows the last item only when it showed the end before; a
    // cleared list shows its end, so the rows that follow it are followed too.
    QScrollBar* vbar = view ? view->verticalScrollBar() : nullptr;
    const bool keepEnd = followLast && vbar && (scrollHome || vbar->value() >= vbar->maximum());
    const int before = m_rows;
    if (columnsDirty) {
      beginResetModel();
      m_columns = std::move(columns);
      m_rows = n;
      endResetModel();
      if (view) {
        for (std::size_t c = 0; c < m_columns.size(); ++c) view->setColumnWidth(int(c), m_columns[c].width);
        QHeaderView* header = view->horizontalHeader();
        // The header keeps moved sections across a reset: put each in place.
        for (std::size_t v = 0; v < m_columns.size(); ++v) {
          const int logical = v < order.size() ? order[v] : int(v);
          const int from = header->visualIndex(logical);
          if (from >= 0 && from != int(v)) header->moveSection(from, int(v));
        }
      }
    } else {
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
    if (!view) return;
    if (scrollHome) {
      view->scrollToTop();
      view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    }
    // Rows from `from` on are new even where the count did not grow.
    if (keepEnd && m_rows > std::min(before, from)) view->scrollToBottom();
  }

private:
  std::shared_ptr<ListStore> m_store;
  std::vector<ListStore::Column> m_columns;
  int m_rows = 0;
  mutable std::u16string m_text;  // the cell being painted (UI thread)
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
  view->verticalScrollBar()->setStyle(ScrollBarStyle());
  view->horizontalScrollBar()->setStyle(ScrollBarStyle());
  view->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // A list that follows its last item keeps its end in view when the range
  // grows for another reason than new rows (a smaller pane, a horizontal bar
  // that appears), as long as the user has not scrolled away from the end.
  QScrollBar* vbar = view->verticalScrollBar();
  auto atEnd = std::make_shared<bool>(true);
  QObject::connect(vbar, &QScrollBar::valueChanged, view,
                   [vbar, atEnd](int value) { *atEnd = value >= vbar->maximum(); });
  QObject::connect(vbar, &QScrollBar::rangeChanged, view, [vbar, atEnd, store = m_store](int, int max) {
    bool follow;
    {
      std::lock_guard<std::mutex> lock(store->mutex);
      follow = store->followLast;
    }
    if (follow && *atEnd) vbar->setValue(max);
  });
  AttachWidget(view);
  return TRUE;
}

QTableView* CListCtrl::View() const { return static_cast<QTableView*>(GetWidget()); }

void CListCtrl::FlushToView() {
  if (m_model) m_model->Sync(View());
}

// Called with the store's mutex released, after MarkChanged asked for it.
// Queues one refresh for all changes made until it runs; on the UI thread too,
// so a burst of calls repaints once.
void CListCtrl::QueueRefresh() {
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
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    std::size_t at = std::min(std::size_t(col), m_store->columns.size());
    m_store->columns.insert(m_store->columns.begin() + at, ListStore::Column{ToQString(heading), format, width < 0 ? 100 : width});
    m_store->rows.InsertCellInEveryRow(at);
    m_store->order.clear();
    col = int(at);
    queue = m_store->MarkChanged(-1);
  }
  if (queue) QueueRefresh();
  return col;
}

BOOL CListCtrl::DeleteColumn(int col) {
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (col < 0 || std::size_t(col) >= m_store->columns.size()) return FALSE;
    m_store->columns.erase(m_store->columns.begin() + col);
    m_store->rows.EraseCellInEveryRow(std::size_t(col));
    m_store->order.clear();
    queue = m_store->MarkChanged(-1);
  }
  if (queue) QueueRefresh();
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

BOOL CListCtrl::SetColumnOrderArray(int count, const int* order) {
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    const std::size_t n = m_store->columns.size();
    if (!order || count < 0 || std::size_t(count) != n) return FALSE;
    std::vector<bool> seen(n, false);
    for (int i = 0; i < count; ++i) {
      if (order[i] < 0 || std::size_t(order[i]) >= n || seen[std::size_t(order[i])]) return FALSE;
      seen[std::size_t(order[i])] = true;
    }
    m_store->order.assign(order, order + count);
    queue = m_store->MarkChanged(-1);
  }
  if (queue) QueueRefresh();
  return TRUE;
}

BOOL CListCtrl::GetColumnOrderArray(int* order, int count) const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  const std::size_t n = m_store->columns.size();
  if (!order || count < 0 || std::size_t(count) < n) return FALSE;
  for (std::size_t i = 0; i < n; ++i) order[i] = m_store->order.empty() ? int(i) : m_store->order[i];
  return TRUE;
}

void CListCtrl::SetFollowLastItem(BOOL follow) {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  m_store->followLast = follow != FALSE;
}

ListRowStore::Usage CListCtrl::GetStoreUsage() const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  return m_store->rows.MemoryUsage();
}

int CListCtrl::InsertItem(int item, ListRowBlob& cells) {
  if (item < 0) return -1;
  int at;
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    // Cell 0 exists even without columns; other cells need their column.
    const std::size_t keep = std::max<std::size_t>(m_store->columns.size(), 1);
    at = int(std::min<std::size_t>(std::size_t(item), m_store->rows.RowCount()));
    m_store->rows.Insert(std::size_t(at), cells.Encoded(keep));
    queue = m_store->MarkChanged(at);
  }
  if (queue) QueueRefresh();
  return at;
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
  if (item < 0) return -1;
  ListRowBlob row;
  row.AddCell(text ? std::u16string_view(text) : std::u16string_view());
  return InsertItem(item, row);
}

int CListCtrl::InsertItem(const LVITEM* item) {
  if (!item) return -1;
  return InsertItem(item->iItem, (item->mask & LVIF_TEXT) ? item->pszText : u"");
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT, UINT, int, LPARAM) {
  return InsertItem(item, (mask & LVIF_TEXT) ? text : u"");
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  const std::u16string_view t = text ? std::u16string_view(text) : std::u16string_view();
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (item < 0 || std::size_t(item) >= m_store->rows.RowCount()) return FALSE;
    // Cell 0 exists even without columns; other cells need their column.
    if (subItem < 0 || (subItem > 0 && std::size_t(subItem) >= m_store->columns.size())) return FALSE;
    m_store->rows.SetCell(std::size_t(item), std::size_t(subItem), t);
    queue = m_store->MarkChanged(INT_MAX);
  }
  if (queue) QueueRefresh();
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
  CString out;
  if (item < 0 || subItem < 0) return out;
  std::lock_guard<std::mutex> lock(m_store->mutex);
  m_store->rows.CellText(std::size_t(item), std::size_t(subItem), out.str());
  return out;
}

int CListCtrl::GetItemCount() const {
  std::lock_guard<std::mutex> lock(m_store->mutex);
  return m_store->RowCount();
}

BOOL CListCtrl::DeleteItem(int item) {
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    if (item < 0 || std::size_t(item) >= m_store->rows.RowCount()) return FALSE;
    m_store->rows.Erase(std::size_t(item));
    queue = m_store->MarkChanged(item);
  }
  if (queue) QueueRefresh();
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  bool queue;
  {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    m_store->rows.Clear();  // gives the memory back to the system
    m_store->scrollHome = true;
    queue = m_store->MarkChanged(0);
  }
  if (queue) QueueRefresh();
  return TRUE;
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
