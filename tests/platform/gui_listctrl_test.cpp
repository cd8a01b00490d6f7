/*
 * Exercises the list control and its row store against the Qt view that shows them. A row store is
 * checked against a plain vector model under thousands of random edits. The control is driven
 * through its cell, column, order and clearing calls and compared, through Shown, with what the
 * view's model reports. ShownList puts a control in an offscreen window so that layout, scrolling
 * and painting happen, and Settle pumps the event loop because the view catches up with the store
 * only when events run. One test fills rows from a worker thread and reads the view on this thread
 * once it has ended.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <atomic>
#include <random>

#include "platform/core/thread.h"
#include "platform/gui/listctrl.h"
#include "platform/gui/listctrl_store.h"
#include "platform/gui/qt_ui.h"
#include "tests/support/drawn_scroll_bar.h"

namespace {

// What the view shows: its row and column counts and the text of each cell.
std::vector<std::vector<QString>> Shown(CListCtrl& list) {
  // Called first so that the model reads the store's current rows rather than what the view last
  // caught up with.
  list.FlushToView();
  QAbstractItemModel* m = list.View()->model();
  std::vector<std::vector<QString>> out;
  for (int r = 0; r < m->rowCount(); ++r) {
    std::vector<QString> row;
    // Each cell is read as the model's display text, so an empty or absent cell comes back as an
    // empty QString.
    for (int c = 0; c < m->columnCount(); ++c) row.push_back(m->data(m->index(r, c)).toString());
    out.push_back(row);
  }
  return out;
}

// Runs the event loop for a while (the view follows the store lazily).
void Settle(int ms = 80) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A list shown on screen (offscreen), so that it lays out and paints.
struct ShownList {
  QWidget window;
  CListCtrl list;
  // The control is created at the window's size and then reparented into the window, so its view
  // fills the window once shown; size defaults to 400 by 200.
  explicit ShownList(UINT style, QSize size = QSize(400, 200)) {
    window.resize(size);
    list.Create(style, RECT{0, 0, size.width(), size.height()}, nullptr, 1);
    list.View()->setParent(&window);
    list.View()->setGeometry(0, 0, size.width(), size.height());
    // Showing the window makes the offscreen platform lay out and paint the view, which the scroll
    // bar, header and indexAt checks rely on.
    window.show();
  }
};

// The store against a plain model of rows of texts.
struct RefRows {
  // Each reference row holds only as many cells as were written to it, so rows may differ in
  // length.
  std::vector<std::vector<std::u16string>> rows;
  std::u16string Cell(std::size_t r, std::size_t c) const {
    // A cell past a row's end, or a row past the last, reads as empty: the answer the store's
    // CellText is compared with for cells it never stored.
    return r < rows.size() && c < rows[r].size() ? rows[r][c] : std::u16string();
  }
};

}  // namespace

TEST(GuiListStore, TextsComeBackUnitForUnitThroughEveryChange) {
  // Texts a damaged file may give: non-ASCII, a pair, lone surrogates at
  // either end, a NUL (the text ends there), the row end's byte value as text.
  const std::u16string texts[] = {u"",          u"x",           u"caf\u00e9 \u4e2d",   u"\U0001F600 pair",
                                  u"\xD800",   u"a\xDC00",    u"\xDBFF\xD800z",     u"\u00ff\u00fe",
                                  u"long text " + std::u16string(300, u'w')};
  ListRowStore store(/*wasteLimit=*/64);  // rewrites itself often
  RefRows ref;
  // The fixed seed makes the same 4000 operations run each time, so the step reported by a failure
  // can be replayed.
  std::mt19937 rng(12345);
  auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
  auto randomRow = [&](ListRowBlob& blob, std::vector<std::u16string>& cells) {
    blob.Clear();
    cells.clear();
    // A row gets 0 to 5 cells, so rows with no cells at all are inserted too.
    const std::size_t n = pick(6);
    for (std::size_t i = 0; i < n; ++i) {
      std::u16string t = texts[pick(std::size(texts))];
      blob.AddCell(t);
      cells.push_back(t);
    }
  };
  ListRowBlob blob;
  std::vector<std::u16string> cells;
  for (int step = 0; step < 4000; ++step) {
    // op picks the edit: 0 inserts at a random place, 1 to 3 append, 4 and 5 set a cell, 6 and 7
    // erase a row, 8 inserts a cell in every row and 9 erases one; an empty store always takes the
    // insert branch.
    const std::size_t op = pick(10);
    if (op < 4 || ref.rows.empty()) {
      randomRow(blob, cells);
      const std::size_t at = op == 0 ? pick(ref.rows.size() + 1) : ref.rows.size();
      store.Insert(at, blob.Encoded());
      ref.rows.insert(ref.rows.begin() + std::ptrdiff_t(at), cells);
    } else if (op < 6) {
      // c goes up to 6, past the 0 to 5 cells a new row may have, so setting a cell beyond a row's
      // end is covered; the reference grows the row with empty cells to match.
      const std::size_t r = pick(ref.rows.size()), c = pick(7);
      const std::u16string t = texts[pick(std::size(texts))];
      store.SetCell(r, c, t);
      if (ref.rows[r].size() <= c) ref.rows[r].resize(c + 1);
      ref.rows[r][c] = t;
    } else if (op < 8) {
      const std::size_t r = pick(ref.rows.size());
      store.Erase(r);
      ref.rows.erase(ref.rows.begin() + std::ptrdiff_t(r));
    } else if (op == 8) {
      const std::size_t c = pick(6);
      // The reference shifts cells only in rows that reach column c; a shorter row reads the same
      // either way, since cells it lacks read as empty.
      store.InsertCellInEveryRow(c);
      for (auto& row : ref.rows)
        if (c < row.size()) row.insert(row.begin() + std::ptrdiff_t(c), std::u16string());
    } else {
      const std::size_t c = pick(6);
      store.EraseCellInEveryRow(c);
      for (auto& row : ref.rows)
        if (c < row.size()) row.erase(row.begin() + std::ptrdiff_t(c));
    }
    ASSERT_EQ(store.RowCount(), ref.rows.size());
    // A full compare costs one read per row and column, so it runs on step 0, every 50th step and
    // each of the last 49 steps.
    if (step % 50 == 0 || step > 3950) {
      std::u16string got;
      for (std::size_t r = 0; r < ref.rows.size(); ++r)
        for (std::size_t c = 0; c < 9; ++c) {
          store.CellText(r, c, got);
          ASSERT_EQ(got, ref.Cell(r, c)) << "step " << step << " row " << r << " cell " << c;
        }
    }
  }
  // The NUL case: a text ends at its first NUL, as a NUL-terminated text is read.
  blob.Clear();
  // The explicit length 5 keeps the NUL and "cd" in the text passed in, so the cut to "ab" is made
  // by the blob or the store, not by the string's constructor.
  blob.AddCell(std::u16string(u"ab\0cd", 5));
  blob.AddCell(u"next");
  store.Insert(0, blob.Encoded());
  std::u16string got;
  store.CellText(0, 0, got);
  EXPECT_EQ(got, u"ab");
  store.CellText(0, 1, got);
  EXPECT_EQ(got, u"next");
  store.Clear();
  EXPECT_EQ(store.RowCount(), 0u);
  // After Clear the store holds no reserved memory at all, not only zero rows.
  EXPECT_EQ(store.MemoryUsage().reservedBytes, 0u);
}

