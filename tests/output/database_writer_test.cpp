#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/core/file.h"
#include "platform/dao/dao_backend.h"
#include "tests/engine/tdef_builder.h"
#include "tests/output/writer_fakes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/full_disk_vfs.h"

namespace {

FakeTable Customers(bool withEmptyRow = true) {
  FakeTable t;
  t.columns = {{u"ID", 4}, {u"Name", 10}, {u"Ok", 1}, {u"Pic", 11}, {u"ID", 4}};
  FakeRow a;
  a.values = {u"1", u"O'Brien\"; DROP TABLE x", u"-1", u"", u"10"};
  a.ole[3] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  a.oleOffset = 4;
  FakeRow deleted;
  deleted.values = {u"2", u"gone", u"0", u"", u" "};
  deleted.deleted = true;
  FakeRow empty;  // every value Null (or No): a row of the file, stored as one
  empty.values = {u" ", u"", u"0", u"", u" "};
  FakeRow broken;
  broken.unsplittable = true;
  FakeRow b;
  b.values = {u"3", u" ", u"0", u"", u"abc"};  // a value the field refuses is left out
  t.pages = {{a, deleted}, {broken, b}};
  if (withEmptyRow) t.pages[1].insert(t.pages[1].begin(), empty);
  return t;
}

FakeTable Orders() {
  FakeTable t;
  t.columns = {{u"OID", 4}, {u"CustID", 4}};
  FakeRow r;
  r.values = {u"100", u"1"};
  t.pages = {{r}};
  return t;
}

TEST_F(WriterTest, WritesTablesRowsQueriesRelationshipsAndIndexes) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = Customers(false);
  e.m_tables[11] = Orders();
  e.m_tables[12] = Orders();
  m_host.m_tables = {{10, u"Customers"}, {11, u"Orders"}, {12, u"MSysObjects"}, {13, u"we]ird\"/../x"}};
  e.m_tables[13] = Orders();
  m_host.m_queries = {{u"Q1", u"SELECT [OID] FROM [Orders];"},
                      {u"Q2", u"SELECT (x FROM 'it''s'"},
                      {u"Q2", u"SELECT 1"}};
  m_host.m_relations = {{u"RELATION : R1 ||TABLES : Orders->Customers ||FIELDS : CustID->ID \n", 4096},
                        {u"RELATION : R2 ||TABLES : ->Customers ||FIELDS : CustID->ID \n", 0},
                        {u"", 0}};
  IndexInfo byName;
  byName.m_strName = u"By ]Name\"";
  byName.m_nTablePage = 10;
  byName.m_vecColumns = {{1}, {2}};  // Name, Ok
  IndexInfo pk;
  pk.m_strName = u"PrimaryKey";
  pk.m_nTablePage = 11;
  pk.m_vecColumns = {{0}};  // OID
  pk.m_bPrimary = 1;
  IndexInfo orphan = pk;
  orphan.m_nTablePage = 99;  // no listed table
  IndexInfo unwritten = pk;
  unwritten.m_nTablePage = 14;  // listed, not checked
  e.m_vecIndexes = {byName, pk, orphan, unwritten};

  std::vector<TableEntry> checked = m_host.m_tables;
  m_host.m_tables.push_back({14, u"NotWritten"});
  e.m_tables[14] = Orders();
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", checked)));
  const std::string db = m_dir + "/out.mdb";

  EXPECT_EQ(ReadDb(db, "SELECT ID, Name, Ok, hex(Pic), ID_ FROM Customers ORDER BY rowid"),
            (Rows{{"1", "O'Brien\"; DROP TABLE x", "1", "040506070809", "10"}, {"3", "NULL", "0", "", "NULL"}}));
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM ST_MSysObjects")[0][0], "1");
  EXPECT_EQ(ReadDb(db, "SELECT OID FROM \"we]ird\"\"/../x\"")[0][0], "100");
  EXPECT_EQ(m_host.m_log.size(), 4u);
  EXPECT_EQ(m_host.m_log[0], u"Inserting Data into  Table \" Customers \" ");
  EXPECT_EQ(m_host.m_log[2], u"Inserting Data into  Table \" ST_MSysObjects \" ");

  // Queries: the refused one is kept as a placeholder without apostrophes; the
  // second of one name cannot be saved even so.
  EXPECT_EQ(ReadDb(db, "SELECT name, sql FROM msaccess_querydefs ORDER BY name"),
            (Rows{{"Q1", "SELECT [OID] FROM [Orders];"},
                  {"Q2", "SELECT * FROM [correct it] WHERE ((('Original SQL')='SELECT (x FROM its ' ));"}}));
  EXPECT_EQ(m_host.m_messages, (std::vector<CString>{u"Q2 QUERY CAN NOT BE CREATED "}));

  // The indexes first, each once under its own name; then the relationship,
  // whose referenced field has no index from the file, with the key it needs;
  // the pair without a first table nothing.
  EXPECT_EQ(ReadDb(db, "SELECT name, table_name, foreign_table_name, attributes, field_name, foreign_field_name"
                       " FROM msaccess_relationships"),
            (Rows{{"R1", "Customers", "Orders", "4096", "ID", "CustID"}}));
  EXPECT_EQ(ReadDb(db, "SELECT table_name, index_name, fields, is_primary FROM msaccess_indexes ORDER BY rowid"),
            (Rows{{"Customers", "By ]Name\"", "Name, Ok", "0"},
                  {"Orders", "PrimaryKey", "OID", "1"},
                  {"Customers", "PrimaryKey", "ID", "1"}}));

