// Stop while the scan or a listing runs, and Open or close right after Stop
// while the worker still ends: no crash and no use of a discarded engine
// (these run under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include "app/velmora_app.h"
#include "platform/gui/listctrl.h"
#include "tests/app/app_harness.h"
#include "tests/app/tree_test_util.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"

namespace {

const char16_t* const kDone = u"Scanning process completed for the selected file.";

struct BigTable {
  std::string path;
  CString name;
  long long rows = 0;
};

// A copy of a corpus file whose largest table has about 300,000 rows.
const BigTable& Big() {
  static BigTable big = [] {
    BigTable b;
    int page = 0;
    b.path = MakeRepeatedDataFile("jet4/jackcess-compIndexTestV2000.mdb", "stop-big.mdb", 600, &page);
    b.name = u"Table1";
    b.rows = 512LL * 601;
    return b;
  }();
  return big;
}

HTREEITEM TableItem(ScanDriver& d, const CString& name) {
  for (const TreeRow& t : d.ChildrenOf(u"Tables"))
    if (t.text == name) return t.item;
  return nullptr;
}

TEST(Stop, DuringAListingTheRowsSoFarAreReported) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_TRUE(d.Open(Big().path, ScanSettings{}));
  HTREEITEM item = TableItem(d, Big().name);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(d.Click(item, /*wait=*/false), 1);
  d.Stop();
  EXPECT_FALSE(theApp.IsScanRunning());  // Stop clears the busy flag at once
  ASSERT_TRUE(d.WaitIdle());
  const int n = d.GridRowCount();
  EXPECT_LT(n, Big().rows);
  // The count is what was listed before the stop, and says so.
  CString line;
  line.Format(u"%s[%d]%s", Big().name.GetString(), n, u" records found before the listing was stopped.");
  EXPECT_EQ(d.Log().back(), line);
  CString stopped;
  stopped.Format(u"%s [stopped after %d records]", Big().name.GetString(), n);
  EXPECT_EQ(d.Caption(), stopped);
  // A further click is accepted and lists the whole table.
  d.Click(item);
  EXPECT_EQ(d.GridRowCount(), Big().rows);
  CString caption;
  caption.Format(u"%s [%d]", Big().name.GetString(), int(Big().rows));
  EXPECT_EQ(d.Caption(), caption);
  line.Format(u"%s[%d]%s", Big().name.GetString(), int(Big().rows), u" records found.");
  EXPECT_EQ(d.Log().back(), line);
}

// Stop sets the stop flag after it has cleared the busy flag: a listing that
// passed its busy test just before meets the stop in the page search, which
// then finds no further page. That walk was stopped, not completed.
TEST(Stop, AListingThatMeetsStopInItsPageSearchWasStopped) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2000.mdb"), ScanSettings{}));
  const std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_FALSE(tables.empty());
  d.Click(tables[0].item);
  CMainFrame* frame = d.Frame();
  ASSERT_TRUE(frame->m_bListingComplete);
  theApp.SetScanRunning(TRUE);
  frame->m_bStopRequested = 1;
  frame->FillRecordList();
  EXPECT_FALSE(frame->m_bListingComplete);
  frame->m_bStopRequested = 0;
  theApp.SetScanRunning(FALSE);
}

TEST(Stop, DuringAScanTheLogAndTheBoxSayTheScanWasStopped) {
  ScanDriver d(ScanDriver::Start());
  Boxes().Clear();
  ASSERT_TRUE(d.StartOpen(Big().path, ScanSettings{}));
  d.Stop();
  ASSERT_TRUE(d.WaitIdle());
  const CString stopped =
      u"Scanning process stopped for the selected file: the Folder List shows only what was found before the stop.";
  const std::vector<CString> log = d.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.back(), stopped);
  EXPECT_EQ(log[log.size() - 2], u"Listing relationships...");
  // Neither "completed" nor "no table found": the scan did not reach the end.
  for (const CString& line : log) {
    EXPECT_NE(line, kDone);
    EXPECT_NE(line, u"No table found in the selected file.");
  }
  ASSERT_FALSE(Boxes().Texts().empty());
  EXPECT_EQ(Boxes().Texts().back(), stopped);
  // The next scan that runs to its end says so again.
  ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2000.mdb"), ScanSettings{}));
  EXPECT_EQ(d.Log().back(), kDone);
  EXPECT_EQ(Boxes().Texts().back(), kDone);
}

