#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dao/dao.h"
#include "tests/support/dao_fixture.h"
#include "tests/support/saved_rows.h"

namespace {

class DaoDatabaseTest : public DaoFileTest {};

TEST_F(DaoDatabaseTest, CreateKeepsFormatAndLocaleAndRefusesAnExistingFile) {
  {
    CDaoDatabase db;
    db.Create(Path(), dbLangGeneral, dbVersion30);
    EXPECT_TRUE(db.IsOpen());
    db.Close();
  }
  Rows props = ReadDb(m_path, "SELECT name, value FROM msaccess_properties ORDER BY name");
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[0][1], "Jet 3.0 (Access 97)");
  EXPECT_EQ(props[1][1], ";LANGID=0x0409;CP=1252;COUNTRY=0");
  EXPECT_EQ(props[2][1], "32");

  CDaoDatabase again;
  EXPECT_EQ(CodeOf([&] { again.Create(Path(), dbLangGeneral, dbVersion40); }), DaoErr::kDatabaseExists);
  EXPECT_FALSE(again.IsOpen());
  // The existing file is left as it was.
  EXPECT_EQ(ReadDb(m_path, "SELECT value FROM msaccess_properties WHERE name='VersionOption'")[0][0], "32");
  EXPECT_EQ(CodeOf([&] { again.Create(CString(m_dir + "/missing/x.mdb"), dbLangGeneral, 0); }),
            DaoErr::kInvalidPath);
}

TEST_F(DaoDatabaseTest, TablesRowsAndTypedValues) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"Create TABLE  [Or\"d]]ers]([ID] Long,[Name] text,[When] date,[Ok] YesNO,[Amt] Currency,"
             u"[Pic] OleObject,[F] float)",
             dbFailOnError);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE TABLE [or\"d]]ers] (x Long)", dbFailOnError); }), DaoErr::kTableExists);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"Create TABLE  [T]()", dbFailOnError); }), DaoErr::kDdlSyntax);

  CDaoRecordset rs(&db);
  rs.Open(AFX_DAO_USE_DEFAULT_TYPE, u"SELECT * FROM [Or\"d]]ers]", 0);
  EXPECT_EQ(rs.GetFieldCount(), 7);
  rs.AddNew();
  rs.SetFieldValue(u"ID", COleVariant(u"7"));
  // A value the field refuses leaves the value set before.
  EXPECT_EQ(CodeOf([&] { rs.SetFieldValue(u"ID", COleVariant(u"seven")); }), DaoErr::kConversion);
  rs.SetFieldValue(u"name", COleVariant(u"Robert'); DROP TABLE x; --"));
  rs.SetFieldValue(u"When", COleVariant(u"01/02/2000 03:04:05"));
  rs.SetFieldValue(u"Ok", COleVariant(u"-1"));
  rs.SetFieldValue(u"Amt", COleVariant(u"123456789012345.6789"));
  SAFEARRAYBOUND b;
  b.cElements = 2;
  SAFEARRAY* psa = SafeArrayCreate(VT_UI1, 1, &b);
  BYTE bytes[] = {0x00, 0xFF};
  for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(psa, &i, &bytes[i]);
  rs.SetFieldValue(u"Pic", COleVariant(psa));
  EXPECT_EQ(CodeOf([&] { rs.SetFieldValue(u"F", COleVariant(u"abc")); }), DaoErr::kConversion);
  EXPECT_EQ(CodeOf([&] { rs.SetFieldValue(u"Nope", COleVariant(u"1")); }), DaoErr::kItemNotFound);
  rs.Update();
  rs.AddNew();  // a record begun and never updated is dropped
  rs.SetFieldValue(u"ID", COleVariant(u"8"));
  rs.AddNew();
  rs.Update();  // a record without values
  EXPECT_EQ(CodeOf([&] { rs.Update(); }), DaoErr::kUpdateWithoutAddNew);
  rs.Close();
  EXPECT_EQ(CodeOf([&] { rs.Open(-1, u"SELECT * FROM [nope]", 0); }), DaoErr::kNoSuchTable);
  db.Close();

  Rows rows = ReadDb(m_path,
                   "SELECT ID, typeof(ID), Name, \"When\", Ok, Amt, typeof(Amt), hex(Pic) FROM \"Or\"\"d]ers\""
                   " ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"7", "integer", "Robert'); DROP TABLE x; --", "2000-01-02 03:04:05",
                                               "1", "123456789012345.6789", "text", "00FF"}));
  EXPECT_EQ(rows[1][0], "NULL");
  Rows types = ReadDb(m_path, "SELECT column_name, jet_type FROM msaccess_columns ORDER BY ordinal");
  ASSERT_EQ(types.size(), 7u);
  EXPECT_EQ(types[4], (std::vector<std::string>{"Amt", "CURRENCY"}));
  EXPECT_EQ(types[6], (std::vector<std::string>{"F", "DOUBLE"}));
}

