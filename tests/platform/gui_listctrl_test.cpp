#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <atomic>

#include "platform/core/thread.h"
#include "platform/gui/listctrl.h"
#include "platform/gui/qt_ui.h"

namespace {

// What the view shows: its row and column counts and the text of each cell.
std::vector<std::vector<QString>> Shown(CListCtrl& list) {
  list.FlushToView();
  QAbstractItemModel* m = list.View()->model();
  std::vector<std::vector<QString>> out;
  for (int r = 0; r < m->rowCount(); ++r) {
    std::vector<QString> row;
    for (int c = 0; c < m->columnCount(); ++c) row.push_back(m->data(m->index(r, c)).toString());
    out.push_back(row);
  }
  return out;
}

}  // namespace

TEST(GuiListCtrl, ColumnsShiftCellsAndClearingDeletesEveryColumn) {
  CListCtrl grid;
  grid.Create(LVS_REPORT, RECT{0, 0, 400, 300}, nullptr, 345);
  grid.InsertColumn(0, u"", LVCFMT_LEFT, 1500);  // the grid's start column
  // Table columns go in front of it, as the record listing inserts them.
  grid.InsertColumn(0, u"Id", LVCFMT_LEFT, 200, 0);
  grid.InsertColumn(1, u"Name", LVCFMT_LEFT, 200, 1);
  EXPECT_EQ(grid.GetColumnCount(), 3);
  EXPECT_EQ(grid.GetColumnHeading(2), u"");
  EXPECT_EQ(grid.InsertItem(5, u"1"), 0);  // clamped to the end
  EXPECT_TRUE(grid.SetItemText(0, 1, u"Alice"));
  EXPECT_TRUE(grid.SetItemText(0, 2, u"x"));
  EXPECT_FALSE(grid.SetItemText(0, 3, u"Deleted Record"));  // no such column
  EXPECT_FALSE(grid.SetItemText(1, 0, u"no row"));
  EXPECT_EQ(grid.InsertItem(0, u"0"), 0);
  EXPECT_EQ(Shown(grid), (std::vector<std::vector<QString>>{{"0", "", ""}, {"1", "Alice", "x"}}));
  EXPECT_EQ(grid.View()->model()->headerData(1, Qt::Horizontal).toString(), QString("Name"));

  // Inserting a column in the middle moves the later cells right.
  grid.InsertColumn(1, u"Mid");
  EXPECT_EQ(grid.GetItemText(1, 2), u"Alice");
  EXPECT_EQ(grid.GetItemText(1, 1), u"");

  // Clearing: all rows, then column 0 n times; more than exist is harmless.
  EXPECT_TRUE(grid.DeleteAllItems());
  for (int i = 0; i < 10; ++i) grid.DeleteColumn(0);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  EXPECT_EQ(grid.GetItemCount(), 0);
  EXPECT_TRUE(Shown(grid).empty());
  EXPECT_EQ(grid.GetItemText(0, 0), u"");
}

TEST(GuiListCtrl, WorkerFillsManyRowsWithoutWaitingAndTheViewFollows) {
  CListCtrl grid;
  grid.Create(LVS_REPORT, RECT{0, 0, 400, 300}, nullptr, 345);
  grid.InsertColumn(0, u"A");
  grid.InsertColumn(1, u"B");
  struct Ctx {
    CListCtrl* grid;
    std::atomic<int> badIndex{0};
  } ctx{&grid};
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* c = static_cast<Ctx*>(p);
        int r = 0;
        for (int i = 0; i < 100000; ++i) {
          CString text;
          text.Format(u"%d", i);
          if (c->grid->InsertItem(r, text) != r) c->badIndex++;
          c->grid->SetItemText(r, 1, i % 7 == 0 ? u"" : u"b");
          // Rows whose cells are all empty go again, as the listing removes them.
          if (i % 7 == 0 && i % 2 == 0) c->grid->DeleteItem(r);
          else ++r;
        }
        return 0;
      },
      &ctx);
  t->WaitForEnd();
  delete t;
  EXPECT_EQ(ctx.badIndex.load(), 0);
  int expected = 100000 - (100000 / 14 + 1);
  EXPECT_EQ(grid.GetItemCount(), expected);
  auto shown = Shown(grid);
  ASSERT_EQ(int(shown.size()), expected);
  // The view's rows are the store's rows, in order.
  int r = 0;
  for (int i = 0; i < 100000; ++i) {
    if (i % 7 == 0 && i % 2 == 0) continue;
    ASSERT_EQ(shown[std::size_t(r)][0], QString::number(i));
    ++r;
  }
}