TEST(GuiListCtrl, ARowOfCellsInOneCallIsTheRowMadeCellByCell) {
  CListCtrl a, b;
  for (CListCtrl* g : {&a, &b}) {
    g->Create(LVS_REPORT, RECT{0, 0, 400, 300}, nullptr, 345);
    g->InsertColumn(0, u"A");
    g->InsertColumn(1, u"B");
    g->InsertColumn(2, u"C");
  }
  // Rows of three, three, one and four texts against three columns: the last row's fourth text has
  // no column to go to.
  const std::vector<std::vector<const char16_t*>> rows = {
      {u"1", u"", u"z"}, {u"", u"", u""}, {u"x"}, {u"p", u"q", u"r", u"beyond the last column"}};
  for (const auto& row : rows) {
    ListRowBlob cells;
    for (const char16_t* t : row) cells.AddCell(t);
    const int count = a.GetItemCount();
    // Inserting at 99, past the end, returns the row count before the insert, so the row lands
    // last.
    EXPECT_EQ(a.InsertItem(99, cells), count);
    const int r = b.InsertItem(99, row[0]);
    // b builds the same row with one insert and then a SetItemText per later cell, including the
    // fourth text that has no column.
    for (std::size_t c = 1; c < row.size(); ++c) b.SetItemText(r, int(c), row[c]);
  }
  EXPECT_EQ(Shown(a), Shown(b));
  EXPECT_EQ(a.GetItemText(3, 2), u"r");
  // The text written past the last column is not kept: column 3 reads empty.
  EXPECT_EQ(a.GetItemText(3, 3), u"");
  // A negative index is refused with -1 instead of being clamped like an index past the end.
  EXPECT_EQ(a.InsertItem(-1, u"x"), -1);
}