// The origin of a field (its Access type, whether Access required it) is
// recorded beside its type; a row without the required value is still stored.
TEST_F(DaoDatabaseTest, FieldOriginsAreRecordedWithoutRefusingRows) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([A] text(32), [B] OleObject)");
  db.SetFieldOrigin(u"t", u"a", u"Text", true);
  db.SetFieldOrigin(u"T", u"B", u"type 21 (not decoded: its bytes are kept)", false);
  EXPECT_EQ(CodeOf([&] { db.SetFieldOrigin(u"T", u"C", u"Text", false); }), DaoErr::kItemNotFound);
  EXPECT_EQ(CodeOf([&] { db.SetFieldOrigin(u"U", u"A", u"Text", false); }), DaoErr::kItemNotFound);
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [T]", 0);
  rs.AddNew();
  rs.SetFieldValue(u"B", COleVariant(u"0x0102"));
  rs.Update();
  rs.Close();
  db.Close();
  EXPECT_EQ(ReadDb(m_path, "SELECT column_name, jet_type, size, required, access_type FROM msaccess_columns"
                           " ORDER BY ordinal"),
            (Rows{{"A", "TEXT", "32", "1", "Text"},
                  {"B", "LONGBINARY", "0", "0", "type 21 (not decoded: its bytes are kept)"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT A, hex(B) FROM T"), (Rows{{"NULL", "0102"}}));
}

TEST_F(DaoDatabaseTest, KeysIndexesAndRelationships) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [Customers] ([ID] Long, [Name] text)");
  db.Execute(u"CREATE TABLE [Orders] ([OID] Long, [CustID] Long)");
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [Customers]", 0);
  for (const char16_t* id : {u"1", u"2", u"2"}) {
    rs.AddNew();
    rs.SetFieldValue(u"ID", COleVariant(id));
    rs.Update();
  }
  rs.Close();
  // Not enforced relation needs no key; an enforced one needs a unique index.
  EXPECT_EQ(CodeOf([&] { db.CreateRelation(u"R1", u"Customers", u"Orders", 4096, u"ID", u"CustID"); }),
            DaoErr::kNoUniqueIndex);
  // Duplicate values refuse the key, and a refused key leaves nothing.
  EXPECT_EQ(CodeOf([&] { db.Execute(u"ALTER TABLE [Customers] ADD PRIMARY KEY ([ID])"); }), DaoErr::kDuplicateKey);
  db.Execute(u"CREATE INDEX [PrimaryKey] ON [Orders] ([OID])");
  db.Execute(u"ALTER TABLE [Orders] ADD PRIMARY KEY ([OID])");  // the name PrimaryKey is taken: numbered
  EXPECT_EQ(CodeOf([&] { db.Execute(u"ALTER TABLE [Orders] ADD PRIMARY KEY ([CustID])"); }),
            DaoErr::kPrimaryKeyExists);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE INDEX [PrimaryKey] ON [Orders] ([CustID])"); }), DaoErr::kIndexExists);
  db.Execute(u"CREATE INDEX [PrimaryKey] ON [Customers] ([Name])");  // index names are per table
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE INDEX [x] ON [Nope] ([a])"); }), DaoErr::kNoTableOrConstraint);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE INDEX [x] ON [Orders] ([a])"); }), DaoErr::kItemNotFound);
  db.Execute(u"CREATE UNIQUE INDEX [ByOid] ON [Orders] ([OID])");
  db.CreateRelation(u"R2", u"Orders", u"Customers", 0, u"OID", u"ID");
  EXPECT_EQ(CodeOf([&] { db.CreateRelation(u"r2", u"Orders", u"Customers", 2, u"OID", u"ID"); }),
            DaoErr::kObjectExists);
  db.CreateRelation(u"R3", u"Customers", u"Orders", dbRelationDontEnforce | 4096, u"ID", u"CustID");
  // An ordinary index recorded as unique (what the Access file said of it,
  // whose rows here repeat a value) is the unique index a relationship needs.
  db.Execute(u"CREATE INDEX [ById] ON [Customers] ([ID])");
  db.SetIndexOrigin(u"customers", u"BYID", false, true);
  db.CreateRelation(u"R1", u"Customers", u"Orders", 4096, u"ID", u"CustID");
  EXPECT_EQ(CodeOf([&] { db.SetIndexOrigin(u"Customers", u"Nope", false, true); }), DaoErr::kItemNotFound);
  db.Close();

  Rows idx = ReadDb(m_path, "SELECT table_name, index_name, fields, is_primary, is_unique FROM msaccess_indexes"
                          " ORDER BY rowid");
  ASSERT_EQ(idx.size(), 5u);
  EXPECT_EQ(idx[0], (std::vector<std::string>{"Orders", "PrimaryKey", "OID", "0", "0"}));
  EXPECT_EQ(idx[1], (std::vector<std::string>{"Orders", "PrimaryKey1", "OID", "1", "1"}));
  EXPECT_EQ(idx[2][0], "Customers");
  EXPECT_EQ(idx[4], (std::vector<std::string>{"Customers", "ById", "ID", "0", "1"}));
  // The primary key is real: SQLite refuses a duplicate.
  Rows real = ReadDb(m_path, "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql LIKE 'CREATE UNIQUE%'");
  EXPECT_EQ(real[0][0], "2");
  Rows rel = ReadDb(m_path, "SELECT name, table_name, foreign_table_name, attributes, field_name, foreign_field_name"
                          " FROM msaccess_relationships ORDER BY name");
  ASSERT_EQ(rel.size(), 3u);
  EXPECT_EQ(rel[0], (std::vector<std::string>{"R1", "Customers", "Orders", "4096", "ID", "CustID"}));
  EXPECT_EQ(rel[2], (std::vector<std::string>{"R3", "Customers", "Orders", "4098", "ID", "CustID"}));
}

