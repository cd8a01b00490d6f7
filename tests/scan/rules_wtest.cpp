// The listings' rules on catalogs and tables held in memory (FakeEngine):
// repeated and blank names, ids that name no table definition, system names,
// hidden and unnamed queries, relationship rows, index folders, the grid's
// column limit and row removal, and a catalog past the 30,000 positions.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>

#include "app/velmora_app.h"
#include "platform/gui/listctrl.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/fake_engine.h"

namespace {

// Runs a scan of the fake engine as Open would.
void ScanFake(ScanDriver& d, FakeEngine* engine, int mode = 1, bool system = false, bool deleted = false) {
  ASSERT_TRUE(d.WaitIdle());
  CMainFrame* f = d.Frame();
  f->DeleteEngine();
  f->m_pEngine = engine;
  theApp.m_strFilePath = u"/fake.mdb";
  theApp.m_nRecoveryMode = mode;
  theApp.m_nDbVersion = 4;
  theApp.m_bShowSystemTables = system;
  theApp.m_bShowDeletedRecords = deleted;
  f->m_nFileVersion = 4;
  f->m_nShowDeleted = deleted;
  f->m_bStopRequested = 0;
  f->m_mapTableIds.clear();
  if (CListCtrl* log = f->GetLogList()) log->DeleteAllItems();
  theApp.SetScanRunning(TRUE);
  ASSERT_TRUE(f->StartWorker(ScanThreadProc));
  ASSERT_TRUE(d.WaitIdle());
}

// Gives the frame the fake engine and finds its catalog, as a scan does before
// the table listing, without starting the scan thread.
bool PrepareCatalogListing(CMainFrame* f, FakeEngine* e) {
  f->DeleteEngine();
  f->m_pEngine = e;
  f->m_nFileVersion = 4;
  theApp.m_bShowSystemTables = 0;
  theApp.m_bShowDeletedRecords = 0;
  if (!e->OpenDatabaseFile(u"")) return false;
  f->FindCatalog();
  return true;
}

FakeTable Plain(int rows = 1) {
  FakeTable t;
  t.columns = {u"A", u"B"};
  for (int i = 0; i < rows; ++i) t.rows.push_back({u"x", u"y"});
  return t;
}

std::vector<std::string> Texts(const std::vector<TreeRow>& rows) {
  std::vector<std::string> out;
  for (const TreeRow& r : rows) out.push_back(r.text.ToUtf8());
  return out;
}

// The grid's columns in the order the view shows them.
std::vector<int> ShownColumnOrder(ScanDriver& d) {
  CListCtrl* grid = d.Frame()->RecordGrid();
  std::vector<int> order(std::size_t(grid->GetColumnCount()));
  grid->GetColumnOrderArray(order.data(), int(order.size()));
  return order;
}

TreeItemInfo* Info(ScanDriver& d, HTREEITEM item) {
  return reinterpret_cast<TreeItemInfo*>(d.Frame()->m_pObjectTree->GetItemData(item));
}

TEST(CatalogRules, NamesIdsQueriesRelationshipsAndIndexes) {
  ScanDriver d(ScanDriver::Start());
  auto* e = new FakeEngine;
  e->tables[2] = Catalog({
      {u"10", u"Orders", u"1", u"0"},
      {u"12", u"Orders", u"1", u"0"},
      {u"14", u"Orders", u"1", u"0"},
      {u"10", u"Orders", u"1", u"0"},      // the same table again
      {u"20", u"   ", u"1", u"0"},         // blank name: shown as RecoveredTable_<position>
      {u"21", u"MSysThing", u"1", u"0"},   // system name
      {u"1", u"One", u"1", u"0"},          // page 1 is no table
      {u"30", u"DataPage", u"1", u"0"},    // page 30 is a data page
      {u"999999", u"Far", u"1", u"0"},     // beyond the file
      {u"40", u"Q1", u"5", u"0"},
      {u"41", u"", u"5", u"0"},
      {u"42", u"Hidden", u"5", u"3"},
      {u"43", u"", u"5", u"0"},
  });
  for (int page : {10, 12, 14, 20, 21}) e->tables[page] = Plain();
  e->tables[10].indexes = {IndexInfo{u"PK", 10, u"A ", 1, 0, 1, {}}, IndexInfo{u"FK1", 10, u"B ", 0, 1, 0, {}}};
  e->tables[12].indexes = {IndexInfo{u"FKOnly", 12, u"B ", 0, 1, 0, {}}};
  FakeTable rel;
  rel.columns = {u"ccolumn", u"grbit", u"icolumn", u"szColumn", u"szObject", u"szReferencedColumn",
                 u"szReferencedObject", u"szRelationship"};
  rel.rows = {{u"1", u"4096", u"0", u"cust", u"Orders", u"id", u"Customers", u"CustOrders"},
              {u"1", u"256", u"0", u"x", u"A", u"y", u"B", u""},
              {u"1", u"", u"0", u"p", u"C", u"q", u"D", u"CD"}};
  e->tables[5] = rel;
  FakeTable queries;
  queries.columns = {u"Attribute", u"Expression", u"Flag", u"LvExtra", u"Name1", u"Name2", u"ObjectId", u"Order"};
  queries.rows = {{u"1", u"", u"1", u"0", u"", u"", u"40", u"0x00"},
                  {u"5", u"", u"0", u"0", u"Orders", u"", u"40", u"0x00"},
                  {u"255", u"", u"0", u"0", u"", u"", u"40", u"0x00"}};
  e->tables[4] = queries;

  ScanFake(d, e);
  EXPECT_EQ(Texts(d.ChildrenOf(u"Tables")),
            (std::vector<std::string>{"Orders", "Orders_Copy", "Orders_Copy_Copy", "RecoveredTable_3"}));
  EXPECT_EQ(Texts(d.ChildrenOf(u"QUERIES")), (std::vector<std::string>{"Q1", "Query_1", "Query_2"}));
  // Every item of the roots is checked; tables carry their page.
  const std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  const int pages[] = {10, 12, 14, 20};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_TRUE(tables[i].checked);
    ASSERT_NE(Info(d, tables[i].item), nullptr);
    EXPECT_EQ(Info(d, tables[i].item)->m_nKind, TREEITEM_TABLE);
    EXPECT_EQ(Info(d, tables[i].item)->m_nId, pages[i]);
  }
  // Index folders: Orders has PK (the foreign key gets no item); Orders_Copy a
  // folder without items; the others none.
  std::vector<std::string> tree;
  for (const TreeRow& r : d.Tree())
    if (r.depth >= 2) tree.push_back(std::to_string(r.depth) + " " + r.text.ToUtf8());
  EXPECT_EQ(tree, (std::vector<std::string>{"2 INDEXES", "3 PK", "4 Column Names : A ", "4 IsPrimary : TRUE",
                                            "4 IsUnique : TRUE", "2 INDEXES"}));
  // Relationships: the row without a name is left out, an empty grbit is 0.
  const std::vector<TreeRow> rels = d.ChildrenOf(u"RELATIONSHIPS");
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(rels[0].text, u"RELATION : CustOrders ||TABLES : Orders->Customers ||FIELDS : cust->id \n");
  EXPECT_EQ(Info(d, rels[0].item)->m_nGrbit, 4096);
  EXPECT_EQ(Info(d, rels[1].item)->m_nGrbit, 0);
  EXPECT_EQ(d.Frame()->m_vecRelationItems.size(), 2u);
  // The saved query's SQL from its rows (the 255 row is not read).
  d.Click(d.ChildrenOf(u"QUERIES")[0].item);
  EXPECT_EQ(d.SqlText(), u"SELECT *\nFROM Orders;");
  // A query without rows shows nothing.
  d.Click(d.ChildrenOf(u"QUERIES")[1].item);
  EXPECT_EQ(d.SqlText(), u"");
  // m_aTableIds marks: pass 2 drops a repeat with -1, the other drops with 0.
  EXPECT_EQ(d.Frame()->m_vecTables.size(), 4u);
  EXPECT_EQ(d.Frame()->m_nMSysQueriesPage, 0);