TEST(GuiListCtrl, ClearingBringsTheViewBackToTheFirstRowAndColumn) {
  ShownList shown(LVS_REPORT);
  CListCtrl& grid = shown.list;
  // Twenty 200-pixel columns and 300 rows are far wider and taller than the 400 by 200 window, so
  // both scroll bars have room to move.
  for (int c = 0; c < 20; ++c) grid.InsertColumn(c, u"Wide", LVCFMT_LEFT, 200, c);
  for (int r = 0; r < 300; ++r) grid.InsertItem(r, u"row");
  Settle();
  QTableView* view = grid.View();
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  // These guards make sure scrolling took place, so the zero values checked after the clear mean a
  // reset.
  ASSERT_GT(view->horizontalScrollBar()->value(), 0);
  ASSERT_GT(view->verticalScrollBar()->value(), 0);
  // The next listing: rows and columns cleared, a narrower table listed.
  grid.DeleteAllItems();
  while (grid.GetColumnCount() > 0) grid.DeleteColumn(0);
  // Eight 200-pixel columns and 300 rows still overflow the window, so a zero value below is not
  // just a bar with no range.
  for (int c = 0; c < 8; ++c) grid.InsertColumn(c, u"Next", LVCFMT_LEFT, 200, c);
  for (int r = 0; r < 300; ++r) grid.InsertItem(r, u"next");
  Settle();
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  // The cell at the viewport's top-left corner must be row 0, column 0.
  EXPECT_EQ(view->indexAt(QPoint(5, 5)), view->model()->index(0, 0));
}

TEST(GuiListCtrl, ColumnOrderShowsAColumnFirstWithoutMovingItsCells) {
  ShownList shown(LVS_REPORT, QSize(600, 200));
  CListCtrl& grid = shown.list;
  // Column 2 is headed Mark and gets the only text set in it, "m", so where it is shown can be
  // told from the cell under a point.
  for (int c = 0; c < 3; ++c) grid.InsertColumn(c, c == 2 ? u"Mark" : u"Col", LVCFMT_LEFT, 100, c);
  grid.InsertItem(0, u"a");
  grid.SetItemText(0, 2, u"m");
  const int order[] = {2, 0, 1};
  EXPECT_TRUE(grid.SetColumnOrderArray(3, order));
  const int bad[] = {0, 0, 1};
  // An order that names a column twice is refused.
  EXPECT_FALSE(grid.SetColumnOrderArray(3, bad));
  // A count of 2 for three columns is refused.
  EXPECT_FALSE(grid.SetColumnOrderArray(2, order));
  int got[3] = {};
  // The order read back is the accepted one, so the two refusals left it unchanged.
  EXPECT_TRUE(grid.GetColumnOrderArray(got, 3));
  EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(order, order + 3));
  Settle();
  QTableView* view = grid.View();
  // At x = 5 the header shows logical column 2 first, while GetItemText(0, 2) below still finds
  // "m" under its own index.
  EXPECT_EQ(view->horizontalHeader()->logicalIndexAt(5), 2);
  EXPECT_EQ(view->indexAt(QPoint(5, 5)).data().toString(), QString("m"));
  EXPECT_EQ(grid.GetItemText(0, 2), u"m");
  // A column inserted brings back the columns' own order.
  grid.InsertColumn(3, u"More");
  Settle();
  // After the insert, the leftmost column shown is logical column 0 again.
  EXPECT_EQ(view->horizontalHeader()->logicalIndexAt(5), 0);
}

