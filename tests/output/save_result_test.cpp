// What the writer reports at its end (SaveResult): each table with the rows
// it stored, the queries, relationships, indexes and keys it made, and every
// item it could not write with the reason; checked against the database.
#include "output/save_outcome.h"
#include "platform/dao/dao.h"
#include "tests/output/writer_fakes.h"

namespace {

FakeTable People() {
  FakeTable t;
  t.columns = {{u"ID", 4}, {u"Name", 10}, {u"Ok", 1}, {u"Ref", 4}};
  FakeRow a;
  a.values = {u"1", u"Ann", u"-1", u"7"};
  FakeRow deleted;  // not written without "Show Deleted Records"
  deleted.values = {u"2", u"gone", u"0", u" "};
  deleted.deleted = true;
  FakeRow empty;  // every value but the key Null (or No): stored as a row
  empty.values = {u"5", u"", u"0", u" "};
  FakeRow broken;
  broken.unsplittable = true;
  FakeRow b;
  b.values = {u"3", u"Bo", u"0", u"abc"};  // the Long field refuses "abc"
  FakeRow c;
  c.values = {u"4", u"Cy", u"0", u"x"};  // and "x"
  t.pages = {{a, deleted, empty}, {broken, b, c}};
  return t;
}

FakeTable Orders(int rows = 1) {
  FakeTable t;
  t.columns = {{u"OID", 4}, {u"CustID", 4}};
  std::vector<FakeRow> page;
  for (int i = 0; i < rows; ++i) {
    FakeRow r;
    r.values = {CString(std::to_string(100 + i)), u"1"};
    page.push_back(r);
  }
  t.pages = {page};
  return t;
}

// An index over the columns of these numbers (each column's position in its
// table), ascending.
IndexInfo Index(const char16_t* name, int page, const std::vector<WORD>& columns, bool primary = false) {
  IndexInfo i;
  i.m_strName = name;
  i.m_nTablePage = page;
  for (WORD c : columns) i.m_vecColumns.push_back(IndexColumn{c, false});
  i.m_bPrimary = primary ? 1 : 0;
  return i;
}

using Refusal = std::tuple<std::string, std::string, std::string, bool>;  // kind, name, table, left out

std::vector<Refusal> Refusals(const SaveResult& r) {
  std::vector<Refusal> out;
  for (const SaveResult::Refused& x : r.m_vecRefused) {
    EXPECT_FALSE(x.m_strReason.IsEmpty()) << x.m_strName.ToUtf8();
    out.emplace_back(x.m_strKind.ToUtf8(), x.m_strName.ToUtf8(), x.m_strTable.ToUtf8(), x.m_bTableLeftOut);
  }
  return out;
}

const SaveResult::Refused* Find(const SaveResult& r, const char* name) {
  for (const SaveResult::Refused& x : r.m_vecRefused)
    if (x.m_strName.ToUtf8() == name) return &x;
  return nullptr;
}

class SaveResultTest : public WriterTest {};

TEST_F(SaveResultTest, NamesWhatWasWrittenAndWhatWasNotWithTheReason) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = People();
  e.m_tables[11] = Orders(3);
  e.m_tables[13] = Orders(2);
  e.m_tables[12] = FakeTable();  // no columns: refused, and refused again under its new name
  e.m_tables[14] = Orders();
  e.m_nRenameCount = 2;
  const std::vector<TableEntry> job{{10, u"People"}, {11, u"Orders"}, {13, u"Orders"}, {12, u"Empty"}, {99, u"Gone"}};
  m_host.m_tables = job;
  m_host.m_tables.push_back({14, u"NotChecked"});
  m_host.m_queries = {{u"Q1", u"SELECT [OID] FROM [Orders];"}, {u"Q2", u"SELECT (x FROM"}, {u"Q2", u"SELECT 1"}};
  m_host.m_relations = {{u"RELATION : R1 ||TABLES : Orders->People ||FIELDS : CustID->ID \n", 0},
                        {u"RELATION : R2 ||TABLES : ->People ||FIELDS : CustID->ID \n", 0},
                        {u"RELATION : R3 ||TABLES : NotChecked->People ||FIELDS : CustID->ID \n", 0}};
  e.m_vecIndexes = {Index(u"ByName", 10, {1}),
                    Index(u"PrimaryKey", 10, {0}, true),  // ID, the key R1 references
                    Index(u"PrimaryKey", 11, {0}, true),
                    Index(u"ByCust", 13, {1}),  // goes to the renamed table
                    Index(u"ByNothing", 10, {9}),  // a column number no field has
                    Index(u"Unchecked", 14, {0})};
  EXPECT_TRUE(e.WriteDatabase(Job("out.mdb", job)));
  const std::string db = m_dir + "/out.mdb";
  ASSERT_EQ(m_host.m_results.size(), 1u);
  const SaveResult& r = m_host.m_results[0];

