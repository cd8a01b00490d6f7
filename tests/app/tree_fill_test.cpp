// A worker fills the tree while the UI thread paints it, as the scan does:
// every item keeps exactly one record, the checks and counts come out right,
// and (in the ThreadSanitizer build of CI) no data race is reported.
//
// The fill runs twice: with the program's Qt dispatcher, and with the platform
// core's queue dispatcher, which the UI thread empties itself. ThreadSanitizer
// judges only the second: Qt is not instrumented, so the hand-over of a posted
// event inside Qt looks like a race to it, while the core queue's mutex and
// condition variable are seen.
#include <QElapsedTimer>
#include <atomic>

#include "platform/core/thread.h"
#include "tests/app/tree_test_util.h"

namespace {

constexpr int kTables = 10000;
constexpr int kIndexEvery = 50;  // every 50th table gets INDEXES with one index
constexpr int kQueries = 100;

struct FillJob {
  CObjectTreeCtrl* tree = nullptr;
  std::vector<HTREEITEM> tables;
  std::vector<HTREEITEM> indexItems;
  HTREEITEM tablesFolder = nullptr;
  HTREEITEM queriesFolder = nullptr;
  std::atomic<int> inserted{0};
};

UINT FillTree(LPVOID param) {
  auto* job = static_cast<FillJob*>(param);
  CObjectTreeCtrl& tree = *job->tree;
  tree.DeleteAllItems();
  job->tablesFolder = tree.InsertItem(u"Tables", 0, 0, TVI_ROOT, TVI_FIRST);
  tree.Expand(job->tablesFolder, TVE_EXPAND);  // painted rows move with every insert
  for (int i = 0; i < kTables; ++i) {
    CString name;
    name.Format(u"Table %d", i);
    HTREEITEM t = tree.InsertItem(name, 0, 0, job->tablesFolder, TVI_FIRST);
    tree.SetCheck(t, TRUE);
    job->tables.push_back(t);
    if (i % kIndexEvery == 0) {
      HTREEITEM folder = tree.InsertItem(u"INDEXES", 0, 0, t, TVI_FIRST);
      job->indexItems.push_back(tree.InsertItem(u"PrimaryKey", 0, 0, folder, TVI_FIRST));
    }
    job->inserted = i + 1;
  }
  job->queriesFolder = tree.InsertItem(u"QUERIES", 0, 0, TVI_ROOT, TVI_FIRST);
  for (int i = 0; i < kQueries; ++i) {
    CString name;
    name.Format(u"Query %d", i);
    tree.SetCheck(tree.InsertItem(name, 0, 0, job->queriesFolder, TVI_FIRST), TRUE);
  }
  return 0;
}

void FillWhilePainting(CObjectTreeCtrl& tree) {
  // A previous content that the worker's DeleteAllItems discards.
  TreeBuilder old(tree);
  old.Build("Tables(a,b),QUERIES(q)");
  tree.SelectItem(old["a"]);

  FillJob job;
  job.tree = &tree;
  CWinThread* worker = AfxBeginThread(&FillTree, &job);
  ASSERT_NE(worker, nullptr);
  int paints = 0;
  QWidget* client = ClientOf(tree);
  while (worker->IsRunning()) {
    PumpMessages();
    QApplication::processEvents();
    client->repaint();
    ++paints;
    // The UI reads records while the worker changes them.
    if (HTREEITEM top = tree.GetFirstVisibleItem()) tree.GetCheck(top);
  }
  worker->WaitForEnd();
  delete worker;
  PumpMessages();  // the worker's last checks were queued without waiting
  QApplication::processEvents();
  client->repaint();
  // How many repaints overlap the fill depends on scheduling; at least one did.
  EXPECT_GE(paints, 1);

  const int indexItems = 2 * int(job.indexItems.size());
  const int expected = 1 + kTables + indexItems + 1 + kQueries;
  EXPECT_EQ(int(tree.GetCount()), expected);
  EXPECT_EQ(tree.GetRecordCount(), expected);
  EXPECT_EQ(tree.GetItemText(old["a"]), CString());  // old items are gone

  // Every table: its record, its check, its place.
  int tablesWithIndexes = 0;
  for (std::size_t i = 0; i < job.tables.size(); ++i) {
    HTREEITEM t = job.tables[i];
    OBJECTTREEDATA rec;
    ASSERT_TRUE(tree.GetItemRecordCopy(t, &rec)) << i;
    ASSERT_TRUE(rec.bChecked || rec.nDescendants > 0) << i;
    ASSERT_EQ(tree.GetParentItem(t), job.tablesFolder) << i;
    if (rec.nDescendants > 0) {
      ++tablesWithIndexes;
      ASSERT_EQ(rec.nDescendants, 2) << i;
      ASSERT_EQ(tree.GetStateImage(t), kStateUnchecked) << i;  // its indexes are unchecked
    } else {
      ASSERT_EQ(tree.GetStateImage(t), kStateChecked) << i;
    }
  }
  EXPECT_EQ(tablesWithIndexes, int(job.indexItems.size()));
  OBJECTTREEDATA folder;
  ASSERT_TRUE(tree.GetItemRecordCopy(job.tablesFolder, &folder));
  EXPECT_EQ(folder.nDescendants, kTables + indexItems);
  EXPECT_EQ(folder.nCheckedDescendants, kTables - int(job.indexItems.size()));
  EXPECT_EQ(tree.GetStateImage(job.tablesFolder), kStatePartial);
  EXPECT_EQ(tree.GetStateImage(job.queriesFolder), kStateChecked);

  // The first table inserted is the last child (TVI_FIRST).
  HTREEITEM last = tree.GetChildItem(job.tablesFolder);
  while (HTREEITEM next = tree.GetNextSiblingItem(last)) last = next;
  EXPECT_EQ(last, job.tables.front());

  // Checking the folder now checks every table and index.
  tree.SetCheck(job.tablesFolder, TRUE);
  EXPECT_TRUE(tree.GetCheck(job.indexItems.back()));
  EXPECT_EQ(tree.GetStateImage(job.tables.front()), kStateChecked);
}

TEST_F(TreeTest, WorkerFillsWhileTheUiPaints) { FillWhilePainting(tree); }

TEST_F(TreeTest, WorkerFillsWhileTheUiPaintsThroughTheCoreQueue) {
  SetUiDispatcher(nullptr);
  FillWhilePainting(tree);
  SetUiDispatcher(GetQtUiDispatcher());
}

}  // namespace