TEST(Stop, OpenRightAfterStopWhileTheWorkerRuns) {
  ScanDriver d(ScanDriver::Start());
  for (int round = 0; round < 3; ++round) {
    // Stopped scan, then at once the next Open.
    ASSERT_TRUE(d.StartOpen(Big().path, ScanSettings{round % 2 + 1, 0, true, false}));
    d.Stop();
    ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2000.mdb"), ScanSettings{}));
    EXPECT_EQ(d.Log().back(), kDone);
    EXPECT_EQ(d.ChildrenOf(u"Tables").size(), 3u);
    // Stopped listing, then at once the next Open.
    ASSERT_TRUE(d.Open(Big().path, ScanSettings{}));
    HTREEITEM item = TableItem(d, Big().name);
    ASSERT_NE(item, nullptr);
    d.Click(item, /*wait=*/false);
    d.Stop();
    ASSERT_TRUE(d.Open(CorpusPath("jet3/jackcess-indexTestV1997.mdb"), ScanSettings{}));
    EXPECT_EQ(d.Log().back(), kDone);
    EXPECT_EQ(d.GridRowCount(), 0);
  }
}

TEST(Stop, CloseRightAfterStopThenOpenAgain) {
  ScanDriver d(ScanDriver::Start());
  CMainFrame* frame = d.Frame();
  ASSERT_TRUE(d.Open(Big().path, ScanSettings{}));
  HTREEITEM item = TableItem(d, Big().name);
  ASSERT_NE(item, nullptr);
  d.Click(item, /*wait=*/false);
  d.Stop();
  Boxes().Answer(IDYES);
  frame->OnClose();
  EXPECT_EQ(frame->m_pEngine, nullptr);
  EXPECT_TRUE(frame->m_vecRelationItems.empty());
  EXPECT_FALSE(frame->IsWorkerAlive());
  EXPECT_EQ(d.Log().back(), u"Application has been closed.");
  // Closing ends the message loop (and marks every later loop to end); here
  // the frame lives on, so one short run of the application's loop clears that
  // before the next Open.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2007.accdb"), ScanSettings{}));
  EXPECT_EQ(d.Log().back(), kDone);
}

TEST(Clicks, WhileAJobRunsAClickIsRefused) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_TRUE(d.Open(Big().path, ScanSettings{}));
  HTREEITEM item = TableItem(d, Big().name);
  d.Click(item, /*wait=*/false);
  const CString caption = d.Caption();
  Boxes().Clear();
  EXPECT_EQ(d.Click(item, /*wait=*/false), 0);
  if (theApp.IsScanRunning() || !Boxes().Texts().empty()) {
    EXPECT_EQ(Boxes().Texts().back(), u"Please stop the running process to continue the next process.");
  }
  d.WaitIdle();
}

// A label click with the mouse that is refused because a job runs leaves the
// tree's selection on the table the grid shows: with the busy flag held, and
// while a listing really runs.
TEST(Clicks, ARefusedClickLeavesTheSelectionWhereItWas) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2000.mdb"), ScanSettings{}));
  CObjectTreeCtrl& tree = *d.Frame()->m_pObjectTree;
  const std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_GE(tables.size(), 2u);
  const HTREEITEM shown = tables[0].item, other = tables[1].item;
  auto expectSelected = [&](HTREEITEM item) {
    EXPECT_EQ(tree.GetSelectedItem(), item);
    EXPECT_EQ(tree.GetDropHilightItem(), item);
    EXPECT_TRUE(tree.GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED);
    EXPECT_FALSE(tree.GetItemState(other, TVIS_SELECTED) & TVIS_SELECTED);
  };
  Click(tree, PointOn(tree, shown, TVHT_ONITEMLABEL));
  d.WaitIdle();
  const int rows = d.GridRowCount();
  expectSelected(shown);
  EXPECT_EQ(d.Caption(), tables[0].text + u" [" + CString(std::to_string(rows).c_str()) + u"]");

  Boxes().Clear();
  theApp.SetScanRunning(TRUE);
  Click(tree, PointOn(tree, other, TVHT_ONITEMLABEL));
  theApp.SetScanRunning(FALSE);
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Please stop the running process to continue the next process."});
  expectSelected(shown);
  EXPECT_EQ(d.GridRowCount(), rows);
  // The roots too: a refused click on "Tables" leaves the table selected.
  Boxes().Clear();
  theApp.SetScanRunning(TRUE);
  Click(tree, PointOn(tree, d.Tree().front().item, TVHT_ONITEMLABEL));
  theApp.SetScanRunning(FALSE);
  EXPECT_EQ(Boxes().Texts().size(), 1u);
  expectSelected(shown);
  // Nothing was selected before: nothing is after.
  CTreeCtrl& plain = tree;
  plain.Select(nullptr, TVGN_CARET);
  plain.SelectDropTarget(nullptr);
  plain.SetItemState(shown, 0, TVIS_SELECTED);
  theApp.SetScanRunning(TRUE);
  Click(tree, PointOn(tree, other, TVHT_ONITEMLABEL));
  theApp.SetScanRunning(FALSE);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
  EXPECT_FALSE(tree.GetItemState(other, TVIS_SELECTED) & TVIS_SELECTED);

  // A listing that runs: the click on another table is refused, the selection
  // stays on the table being listed.
  ASSERT_TRUE(d.Open(Big().path, ScanSettings{}));
  const HTREEITEM big = TableItem(d, Big().name);
  HTREEITEM root = d.Tree().front().item;
  ASSERT_NE(big, nullptr);
  Click(tree, PointOn(tree, big, TVHT_ONITEMLABEL));
  Boxes().Clear();
  const bool running = theApp.IsScanRunning();
  Click(tree, PointOn(tree, root, TVHT_ONITEMLABEL));
  if (running) {
    EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Please stop the running process to continue the next process."});
    EXPECT_EQ(tree.GetSelectedItem(), big);
    EXPECT_EQ(tree.GetDropHilightItem(), big);
    EXPECT_FALSE(tree.GetItemState(root, TVIS_SELECTED) & TVIS_SELECTED);
  }
  d.WaitIdle();
}