  EXPECT_EQ(m_host.m_treeStates, (std::vector<bool>{false, true}));
  EXPECT_EQ(Sent(WM_SAVE_PROGRESS_SETPOS), (std::vector<WPARAM>{5}));  // count + 1, at the end
  EXPECT_TRUE(Sent(WM_SAVE_PROGRESS_SETRANGE).empty());
}

// A column named beyond ASCII (or cleaned) is saved under the engine's name
// for it, with the file's own name beside it; the relationships, which name
// it as the file does, and the indexes reach that field.
TEST_F(WriterTest, FieldsNamedOtherwiseKeepTheFilesNamesAndTheirRelationships) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  FakeTable main;
  main.columns = {{u"ID", 4}, {u"Column_2", 4}, {u"Abc", 10}};
  main.fileNames = {{0, u"ID"}, {1, u"_eeeee\u00A3%"}, {2, u"A.b[c]"}};
  FakeRow m;
  m.values = {u"1", u"7", u"x"};
  main.pages = {{m}};
  FakeTable greek;
  greek.columns = {{u"Column_1", 4}, {u"Name", 10}};
  greek.fileNames = {{0, u"\u03A0\u03BB\u03AE\u03B8\u03BF\u03C2 \u0391\u03BD\u03C4\u03B9\u03B3\u03C1\u03AC\u03C6\u03C9\u03BD"}};
  FakeRow g;
  g.values = {u"7", u"seven"};
  greek.pages = {{g}};
  e.m_tables[10] = main;
  e.m_tables[11] = greek;
  m_host.m_tables = {{10, u"Tabella1"}, {11, u"Greek"}};
  const CString field = greek.fileNames[0];
  m_host.m_relations = {
      {u"RELATION : R ||TABLES : Tabella1->Greek ||FIELDS : _eeeee\u00A3%->" + field + u" \n", 0},
      {u"RELATION : R2 ||TABLES : Greek->Tabella1 ||FIELDS : Name->a.B[C] \n", 2}};
  e.m_vecIndexes.resize(1);
  e.m_vecIndexes[0].m_strName = u"ByCode";
  e.m_vecIndexes[0].m_nTablePage = 10;
  e.m_vecIndexes[0].m_vecColumns = {{1}, {2}};  // Column_2, Abc
  // Greek's own key is not among the indexes read, so the enforced R gets a
  // key on its referenced field; R2 is not enforced and needs none.
  ASSERT_TRUE(e.WriteDatabase(Job("names.mdb", m_host.m_tables)));
  const std::string db = m_dir + "/names.mdb";
  EXPECT_EQ(ReadDb(db, "SELECT table_name, column_name, access_name FROM msaccess_columns ORDER BY rowid"),
            (Rows{{"Tabella1", "ID", "NULL"},
                  {"Tabella1", "Column_2", "_eeeee\u00A3%"},
                  {"Tabella1", "Abc", "A.b[c]"},
                  {"Greek", "Column_1", field.ToUtf8()},
                  {"Greek", "Name", "NULL"}}));
  EXPECT_EQ(ReadDb(db, "SELECT name, table_name, foreign_table_name, field_name, foreign_field_name"
                       " FROM msaccess_relationships ORDER BY rowid"),
            (Rows{{"R", "Greek", "Tabella1", "Column_1", "Column_2"}, {"R2", "Tabella1", "Greek", "Abc", "Name"}}));
  EXPECT_EQ(ReadDb(db, "SELECT table_name, index_name, fields, is_primary FROM msaccess_indexes ORDER BY rowid"),
            (Rows{{"Tabella1", "ByCode", "Column_2, Abc", "0"}, {"Greek", "PrimaryKey", "Column_1", "1"}}));
  ASSERT_EQ(m_host.m_results.size(), 1u);
  EXPECT_TRUE(m_host.m_results[0].m_vecRefused.empty());
}