TEST(GuiListCtrl, AFollowingListKeepsItsLastItemInViewUnlessScrolledUp) {
  ShownList shown(LVS_REPORT | LVS_NOCOLUMNHEADER);
  CListCtrl& log = shown.list;
  log.InsertColumn(0, u"", LVCFMT_LEFT, 1500);
  log.SetFollowLastItem(TRUE);
  QTableView* view = log.View();
  // Looks 3 pixels above the viewport's bottom edge, so a last row that is only partly shown still
  // counts as shown.
  auto lastShown = [&] {
    return view->indexAt(QPoint(5, view->viewport()->height() - 3)).row() == log.GetItemCount() - 1;
  };
  for (int i = 0; i < 60; ++i) {
    CString line;
    line.Format(u"line %d", i);
    log.InsertItem(log.GetItemCount(), line);
    // Settling after every seventh line lets the view catch up while rows still arrive, so
    // following is checked mid-stream as well as at the end.
    if (i % 7 == 0) Settle(35);
  }
  Settle();
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_TRUE(lastShown());
  EXPECT_EQ(bar->value(), bar->maximum());
  // Scrolled up: new lines leave the view where the user put it.
  bar->setValue(3);
  log.InsertItem(log.GetItemCount(), u"one more");
  Settle();
  EXPECT_EQ(bar->value(), 3);
  // Back at the end: it follows again.
  bar->setValue(bar->maximum());
  log.InsertItem(log.GetItemCount(), u"and another");
  Settle();
  EXPECT_TRUE(lastShown());
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(GuiListCtrl, ScrollBarsDrawOneThumbWhereTheViewIs) {
  // The program's pale palette, which made the groove read as the thumb.
  QPalette old = QApplication::palette();
  QPalette p = old;
  p.setColor(QPalette::Window, QColor(0xE4, 0xEC, 0xF7));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Button, QColor(0xDA, 0xE5, 0xF3));
  p.setColor(QPalette::Dark, QColor(0x8D, 0xA2, 0xC0));
  QApplication::setPalette(p);
  {
    ShownList shown(LVS_REPORT, QSize(300, 200));
    CListCtrl& grid = shown.list;
    for (int c = 0; c < 6; ++c) grid.InsertColumn(c, u"C", LVCFMT_LEFT, 200, c);
    for (int r = 0; r < 200; ++r) grid.InsertItem(r, u"row");
    Settle();
    for (QScrollBar* bar : {grid.View()->verticalScrollBar(), grid.View()->horizontalScrollBar()}) {
      // Each bar is checked at its start, middle and end, so a thumb drawn at a fixed place would
      // fail at least one of them.
      for (int value : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        EXPECT_TRUE(OneDarkThumbAtTheHandle(DrawBar(bar)));
      }
    }
  }
  // The palette is application-wide, so it is put back after the scoped list is gone and later
  // tests see the old colours.
  QApplication::setPalette(old);
}