  // FreeTreeItemData: every record goes and the relationship list empties.
  d.Frame()->FreeTreeItemData();
  for (const TreeRow& r : d.Tree()) EXPECT_EQ(Info(d, r.item), nullptr) << r.text.ToUtf8();
  EXPECT_TRUE(d.Frame()->m_vecRelationItems.empty());
}

TEST(CatalogRules, SystemTablesWithTheOptionAndTheAdvancedMode) {
  ScanDriver d(ScanDriver::Start());
  auto make = [] {
    auto* e = new FakeEngine;
    e->tables[2] = Catalog({{u"21", u"MSysThing", u"1", u"0"}, {u"22", u"Data", u"1", u"0"}});
    e->tables[6] = Plain();
    e->tables[9] = Plain();
    e->tables[21] = Plain();
    e->tables[22] = Plain();
    return e;
  };
  ScanFake(d, make(), 1, /*system=*/true);
  EXPECT_EQ(Texts(d.ChildrenOf(u"Tables")), (std::vector<std::string>{"MSysThing", "Data"}));
  ScanFake(d, make(), 2);
  EXPECT_EQ(Texts(d.ChildrenOf(u"Tables")),
            (std::vector<std::string>{"Table 2", "Table 6", "Table 9", "Table 21", "Table 22"}));
  const std::vector<CString> log = d.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), CString(u"Searching for Tables...")), 0);
}