// An index names its columns by number, and so does the writer. A column
// named beyond ASCII gets the made-up name Column_2, which another column of
// the same table holds as its own name in the file (saved as Column_2_): each
// index still lands on its own column, with its order, and the relationships,
// which name the columns as the file does, on theirs.
TEST_F(WriterTest, IndexesFindTheirColumnsByNumberBesideANameLikeAMadeUpOne) {
  for (int gen : {3, 4}) {
    SCOPED_TRACE(gen);
    m_host = FakeHost();
    const std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Fixed("Gr\xF6\xDF" "e", 1, 4, 4),
                                           Fixed("Column_2", 2, 8, 4)};
    IndexShape s;
    s.realColumns = {{0}, {1}, {2}};
    s.realOrders = {{1}, {1}, {0}};
    s.logical = {{0, 0x01}, {1, 0}, {2, 0}};
    s.names = {"PrimaryKey", "BySize", "ByOther"};
    std::vector<std::vector<BYTE>> pages(8);
    StoreDefinition(gen, pages, BuildDefinition(gen, cols, 0, 3, 3, IndexTail(gen, s)), {3});
    std::unique_ptr<MdbParent> e = MakeMemEngine(gen, pages);
    Attach(*e);
    e->m_bLoadIndexes = 1;
    ASSERT_TRUE(e->LoadTableDef(3));
    e->m_bLoadIndexes = 0;
    // Both indexes show the same name: no name tells their columns apart.
    ASSERT_EQ(e->m_vecIndexes.size(), 3u);
    EXPECT_EQ(e->m_vecIndexes[1].m_strColumns, CString(u"Column_2 "));
    EXPECT_EQ(e->m_vecIndexes[2].m_strColumns, CString(u"Column_2 DESC "));
    const CString size = u"Gr\u00F6\u00DFe";
    m_host.m_tables = {{3, u"T"}};
    m_host.m_relations = {{u"RELATION : R1 ||TABLES : T->T ||FIELDS : " + size + u"->ID \n", 0},
                          {u"RELATION : R2 ||TABLES : T->T ||FIELDS : Column_2->ID \n", 0}};
    const std::string file = "bynumber" + std::to_string(gen) + ".mdb";
    ASSERT_TRUE(e->WriteDatabase(Job(file, m_host.m_tables)));
    const std::string db = m_dir + "/" + file;
    EXPECT_EQ(ReadDb(db, "SELECT column_name, access_name FROM msaccess_columns ORDER BY ordinal"),
              (Rows{{"ID", "NULL"}, {"Column_2", size.ToUtf8()}, {"Column_2_", "Column_2"}}));
    EXPECT_EQ(ReadDb(db, "SELECT index_name, fields, field_orders, is_primary FROM msaccess_indexes ORDER BY rowid"),
              (Rows{{"PrimaryKey", "ID", "ASC", "1"}, {"BySize", "Column_2", "ASC", "0"},
                    {"ByOther", "Column_2_", "DESC", "0"}}));
    EXPECT_EQ(ReadDb(db, "SELECT name, field_name, foreign_field_name FROM msaccess_relationships ORDER BY name"),
              (Rows{{"R1", "ID", "Column_2"}, {"R2", "ID", "Column_2_"}}));
    ASSERT_EQ(m_host.m_results.size(), 1u);
    EXPECT_TRUE(m_host.m_results[0].m_vecRefused.empty());
    EXPECT_EQ(m_host.m_results[0].m_nIndexes, 2);
    EXPECT_EQ(m_host.m_results[0].m_nPrimaryKeys, 1);
  }
}

TEST_F(WriterTest, Jet4StoresARowOfOnlyAbsentOleValues) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = Customers();
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"Customers"}})));
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT ID, Pic IS NULL FROM Customers ORDER BY rowid"),
            (Rows{{"1", "0"}, {"NULL", "1"}, {"3", "1"}}));
}

// Long values the engine read cut short where their pages end are stored as
// the part read and counted per table; the log names the first five of a
// table (table, field and row) and counts the rest. Deleted rows count in
// their own table.
TEST_F(WriterTest, LongValuesCutShortAreStoredCountedAndTheFirstFewNamed) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  m_host.m_showDeleted = 1;
  FakeTable t;
  t.columns = {{u"ID", 4}, {u"Notes", 12}, {u"Pic", 11}};
  std::vector<FakeRow> rows;
  for (int i = 1; i <= 8; ++i) {
    FakeRow r;
    r.values = {CString(std::to_string(i)), u"part of a note", u""};
    r.ole[2] = {1, 2, 3};
    if (i != 2) r.cutShort = i % 2 ? std::set<int>{1} : std::set<int>{2};  // row 2 is whole
    r.deleted = i == 8;
    rows.push_back(r);
  }
  t.pages = {rows};
  e.m_tables[10] = t;
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"Notes"}})));
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT ID, Notes, hex(Pic) FROM Notes WHERE ID <= 2 ORDER BY rowid"),
            (Rows{{"1", "part of a note", "010203"}, {"2", "part of a note", "010203"}}));
  ASSERT_EQ(m_host.m_results.size(), 1u);
  const SaveResult::Table& r = m_host.m_results[0].m_vecTables.at(0);
  EXPECT_EQ(r.m_nRows, 7u);
  EXPECT_EQ(r.m_nLongValuesCutShort, 7u);  // 6 live, 1 deleted
  EXPECT_EQ(r.m_nValuesUnreadable, 0u);
  std::vector<std::string> named;
  for (const CString& line : m_host.m_log)
    if (line.Find(u"cut short") >= 0) named.push_back(line.ToUtf8());
  const std::string tail = " is cut short where its pages end (the part read is kept)";
  EXPECT_EQ(named, (std::vector<std::string>{
                       "Table \" Notes \": the value of column \" Notes \" in row 1" + tail,
                       "Table \" Notes \": the value of column \" Notes \" in row 3" + tail,
                       "Table \" Notes \": the value of column \" Pic \" in row 4" + tail,
                       "Table \" Notes \": the value of column \" Notes \" in row 5" + tail,
                       "Table \" Notes \": the value of column \" Pic \" in row 6" + tail,
                       "Table \" Notes \": 1 more long value cut short where its pages end",
                       "Table \" Notes (deleted rows) \": the value of column \" Pic \" in row 1" + tail}));
}