  EXPECT_EQ(r.m_strPath, CString(db));
  EXPECT_TRUE(r.m_strError.IsEmpty());
  EXPECT_FALSE(r.m_bStopped);
  ASSERT_EQ(r.m_vecTables.size(), 3u);
  EXPECT_EQ(r.m_vecTables[0].m_strSavedAs, u"People");
  EXPECT_EQ(r.m_vecTables[0].m_nRows, 4u);  // a, empty, b and c; not the deleted or the broken row
  EXPECT_EQ(r.m_vecTables[0].m_nRowsUnreadable, 1u);  // the broken one
  EXPECT_EQ(r.m_vecTables[0].m_nValuesRefused, 2u);
  EXPECT_EQ(r.m_vecTables[0].m_strValueError,
            u"field \" Ref \" of table \" People \": " + DaoErrorDescription(DaoErr::kConversion));
  EXPECT_EQ(r.m_vecTables[1].m_strSavedAs, u"Orders");
  EXPECT_EQ(r.m_vecTables[1].m_nRows, 3u);
  EXPECT_EQ(r.m_vecTables[2].m_strName, u"Orders");
  EXPECT_EQ(r.m_vecTables[2].m_strSavedAs, u"Orders3_");
  EXPECT_EQ(r.m_vecTables[2].m_nRows, 2u);
  for (const SaveResult::Table& t : r.m_vecTables) {
    EXPECT_TRUE(t.m_strUnfinished.IsEmpty());
    EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM " + QuoteId(t.m_strSavedAs.ToUtf8()))[0][0], std::to_string(t.m_nRows));
  }

  EXPECT_EQ(r.m_nQueries, 1);
  ASSERT_EQ(r.m_vecPlaceholders.size(), 1u);
  EXPECT_EQ(r.m_vecPlaceholders[0].m_strName, u"Q2");
  EXPECT_FALSE(r.m_vecPlaceholders[0].m_strReason.IsEmpty());
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_querydefs")[0][0], "2");
  EXPECT_EQ(r.m_nRelationships, 1);
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_relationships")[0][0], "1");
  EXPECT_EQ(r.m_nIndexes, 2);      // ByName, ByCust
  EXPECT_EQ(r.m_nPrimaryKeys, 2);  // People's and Orders' PrimaryKey
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_indexes WHERE is_primary = 0")[0][0], "2");
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_indexes WHERE is_primary = 1")[0][0], "2");
  // An index goes to its table as it was written, not to the listed name
  // (which the database takes for the other Orders).
  EXPECT_EQ(ReadDb(db, "SELECT table_name FROM msaccess_indexes WHERE index_name = 'ByCust'"), (Rows{{"Orders3_"}}));

  EXPECT_EQ(Refusals(r), (std::vector<Refusal>{{"Table", "Empty", "", false},
                                               {"Table", "Gone", "", false},
                                               {"Query", "Q2", "", false},
                                               {"Index", "ByNothing", "People", false},
                                               {"Relationship", "R2", "", false},
                                               {"Relationship", "R3", "", true}}));
  EXPECT_EQ(Find(r, "Gone")->m_strReason, u"its definition could not be read from the file");
  EXPECT_EQ(Find(r, "Empty")->m_strReason, DaoErrorDescription(DaoErr::kDdlSyntax));
  EXPECT_EQ(Find(r, "R3")->m_strReason, u"its table \" NotChecked \" was not saved");
  EXPECT_EQ(Find(r, "Q2")->m_strReason, DaoErrorDescription(DaoErr::kObjectExists));
  EXPECT_EQ(Find(r, "ByNothing")->m_strReason, u"the table was saved without its column number 9");
  EXPECT_EQ(m_host.m_messages, (std::vector<CString>{u"Q2 QUERY CAN NOT BE CREATED "}));
}