TEST(CatalogRules, PastThirtyThousandRowsNothingIsStoredBeyondTheIdArray) {
  ScanDriver d(ScanDriver::Start());
  auto* e = new FakeEngine;
  std::vector<std::vector<CString>> rows;
  e->pages = 40000;
  for (int i = 0; i < 30100; ++i) {
    CString id, name;
    id.Format(u"%d", 100 + i % 50);
    name.Format(u"T%d", i);
    rows.push_back({id, name, u"1", u"0"});
  }
  e->tables[2] = Catalog(rows);
  for (int i = 0; i < 50; ++i) e->tables[100 + i] = Plain();
  CMainFrame* f = d.Frame();
  ASSERT_TRUE(PrepareCatalogListing(f, e));
  EXPECT_TRUE(f->ListTablesFromCatalog(FALSE));
  EXPECT_EQ(f->m_vecTables.size(), 30100u);
  EXPECT_EQ(f->m_aTableIds.size(), 30000u);
  EXPECT_EQ(f->m_vecTables.back().m_nId, 149);
  EXPECT_EQ(f->m_vecTables.back().m_strName, u"T30099");
}

// Thousands of catalog rows naming different tables alike: each is renamed in
// one pass (the renaming used to run over every pair of entries for every row
// and to grow the names by "_Copy" per copy: hours and gigabytes on such a
// catalog). The repeats of one table are still dropped.
TEST(CatalogRules, ThousandsOfTablesOfOneName) {
  ScanDriver d(ScanDriver::Start());
  auto* e = new FakeEngine;
  constexpr int kTables = 4000;
  e->pages = 10000;
  std::vector<std::vector<CString>> rows;
  for (int i = 0; i < kTables; ++i) {
    CString id;
    id.Format(u"%d", 100 + i);
    rows.push_back({id, u"T", u"1", u"0"});
    e->tables[100 + i] = Plain();
  }
  rows.push_back({u"100", u"T", u"1", u"0"});  // the first table again
  rows.push_back({u"102", u"T", u"1", u"0"});  // the third again
  e->tables[2] = Catalog(rows);
  CMainFrame* f = d.Frame();
  ASSERT_TRUE(PrepareCatalogListing(f, e));
  f->ListTablesFromCatalog(FALSE);
  ASSERT_EQ(f->m_vecTables.size(), std::size_t(kTables));
  EXPECT_EQ(f->m_vecTables[0].m_strName, u"T");
  EXPECT_EQ(f->m_vecTables[1].m_strName, u"T_Copy");
  EXPECT_EQ(f->m_vecTables[2].m_strName, u"T_Copy_Copy");
  EXPECT_EQ(f->m_vecTables[3].m_strName, u"T_Copy3");
  EXPECT_EQ(f->m_vecTables[kTables - 1].m_strName, u"T_Copy3999");
  EXPECT_EQ(f->m_vecTables[kTables - 1].m_nId, 100 + kTables - 1);
}