TEST(GuiListCtrl, ColumnsShiftCellsAndClearingDeletesEveryColumn) {
  CListCtrl grid;
  grid.Create(LVS_REPORT, RECT{0, 0, 400, 300}, nullptr, 345);
  grid.InsertColumn(0, u"", LVCFMT_LEFT, 1500);  // the grid's start column
  // Table columns go in front of it, as the record listing inserts them.
  grid.InsertColumn(0, u"Id", LVCFMT_LEFT, 200, 0);
  grid.InsertColumn(1, u"Name", LVCFMT_LEFT, 200, 1);
  EXPECT_EQ(grid.GetColumnCount(), 3);
  // The start column, inserted first, has been pushed to index 2 by the two columns inserted at 0
  // and 1.
  EXPECT_EQ(grid.GetColumnHeading(2), u"");
  EXPECT_EQ(grid.InsertItem(5, u"1"), 0);  // clamped to the end
  EXPECT_TRUE(grid.SetItemText(0, 1, u"Alice"));
  EXPECT_TRUE(grid.SetItemText(0, 2, u"x"));
  EXPECT_FALSE(grid.SetItemText(0, 3, u"Deleted Record"));  // no such column
  EXPECT_FALSE(grid.SetItemText(1, 0, u"no row"));
  // Inserting at 0 puts the new row first and moves "1" with its cells to row 1, as the Shown
  // comparison confirms.
  EXPECT_EQ(grid.InsertItem(0, u"0"), 0);
  EXPECT_EQ(Shown(grid), (std::vector<std::vector<QString>>{{"0", "", ""}, {"1", "Alice", "x"}}));
  EXPECT_EQ(grid.View()->model()->headerData(1, Qt::Horizontal).toString(), QString("Name"));

  // Inserting a column in the middle moves the later cells right.
  grid.InsertColumn(1, u"Mid");
  // Alice moved from column 1 to 2; the new column 1 reads empty.
  EXPECT_EQ(grid.GetItemText(1, 2), u"Alice");
  EXPECT_EQ(grid.GetItemText(1, 1), u"");

  // Clearing: all rows, then column 0 n times; more than exist is harmless.
  EXPECT_TRUE(grid.DeleteAllItems());
  for (int i = 0; i < 10; ++i) grid.DeleteColumn(0);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  EXPECT_EQ(grid.GetItemCount(), 0);
  EXPECT_TRUE(Shown(grid).empty());
  // Reading a cell of an empty control gives an empty text instead of failing.
  EXPECT_EQ(grid.GetItemText(0, 0), u"");
}

TEST(GuiListCtrl, WorkerFillsManyRowsWithoutWaitingAndTheViewFollows) {
  CListCtrl grid;
  grid.Create(LVS_REPORT, RECT{0, 0, 400, 300}, nullptr, 345);
  grid.InsertColumn(0, u"A");
  grid.InsertColumn(1, u"B");
  struct Ctx {
    CListCtrl* grid;
    // Written from the worker, so it is atomic; it is read only after the thread has ended.
    std::atomic<int> badIndex{0};
  } ctx{&grid};
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* c = static_cast<Ctx*>(p);
        int r = 0;
        for (int i = 0; i < 100000; ++i) {
          CString text;
          text.Format(u"%d", i);
          // InsertItem must answer with r, the index asked for; any other answer is counted and
          // checked once the worker has ended.
          if (c->grid->InsertItem(r, text) != r) c->badIndex++;
          c->grid->SetItemText(r, 1, i % 7 == 0 ? u"" : u"b");
          // Rows whose cells are all empty go again, as the listing removes them.
          if (i % 7 == 0 && i % 2 == 0) c->grid->DeleteItem(r);
          else ++r;
        }
        return 0;
      },
      &ctx);
  // The control is read only after WaitForEnd returns, so every insert and delete of the worker
  // has been made.
  t->WaitForEnd();
  delete t;
  EXPECT_EQ(ctx.badIndex.load(), 0);
  // Rows deleted are those whose i is a multiple of 14: 0, 14, ..., 99988, that is 100000 / 14 + 1
  // = 7143 rows, leaving 92857.
  int expected = 100000 - (100000 / 14 + 1);
  EXPECT_EQ(grid.GetItemCount(), expected);
  auto shown = Shown(grid);
  ASSERT_EQ(int(shown.size()), expected);
  // The view's rows are the store's rows, in order.
  int r = 0;
  for (int i = 0; i < 100000; ++i) {
    if (i % 7 == 0 && i % 2 == 0) continue;
    // Row r must hold the r-th surviving i, so the rows are in insertion order with none lost or
    // doubled.
    ASSERT_EQ(shown[std::size_t(r)][0], QString::number(i));
    ++r;
  }
}