// Each index of the file is one row of msaccess_indexes, under its Access
// name and with the file's flags, and is counted once in the result: a key
// where the rows allow one; a unique index, and a key whose rows repeat a
// value (a damaged file), as an ordinary index, so that every row still
// loads. A relationship finds the file's own key or unique index on the field
// it references; where there is none, it is given no key the file did not
// hold in place of the table's own.
TEST_F(SaveResultTest, IndexesAndKeysAsTheFileHoldsThem) {
  FakeEngine<Mdb3_Info> e;
  Attach(e);
  e.m_tables[10] = People();
  e.m_tables[11] = Orders(3);  // CustID 1 in every row
  IndexInfo shared = Index(u".rB", 10, {0});  // a relationship's entry on the key's real index (ID)
  shared.m_bForeignKey = shared.m_bUnique = 1;
  IndexInfo byName = Index(u"ByName", 10, {1});
  byName.m_bUnique = 1;
  IndexInfo byCust = Index(u"ByCust", 11, {1});
  byCust.m_bUnique = 1;
  e.m_vecIndexes = {shared, Index(u"PrimaryKey", 10, {0}, true), byName, Index(u"PrimaryKey", 11, {1}, true),
                    byCust};
  m_host.m_relations = {{u"RELATION : R1 ||TABLES : Orders->People ||FIELDS : CustID->Name \n", 0},
                        {u"RELATION : R1 ||TABLES : Orders->People ||FIELDS : OID->ID \n", 0},
                        {u"RELATION : R2 ||TABLES : People->Orders ||FIELDS : Ref->OID \n", 0}};
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", {{10, u"People"}, {11, u"Orders"}})));
  ASSERT_EQ(m_host.m_results.size(), 1u);
  const SaveResult& r = m_host.m_results[0];
  const std::string db = m_dir + "/out.mdb";
  EXPECT_EQ(ReadDb(db, "SELECT i.table_name, index_name, fields, is_primary, is_unique, m.sql LIKE 'CREATE UNIQUE%'"
                       " FROM msaccess_indexes i JOIN sqlite_master m ON m.name = i.sqlite_index ORDER BY i.rowid"),
            (Rows{{"People", ".rB", "ID", "0", "1", "0"},
                  {"People", "PrimaryKey", "ID", "1", "1", "1"},
                  {"People", "ByName", "Name", "0", "1", "0"},
                  {"Orders", "PrimaryKey", "CustID", "1", "1", "0"},
                  {"Orders", "ByCust", "CustID", "0", "1", "0"}}));
  EXPECT_EQ(r.m_nPrimaryKeys, 1);
  EXPECT_EQ(r.m_nIndexes, 4);
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM Orders")[0][0], "3");

  EXPECT_EQ(r.m_nRelationships, 1);
  EXPECT_EQ(ReadDb(db, "SELECT name, table_name, field_name FROM msaccess_relationships"),
            (Rows{{"R1", "People", "Name"}}));
  EXPECT_EQ(Refusals(r), (std::vector<Refusal>{{"Primary key", "PrimaryKey", "Orders", false},
                                               {"Relationship", "R1", "", false},
                                               {"Relationship", "R2", "", false}}));
  EXPECT_EQ(r.m_vecRefused[0].m_strReason,
            DaoErrorDescription(DaoErr::kDuplicateKey) + u" An ordinary index of its fields is saved instead");
  EXPECT_EQ(r.m_vecRefused[1].m_strReason,
            u"the relationship was saved with the fields of an earlier item, without OID -> ID");
  EXPECT_EQ(r.m_vecRefused[2].m_strReason, DaoErrorDescription(DaoErr::kNoUniqueIndex));
}