// Deleted catalog rows (old copies of renamed or dropped objects) with "Show
// Deleted Records": listed only when no listed table or query has their id,
// counting those a deleted row has just listed.
TEST(CatalogRules, DeletedRowsOnlyForIdsNotListed) {
  ScanDriver d(ScanDriver::Start());
  auto* e = new FakeEngine;
  FakeTable catalog = Catalog({
      {u"10", u"Live", u"1", u"0"},
      {u"10", u"OldName", u"1", u"0"},  // deleted, its table listed: not listed
      {u"12", u"Gone", u"1", u"0"},     // deleted, its table not listed
      {u"12", u"Gone2", u"1", u"0"},    // deleted, listed by the row before
      {u"40", u"Q", u"5", u"0"},
      {u"40", u"QOld", u"5", u"0"},
      {u"41", u"QGone", u"5", u"0"},
      {u"41", u"QGone2", u"5", u"0"},
  });
  catalog.deleted = {false, true, true, true, false, true, true, true};
  e->tables[2] = catalog;
  for (int page : {10, 12}) e->tables[page] = Plain();
  ScanFake(d, e, 1, false, true);
  EXPECT_EQ(Texts(d.ChildrenOf(u"Tables")), (std::vector<std::string>{"Live", "Gone"}));
  EXPECT_EQ(Texts(d.ChildrenOf(u"QUERIES")), (std::vector<std::string>{"Q", "QGone"}));
}

// Access writes a query's MSysQueries rows anew each time it is saved: rows
// flagged deleted are its earlier versions and stay out of its text, also
// with "Show Deleted Records"; a deleted query, which has no other rows,
// shows its deleted ones.
TEST(CatalogRules, DeletedQueryRowsAreEarlierVersions) {
  ScanDriver d(ScanDriver::Start());
  FakeTable catalog = Catalog({{u"10", u"Orders", u"1", u"0"}, {u"40", u"Q", u"5", u"0"}, {u"41", u"QGone", u"5", u"0"}});
  catalog.deleted = {false, false, true};
  FakeTable queries;
  queries.columns = {u"Attribute", u"Expression", u"Flag", u"LvExtra", u"Name1", u"Name2", u"ObjectId", u"Order"};
  queries.rows = {{u"1", u"", u"1", u"0", u"", u"", u"41", u"0x00"},
                  {u"1", u"", u"1", u"0", u"", u"", u"40", u"0x00"},
                  {u"6", u"Orders.Old", u"0", u"0", u"", u"", u"40", u"0x00"},
                  {u"5", u"", u"0", u"0", u"Orders", u"", u"40", u"0x00"},
                  {u"6", u"Orders.A", u"0", u"0", u"", u"", u"40", u"0x00"},
                  {u"8", u"Orders.Old>1", u"0", u"0", u"", u"", u"40", u"0x00"},
                  {u"5", u"", u"0", u"0", u"Gone", u"", u"41", u"0x00"},
                  {u"6", u"Gone.x", u"0", u"0", u"", u"", u"41", u"0x00"}};
  queries.deleted = {true, false, true, false, false, true, true, true};
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    auto* e = new FakeEngine;
    e->tables[2] = catalog;
    e->tables[10] = Plain();
    e->tables[4] = queries;
    ScanFake(d, e, 1, false, deleted);
    const std::vector<TreeRow> listed = d.ChildrenOf(u"QUERIES");
    ASSERT_EQ(listed.size(), deleted ? 2u : 1u);
    d.Click(listed[0].item);
    EXPECT_EQ(d.SqlText(), u"SELECT Orders.A\nFROM Orders;");
    if (deleted) {
      d.Click(listed[1].item);
      EXPECT_EQ(d.SqlText(), u"SELECT Gone.x\nFROM Gone;");
    }
  }
}

