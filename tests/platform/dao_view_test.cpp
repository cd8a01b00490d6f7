// Saved queries and the views made of them: a view only where SQLite computes
// what Jet computes for the text, with the values as the store keeps them
// (Yes as 1, Currency and Decimal as exact text, dates as ISO text, text
// columns compared without regard to case); every query keeps its text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dao/dao.h"
#include "platform/dao/sqlite_view.h"
#include "tests/support/dao_fixture.h"
#include "tests/support/saved_rows.h"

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
  void AddRows(CDaoDatabase& db, const char16_t* table, const std::vector<const char16_t*>& fields,
               const std::vector<std::vector<const char16_t*>>& rows) {
    CDaoRecordset rs(&db);
    rs.Open(-1, CString(u"SELECT * FROM [") + table + u"]", 0);
    for (const auto& row : rows) {
      rs.AddNew();
      for (std::size_t c = 0; c < fields.size(); ++c)
        if (row[c]) rs.SetFieldValue(fields[c], COleVariant(row[c]));
      rs.Update();
    }
    rs.Close();
  }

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
    // Currency and Decimal are exact text here; dates are ISO text.
    {u"SELECT Name FROM People WHERE Pay > 10", false},
    {u"SELECT Name FROM People ORDER BY Amount", false},
    {u"SELECT Sum(Pay) AS s FROM People", false},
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
    // "..." is a column to SQLite where a column has that name.
    {u"SELECT Item FROM Orders WHERE Item = \"Qty\"", false},
    {u"SELECT x FROM Odd WHERE x = \"rowid\"", false},
    {u"SELECT Name AS Nm FROM People WHERE Name = \"nm\"", false},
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

}  // namespace