TEST_F(SaveResultTest, StopNamesWhatWasLeftOut) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = Orders(5);
  e.m_tables[11] = Orders();
  e.m_tables[12] = Orders();
  int values = 0;
  e.m_onValue = [&] {
    if (++values == 5) m_host.m_stop = true;  // in the third row
  };
  const std::vector<TableEntry> job{{10, u"A"}, {11, u"B"}, {12, u"C"}};
  m_host.m_queries = {{u"Q1", u"SELECT 1"}};
  m_host.m_relations = {{u"RELATION : R1 ||TABLES : A->B ||FIELDS : CustID->OID \n", 0}};
  ASSERT_TRUE(e.WriteDatabase(Job("out.mdb", job)));
  ASSERT_EQ(m_host.m_results.size(), 1u);
  const SaveResult& r = m_host.m_results[0];
  EXPECT_TRUE(r.m_bStopped);
  // A: the row being set is stored; B is made and stays empty; C is not made.
  ASSERT_EQ(r.m_vecTables.size(), 2u);
  EXPECT_EQ(r.m_vecTables[0].m_nRows, 3u);
  EXPECT_EQ(r.m_vecTables[0].m_strUnfinished, u"the saving process was stopped");
  EXPECT_EQ(r.m_vecTables[1].m_strName, u"B");
  EXPECT_EQ(r.m_vecTables[1].m_nRows, 0u);
  EXPECT_EQ(r.m_vecTables[1].m_strUnfinished, u"the saving process was stopped");
  EXPECT_EQ(Refusals(r), (std::vector<Refusal>{{"Table", "C", "", false},
                                               {"Query", "Q1", "", false},
                                               {"Relationship", "R1", "", false}}));
  for (const SaveResult::Refused& x : r.m_vecRefused) EXPECT_EQ(x.m_strReason, u"the saving process was stopped");

  // Stop already set: the database is made, nothing is written, all is named.
  FakeEngine<Mdb3_Info> e2;
  Attach(e2);
  e2.m_tables[10] = Orders();
  ASSERT_TRUE(e2.WriteDatabase(Job("second.mdb", job)));
  ASSERT_EQ(m_host.m_results.size(), 2u);
  const SaveResult& r2 = m_host.m_results[1];
  EXPECT_TRUE(r2.m_bStopped);
  EXPECT_EQ(r2.m_strPath, CString(m_dir + "/second.mdb"));
  EXPECT_TRUE(r2.m_vecTables.empty());
  EXPECT_EQ(Refusals(r2), (std::vector<Refusal>{{"Table", "A", "", false},
                                                {"Table", "B", "", false},
                                                {"Table", "C", "", false}}));
}

// The database cannot be made: the reason is the system's own text beside
// DAO's.
TEST_F(SaveResultTest, ADatabaseThatCannotBeMadeSaysWhy) {
  struct Case {
    std::string file;
    std::string why;
  };
  ASSERT_EQ(system(("touch '" + m_dir + "/plain' '" + m_dir + "/taken.mdb' '" + m_dir + "/Rtaken.mdb'").c_str()), 0);
  for (const Case& c : {Case{"no/such/folder/out.mdb", "No such file or directory"},
                        Case{"plain/out.mdb", "Not a directory"},
                        Case{"taken.mdb", "File exists"}}) {
    m_host.m_results.clear();
    FakeEngine<Mdb_Info> e;
    Attach(e);
    EXPECT_FALSE(e.WriteDatabase(Job(c.file, {{10, u"A"}})));
    ASSERT_EQ(m_host.m_results.size(), 1u) << c.file;
    const SaveResult& r = m_host.m_results[0];
    EXPECT_TRUE(r.m_strPath.IsEmpty());
    EXPECT_NE(r.m_strError.ToUtf8().find("(" + c.why + ")"), std::string::npos) << r.m_strError.ToUtf8();
  }
}

// A backend that refuses the n-th row (as a full disk does).
class RefusingBackend : public DaoBackend {
public:
  explicit RefusingBackend(int refuseRow) : m_refuseRow(refuseRow) {}
  long Create(const CString& path, const CString& locale, int version) override {
    return m_inner->Create(path, locale, version);
  }
  bool IsOpen() const override { return m_inner->IsOpen(); }
  long Close() override { return m_inner->Close(); }
  long Execute(const JetStatement& st) override { return m_inner->Execute(st); }
  long GetFields(const CString& table, std::vector<JetColumnDef>* fields) override {
    return m_inner->GetFields(table, fields);
  }
  long InsertRow(const CString& table, const std::vector<JetColumnDef>& fields, const std::vector<int>& named,
                 const std::vector<DaoValue>& values) override {
    if (++m_rows == m_refuseRow) return DaoErr::kResourcesExceeded;
    return m_inner->InsertRow(table, fields, named, values);
  }
  long FlushRows() override { return m_inner->FlushRows(); }
  std::uint64_t RowsStored() const override { return m_inner->RowsStored(); }
  CString LastErrorText() const override { return m_inner->LastErrorText(); }
  long SaveQuery(const CString& name, const CString& sql, bool makeView) override {
    return m_inner->SaveQuery(name, sql, makeView);
  }
  long CreateRelation(const DaoRelationDef& relation) override { return m_inner->CreateRelation(relation); }

private:
  std::unique_ptr<DaoBackend> m_inner = MakeSqliteDaoBackend();
  int m_refuseRow;
  int m_rows = 0;
};