TEST(RecordGrid, ColumnLimitEmptyRowsDeletedRowsAndCaptions) {
  ScanDriver d(ScanDriver::Start());
  auto make = [] {
    auto* e = new FakeEngine;
    e->tables[2] = Catalog({{u"10", u"Wide", u"1", u"0"}, {u"11", u"Rows", u"1", u"0"}, {u"12", u"Empty", u"1", u"0"}});
    FakeTable wide;
    for (int c = 0; c < 300; ++c) {
      CString n;
      n.Format(u"C%d", c);
      wide.columns.push_back(n);
    }
    std::vector<CString> cells(300, CString(u""));
    cells[299] = u"last";  // only the 300th column holds text
    wide.rows = {cells, std::vector<CString>(300, CString(u""))};
    e->tables[10] = wide;
    FakeTable rows;
    rows.columns = {u"Name", u"Flag", u"Note"};
    rows.rows = {{u"a", u"True", u"x"}, {u"", u"False", u" "}, {u"b", u"0", u""}, {u"c", u"True", u"y"}};
    rows.deleted = {false, false, false, true};
    rows.rowsPerPage = 2;
    e->tables[11] = rows;
    FakeTable empty;
    empty.columns = {u"Only"};
    e->tables[12] = empty;
    return e;
  };
  ScanFake(d, make());
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_EQ(tables.size(), 3u);
  // Every row the split gives is listed, as Save stores it and the export
  // writes it: a row of empty cells, blanks or "False" too.
  d.Click(tables[0].item);
  EXPECT_EQ(d.GridHeaders().size(), 256u);
  EXPECT_EQ(d.GridRowCount(), 2);
  d.Click(tables[1].item);
  EXPECT_EQ(d.GridRows(), (std::vector<std::vector<CString>>{
                              {u"a", u"True", u"x"}, {u"", u"False", u" "}, {u"b", u"0", u""}}));
  EXPECT_EQ(d.Caption(), u"Rows [3]");
  EXPECT_EQ(d.Log().back(), u"Rows[3] records found.");
  d.Click(tables[2].item);
  EXPECT_EQ(d.GridHeaders(), std::vector<CString>{u"Only"});
  EXPECT_EQ(d.GridRowCount(), 0);
  EXPECT_EQ(d.Caption(), u"Empty");
  EXPECT_EQ(d.Log().back(), u"Empty[0] records found.");

  // With "Show Deleted Records" the deleted row is listed too, with its mark
  // in a column after the table's, which the grid shows first.
  ScanFake(d, make(), 1, false, /*deleted=*/true);
  tables = d.ChildrenOf(u"Tables");
  d.Click(tables[1].item);
  EXPECT_EQ(d.GridRows(), (std::vector<std::vector<CString>>{{u"a", u"True", u"x", u""},
                                                             {u"", u"False", u" ", u""},
                                                             {u"b", u"0", u"", u""},
                                                             {u"c", u"True", u"y", u"Deleted Record"}}));
  EXPECT_EQ(d.GridHeaders(), (std::vector<CString>{u"Name", u"Flag", u"Note", u"Deleted Record"}));
  EXPECT_EQ(ShownColumnOrder(d), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(d.Caption(), u"Rows [4]");
  // The 300-column table: 256 grid columns, then the mark's.
  d.Click(tables[0].item);
  EXPECT_EQ(d.GridHeaders().size(), 257u);
  EXPECT_EQ(d.GridHeaders()[256], u"Deleted Record");
  EXPECT_EQ(d.GridHeaders()[255], u"C255");
  EXPECT_EQ(ShownColumnOrder(d)[0], 256);

  // A table item whose page is -1: only the first log line, and the next
  // click is accepted at once.
  CObjectTreeCtrl* tree = d.Frame()->m_pObjectTree;
  HTREEITEM bad = tree->InsertItem(u"Bad", 0, 0, d.Frame()->m_hTablesRoot, TVI_LAST);
  auto* info = new TreeItemInfo;
  info->m_nKind = TREEITEM_TABLE;
  info->m_nId = -1;
  tree->SetItemData(bad, reinterpret_cast<DWORD_PTR>(info));
  EXPECT_EQ(d.Click(bad), 1);
  EXPECT_EQ(d.Log().back(), u"Please wait while Bad Table is scanning....");
  EXPECT_FALSE(theApp.IsScanRunning());
  EXPECT_EQ(d.Click(tables[1].item), 1);
  EXPECT_EQ(d.GridRowCount(), 4);
}

TEST(RecordGrid, EachListingStartsAtTheFirstColumnAndRowWithOnlyItsOwnColumns) {
  ScanDriver d(ScanDriver::Start());
  auto* e = new FakeEngine;
  e->tables[2] = Catalog({{u"10", u"Wide", u"1", u"0"}, {u"11", u"Table2", u"1", u"0"}});
  auto table = [](int columns, int rows) {
    FakeTable t;
    for (int c = 0; c < columns; ++c) {
      CString n;
      n.Format(u"column%d", c);
      t.columns.push_back(n);
    }
    for (int r = 0; r < rows; ++r) t.rows.push_back(std::vector<CString>(std::size_t(columns), CString(u"v")));
    return t;
  };
  e->tables[10] = table(30, 400);
  e->tables[11] = table(8, 400);
  ScanFake(d, e);
  const std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_EQ(tables.size(), 2u);
  QMainWindow* window = d.Frame()->MainWindow();
  window->showNormal();
  window->resize(900, 650);
  d.Click(tables[0].item);
  CListCtrl* grid = d.Frame()->RecordGrid();
  QTableView* view = grid->View();
  WaitUntil([] { return false; }, 100);
  // The user reads the wide table at its far end.
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  ASSERT_GT(view->horizontalScrollBar()->value(), 0);
  ASSERT_GT(view->verticalScrollBar()->value(), 0);
  // Save loads every table it writes: the engine's loaded table is then
  // another one than the grid's (here the narrow one).
  d.Frame()->LoadTableDef(11);
  d.Click(tables[1].item);
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(d.GridHeaders().size(), 8u);
  EXPECT_EQ(d.GridHeaders().back(), u"column7");
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->indexAt(QPoint(5, 5)), view->model()->index(0, 0));
  window->showMaximized();
}

TEST(RecordGrid, AClickWithoutEngineDoesNothing) {
  ScanDriver d(ScanDriver::Start());
  auto* e = new FakeEngine;
  e->tables[2] = Catalog({{u"10", u"T", u"1", u"0"}});
  e->tables[10] = Plain(3);
  ScanFake(d, e);
  HTREEITEM item = d.ChildrenOf(u"Tables")[0].item;
  d.Click(item);
  EXPECT_EQ(d.GridRowCount(), 3);
  d.Frame()->DeleteEngine();
  EXPECT_EQ(d.Click(item), 0);
  EXPECT_EQ(d.GridRowCount(), 3);  // nothing cleared
  EXPECT_FALSE(theApp.IsScanRunning());
}

}  // namespace