// A definition whose column list is longer than its header's count: a split
// row has a slot per counted column only; the writer must not free past it.
TEST_F(WriterTest, AColumnListLongerThanTheHeaderCount) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  FakeTable t = Orders();
  t.columns.push_back({u"Extra", 10});
  t.headerCount = 1;
  e.m_tables[10] = t;
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"Orders"}})));
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT * FROM Orders"), (Rows{{"100"}}));
}

TEST_F(WriterTest, DeletedRowsOnRequest) {
  FakeEngine<Mdb3_Info> e;
  Attach(e);
  m_host.m_showDeleted = 1;
  e.m_tables[10] = Customers();
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"Customers"}})));
  // The deleted row goes to a table of its own, never among the live rows.
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT ID FROM Customers ORDER BY rowid"), (Rows{{"1"}, {"NULL"}, {"3"}}));
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT ID, Name FROM \"Customers (deleted rows)\""), (Rows{{"2", "gone"}}));
  // Its fields are recorded as the table's are: what they were in the Access file.
  const char* facts = "SELECT column_name, access_type, required FROM msaccess_columns WHERE table_name = '%s'"
                      " ORDER BY ordinal";
  char live[256], deleted[256];
  std::snprintf(live, sizeof live, facts, "Customers");
  std::snprintf(deleted, sizeof deleted, facts, "Customers (deleted rows)");
  EXPECT_FALSE(ReadDb(m_dir + "/out.mdb", live).empty());
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", deleted), ReadDb(m_dir + "/out.mdb", live));
  ASSERT_EQ(m_host.m_results.size(), 1u);
  ASSERT_EQ(m_host.m_results[0].m_vecTables.size(), 1u);
  const SaveResult::Table& t = m_host.m_results[0].m_vecTables[0];
  EXPECT_EQ(t.m_nRows, 3u);
  EXPECT_EQ(t.m_nRowsUnreadable, 1u);  // the row no split takes apart
  EXPECT_EQ(t.m_strDeletedAs, u"Customers (deleted rows)");
  EXPECT_EQ(t.m_nDeletedRows, 1u);
  EXPECT_TRUE(t.m_strDeletedUnfinished.IsEmpty());
  EXPECT_EQ(m_host.m_log.back(), u"Inserting deleted rows of Table \" Customers \" into \" Customers (deleted rows) \" ");
  // The Access 97 writer reports the tables: range, then every pass, the one
  // past the list included; at the end the count.
  EXPECT_EQ(Sent(WM_SAVE_PROGRESS_SETRANGE), (std::vector<WPARAM>{1}));
  EXPECT_EQ(Sent(WM_SAVE_PROGRESS_SETPOS), (std::vector<WPARAM>{0, 0, 1, 1}));
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT value FROM msaccess_properties WHERE name='VersionOption'")[0][0], "32");
}

// Deleted rows that repeat a live row's key (as the rows of a dropped table's
// leftover pages do) leave the table's primary key whole; their table gets no
// key or index, and its name is none a listed table has or will get.
TEST_F(WriterTest, DeletedRowsLeaveTheKeysWholeAndTakeNoTablesName) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  m_host.m_showDeleted = 1;
  FakeTable t = Orders();
  for (int i = 0; i < 3; ++i) {
    FakeRow again;
    again.values = {u"100", CString(std::to_string(i))};
    again.deleted = true;
    t.pages[0].push_back(again);
  }
  e.m_tables[10] = t;
  e.m_tables[11] = Orders();
  e.m_tables[13] = Orders();
  IndexInfo pk;
  pk.m_strName = u"PrimaryKey";
  pk.m_nTablePage = 10;
  pk.m_vecColumns = {{0}};  // OID
  pk.m_bPrimary = 1;
  e.m_vecIndexes = {pk};
  const std::vector<TableEntry> job{{11, u"orders (DELETED ROWS 2)"}, {10, u"Orders"}, {13, u"MSysX"}};
  m_host.m_tables = job;
  m_host.m_tables.push_back({12, u"Orders (deleted rows)"});  // listed, not checked
  m_host.m_tables.push_back({14, u"Orders (deleted rows 3)"});
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", job)));
  const std::string db = m_dir + "/out.mdb";
  const SaveResult& r = m_host.m_results.at(0);
  ASSERT_EQ(r.m_vecTables.size(), 3u);
  EXPECT_TRUE(r.m_vecTables[0].m_strDeletedAs.IsEmpty());
  EXPECT_EQ(r.m_vecTables[1].m_nRows, 1u);
  EXPECT_EQ(r.m_vecTables[1].m_strDeletedAs, u"Orders (deleted rows 4)");
  EXPECT_EQ(r.m_vecTables[1].m_nDeletedRows, 3u);
  EXPECT_EQ(r.m_nPrimaryKeys, 1);
  EXPECT_TRUE(r.m_vecRefused.empty());
  EXPECT_EQ(ReadDb(db, "SELECT OID, CustID FROM \"Orders (deleted rows 4)\" ORDER BY rowid"),
            (Rows{{"100", "0"}, {"100", "1"}, {"100", "2"}}));
  EXPECT_EQ(ReadDb(db, "SELECT table_name, is_primary FROM msaccess_indexes ORDER BY rowid"),
            (Rows{{"Orders", "1"}}));
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM Orders")[0][0], "1");
}