TEST_F(SaveResultTest, ARowTheDatabaseRefusesEndsTheTablesAndSaysWhere) {
  SetDaoBackendFactory([] { return std::make_unique<RefusingBackend>(3); });
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[10] = Orders(5);
  e.m_tables[11] = Orders();
  m_host.m_queries = {{u"Q1", u"SELECT 1"}};
  const bool ok = e.WriteDatabase(Job("out.mdb", {{10, u"A"}, {11, u"B"}}));
  SetDaoBackendFactory({});
  EXPECT_FALSE(ok);
  ASSERT_EQ(m_host.m_results.size(), 1u);
  const SaveResult& r = m_host.m_results[0];
  const CString full = DaoErrorDescription(DaoErr::kResourcesExceeded);
  ASSERT_EQ(r.m_vecTables.size(), 1u);
  EXPECT_EQ(r.m_vecTables[0].m_nRows, 2u);
  EXPECT_EQ(r.m_vecTables[0].m_strUnfinished, full);
  EXPECT_EQ(Refusals(r), (std::vector<Refusal>{{"Table", "B", "", false}}));
  EXPECT_EQ(r.m_vecRefused[0].m_strReason, u"saving the tables ended at \" A \": " + full);
  EXPECT_EQ(r.m_nQueries, 1);  // the later stages still run
  EXPECT_FALSE(r.m_bStopped);
}

// A value SQLite refuses (longer than its length limit, set low on the
// connection here) leaves its row stored with Null there, and the result names
// it with its table, field and SQLite's reason; no row is lost around it, in
// the live rows or the deleted rows' table.
TEST_F(SaveResultTest, AValueTheDatabaseRefusesIsNamed) {
  SetDaoBackendFactory([] {
    return MakeSqliteDaoBackend([](sqlite3* db) { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000); });
  });
  FakeEngine<Mdb_Info> e;
  Attach(e);
  m_host.m_showDeleted = 1;
  FakeTable t;
  t.columns = {{u"ID", 4}, {u"Notes", 12}};
  const CString big(u'n', 1200);
  for (int i = 1; i <= 6; ++i) {
    FakeRow row;
    row.values = {CString(std::to_string(i)), i == 2 || i == 5 ? big : CString(u"short")};
    row.deleted = i == 5;
    t.pages.push_back({row});
  }
  e.m_tables[10] = t;
  const bool ok = e.WriteDatabase(Job("out.mdb", {{10, u"Notes"}}));
  SetDaoBackendFactory({});
  EXPECT_TRUE(ok);
  const SaveResult& r = m_host.m_results.at(0);
  ASSERT_EQ(r.m_vecTables.size(), 1u);
  EXPECT_EQ(r.m_vecTables[0].m_nRows, 5u);
  EXPECT_EQ(r.m_vecTables[0].m_nDeletedRows, 1u);
  EXPECT_EQ(r.m_vecTables[0].m_nValuesRefused, 2u);
  EXPECT_EQ(r.m_vecTables[0].m_strValueError, u"field \" Notes \" of table \" Notes \": string or blob too big");
  const std::string db = m_dir + "/out.mdb";
  EXPECT_EQ(ReadDb(db, "SELECT ID, Notes FROM Notes ORDER BY rowid"),
            (Rows{{"1", "short"}, {"2", "NULL"}, {"3", "short"}, {"4", "short"}, {"6", "short"}}));
  EXPECT_EQ(ReadDb(db, "SELECT ID, Notes FROM \"Notes (deleted rows)\""), (Rows{{"5", "NULL"}}));
}