// An index keeps each field's order, in SQLite's index and in
// msaccess_indexes. A key (and an index WITH DISALLOW NULL) is made only over
// rows without a Null in its fields, and from then on refuses a row that would
// hold one, through the recordset and for a user of the saved file alike; an
// index that allows Nulls refuses none.
TEST_F(DaoDatabaseTest, IndexOrdersAndKeysThatRefuseNulls) {
  {
    CDaoDatabase db;
    db.Create(Path(), dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE [T] ([a] Long, [b] Long, [c] text)");
    AddRows(db, u"T", {u"a", u"b", u"c"}, {{u"1", u"1", u"x"}, {u"2", nullptr, u"y"}});
    EXPECT_EQ(CodeOf([&] { db.Execute(u"ALTER TABLE [T] ADD PRIMARY KEY ([a], [b])"); }), DaoErr::kNullInKey);
    EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE INDEX [NoNullB] ON [T] ([b]) WITH DISALLOW NULL"); }),
              DaoErr::kNullInKey);
    db.Execute(u"CREATE INDEX [K] ON [T] ([a] DESC, [c]) WITH PRIMARY");
    db.Execute(u"CREATE UNIQUE INDEX [ByB] ON [T] ([b] ASC)");
    db.Execute(u"CREATE INDEX [NoNullC] ON [T] ([c] DESC) WITH DISALLOW NULL");
    CDaoRecordset rs(&db);
    rs.Open(-1, u"SELECT * FROM [T]", 0);
    rs.AddNew();
    rs.SetFieldValue(u"c", COleVariant(u"z"));
    EXPECT_EQ(CodeOf([&] {
                rs.Update();
                rs.Close();
              }),
              DaoErr::kNullInKey);
    if (rs.IsOpen()) rs.Close();
    db.Close();
  }
  EXPECT_EQ(ReadDb(m_path, "SELECT index_name, fields, field_orders, is_primary FROM msaccess_indexes ORDER BY rowid"),
            (Rows{{"K", "a, c", "DESC, ASC", "1"}, {"ByB", "b", "ASC", "0"}, {"NoNullC", "c", "DESC", "0"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT i.desc FROM msaccess_indexes m, pragma_index_xinfo(m.sqlite_index) i"
                           " WHERE i.key = 1 ORDER BY m.rowid, i.seqno"),
            (Rows{{"1"}, {"0"}, {"0"}, {"1"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM T")[0][0], "2");
  const std::string refused = "Index or primary key cannot contain a Null value.";
  EXPECT_EQ(ChangeDb(m_path, "INSERT INTO T(a) VALUES (NULL)"), refused);
  EXPECT_EQ(ChangeDb(m_path, "INSERT INTO T(a, b) VALUES (3, NULL)"), refused);  // c is in two such indexes
  EXPECT_EQ(ChangeDb(m_path, "UPDATE T SET c = NULL WHERE a = 1"), refused);
  EXPECT_EQ(ChangeDb(m_path, "INSERT INTO T(a, c) VALUES (3, 'w'); INSERT INTO T(a, c) VALUES (4, 'v')"), "");
  EXPECT_EQ(ChangeDb(m_path, "UPDATE T SET b = NULL WHERE a = 1"), "");  // a unique index allows Nulls
  EXPECT_EQ(ReadDb(m_path, "SELECT a, b, c FROM T ORDER BY a"),
            (Rows{{"1", "NULL", "x"}, {"2", "NULL", "y"}, {"3", "NULL", "w"}, {"4", "NULL", "v"}}));
}

TEST_F(DaoDatabaseTest, SavedQueriesAndViews) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([a] Long)");
  auto save = [&](const char16_t* name, const char16_t* sql) {
    return CodeOf([&] {
      CDaoQueryDef q(&db);
      q.Create(name, sql);
      q.Append();
      q.Close();
    });
  };
  EXPECT_EQ(save(u"Q1", u"SELECT [a] FROM [T];"), 0);
  EXPECT_EQ(save(u"Q2", u"SELECT * FROM [correct it] WHERE ((('Original SQL')='SELECT x' ));"), 0);
  EXPECT_EQ(save(u"q1", u"SELECT 1"), DaoErr::kObjectExists);
  EXPECT_EQ(save(u"T", u"SELECT 1"), DaoErr::kObjectExists);
  // A text of two statements is refused, as Jet refuses it.
  EXPECT_EQ(save(u"Two", u"SELECT 1 AS x; DROP TABLE [T]"), DaoErr::kTextAfterEnd);
  // One statement to Jet (a date literal), two to SQLite: kept as text, never run.
  EXPECT_EQ(save(u"Hash", u"SELECT 1 /* # */; DROP TABLE [T]; /* # */"), 0);
  EXPECT_EQ(save(u"Bad", u"SELECT (a FROM T"), DaoErr::kSyntaxMissingOperator);
  EXPECT_EQ(save(u"Bad", u"nonsense"), DaoErr::kInvalidSql);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE TABLE [Q1] (x Long)"); }), DaoErr::kTableExists);
  db.Close();
  Rows q = ReadDb(m_path, "SELECT name, sql, view_created FROM msaccess_querydefs ORDER BY name");
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0][2], "0");  // Hash
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM T")[0][0], "0");
  EXPECT_EQ(q[1], (std::vector<std::string>{"Q1", "SELECT [a] FROM [T];", "1"}));
  EXPECT_EQ(q[2][2], "0");  // no table "correct it": kept as text only
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM T")[0][0], "0");
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM sqlite_master WHERE type='view'")[0][0], "1");
}

// Yes/No fields as Jet has them: No until set, never Null, also in a column
// added to a table that holds rows; Numeric (Decimal) values keep every digit
// with the precision and scale recorded.
TEST_F(DaoDatabaseTest, YesNoIsNoUntilSetAndNumericKeepsEveryDigit) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"Create TABLE  [T]([ID] Long,[Ok] YesNO,[N] Decimal(28,6),[M] Decimal(18,0))");
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [T]", 0);
  const char16_t* rows[][4] = {{u"1", nullptr, u"102030405060.654321", u"123456789012345678"},
                               {u"2", u"-1", u"-0.012300", nullptr},
                               {u"3", u"0", nullptr, u"-999999999999999999"}};
  for (auto& row : rows) {
    rs.AddNew();
    const char16_t* names[] = {u"ID", u"Ok", u"N", u"M"};
    for (int c = 0; c < 4; ++c)
      if (row[c]) rs.SetFieldValue(names[c], COleVariant(row[c]));
    rs.Update();
  }
  rs.AddNew();
  VARIANT null;
  null.vt = VT_NULL;
  rs.SetFieldValue(u"Ok", COleVariant(null));
  rs.Update();
  rs.Close();
  db.Execute(u"ALTER TABLE [T] ADD COLUMN [Later] YesNO");
  db.Close();
  EXPECT_EQ(ReadDb(m_path, "SELECT ID, Ok, N, M, Later FROM T ORDER BY rowid"),
            (Rows{{"1", "0", "102030405060.654321", "123456789012345678", "0"},
                  {"2", "1", "-0.0123", "NULL", "0"},
                  {"3", "0", "NULL", "-999999999999999999", "0"},
                  {"NULL", "0", "NULL", "NULL", "0"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM T WHERE Ok IS NULL OR Later IS NULL")[0][0], "0");
  EXPECT_EQ(ReadDb(m_path, "SELECT column_name, jet_type, size, scale FROM msaccess_columns"
                           " WHERE column_name IN ('N', 'M') ORDER BY ordinal"),
            (Rows{{"N", "DECIMAL", "28", "6"}, {"M", "DECIMAL", "18", "0"}}));
  // What the file declares: a user of the file cannot store Null there either.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(m_path.c_str(), &raw), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "INSERT INTO T(ID, Ok) VALUES (9, NULL)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO T(ID) VALUES (9)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_EQ(ReadDb(m_path, "SELECT Ok FROM T WHERE ID = 9")[0][0], "0");
}

// Currency and Decimal values are stored as numbers wherever a number gives
// back every digit, and as their exact text elsewhere; the columns take each
// as it comes (no numeric affinity turns the text into a rounded number), so
// that a user's query compares, sorts and sums the numbers as numbers.
TEST_F(DaoDatabaseTest, CurrencyAndDecimalAreNumbersWhereANumberKeepsEveryDigit) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"Create TABLE  [P]([ID] Long,[UnitPrice] Currency,[Popularity] Decimal(18,6))");
  AddRows(db, u"P", {u"ID", u"UnitPrice", u"Popularity"},
          {{u"1", u"10.0000", u"50.325000"},
           {u"2", u"9.6500", u"102030405060.654321"},
           {u"3", u"1000000.0000", u"-0.000001"},
           {u"4", u"12345678901234.5678", u"-36.222200"},
           {u"5", u"-1.0000", nullptr}});
  db.Execute(u"ALTER TABLE [P] ADD COLUMN [Later] Currency");
  db.Close();
  EXPECT_EQ(ReadDb(m_path, "SELECT UnitPrice, Popularity FROM P ORDER BY ID", true),
            (Rows{{"i:10", "r:50.325000000000003"},
                  {"r:9.6500000000000004", "t:102030405060.654321"},
                  {"i:1000000", "r:-9.9999999999999995e-07"},
                  {"t:12345678901234.5678", "r:-36.222200000000001"},
                  {"i:-1", "NULL"}}));
  // SQLite's own text of each value is the file's value.
  EXPECT_EQ(ReadDb(m_path, "SELECT UnitPrice, Popularity FROM P ORDER BY ID"),
            (Rows{{"10", "50.325"},
                  {"9.65", "102030405060.654321"},
                  {"1000000", "-1.0e-06"},
                  {"12345678901234.5678", "-36.2222"},
                  {"-1", "NULL"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM P WHERE UnitPrice > 9.7 AND UnitPrice < 2000000")[0][0], "2");
  EXPECT_EQ(ReadDb(m_path, "SELECT group_concat(ID) FROM (SELECT ID FROM P WHERE ID < 4 ORDER BY UnitPrice)")[0][0],
            "2,1,3");
  EXPECT_EQ(ReadDb(m_path, "SELECT min(UnitPrice), sum(UnitPrice) FROM P WHERE ID <> 4"),
            (Rows{{"-1", "1000018.65"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM pragma_table_info('P') WHERE type <> '' AND name <> 'ID'")[0][0],
            "0");
  EXPECT_EQ(ReadDb(m_path, "SELECT column_name, jet_type, size, scale FROM msaccess_columns WHERE table_name = 'P'"
                           " ORDER BY ordinal"),
            (Rows{{"ID", "LONG", "0", "0"},
                  {"UnitPrice", "CURRENCY", "0", "0"},
                  {"Popularity", "DECIMAL", "18", "6"},
                  {"Later", "CURRENCY", "0", "0"}}));
}

// Rows reach the file in groups: a row the database refuses in the middle of
// one is left out and the others of the group are stored (each row whose
// Update went through is in the file); its error comes back from a later
// Update (whose own row is then not stored) or from the recordset's Close.
TEST_F(DaoDatabaseTest, ARefusedRowInAGroupLeavesTheOtherRowsStored) {
  for (int bad : {1, 10, 63, 64, 65, 100, 130, 200}) {
    SCOPED_TRACE(bad);
    m_path = m_dir + "/rows" + std::to_string(bad) + ".mdb";
    CDaoDatabase db;
    db.Create(Path(), dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE [T] ([a] Long NOT NULL, [b] text, [c] YesNO)");
    CDaoRecordset rs(&db);
    rs.Open(-1, u"SELECT * FROM [T]", 0);
    long code = 0;
    int lastOk = 0;  // the last row whose Update went through
    for (int i = 1; i <= 200 && !code; ++i) {
      code = CodeOf([&] {
        rs.AddNew();
        CString n;
        n.Format(u"%d", i);
        if (i != bad) rs.SetFieldValue(u"a", COleVariant(n));
        if (i % 3) rs.SetFieldValue(u"b", COleVariant(u"row " + n));
        if (i % 2) rs.SetFieldValue(u"c", COleVariant(u"-1"));
        rs.Update();
      });
      if (!code) lastOk = i;
    }
    if (!code) code = CodeOf([&] { rs.Close(); });
    EXPECT_EQ(code, DaoErr::kNotNull);
    EXPECT_GE(lastOk, bad - 1);
    rs.Close();
    db.Close();
    Rows expected;
    for (int i = 1; i <= lastOk; ++i) {
      if (i == bad) continue;
      const std::string n = std::to_string(i);
      expected.push_back({n, i % 3 ? "row " + n : "NULL", i % 2 ? "1" : "0"});
    }
    EXPECT_EQ(ReadDb(m_path, "SELECT a, b, c FROM T ORDER BY rowid"), expected);
  }
}

// A value SQLite refuses (longer than its length limit, set low here on the
// connection) is not stored as if it were Null without a word: the row is
// stored with Null there and the value is named with its table, field and
// SQLite's reason; the rows around it, in the same group, are all stored.
TEST_F(DaoDatabaseTest, AValueTheDatabaseRefusesIsNamed) {
  SetDaoBackendFactory([] {
    return MakeSqliteDaoBackend([](sqlite3* db) { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000); });
  });
  struct Reset {
    ~Reset() { SetDaoBackendFactory(nullptr); }
  } reset;
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([a] Long, [b] Memo, [c] OleObject)");
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [T]", 0);
  const CString big(u'x', 1500);
  for (int i = 1; i <= 5; ++i) {
    rs.AddNew();
    rs.SetFieldValue(u"a", COleVariant(std::int32_t(i)));
    rs.SetFieldValue(u"b", COleVariant(i == 2 ? big : CString(u"small")));
    if (i == 4) {
      SAFEARRAYBOUND bound;
      bound.cElements = 2000;
      SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
      rs.SetFieldValue(u"c", COleVariant(array));
    }
    EXPECT_EQ(CodeOf([&] { rs.Update(); }), 0);
  }
  EXPECT_TRUE(db.TakeRefusedValues().empty());  // the rows are held back still
  EXPECT_EQ(CodeOf([&] { rs.Close(); }), 0);
  std::vector<DaoRefusedValue> refused = db.TakeRefusedValues();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].m_strTable, u"T");
  EXPECT_EQ(refused[0].m_strField, u"b");
  EXPECT_EQ(refused[0].m_strReason, u"string or blob too big");
  EXPECT_EQ(refused[1].m_strField, u"c");
  EXPECT_TRUE(db.TakeRefusedValues().empty());
  db.Close();
  EXPECT_EQ(ReadDb(m_path, "SELECT a, b, length(c) FROM T ORDER BY rowid"),
            (Rows{{"1", "small", "NULL"}, {"2", "NULL", "NULL"}, {"3", "small", "NULL"}, {"4", "small", "NULL"},
                  {"5", "small", "NULL"}}));
}

// Rows of two tables in turn, a statement between rows and a recordset that
// goes without Close: every row is stored in its order, and a refusal that
// no record reported makes the database's Close fail.
TEST_F(DaoDatabaseTest, HeldRowsAreWrittenBeforeAnythingElse) {
  {
    CDaoDatabase db;
    db.Create(Path(), dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE [A] ([x] Long)");
    db.Execute(u"CREATE TABLE [B] ([y] text)");
    CDaoRecordset a(&db), b(&db);
    a.Open(-1, u"SELECT * FROM [A]", 0);
    b.Open(-1, u"SELECT * FROM [B]", 0);
    for (int i = 0; i < 5; ++i) {
      a.AddNew();
      a.SetFieldValue(u"x", COleVariant(std::int32_t(i)));
      a.Update();
      b.AddNew();
      b.SetFieldValue(u"y", COleVariant(u"b"));
      b.Update();
    }
    a.AddNew();
    a.SetFieldValue(u"x", COleVariant(std::int32_t(5)));
    a.Update();
    db.Execute(u"ALTER TABLE [A] ADD COLUMN [z] YesNO");  // after the rows held so far
    EXPECT_EQ(CodeOf([&] { a.Close(); }), 0);
    a.Open(-1, u"SELECT * FROM [A]", 0);
    a.AddNew();
    a.SetFieldValue(u"z", COleVariant(u"-1"));
    a.Update();
    b.Close();
    a.Close();
    db.Close();
    EXPECT_EQ(ReadDb(m_path, "SELECT x, z FROM A ORDER BY rowid"),
              (Rows{{"0", "0"}, {"1", "0"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"5", "0"}, {"NULL", "1"}}));
    EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM B")[0][0], "5");
  }
  const std::string second = m_dir + "/second.mdb";
  CDaoDatabase db;
  db.Create(CString(second), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([a] Long NOT NULL)");
  {
    CDaoRecordset rs(&db);
    rs.Open(-1, u"SELECT * FROM [T]", 0);
    rs.AddNew();
    rs.SetFieldValue(u"a", COleVariant(u"1"));
    rs.Update();
    rs.AddNew();
    rs.Update();  // refused when written: after the recordset has gone
  }
  EXPECT_EQ(CodeOf([&] { db.Close(); }), DaoErr::kNotNull);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(ReadDb(second, "SELECT a FROM T"), (Rows{{"1"}}));
}

// Large values end a group early (its memory is bounded by bytes, not only
// by rows): every row is stored whole and in its order.
TEST_F(DaoDatabaseTest, LargeValuesGoInSmallerGroups) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([n] Long, [m] Memo, [o] OleObject)");
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [T]", 0);
  for (int i = 0; i < 20; ++i) {
    rs.AddNew();
    rs.SetFieldValue(u"n", COleVariant(std::int32_t(i)));
    rs.SetFieldValue(u"m", COleVariant(CString(u'a' + char16_t(i), i % 3 ? 700000 : 10)));
    if (i % 4 == 0) {
      SAFEARRAYBOUND b;
      b.cElements = 900000;
      rs.SetFieldValue(u"o", COleVariant(SafeArrayCreate(VT_UI1, 1, &b)));
    }
    rs.Update();
  }
  rs.Close();
  db.Close();
  Rows rows = ReadDb(m_path, "SELECT n, length(m), substr(m, 1, 1), length(o) FROM T ORDER BY rowid");
  ASSERT_EQ(rows.size(), 20u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(rows[std::size_t(i)], (std::vector<std::string>{std::to_string(i), i % 3 ? "700000" : "10",
                                                               std::string(1, char('a' + i)),
                                                               i % 4 == 0 ? "900000" : "NULL"}));
}

TEST_F(DaoDatabaseTest, AnotherBackendCanReplaceSqlite) {
  struct Fake : DaoBackend {
    bool open = false;
    long Create(const CString&, const CString&, int) override { open = true; return 0; }
    bool IsOpen() const override { return open; }
    long Close() override {
      open = false;
      return 0;
    }
    long Execute(const JetStatement& st) override { return st.m_strTable == u"X" ? 4242 : 0; }
    long GetFields(const CString&, std::vector<JetColumnDef>*) override { return DaoErr::kNoSuchTable; }
    long InsertRow(const CString&, const std::vector<JetColumnDef>&, const std::vector<int>&,
                   const std::vector<DaoValue>&) override { return 0; }
    long SaveQuery(const CString&, const CString&, bool) override { return 0; }
    long CreateRelation(const DaoRelationDef&) override { return 0; }
  };
  SetDaoBackendFactory([] { return std::unique_ptr<DaoBackend>(new Fake); });
  CDaoDatabase db;
  db.Create(u"/nonexistent/dir/x.mdb", dbLangGeneral, 0);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE TABLE X (a Long)"); }), 4242);
  db.Close();
  SetDaoBackendFactory(nullptr);
  EXPECT_NE(access("/nonexistent/dir/x.mdb", F_OK), 0);
}

}  // namespace