// Null is what the slot's null flag says: a text of one blank and an empty
// text are stored as they are, in Text and Memo fields alike.
TEST_F(WriterTest, BlankAndEmptyTextsAreNotNull) {
  for (bool jet3 : {false, true}) {
    SCOPED_TRACE(jet3);
    FakeEngine<Mdb_Info> e4;
    FakeEngine<Mdb3_Info> e3;
    MdbParent& e = jet3 ? static_cast<MdbParent&>(e3) : e4;
    Attach(e);
    FakeTable t;
    t.columns = {{u"ID", 4}, {u"T", 10}, {u"M", 12}, {u"N", 4}};
    FakeRow kept;
    kept.values = {u"1", u" ", u"", u"5"};
    kept.texts = {1, 2};
    FakeRow nulls;
    nulls.values = {u"2", u" ", u"", u" "};
    FakeRow blankOnly;  // a row whose only value is a blank text is a row
    blankOnly.values = {u" ", u" ", u"", u" "};
    blankOnly.texts = {1};
    FakeRow none;  // Nulls alone: a row of the file all the same
    none.values = {u" ", u" ", u"", u" "};
    t.pages = {{kept, nulls, blankOnly, none}};
    (jet3 ? e3.m_tables : e4.m_tables)[10] = t;
    const std::string file = jet3 ? "out3.mdb" : "out4.mdb";
    ASSERT_TRUE(e.WriteDatabase(Job(file, {{10, u"Texts"}})));
    EXPECT_EQ(ReadDb(m_dir + "/" + file, "SELECT ID, quote(T), quote(M), N FROM Texts ORDER BY rowid"),
              (Rows{{"1", "' '", "''", "5"},
                    {"2", "NULL", "NULL", "NULL"},
                    {"NULL", "' '", "NULL", "NULL"},
                    {"NULL", "NULL", "NULL", "NULL"}}));
  }
}

TEST_F(WriterTest, ExistingDestinationGetsTheRName) {
  ASSERT_EQ(system(("touch '" + m_dir + "/out.mdb'").c_str()), 0);
  {
    FakeEngine<Mdb_Info> e;
    Attach(e);
    ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {})));
  }
  ASSERT_EQ(m_host.m_messages.size(), 1u);
  EXPECT_EQ(m_host.m_messages[0], CString(" \" " + m_dir + "/out.mdb \" database already exists. renaming it to \" " +
                                          m_dir + "/Rout.mdb \". "));
  EXPECT_EQ(ReadDb(m_dir + "/Rout.mdb", "SELECT value FROM msaccess_properties WHERE name='VersionOption'")[0][0],
            "0");
  // Both taken: the writer gives up and leaves the tree alone.
  m_host.m_messages.clear();
  m_host.m_treeStates.clear();
  FakeEngine<Mdb3_Info> e3;
  Attach(e3);
  EXPECT_FALSE(e3.WriteDatabase(Job("out.mdb", {})));
  ASSERT_EQ(m_host.m_messages.size(), 2u);
  EXPECT_EQ(m_host.m_messages[1], CString(" \" " + m_dir + "/Rout.mdb \" database already exists. "));
  EXPECT_TRUE(m_host.m_treeStates.empty());
}

TEST_F(WriterTest, RefusedTablesAreRenamedOnce) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = Orders();
  e.m_tables[11] = Orders();
  e.m_tables[12] = FakeTable();  // no columns: the database refuses the text
  e.m_nRenameCount = 2;
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"Orders"}, {11, u"Orders"}, {12, u"Empty"}, {99, u"Gone"}})));
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE"
                                       " 'msaccess%' ORDER BY name"),
            (Rows{{"Orders"}, {"Orders3_"}}));
  EXPECT_EQ(e.m_nRenameCount, 4);  // the renamed empty table was refused again and skipped
  EXPECT_EQ(ReadDb(m_dir + "/out.mdb", "SELECT count(*) FROM Orders3_")[0][0], "1");
}

TEST_F(WriterTest, StopSkipsQueriesAndRelationshipsButNotIndexes) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = Customers();
  e.m_tables[11] = Orders();
  int values = 0;
  e.m_onValue = [&] {
    if (++values == 2) m_host.m_stop = true;  // Stop while the first row's values are set
  };
  m_host.m_tables = {{10, u"Customers"}, {11, u"Orders"}};
  m_host.m_queries = {{u"Q1", u"SELECT 1"}};
  m_host.m_relations = {{u"RELATION : R1 ||TABLES : Orders->Customers ||FIELDS : CustID->ID \n", 0}};
  IndexInfo idx;
  idx.m_strName = u"ByName";
  idx.m_nTablePage = 10;
  idx.m_vecColumns = {{1}};  // Name
  e.m_vecIndexes = {idx};
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", m_host.m_tables)));
  const std::string db = m_dir + "/out.mdb";
  // The row being set is stored with the values set so far; the next table
  // is still made, and stays empty.
  EXPECT_EQ(ReadDb(db, "SELECT ID, Name, Ok FROM Customers"), (Rows{{"1", "O'Brien\"; DROP TABLE x", "0"}}));
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM Orders")[0][0], "0");
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_querydefs")[0][0], "0");
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_relationships")[0][0], "0");
  EXPECT_EQ(ReadDb(db, "SELECT index_name FROM msaccess_indexes"), (Rows{{"ByName"}}));
  EXPECT_EQ(m_host.m_treeStates, (std::vector<bool>{false, true}));

  // Stop already set: the database is made and nothing else happens.
  m_host.m_treeStates.clear();
  FakeEngine<Mdb_Info> e2;
  Attach(e2);
  e2.m_tables[10] = Orders();
  ASSERT_TRUE(e2.WriteDatabase(Job("second.mdb", {{10, u"Orders"}})));
  EXPECT_EQ(ReadDb(m_dir + "/second.mdb", "SELECT count(*) FROM msaccess_columns")[0][0], "0");
  EXPECT_TRUE(m_host.m_treeStates.empty());
}

