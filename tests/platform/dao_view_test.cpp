// Saved queries and the views made of them: a view only where SQLite computes
// what Jet computes for the text, with the values as the store keeps them
// (Yes as 1, Currency and Decimal as numbers or, past 15 digits, exact text,
// dates as ISO text, text columns compared without regard to case); every
// query keeps its text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dao/dao.h"
#include "platform/dao/sqlite_view.h"
#include "tests/support/dao_fixture.h"
#include "tests/support/saved_rows.h"
#include "tests/support/shell_rows.h"

namespace {

class DaoViewTest : public DaoFileTest {
protected:

  static const char16_t* const kTables[];
  void MakeTables(CDaoDatabase& db) {
    for (const char16_t* const* t = kTables; *t; ++t) db.Execute(*t);
  }
  static long Save(CDaoDatabase& db, const CString& name, const CString& sql) {
    return CodeOf([&] {
      CDaoQueryDef q(&db);
      q.Create(name, sql);
      q.Append();
      q.Close();
    });
  }

  // Saves each query; then whether a view was made of each, as "1" or "0".
  struct Made {
    const char16_t* sql;
    bool view;
  };
  void ExpectViews(CDaoDatabase& db, const std::vector<Made>& cases, const char* prefix) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      ASSERT_EQ(Save(db, CString(prefix) + CString(std::to_string(i).c_str()), cases[i].sql), 0);
    m_made.clear();
    for (std::size_t i = 0; i < cases.size(); ++i)
      m_made.push_back({prefix + std::to_string(i), cases[i].sql, cases[i].view});
  }
  // After Close: each query of ExpectViews has a view exactly where it should.
  void CheckViews() {
    for (const auto& m : m_made)
      EXPECT_EQ(ReadDb(m_path, "SELECT view_created FROM msaccess_querydefs WHERE name = '" + m.name + "'"),
                (Rows{{m.view ? "1" : "0"}}))
          << CString(m.sql).ToUtf8();
  }
  struct MadeName {
    std::string name;
    const char16_t* sql;
    bool view;
  };
  std::vector<MadeName> m_made;
};

const char16_t* const DaoViewTest::kTables[] = {
    u"CREATE TABLE [People] ([ID] Counter, [Name] Text(50), [Notes] Memo, [Age] Long, [Score] Double,"
    u" [Weight] Single, [Active] YesNo, [Born] DateTime, [Pay] Currency, [Amount] Decimal(18,2),"
    u" [Photo] LongBinary, [Tag] Guid, [Small] Integer)",
    u"CREATE TABLE [Orders] ([OID] Long, [PersonID] Long, [Item] Text(50), [Qty] Integer, [Shipped] DateTime)",
    u"CREATE TABLE [Order Lines] ([OID] Long, [Line] Long, [Note] Text(20))",
    u"CREATE TABLE [Odd] ([True] Long, [x] Text(10))",
    nullptr};

struct ViewCase {
  const char16_t* sql;
  bool view;
};