// A row SQLite refuses among the deleted rows (its values fit one by one,
// not together) ends those rows only: the rows around it are stored, the
// result counts what each table of the file holds and says why, and the
// tables after it are saved.
TEST_F(SaveResultTest, ARowRefusedAmongTheDeletedRowsEndsThoseRowsOnly) {
  SetDaoBackendFactory([] {
    return MakeSqliteDaoBackend([](sqlite3* db) { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000); });
  });
  FakeEngine<Mdb_Info> e;
  Attach(e);
  m_host.m_showDeleted = 1;
  FakeTable t;
  t.columns = {{u"ID", 4}, {u"A", 12}, {u"B", 12}};
  const CString half(u'h', 600), big(u'n', 1200);
  for (int i = 1; i <= 8; ++i) {
    FakeRow row;
    row.values = {CString(std::to_string(i)), i == 2 ? big : i == 6 ? half : CString(u"a"),
                  i == 6 ? half : CString(u"b")};
    row.deleted = i > 4;
    t.pages.push_back({row});
  }
  e.m_tables[10] = t;
  e.m_tables[11] = Orders(3);
  const bool ok = e.WriteDatabase(Job("out.mdb", {{10, u"T"}, {11, u"Orders"}}));
  SetDaoBackendFactory({});
  EXPECT_TRUE(ok);
  const SaveResult& r = m_host.m_results.at(0);
  ASSERT_EQ(r.m_vecTables.size(), 2u);
  const std::string db = m_dir + "/out.mdb";
  const SaveResult::Table& saved = r.m_vecTables[0];
  EXPECT_EQ(std::to_string(saved.m_nRows), ReadDb(db, "SELECT count(*) FROM T")[0][0]);
  EXPECT_EQ(saved.m_nRows, 4u);
  EXPECT_EQ(saved.m_nValuesRefused, 1u);
  EXPECT_EQ(saved.m_strValueError, u"field \" A \" of table \" T \": string or blob too big");
  EXPECT_TRUE(saved.m_strUnfinished.IsEmpty());
  EXPECT_EQ(std::to_string(saved.m_nDeletedRows), ReadDb(db, "SELECT count(*) FROM \"T (deleted rows)\"")[0][0]);
  EXPECT_EQ(ReadDb(db, "SELECT ID FROM \"T (deleted rows)\" ORDER BY rowid"), (Rows{{"5"}, {"7"}, {"8"}}));
  EXPECT_FALSE(saved.m_strDeletedUnfinished.IsEmpty());
  EXPECT_EQ(r.m_vecTables[1].m_nRows, 3u);
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM Orders")[0][0], "3");
}

// The headline of a Save stands over what its result says: plain success
// only over data given whole; what the damaged file could not give keeps the
// success and says so; anything refused or unfinished makes it partial,
// whatever could not be read besides.
TEST(SaveHeadline, OneRuleOverTheResult) {
  using Change = void (*)(SaveResult&);
  struct Case {
    const char* what;
    Change change;
    const char16_t* headline;
  } cases[] = {
      {"nothing lost", [](SaveResult&) {}, u"Recovered data has been saved."},
      {"a value unreadable", [](SaveResult& r) { r.m_vecTables[1].m_nValuesUnreadable = 1; },
       u"Recovered data has been saved, except what could not be read from the damaged file."},
      {"a row unreadable", [](SaveResult& r) { r.m_vecTables[0].m_nRowsUnreadable = 2; },
       u"Recovered data has been saved, except what could not be read from the damaged file."},
      {"a long value cut short", [](SaveResult& r) { r.m_vecTables[1].m_nLongValuesCutShort = 1; },
       u"Recovered data has been saved, except what could not be read from the damaged file."},
      {"a page unread", [](SaveResult& r) { r.m_vecTables[0].m_vecUnreadPages = {7}; },
       u"Recovered data has been saved, except what could not be read from the damaged file."},
      {"a value refused", [](SaveResult& r) { r.m_vecTables[0].m_nValuesRefused = 1; },
       u"Some of the recovered data could not be saved."},
      {"rows unfinished, a value unreadable",
       [](SaveResult& r) {
         r.m_vecTables[0].m_strUnfinished = u"disk full";
         r.m_vecTables[1].m_nValuesUnreadable = 3;
       },
       u"Some of the recovered data could not be saved."},
      {"deleted rows unfinished", [](SaveResult& r) { r.m_vecTables[1].m_strDeletedUnfinished = u"disk full"; },
       u"Some of the recovered data could not be saved."},
      {"an index refused, a row unreadable",
       [](SaveResult& r) {
         r.m_vecRefused.push_back(SaveResult::Refused{u"Index", u"ByName", u"refused", u"People", false});
         r.m_vecTables[0].m_nRowsUnreadable = 1;
       },
       u"Some of the recovered data could not be saved."},
  };
  for (const Case& c : cases) {
    SaveResult r;
    r.m_strPath = u"/out/a.sqlite";
    r.m_vecTables.resize(2);
    c.change(r);
    EXPECT_EQ(CString(SaveHeadline(OutcomeOf(r))), CString(c.headline)) << c.what;
  }
}

}  // namespace