// Stop while the deleted rows go to their table: the live rows are all
// there, the deleted rows' table holds what the result says, and the result
// says they were stopped.
TEST_F(WriterTest, StopDuringTheDeletedRowsCountsWhatTheFileHolds) {
  struct Case {
    int stopAtRow;    // Stop when this row of the deleted pass is split (0: not)
    int stopAtValue;  // or at this value of it
    std::size_t deletedStored;
  } cases[] = {{3, 0, 2}, {0, 2, 3}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stopAtRow) + "/" + std::to_string(c.stopAtValue));
    m_host = FakeHost();
    m_host.m_showDeleted = 1;
    FakeEngine<Mdb_Info> e;
    Attach(e);
    FakeTable t;
    t.columns = {{u"N", 4}, {u"Name", 10}};
    t.pages.resize(2);
    for (int i = 1; i <= 8; ++i) {
      FakeRow row;
      row.values = {CString(std::to_string(i)), u"x"};
      row.deleted = i > 3;
      t.pages[i > 3 ? 1 : 0].push_back(row);
    }
    e.m_tables[10] = t;
    // The live pass splits all 8 rows and sets the values of 3 of them; the
    // deleted pass splits the 3 live rows again before its own.
    int rows = 0, values = 0;
    e.m_onRow = [&] {
      if (c.stopAtRow && ++rows == 8 + 3 + c.stopAtRow) m_host.m_stop = true;
    };
    e.m_onValue = [&] {
      if (c.stopAtValue && ++values == 6 + 2 * 2 + c.stopAtValue) m_host.m_stop = true;
    };
    const std::string file = "out" + std::to_string(c.stopAtRow) + "_" + std::to_string(c.stopAtValue) + ".mdb";
    EXPECT_TRUE(e.WriteDatabase(Job(file, {{10, u"T"}})));
    const std::string db = m_dir + "/" + file;
    const SaveResult& r = m_host.m_results.at(0);
    ASSERT_EQ(r.m_vecTables.size(), 1u);
    const SaveResult::Table& saved = r.m_vecTables[0];
    EXPECT_TRUE(r.m_bStopped);
    EXPECT_EQ(saved.m_nRows, 3u);
    EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM T")[0][0], "3");
    EXPECT_EQ(saved.m_strDeletedAs, u"T (deleted rows)");
    EXPECT_EQ(saved.m_strDeletedUnfinished, u"the saving process was stopped");
    EXPECT_EQ(saved.m_nDeletedRows, c.deletedStored);
    // Every row there is a deleted row of the file: none made of no values.
    EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM \"T (deleted rows)\"")[0][0], std::to_string(c.deletedStored));
    EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM \"T (deleted rows)\" WHERE N IS NULL")[0][0], "0");
  }
}

// A database that cannot be completed while the deleted rows go to their
// table (the disk fills up at a commit among them; the file's sync fails)
// is no Save: nothing under the name, no unfinished file, nothing claimed.
TEST_F(WriterTest, DeletedRowsThatCannotReachTheFileLeaveNothing) {
  for (const bool syncFails : {false, true}) {
    SCOPED_TRACE(syncFails);
    m_host = FakeHost();
    m_host.m_showDeleted = 1;
    FullDiskVfs disk(-1);
    SetFinishFault([&](FinishStep step, const CString&) { return syncFails && step == FinishStep::syncFile ? EIO : 0; });
    FakeEngine<Mdb_Info> e;
    Attach(e);
    FakeTable t;
    t.columns = {{u"N", 4}};
    FakeRow live;
    live.values = {u"1"};
    t.pages.push_back({live});
    // More deleted rows than one commit holds: a commit falls among them.
    for (int p = 0; p < 51; ++p) {
      t.pages.emplace_back();
      for (int r = 0; r < 1000; ++r) {
        FakeRow row;
        row.values = {CString(std::to_string(p * 1000 + r + 2))};
        row.deleted = true;
        t.pages.back().push_back(row);
      }
    }
    e.m_tables[10] = t;
    e.m_tables[11] = Orders();
    int rows = 0;
    e.m_onRow = [&] {
      if (!syncFails && ++rows == 51001 + 1) disk.SetFree(0);  // the first row of the deleted pass
    };
    m_host.m_queries = {{u"Q1", u"SELECT 1"}};
    const std::string file = syncFails ? "sync.mdb" : "full.mdb";
    EXPECT_FALSE(e.WriteDatabase(Job(file, {{10, u"T"}, {11, u"Orders"}})));
    SetFinishFault(nullptr);
    const SaveResult& r = m_host.m_results.at(0);
    EXPECT_FALSE(r.m_strNotCompleted.IsEmpty());
    EXPECT_TRUE(r.m_vecTables.empty());
    EXPECT_EQ(r.m_nQueries, 0);
    EXPECT_NE(access((m_dir + "/" + file).c_str(), F_OK), 0);
    for (const auto& f : std::filesystem::directory_iterator(m_dir))
      EXPECT_EQ(f.path().filename().string().find(".unfinished-"), std::string::npos) << f.path();
    const CString line = u"The new database could not be completed: " +
                         (syncFails ? u"the file could not be written to the disk: " + CString::FromUtf8(std::strerror(EIO))
                                    : CString(u"database or disk is full"));
    EXPECT_NE(std::find(m_host.m_messages.begin(), m_host.m_messages.end(), line), m_host.m_messages.end())
        << (m_host.m_messages.empty() ? std::string() : m_host.m_messages.back().ToUtf8());
  }
}