// Texts Jet and SQLite both run: made into views. Texts SQLite runs (or
// would run) to another result: kept as text only.
const ViewCase kCases[] = {
    // Alike.
    {u"SELECT * FROM People;", true},
    {u"SELECT People.* FROM People", true},
    {u"SELECT Name, Age FROM People WHERE Age > 30 ORDER BY Name;", true},
    {u"SELECT DISTINCT Name FROM People", true},
    {u"SELECT Name, Count(*) AS N FROM People GROUP BY Name HAVING Count(*) > 1", true},
    {u"SELECT [Name] FROM People WHERE (((People.Name)=\"ann\" Or (People.Name) In (\"bob\",\"cy\")))", true},
    {u"SELECT Name FROM People WHERE Active = True", true},
    {u"SELECT Name FROM People WHERE Active = 0 Or Active = False", true},
    {u"SELECT Name FROM People WHERE Not Active And Age Is Not Null", true},
    {u"SELECT Name, Active, Age > 30 AS Older FROM People WHERE Active", true},
    {u"SELECT Age + 1 AS Next, Age * 2.5 AS More, -Age AS Neg, Score - Small AS D FROM People", true},
    {u"SELECT Sum(Age) AS S, Avg(Age) AS A, Min(Born) AS Earliest, Max(Score) AS Best, Count(Notes) AS C FROM People",
     true},
    {u"SELECT People.Name, Orders.Item FROM People INNER JOIN Orders ON People.ID = Orders.PersonID "
     u"ORDER BY Orders.Item",
     true},
    {u"SELECT P.Name, O.Item, [Order Lines].Note FROM (People AS P LEFT JOIN Orders AS O ON P.ID = O.PersonID) "
     u"LEFT JOIN [Order Lines] ON O.OID = [Order Lines].OID",
     true},
    {u"SELECT People.Name, Orders.Item FROM Orders RIGHT JOIN People ON People.Name = Orders.Item", true},
    {u"SELECT Name FROM People UNION SELECT Item FROM Orders ORDER BY Name", true},
    {u"SELECT Trim(Name) AS T, Abs(Score) AS A FROM People UNION ALL SELECT Item, Qty FROM Orders", true},
    {u"SELECT Name, Pay, Amount, Photo, Tag, Notes FROM People WHERE Pay Is Not Null", true},
    {u"SELECT Orders.Item FROM People, Orders WHERE Orders.Shipped > People.Born", true},
    {u"SELECT Weight FROM People WHERE Weight > 2 ORDER BY Weight, Born DESC", true},
    {u"SELECT Name FROM People WHERE Notes = \"x\" Or \"y\" = Name", true},
    {u"SELECT 'a' AS x, \"b\" AS y, Null AS z", true},
    {u"SELECT Name FROM People WHERE Age In (1, 2.5, Null) And Name Not In ('a')", true},
    {u"SELECT Name FROM People WHERE Pay > 10 And Amount <= Age And Pay In (1, -2.5, Amount) ORDER BY Amount, Pay",
     true},
    {u"SELECT DISTINCT Pay FROM People", true},
    {u"SELECT Max(Pay) AS m, Min(Amount) AS n FROM People", true},
    // Jet's wildcards, operators and constants.
    {u"SELECT Name FROM People WHERE Name LIKE \"a*\"", false},
    {u"SELECT Name FROM People WHERE Name Like 'ann'", false},
    {u"SELECT Name FROM People WHERE Name ALIKE \"a%\"", false},
    {u"SELECT Name & \"x\" AS y FROM People", false},
    {u"SELECT Age / 2 AS h FROM People", false},
    {u"SELECT Age \\ 2 AS h FROM People", false},
    {u"SELECT Age Mod 2 AS h FROM People", false},
    {u"SELECT Age ^ 2 AS h FROM People", false},
    {u"SELECT Age--1 AS h FROM People", false},
    {u"SELECT Name FROM People WHERE Born > #1/1/2000#", false},
    {u"SELECT Name FROM People WHERE Age = [Enter an age]", false},
    {u"SELECT Name FROM People WHERE Forms!Main!Age = Age", false},
    {u"SELECT Name FROM People WHERE Age Between 1 And 5", false},
    {u"SELECT Name FROM People WHERE Age Xor 1", false},
    {u"SELECT Name FROM People WHERE Age And 1", false},
    {u"SELECT Name FROM People WHERE Not Age", false},
    {u"SELECT Name FROM People WHERE Age > 1 = True", false},
    {u"SELECT Name FROM People WHERE Name Is \"x\"", false},
    // Functions that are not SQLite's, or are SQLite's with another meaning.
    {u"SELECT IIf(Active, 1, 0) AS x FROM People", false},
    {u"SELECT Nz(Name, \"\") AS x FROM People", false},
    {u"SELECT Len(Name) AS x FROM People", false},
    {u"SELECT UCase(Name) AS x FROM People", false},
    {u"SELECT Replace(Name, \"a\", \"b\") AS x FROM People", false},
    {u"SELECT Round(Score) AS x FROM People", false},
    {u"SELECT Hex(Age) AS x FROM People", false},
    {u"SELECT Date() AS x FROM People", false},
    {u"SELECT Count(DISTINCT Name) AS n FROM People", false},
    {u"SELECT Max(Age, Small) AS n FROM People", false},
    // Yes is -1 to Jet, 1 here.
    {u"SELECT Sum(Active) AS n FROM People", false},
    {u"SELECT Active * 2 AS x FROM People", false},
    {u"SELECT Name FROM People WHERE Active = -1", false},
    {u"SELECT Name FROM People WHERE Active = 1", false},
    {u"SELECT Name FROM People ORDER BY Active", false},
    {u"SELECT Max(Active) AS m FROM People", false},
    {u"SELECT [True] FROM Odd WHERE [True] = True", false},
    // Currency and Decimal sum and multiply exactly in Jet, as doubles here;
    // dates are ISO text.
    {u"SELECT Sum(Pay) AS s FROM People", false},
    {u"SELECT Avg(Amount) AS s FROM People", false},
    {u"SELECT Pay * 2 AS d FROM People", false},
    {u"SELECT Name FROM People WHERE Pay > \"10\"", false},
    {u"SELECT Name FROM People WHERE Pay = Weight", false},
    // Jet compares a Double with them as a Currency (rounded to 4 decimals)
    // or a Decimal, SQLite as doubles.
    {u"SELECT Name FROM People WHERE Amount <= Score", false},
    {u"SELECT Name FROM People WHERE Pay > Age * 1.5", false},
    {u"SELECT Name FROM People WHERE Pay > 1.23456", false},
    {u"SELECT Name FROM People WHERE Amount In (1E2)", false},
    {u"SELECT Name FROM People WHERE Pay < 1234567890123456", false},
    {u"SELECT Born + 1 AS d FROM People", false},
    {u"SELECT Name FROM People WHERE Born = \"2001-01-01\"", false},
    // Doubles sum otherwise; a Single is a float.
    {u"SELECT Sum(Score) AS s FROM People", false},
    {u"SELECT Avg(Weight) AS s FROM People", false},
    {u"SELECT Name FROM People WHERE Weight = 0.1", false},
    // Text: + joins it in Jet; order and Min/Max follow Jet's sort order; a
    // value that is no column has no case-insensitive collation.
    {u"SELECT Name + \"x\" AS y FROM People", false},
    {u"SELECT Name FROM People WHERE Name > \"m\"", false},
    {u"SELECT Max(Name) AS m FROM People", false},
    {u"SELECT Name FROM People WHERE Trim(Name) = \"ann\"", false},
    {u"SELECT Name FROM People WHERE \"ann\" = \"ANN\"", false},
    {u"SELECT DISTINCT Trim(Name) AS t FROM People", false},
    {u"SELECT Trim(Name) AS t FROM People UNION SELECT Item FROM Orders", false},
    {u"SELECT Name FROM People WHERE Age = \"30\"", false},
    // Memo: Jet groups and sorts it by its first 255 characters.
    {u"SELECT DISTINCT Notes FROM People", false},
    {u"SELECT Notes FROM People UNION SELECT Item FROM Orders", false},
    {u"SELECT Name FROM People ORDER BY Notes", false},
    // "..." is a string also where a column has its name: the view is
    // given it as '...'.
    {u"SELECT Item FROM Orders WHERE Item = \"Qty\"", true},
    {u"SELECT x FROM Odd WHERE x = \"rowid\"", true},
    {u"SELECT Name AS Nm FROM People WHERE Name = \"nm\"", true},
    // Names and clauses read otherwise.
    {u"SELECT Name FROM People ORDER BY 1", false},
    {u"SELECT Name AS Age FROM People ORDER BY Age", false},
    {u"SELECT Age AS Years FROM People ORDER BY Years", false},
    {u"SELECT Name Nm FROM People", false},
    {u"SELECT DISTINCT Name FROM People ORDER BY Age", false},
    {u"SELECT Name FROM People UNION SELECT Age FROM People", false},
    {u"SELECT Name, Item FROM People, Orders UNION SELECT Item, Name FROM Orders, People ORDER BY Item", false},
    // Aggregates Jet refuses and SQLite answers with any row's value.
    {u"SELECT Name, Count(*) AS n FROM People", false},
    {u"SELECT Name, Age FROM People GROUP BY Name", false},
    {u"SELECT * FROM People GROUP BY Name", false},
    {u"SELECT Name FROM People GROUP BY Name ORDER BY Age", false},
    {u"SELECT Name FROM People WHERE Count(*) > 1", false},
    // Jet's own clauses, subqueries, other databases.
    {u"SELECT TOP 5 Name FROM People", false},
    {u"SELECT DISTINCTROW Name FROM People", false},
    {u"SELECT Name FROM People WHERE Age In (SELECT Qty FROM Orders)", false},
    {u"SELECT Name FROM (SELECT Name FROM People) AS p", false},
    {u"SELECT Name FROM People IN 'other.mdb'", false},
    {u"SELECT Name FROM People WITH OWNERACCESS OPTION", false},
    {u"SELECT Name FROM Nowhere", false},
    {u"SELECT Name FROM People WHERE Name = 'x' COLLATE BINARY", false},
};