// jackcess-delTestV2000.mdb with its live row "v, u" flagged deleted (the
// file's own deleted row has no bytes: no row).
std::string WithADeletedRow(const std::string& name) {
  const std::string path = CopyToTemp("jet4/jackcess-delTestV2000.mdb", name);
  Damage(path, 31 * 4096 + 14 + 2 * 2 + 1, 1, 0x4F);  // row 2's entry 0x0FE2 -> 0x4FE2
  return path;
}

TEST(Clicks, RootsIndexNodesAndDeletedRows) {
  ScanDriver d(ScanDriver::Start());
  ScanSettings s;
  ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2000.mdb"), s));
  // A table click lists it; then a root click only shows its text and the grid.
  HTREEITEM table = TableItem(d, u"Table1");
  d.Click(table);
  EXPECT_EQ(d.GridRowCount(), 4);
  EXPECT_EQ(d.GridHeaders().size(), std::size_t(d.Frame()->LoadedColumnCount(4)));
  EXPECT_EQ(d.Caption(), u"Table1 [4]");
  for (const TreeRow& l : d.Tree()) {
    if (l.depth == 0 || l.text == u"INDEXES" || l.depth >= 3) {
      EXPECT_EQ(d.Click(l.item), 0) << l.text.ToUtf8();
      EXPECT_EQ(d.Caption(), l.text);
      EXPECT_EQ(d.GridRowCount(), 4) << "the grid is not cleared";
      EXPECT_FALSE(theApp.IsScanRunning());
    }
  }
  // Deleted rows: listed only with the option.
  const std::string file = WithADeletedRow("clicks-deleted.mdb");
  ASSERT_TRUE(d.Open(file, s));
  std::vector<int> without;
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    d.Click(t.item);
    without.push_back(d.GridRowCount());
  }
  s.deleted = true;
  ASSERT_TRUE(d.Open(file, s));
  int i = 0, more = 0;
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    d.Click(t.item);
    EXPECT_GE(d.GridRowCount(), without[std::size_t(i)]);
    more += d.GridRowCount() - without[std::size_t(i++)];
  }
  EXPECT_GT(more, 0);
}

TEST(Clicks, ADeletedRowShowsItsMarkInSight) {
  ScanDriver d(ScanDriver::Start());
  ScanSettings s;
  s.deleted = true;
  const std::string file = WithADeletedRow("mark-deleted.mdb");
  ASSERT_TRUE(d.Open(file, s));
  HTREEITEM table = TableItem(d, u"Table");
  ASSERT_NE(table, nullptr);
  d.Click(table);
  // The deleted "v, u" is told from the live one by its mark.
  EXPECT_EQ(d.GridHeaders(), (std::vector<CString>{u"a", u"b", u"Deleted Record"}));
  const std::vector<std::vector<CString>> rows = d.GridRows();
  ASSERT_EQ(rows.size(), 2u);
  int marked = -1;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r][2] == u"Deleted Record") {
      EXPECT_EQ(marked, -1);
      marked = int(r);
      EXPECT_EQ(rows[r][0], u"v");
    } else {
      EXPECT_EQ(rows[r][2], u"");
    }
  }
  ASSERT_GE(marked, 0);
  // On screen: the mark's column comes first and its cell is in the view.
  CListCtrl* grid = d.Frame()->RecordGrid();
  grid->FlushToView();
  QTableView* view = grid->View();
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(view->horizontalHeader()->logicalIndexAt(5), 2);
  const QModelIndex cell = view->model()->index(marked, 2);
  EXPECT_EQ(cell.data().toString(), QString("Deleted Record"));
  EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(cell))) << "the mark is out of sight";
  // Without the option no deleted row and no mark column.
  s.deleted = false;
  ASSERT_TRUE(d.Open(file, s));
  d.Click(TableItem(d, u"Table"));
  EXPECT_EQ(d.GridHeaders(), (std::vector<CString>{u"a", u"b"}));
  EXPECT_EQ(d.GridRowCount(), 1);
}

}  // namespace