// A Save after one that was killed (its unfinished file left beside the
// name) takes the name as if nothing were there; a Save to a name that is
// taken writes the "R" name, deleted rows' table included, and leaves the
// database there as it was.
TEST_F(WriterTest, ALeftoverUnfinishedFileAndTheRNameWithDeletedRows) {
  const std::string leftover = m_dir + "/out.mdb.unfinished-Ab12Cd";
  ASSERT_EQ(system(("printf 'half a database' > '" + leftover + "'").c_str()), 0);
  m_host.m_showDeleted = 1;
  std::string first;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    FakeEngine<Mdb_Info> e;
    Attach(e);
    e.m_tables[10] = Customers(false);
    ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"Customers"}})));
    if (pass == 0) first = ReadBytes(m_dir + "/out.mdb");
  }
  for (const std::string& db : {m_dir + "/out.mdb", m_dir + "/Rout.mdb"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(ReadDb(db, "SELECT ID FROM Customers ORDER BY rowid"), (Rows{{"1"}, {"3"}}));
    EXPECT_EQ(ReadDb(db, "SELECT ID, Name FROM \"Customers (deleted rows)\""), (Rows{{"2", "gone"}}));
  }
  ASSERT_EQ(m_host.m_results.size(), 2u);
  EXPECT_EQ(m_host.m_results[0].m_strPath, CString(m_dir + "/out.mdb"));
  EXPECT_EQ(m_host.m_results[1].m_strPath, CString(m_dir + "/Rout.mdb"));
  EXPECT_EQ(m_host.m_results[1].m_vecTables.at(0).m_nDeletedRows, 1u);
  EXPECT_EQ(ReadBytes(m_dir + "/out.mdb"), first);
  EXPECT_EQ(ReadBytes(leftover), "half a database");
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(m_dir)) names.push_back(f.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Rout.mdb", "out.mdb", "out.mdb.unfinished-Ab12Cd"}));
}

TEST(WriterParts, RelationTextsPlaceholdersAndDestinations) {
  RelationParts p;
  ASSERT_TRUE(ParseRelationText(u"RELATION : R1 ||TABLES : Orders->Customers ||FIELDS : CustID->ID \n", &p));
  EXPECT_EQ(p.m_strName, u"R1");
  EXPECT_TRUE(p.m_bTables && p.m_bFields);
  EXPECT_EQ(p.m_strFirstTable, u"Orders");
  EXPECT_EQ(p.m_strSecondTable, u"Customers");
  EXPECT_EQ(p.m_strFirstField, u"CustID");
  EXPECT_EQ(p.m_strSecondField, u"ID");
  ASSERT_TRUE(ParseRelationText(u"RELATION : R ||TABLES : AB ||FIELDS : a->b", &p));
  EXPECT_FALSE(p.m_bTables);
  EXPECT_FALSE(ParseRelationText(u"RELATION : R ||TABLES : a->b", &p));

  EXPECT_EQ(MakePlaceholderQuery(u"SELECT 'a' FROM t"),
            u"SELECT * FROM [correct it] WHERE ((('Original SQL')='SELECT a FROM t ' ));");
  EXPECT_EQ(DefaultSaveDestination(u"/data/shop.mdb"), u"/data/shop_recovered.sqlite");
  EXPECT_EQ(DefaultSaveDestination(u"shop"), u"shop_recovered.sqlite");
}

// The SQLite store with a failure put in: a refused row (the disk filling up
// while rows go in).
class FailingStore : public DaoBackend {
public:
  explicit FailingStore(int refuseRow) : m_refuseRow(refuseRow) {}
  long Create(const CString& p, const CString& l, int v) override { return m_real->Create(p, l, v); }
  bool IsOpen() const override { return m_real->IsOpen(); }
  long Close() override { return m_real->Close(); }
  long Execute(const JetStatement& st) override { return m_real->Execute(st); }
  long GetFields(const CString& t, std::vector<JetColumnDef>* f) override { return m_real->GetFields(t, f); }
  long InsertRow(const CString& t, const std::vector<JetColumnDef>& f, const std::vector<int>& n,
                 const std::vector<DaoValue>& v) override {
    if (++m_rows == m_refuseRow) return DaoErr::kResourcesExceeded;
    return m_real->InsertRow(t, f, n, v);
  }
  long FlushRows() override { return m_real->FlushRows(); }
  std::uint64_t RowsStored() const override { return m_real->RowsStored(); }
  CString LastErrorText() const override { return m_real->LastErrorText(); }
  long SaveQuery(const CString& n, const CString& s, bool v) override { return m_real->SaveQuery(n, s, v); }
  long CreateRelation(const DaoRelationDef& r) override { return m_real->CreateRelation(r); }

private:
  std::unique_ptr<DaoBackend> m_real = MakeSqliteDaoBackend();
  int m_refuseRow;
  int m_rows = 0;
};