TEST_F(DaoViewTest, AViewIsMadeOnlyWhereSqliteComputesWhatJetComputes) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  std::vector<std::string> names;
  int n = 0;
  for (const ViewCase& c : kCases) {
    CString name;
    name.Format(u"Q%03d", n++);
    ASSERT_EQ(Save(db, name, c.sql), 0) << CString(c.sql).ToUtf8();
    names.push_back(name.ToUtf8());
  }
  // A NUL inside the text (a damaged name): SQLite stops reading there, and
  // a view of the rest would have no criteria. The whole text is kept.
  const std::u16string nul = std::u16string(u"SELECT Name FROM People WHERE Age > 1") + char16_t(0) + u" And Active";
  ASSERT_EQ(Save(db, u"WithNul", CString(nul.c_str(), int(nul.size()))), 0);
  db.Close();

  // The check's own reasons, for the failure messages.
  const ViewSourceLookup lookup = [&](const CString& table, std::vector<ViewColumn>* cols) {
    Rows rows = ReadDb(m_path, "SELECT column_name, jet_type FROM msaccess_columns WHERE table_name = '" +
                                   table.ToUtf8() + "' COLLATE NOCASE ORDER BY ordinal");
    cols->clear();
    for (const auto& r : rows) {
      JetColumnDef f;
      f.m_strName = CString(r[0]);
      JetTypeFromWord(CString(r[1]), &f.m_type);
      cols->push_back(ViewColumnOf(f));
      cols->back().m_bPlainValues = true;  // the tables are empty
    }
    return !cols->empty();
  };
  ASSERT_EQ(ReadDb(m_path, "SELECT count(*) FROM msaccess_querydefs")[0][0], std::to_string(names.size() + 1));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const Rows row = ReadDb(m_path, "SELECT sql, view_created FROM msaccess_querydefs WHERE name = '" + name + "'");
    ASSERT_EQ(row.size(), 1u) << name;
    EXPECT_EQ(row[0][0], CString(kCases[i].sql).ToUtf8()) << "every text is kept";
    std::vector<ViewColumn> cols;
    std::string why;
    SqliteComputesAsJet(CString(kCases[i].sql), lookup, &cols, &why);
    EXPECT_EQ(row[0][1], kCases[i].view ? "1" : "0") << row[0][0] << "\n  check: " << (why.empty() ? "alike" : why);
    EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND name = '" + name + "'")[0][0],
              kCases[i].view ? "1" : "0")
        << row[0][0];
  }
  EXPECT_EQ(ReadDb(m_path,
                   "SELECT length(CAST(sql AS BLOB)), view_created FROM msaccess_querydefs WHERE name = 'WithNul'"),
            (Rows{{std::to_string(nul.size()), "0"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM sqlite_master WHERE name = 'WithNul'")[0][0], "0");
}

// A text from a damaged file is read with a bound on what it makes the check
// hold: a list of stars past the columns SQLite makes a view of, or tables
// read past any query's fields, end the reading with the reason (before, a
// text of 64 KiB held five million columns).
TEST(SavedQueryViewCheck, AHostileTextIsReadWithinBounds) {
  std::vector<ViewColumn> wide;
  for (int i = 0; i < 255; ++i) {
    JetColumnDef f;
    f.m_strName = CString(("c" + std::to_string(i)).c_str());
    f.m_type = JetType::Long;
    wide.push_back(ViewColumnOf(f));
  }
  const ViewSourceLookup lookup = [&](const CString&, std::vector<ViewColumn>* cols) {
    *cols = wide;
    return true;
  };
  auto stars = [](int n) {
    std::u16string s = u"SELECT *";
    for (int i = 1; i < n; ++i) s += u", *";
    return s + u" FROM T";
  };
  std::u16string tables = u"SELECT 1 FROM T";
  for (int i = 0; i < 1100; ++i) tables += u", T AS t" + CString(std::to_string(i).c_str()).str();
  struct Case {
    std::u16string sql;
    bool alike;
    const char* why;
  } cases[] = {
      {stars(7), true, ""},  // 1785 columns
      {stars(8), false, "more columns than SQLite makes a view of"},
      {stars(21000), false, "more columns than SQLite makes a view of"},
      {tables, false, "a query reading more columns than a view is made of"},
  };
  for (const Case& c : cases) {
    std::vector<ViewColumn> cols;
    std::string why;
    EXPECT_EQ(SqliteComputesAsJet(CString(c.sql), lookup, &cols, &why), c.alike) << c.sql.size();
    EXPECT_EQ(why, c.why) << c.sql.size();
  }
}

// Jet compares text without regard to case, in criteria, joins, DISTINCT,
// GROUP BY, UNION and unique indexes: so do the store's text columns and the
// views that read them (also through a view), and Yes/No criteria find what
// Jet finds.
TEST_F(DaoViewTest, TextComparesWithoutRegardToCaseAsInJet) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  AddRows(db, u"People", {u"Name", u"Age", u"Active", u"Notes"},
          {{u"Ann", u"30", u"-1", u"x"}, {u"ANN", u"40", u"0", u"X"}, {u"ann", nullptr, u"-1", nullptr},
           {u"Bob", u"20", u"0", nullptr}, {u"BOB", u"25", u"0", nullptr}});
  AddRows(db, u"Orders", {u"OID", u"Item"}, {{u"1", u"bob"}, {u"2", u"ANN"}, {u"3", u"Cy"}});
  const std::pair<const char16_t*, const char16_t*> queries[] = {
      {u"Eq", u"SELECT Age FROM People WHERE Name = \"ann\" ORDER BY Age"},
      {u"Names", u"SELECT DISTINCT Name FROM People"},
      {u"Grouped", u"SELECT Name, Count(*) AS N FROM People GROUP BY Name ORDER BY Name"},
      {u"InList", u"SELECT Count(*) AS N FROM People WHERE Name In (\"BOB\", \"cy\")"},
      {u"Joined", u"SELECT People.Age FROM People INNER JOIN Orders ON Orders.Item = People.Name ORDER BY People.Age"},
      {u"Everyone", u"SELECT Name FROM People UNION SELECT Item FROM Orders"},
      {u"Memo", u"SELECT Count(*) AS N FROM People WHERE Notes = \"x\""},
      {u"Active", u"SELECT Count(*) AS N FROM People WHERE Active = True"},
      {u"Inactive", u"SELECT Count(*) AS N FROM People WHERE Not Active"},
      {u"Bobs", u"SELECT Name FROM Names WHERE Name = \"bOB\""},
  };
  for (const auto& q : queries) ASSERT_EQ(Save(db, q.first, q.second), 0) << CString(q.first).ToUtf8();
  // Jet refuses a unique index over "Ann" and "ANN".
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE UNIQUE INDEX [ByName] ON [People] ([Name])"); }), DaoErr::kDuplicateKey);
  EXPECT_EQ(CodeOf([&] { db.Execute(u"CREATE UNIQUE INDEX [ByItem] ON [Orders] ([Item])"); }), 0);
  db.Close();

  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM sqlite_master WHERE type = 'view'")[0][0],
            std::to_string(std::size(queries)));
  EXPECT_EQ(ReadDb(m_path, "SELECT * FROM Eq"), (Rows{{"NULL"}, {"30"}, {"40"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM Names")[0][0], "2");
  EXPECT_EQ(ReadDb(m_path, "SELECT N FROM Grouped"), (Rows{{"3"}, {"2"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT * FROM InList"), (Rows{{"2"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT * FROM Joined"), (Rows{{"NULL"}, {"20"}, {"25"}, {"30"}, {"40"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM Everyone")[0][0], "3");
  EXPECT_EQ(ReadDb(m_path, "SELECT * FROM Memo"), (Rows{{"2"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT * FROM Active"), (Rows{{"2"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT * FROM Inactive"), (Rows{{"3"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM Bobs")[0][0], "1");
  // A user of the file compares as Jet does too; the values keep their case.
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM People WHERE Name = 'aNN'")[0][0], "3");
  EXPECT_EQ(ReadDb(m_path, "SELECT Name FROM People ORDER BY rowid"),
            (Rows{{"Ann"}, {"ANN"}, {"ann"}, {"Bob"}, {"BOB"}}));
}

// Every string of a view is an SQL string ('...'): the views run where
// double-quoted strings are off (the sqlite3 shell's default since 3.41, and
// the stand-in's own connection), quotes inside them kept.
TEST_F(DaoViewTest, StringsReachTheViewAsSqlStrings) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  AddRows(db, u"People", {u"Name"}, {{u"ann"}, {u"it's"}, {u"say \"hi\""}, {u"bob"}});
  ASSERT_EQ(Save(db, u"Chosen",
                 u"SELECT Name FROM People WHERE Name = \"ANN\" Or Name = 'it''s' Or Name = \"say \"\"hi\"\"\" "
                 u"ORDER BY Name;"),
            0);
  ASSERT_EQ(Save(db, u"Literals", u"SELECT \"a\"\"b\" AS x, 'c''d' AS y, \"it's\" AS z, \"\" AS e"), 0);
  db.Close();
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM Chosen"), (Rows{{"ann"}, {"it's"}, {"say \"hi\""}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM Literals"), (Rows{{"a\"b", "c'd", "it's", ""}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND sql LIKE '%\"ANN\"%'"),
            (Rows{{"0"}}));
  // The saved text stays Jet's own.
  EXPECT_EQ(ReadDb(m_path, "SELECT sql FROM msaccess_querydefs WHERE name = 'Literals'"),
            (Rows{{"SELECT \"a\"\"b\" AS x, 'c''d' AS y, \"it's\" AS z, \"\" AS e"}}));
}

// A string that spells the name SQLite gives an unnamed column of an earlier
// view is still a string.
TEST_F(DaoViewTest, AStringIsNeverAColumnOfAnEarlierView) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  AddRows(db, u"People", {u"Name"}, {{u" x"}, {u"Trim(Name)"}, {u"ann"}});
  ASSERT_EQ(Save(db, u"Q1", u"SELECT Name, Trim(Name) FROM People"), 0);
  ASSERT_EQ(Save(db, u"Q2", u"SELECT * FROM Q1 WHERE Name = \"Trim(Name)\""), 0);
  db.Close();
  EXPECT_EQ(ReadDb(m_path, "SELECT view_created FROM msaccess_querydefs ORDER BY rowid"), (Rows{{"1"}, {"1"}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM Q2"), (Rows{{"Trim(Name)", "Trim(Name)"}}));
}

// NOCASE folds ASCII letters only: Jet takes "Äpfel" and "äpfel", "école"
// and "ÉCOLE" as one. No view compares, groups, tells apart or sorts text
// holding characters beyond printable ASCII, in the stored values (asked of
// the saved tables, through earlier views too) or in the query's strings.
TEST_F(DaoViewTest, TextBeyondAsciiIsNeverCompared) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  AddRows(db, u"People", {u"Name", u"Age"},
          {{u"école", u"1"}, {u"ÉCOLE", u"2"}, {u"Äpfel", u"3"}, {u"äpfel", u"4"}, {u"ann", u"5"}});
  AddRows(db, u"Orders", {u"OID", u"Item"}, {{u"1", u"ann"}, {u"2", u"bob"}, {u"3", u"ANN"}});
  AddRows(db, u"Order Lines", {u"OID", u"Note"}, {{u"1", u"two\r\nlines"}, {u"2", u"two lines"}});
  ExpectViews(db,
              {
                  {u"SELECT Name FROM People WHERE Name = \"ÉCOLE\"", false},
                  {u"SELECT Item FROM Orders WHERE Item = \"école\"", false},
                  {u"SELECT Item FROM Orders WHERE Item = \"ANN\" ORDER BY OID", true},
                  {u"SELECT DISTINCT Name FROM People", false},
                  {u"SELECT Name, Count(*) AS N FROM People GROUP BY Name", false},
                  {u"SELECT Orders.OID FROM Orders INNER JOIN People ON Orders.Item = People.Name", false},
                  {u"SELECT Age FROM People WHERE Name In (\"ann\")", false},
                  {u"SELECT Name FROM People UNION SELECT Item FROM Orders", false},
                  {u"SELECT Name FROM People ORDER BY Name", false},
                  {u"SELECT Name, Age FROM People WHERE Age > 1", true},
                  {u"SELECT Name FROM People UNION ALL SELECT Item FROM Orders", true},
                  {u"SELECT DISTINCT Item FROM Orders", true},
                  {u"SELECT DISTINCT Note FROM [Order Lines]", false},
              },
              "T");
  ASSERT_EQ(Save(db, u"PeopleNames", u"SELECT Name AS N FROM People"), 0);
  ASSERT_EQ(Save(db, u"FromTheView", u"SELECT DISTINCT N FROM PeopleNames"), 0);
  // What the values are is asked again once they change.
  AddRows(db, u"Orders", {u"OID", u"Item"}, {{u"4", u"Ärger"}});
  ASSERT_EQ(Save(db, u"ItemsLater", u"SELECT DISTINCT Item FROM Orders"), 0);
  db.Close();
  CheckViews();
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM T2"), (Rows{{"ann"}, {"ANN"}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT count(*) FROM T11"), (Rows{{"3"}}));  // ann, bob, Ärger
  EXPECT_EQ(ReadDb(m_path, "SELECT name, view_created FROM msaccess_querydefs WHERE name LIKE '%Names' OR name = "
                           "'FromTheView' ORDER BY rowid"),
            (Rows{{"PeopleNames", "1"}, {"FromTheView", "0"}}));
  EXPECT_EQ(ReadDb(m_path, "SELECT view_created FROM msaccess_querydefs WHERE name = 'ItemsLater'"), (Rows{{"0"}}));
}

// A text holding a NUL: SQLite's NOCASE and GLOB stop reading there, so
// "a<NUL>b" and "a<NUL>c" are one value to a view (and what follows the NUL
// is never looked at). No view compares such text.
TEST_F(DaoViewTest, TextHoldingANulIsNeverCompared) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  {
    CDaoRecordset rs(&db);
    rs.Open(-1, u"SELECT * FROM [Orders]", 0);
    const char16_t b[] = {u'a', 0, u'b'}, c[] = {u'a', 0, u'c'}, e[] = {u'a', 0, 0xE9};
    for (const CString& item : {CString(b, 3), CString(c, 3), CString(e, 3)}) {
      rs.AddNew();
      rs.SetFieldValue(u"Item", COleVariant(item));
      rs.Update();
    }
    rs.Close();
  }
  ExpectViews(db,
              {
                  {u"SELECT DISTINCT Item FROM Orders", false},
                  {u"SELECT OID FROM Orders WHERE Item = \"A\"", false},
                  {u"SELECT Item FROM Orders", true},
              },
              "N");
  db.Close();
  CheckViews();
  EXPECT_EQ(ReadDb(m_path, "SELECT count(*) FROM Orders WHERE length(CAST(Item AS BLOB)) = 3"), (Rows{{"2"}}));
}

// Jet compares dates as numbers: before 30 December 1899 the time of day
// runs backwards (-1.5, noon, before -1.25, 6 a.m.), and -0.5 and 0.5 have
// one text. No view compares, groups or sorts dates holding such a time.
TEST_F(DaoViewTest, TimesOfDayBeforeTheDateOriginAreNeverCompared) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  AddRows(db, u"Orders", {u"OID", u"Shipped"},
          {{u"1", u"12/29/1899 12:00:00"}, {u"2", u"12/29/1899 06:00:00"}, {u"3", u"12:00:00"}});
  AddRows(db, u"People", {u"Name", u"Born"},
          {{u"c", u"1/2/2001 10:30:00"}, {u"a", u"12/28/1899"}, {u"b", u"1/1/2001"}});
  ExpectViews(db,
              {
                  {u"SELECT OID FROM Orders ORDER BY Shipped", false},
                  {u"SELECT Min(Shipped) AS m FROM Orders", false},
                  {u"SELECT Shipped, Count(*) AS n FROM Orders GROUP BY Shipped", false},
                  {u"SELECT DISTINCT Shipped FROM Orders", false},
                  {u"SELECT Orders.OID FROM Orders, People WHERE Orders.Shipped < People.Born", false},
                  {u"SELECT OID, Shipped FROM Orders", true},
                  {u"SELECT Name FROM People ORDER BY Born DESC", true},
                  {u"SELECT Max(Born) AS m, Min(Born) AS f FROM People", true},
              },
              "D");
  db.Close();
  CheckViews();
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM D6"), (Rows{{"c"}, {"b"}, {"a"}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM D7"), (Rows{{"2001-01-02 10:30:00", "1899-12-28"}}));
}

// Currency and Decimal values are numbers where a number keeps every digit,
// else exact text, which SQLite would compare as text: a column holding such
// a text is never compared, grouped or sorted; the others are, as numbers.
TEST_F(DaoViewTest, CurrencyAndDecimalCompareAsNumbersWhereEveryValueIsOne) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  MakeTables(db);
  AddRows(db, u"People", {u"Name", u"Pay", u"Amount"},
          {{u"a", u"10", u"1.5"}, {u"b", u"9.65", u"200"}, {u"c", u"1000000", u"12345678901234.56"},
           {u"d", u"-1", nullptr}});
  ExpectViews(db,
              {
                  {u"SELECT Name FROM People WHERE Pay > 9.7 ORDER BY Pay", true},
                  {u"SELECT Name FROM People ORDER BY Pay DESC", true},
                  {u"SELECT Max(Pay) AS m, Min(Pay) AS n FROM People", true},
                  {u"SELECT Name, Amount FROM People", true},
                  {u"SELECT Name FROM People WHERE Amount > 100", false},
                  {u"SELECT Max(Amount) AS m FROM People", false},
                  {u"SELECT DISTINCT Amount FROM People", false},
                  {u"SELECT Sum(Pay) AS s FROM People", false},
              },
              "C");
  db.Close();
  CheckViews();
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM C0"), (Rows{{"a"}, {"c"}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM C1"), (Rows{{"c"}, {"a"}, {"b"}, {"d"}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT * FROM C2"), (Rows{{"1000000", "-1"}}));
  EXPECT_EQ(ReadDbAsShell(m_path, "SELECT Amount FROM C3 WHERE Name = 'c'"), (Rows{{"12345678901234.56"}}));
}

std::string Real(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "r:%.17g", d);
  return buf;
}

Rows Lower(Rows rows) {
  for (auto& r : rows)
    for (auto& v : r)
      for (char& c : v) c = char(std::tolower((unsigned char)c));
  return rows;
}

// Each rule of what a view may hold, against values as Save keeps them:
// Singles and Doubles exact (a Single as its float), "" and " " kept apart
// from Null, dates as ISO text, Yes as 1. Each view gives the rows Jet gives.
// (Jet compares text without padding blanks: " " is neither "" nor Null.)
TEST_F(DaoViewTest, EachRuleGivesJetsRowsOnTheSavedValues) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(
      u"CREATE TABLE [V] ([ID] Long, [T] Text(10), [M] Memo, [N] Long, [D] Double, [S] Single, [B] YesNo, "
      u"[W] DateTime)");
  db.Execute(u"CREATE TABLE [W2] ([K] Text(10), [X] Long)");
  AddRows(db, u"V", {u"ID", u"T", u"M", u"N", u"D", u"S", u"B", u"W"},
          {{u"1", u"ann", u"x", u"1", u"0.1", u"0.1", u"-1", u"1/1/2001"},
           {u"2", u"ANN", u"", u"2", u"0.0000001", u"16777217", u"0", u"1/1/2001 12:00:00"},
           {u"3", u"", u" ", u"3", u"0.30000000000000004", u"0.5", u"-1", nullptr},
           {u"4", u" ", nullptr, nullptr, u"-0.000351341", u"1.5", u"0", u"12/31/1999"},
           {u"5", nullptr, u"y", u"5", nullptr, nullptr, u"0", u"1/2/2001"}});
  AddRows(db, u"W2", {u"K", u"X"}, {{u"ANN", u"10"}, {u"", u"20"}, {u" ", u"30"}, {nullptr, u"40"}});
  struct RuleCase {
    const char* rule;
    const char16_t* sql;
    Rows jet;
    bool typed = false;
    bool sorted = false;  // rows compared sorted and in lower case (no ORDER BY; a group shows either spelling)
  };
  const double d3 = 0.30000000000000004;
  const RuleCase cases[] = {
      {"columns", u"SELECT ID, T, M FROM V ORDER BY ID",
       {{"1", "ann", "x"}, {"2", "ANN", ""}, {"3", "", " "}, {"4", " ", "NULL"}, {"5", "NULL", "y"}}},
      {"t.*", u"SELECT V.* FROM V WHERE ID = 2",
       {{"i:2", "t:ANN", "t:", "i:2", Real(0.0000001), Real(16777216.0), "i:0", "t:2001-01-01 12:00:00"}},
       true},
      {"= of text, either case", u"SELECT ID FROM V WHERE T = \"ann\" ORDER BY ID", {{"1"}, {"2"}}},
      {"= of the empty text", u"SELECT ID FROM V WHERE T = \"\" ORDER BY ID", {{"3"}}},
      {"= of a blank", u"SELECT ID FROM V WHERE T = \" \" ORDER BY ID", {{"4"}}},
      {"Is Null", u"SELECT ID FROM V WHERE T Is Null", {{"5"}}},
      {"<> of a memo", u"SELECT ID FROM V WHERE M <> \"x\" ORDER BY ID", {{"2"}, {"3"}, {"5"}}},
      {"Is Not Null", u"SELECT ID FROM V WHERE M Is Not Null ORDER BY ID", {{"1"}, {"2"}, {"3"}, {"5"}}},
      {"= of a Double", u"SELECT ID FROM V WHERE D = 0.1", {{"1"}}},
      {"> of a Double", u"SELECT ID FROM V WHERE D > 0.3 ORDER BY ID", {{"3"}}},
      {"= of a Single and a whole number", u"SELECT ID FROM V WHERE S = 16777216", {{"2"}}},
      {"< of a Single", u"SELECT ID FROM V WHERE S < 1 ORDER BY ID", {{"1"}, {"3"}}},
      {"In", u"SELECT ID FROM V WHERE N In (1, 3, Null) ORDER BY ID", {{"1"}, {"3"}}},
      {"Not of Yes/No", u"SELECT ID FROM V WHERE Not B ORDER BY ID", {{"2"}, {"4"}, {"5"}}},
      {"= True", u"SELECT ID FROM V WHERE B = True ORDER BY ID", {{"1"}, {"3"}}},
      {"Or", u"SELECT ID FROM V WHERE N > 2 Or B ORDER BY ID", {{"1"}, {"3"}, {"5"}}},
      {"> of dates, aliases", u"SELECT a.ID FROM V AS a, V AS b WHERE a.W > b.W And b.ID = 1 ORDER BY a.ID",
       {{"2"}, {"5"}}},
      {"+ - * of numbers", u"SELECT ID, N + 1 AS P, N * 2 AS Q, -N AS R, D * 2 AS E, D - N AS F FROM V ORDER BY ID",
       {{"i:1", "i:2", "i:2", "i:-1", Real(0.1 * 2), Real(0.1 - 1)},
        {"i:2", "i:3", "i:4", "i:-2", Real(0.0000001 * 2), Real(0.0000001 - 2)},
        {"i:3", "i:4", "i:6", "i:-3", Real(d3 * 2), Real(d3 - 3)},
        {"i:4", "NULL", "NULL", "NULL", Real(-0.000351341 * 2), "NULL"},
        {"i:5", "i:6", "i:10", "i:-5", "NULL", "NULL"}},
       true},
      {"GROUP BY, Count", u"SELECT T, Count(*) AS C, Count(M) AS CM FROM V GROUP BY T ORDER BY T",
       {{"NULL", "1", "1"}, {"", "1", "1"}, {" ", "1", "0"}, {"ann", "2", "2"}}, false, true},
      {"HAVING", u"SELECT T FROM V GROUP BY T HAVING Count(*) > 1", {{"ann"}}, false, true},
      {"Sum, Avg, Min, Max",
       u"SELECT Sum(N) AS Total, Avg(N) AS A, Min(D) AS MinD, Max(S) AS MaxS, Min(W) AS MinW, Max(W) AS MaxW FROM V",
       {{"i:11", Real(2.75), Real(-0.000351341), Real(16777216.0), "t:1999-12-31", "t:2001-01-02"}}, true},
      {"DISTINCT", u"SELECT DISTINCT T FROM V", {{""}, {" "}, {"ann"}, {"null"}}, false, true},
      {"UNION", u"SELECT T FROM V WHERE ID < 3 UNION SELECT K FROM W2", {{""}, {" "}, {"ann"}, {"null"}}, false, true},
      {"UNION ALL", u"SELECT T FROM V UNION ALL SELECT K FROM W2",
       {{""}, {""}, {" "}, {" "}, {"ann"}, {"ann"}, {"ann"}, {"null"}, {"null"}}, false, true},
      {"INNER JOIN of text", u"SELECT V.ID, W2.X FROM V INNER JOIN W2 ON V.T = W2.K ORDER BY V.ID",
       {{"1", "10"}, {"2", "10"}, {"3", "20"}, {"4", "30"}}},
      {"LEFT JOIN", u"SELECT V.ID, W2.X FROM V LEFT JOIN W2 ON V.T = W2.K ORDER BY V.ID",
       {{"1", "10"}, {"2", "10"}, {"3", "20"}, {"4", "30"}, {"5", "NULL"}}},
      {"RIGHT JOIN", u"SELECT V.ID, W2.X FROM V RIGHT JOIN W2 ON V.T = W2.K",
       {{"1", "10"}, {"2", "10"}, {"3", "20"}, {"4", "30"}, {"null", "40"}}, false, true},
      {"Trim, LTrim, RTrim", u"SELECT ID, Trim(T) AS TT, LTrim(M) AS L, RTrim(M) AS R FROM V ORDER BY ID",
       {{"1", "ann", "x", "x"}, {"2", "ANN", "", ""}, {"3", "", "", ""}, {"4", "", "NULL", "NULL"},
        {"5", "NULL", "y", "y"}}},
      {"Abs", u"SELECT ID, Abs(D) AS A FROM V WHERE D < 0", {{"i:4", Real(0.000351341)}}, true},
      {"constants", u"SELECT 'a' AS x, Null AS z, 2.5 AS y", {{"a", "NULL", "2.5"}}},
      {"*", u"SELECT * FROM W2 WHERE X > 15 ORDER BY X", {{"", "20"}, {" ", "30"}, {"NULL", "40"}}},
      {"an earlier view", u"SELECT ID FROM R0 WHERE T = \"ANN\" And M Is Not Null ORDER BY ID", {{"1"}, {"2"}}},
  };
  int n = 0;
  for (const RuleCase& c : cases) ASSERT_EQ(Save(db, CString(u"R") + CString(std::to_string(n++).c_str()), c.sql), 0);
  db.Close();
  n = 0;
  for (const RuleCase& c : cases) {
    const std::string name = "R" + std::to_string(n++);
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ReadDb(m_path, "SELECT view_created FROM msaccess_querydefs WHERE name = '" + name + "'"),
              (Rows{{"1"}}));
    Rows got = ReadDbAsShell(m_path, "SELECT * FROM " + name, c.typed);
    Rows want = c.jet;
    if (c.sorted) {
      got = Lower(got);
      want = Lower(want);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(got, want) << CString(c.sql).ToUtf8();
  }
}

}  // namespace