// Save reports success only when everything it wrote is in the file: a row
// the database refuses ends the table stage (the rows before it stay, the
// later stages run); a database that cannot be completed (a full disk at a
// commit, a sync that fails) never gets its name, and the result, which says
// so in the store's or the system's words, claims nothing as written.
TEST_F(WriterTest, RowsOrAFileThatCannotBeCompletedAreReported) {
  struct Case {
    int refuseRow;
    sqlite3_int64 freeBytes;  // < 0: no full disk
    int syncError;            // the file's sync fails with this errno
    std::size_t storedRows;   // in the file and in the result; npos: no file
    CString line;
  } cases[] = {
      {0, -1, 0, 150, CString()},
      {70, -1, 0, 69, u"Saving the tables stopped: System resource exceeded."},
      {0, -1, EIO, std::string::npos,
       u"The new database could not be completed: the file could not be written to the disk: " +
           CString::FromUtf8(std::strerror(EIO))},
      // The schema fits, the tables and rows do not: the disk is full at the
      // commit of the first group of rows or at the last one.
      {0, 44000, 0, std::string::npos, u"The new database could not be completed: database or disk is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.ToUtf8());
    SetDaoBackendFactory([&] { return std::unique_ptr<DaoBackend>(new FailingStore(c.refuseRow)); });
    SetFinishFault([&](FinishStep step, const CString&) { return step == FinishStep::syncFile ? c.syncError : 0; });
    FullDiskVfs disk(-1);
    m_host = FakeHost();
    FakeEngine<Mdb_Info> e;
    Attach(e);
    FakeTable big;
    big.columns = {{u"N", 4}, {u"Ok", 1}};
    for (int p = 0; p < 3; ++p) {
      big.pages.emplace_back();
      for (int r = 0; r < 50; ++r) {
        FakeRow row;
        row.values = {CString(std::to_string(p * 50 + r + 1)), r % 2 ? u"-1" : u"0"};
        big.pages.back().push_back(row);
      }
    }
    e.m_tables[10] = big;
    e.m_tables[11] = Orders();
    m_host.m_tables = {{10, u"Big"}, {11, u"Orders"}};
    m_host.m_queries = {{u"Q1", u"SELECT 1"}};
    const std::string file = "out" + std::to_string(c.refuseRow) + "_" + std::to_string(c.freeBytes) + "_" +
                             std::to_string(c.syncError) + ".mdb";
    disk.SetFree(c.freeBytes);
    EXPECT_EQ(e.WriteDatabase(Job(file, m_host.m_tables)), c.line.IsEmpty());
    SetDaoBackendFactory(nullptr);
    SetFinishFault(nullptr);
    const std::string db = m_dir + "/" + file;
    ASSERT_EQ(m_host.m_results.size(), 1u);
    const SaveResult& result = m_host.m_results[0];
    EXPECT_EQ(result.m_strNotCompleted.IsEmpty(), c.storedRows != std::string::npos);
    if (c.storedRows == std::string::npos) {
      // Nothing under the name, nothing left behind, nothing claimed.
      EXPECT_NE(access(db.c_str(), F_OK), 0);
      for (const auto& f : std::filesystem::directory_iterator(m_dir))
        EXPECT_EQ(f.path().filename().string().find(".unfinished-"), std::string::npos) << f.path();
      EXPECT_TRUE(result.m_vecTables.empty());
      EXPECT_EQ(result.m_nQueries, 0);
      EXPECT_EQ(result.m_nIndexes + result.m_nPrimaryKeys + result.m_nRelationships, 0);
    } else {
      Rows rows = ReadDb(db, "SELECT N, Ok FROM Big ORDER BY rowid");
      ASSERT_EQ(rows.size(), c.storedRows);
      for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], (std::vector<std::string>{std::to_string(i + 1), (i % 50) % 2 ? "1" : "0"}));
      EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_querydefs")[0][0], "1");  // the later stages ran
      // The result counts the rows that are in the file, not those handed
      // over (rows go in groups).
      ASSERT_FALSE(result.m_vecTables.empty());
      EXPECT_EQ(result.m_vecTables[0].m_nRows, c.storedRows);
      EXPECT_EQ(result.m_nQueries, 1);
    }
    if (!c.line.IsEmpty()) {
      EXPECT_NE(std::find(m_host.m_log.begin(), m_host.m_log.end(), c.line), m_host.m_log.end());
      EXPECT_NE(std::find(m_host.m_messages.begin(), m_host.m_messages.end(), c.line), m_host.m_messages.end());
    } else {
      EXPECT_TRUE(m_host.m_messages.empty());
    }
  }
}

}  // namespace
