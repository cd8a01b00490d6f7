#include <gtest/gtest.h>

#include "scan/query_rows.h"

namespace {

QueryRow R(int attribute, const char16_t* expression = u"", int flag = 0, const char16_t* name1 = u"",
           const char16_t* name2 = u"", int objectId = 7) {
  QueryRow r;
  r.Attribute = attribute;
  r.Expression = expression;
  r.Flag = flag;
  r.Name1 = name1;
  r.Name2 = name2;
  r.ObjectId = objectId;
  return r;
}

std::u16string Build(const std::vector<QueryRow>& rows, int objectId = 7) {
  QuerySqlBuilder b;
  return b.Build(rows, objectId).str();
}

struct SqlCase {
  const char* what;
  std::vector<QueryRow> rows;
  std::u16string sql;
};

TEST(QuerySql, StatementsOfTheKnownShapes) {
  const SqlCase cases[] = {
      {"select with where and order",
       {R(1, u"", 1), R(5, u"", 0, u"Customers"), R(6, u"Customers.Name"), R(6, u"Customers.City", 0, u"Town"),
        R(8, u"City='Oslo'"), R(11, u"Customers.Name", 0, u"D")},
       u" SELECT Customers.Name, Customers.City AS Town  FROM Customers WHERE City='Oslo' ORDER BY Customers.Name "
       u"DESC ;"},
      {"select without where and order",
       {R(1, u"", 1), R(5, u"", 0, u"Customers"), R(6, u"Customers.Name"), R(6, u"Customers.City", 0, u"Town")},
       u" SELECT Customers.Name, Customers.City AS Town  FROM Customers ;"},
      {"no columns and no joins", {R(1, u"", 3), R(5, u"", 0, u"T")}, u" SELECT *  FROM T ;"},
      {"update puts the table before the assignments",
       {R(1, u"", 4), R(5, u"", 0, u"Stock"), R(6, u"0", 0, u"", u"Qty"), R(6, u"Date()", 0, u"", u"Day")},
       u" UPDATE Stock SET Qty=0, Day=Date() ;"},
      {"the last kind row decides",
       {R(1, u"", 3), R(1, u"", 1), R(5, u"", 0, u"T"), R(6, u"a")},
       u" SELECT a  FROM T ;"},
      {"distinctrow option without kind row",
       {R(3, u"", 8), R(5, u"", 0, u"T"), R(6, u"a")},
       u" SELECT  DISTINCTROW a  FROM T ;"},
      {"only the first option row counts",
       {R(3, u"", 2), R(3, u"", 8), R(5, u"", 0, u"T"), R(6, u"a")},
       u" SELECT  DISTINCT a  FROM T ;"},
      {"union members",
       {R(1, u"", 9), R(5, u"select a from x"), R(5, u"select b from y"), R(6, u"a")},
       u"aselect a from x UNION select b from y  ;"},
      {"table alias and a blank table name",
       {R(1, u"", 1), R(5, u"", 0, u"Orders", u" o "), R(5, u"", 0, u" "), R(6, u"o.Id")},
       u" SELECT o.Id  FROM Orders  AS  o ;"},
      {"nested joins",
       {R(1, u"", 1), R(5, u"", 0, u"Orders"), R(5, u"", 0, u"Items"), R(5, u"", 0, u"Goods"), R(6, u"*"),
        R(7, u"e1", 1, u"Orders", u"Items"), R(7, u"e2", 2, u"Items", u"Goods")},
       u" SELECT *  FROM (Orders INNER JOIN Items ON e1 )  LEFT JOIN Goods ON e2  ;"},
      {"two conditions of one join stay balanced",
       {R(1, u"", 1), R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(6, u"*"), R(7, u"c1", 1, u"A", u"B"),
        R(7, u"c2", 1, u"A", u"B")},
       u" SELECT *  FROM A INNER JOIN B ON c1 AND c2  ;"},
      {"empty where row", {R(1, u"", 1), R(5, u"", 0, u"T"), R(6, u"a"), R(8, u" ")}, u" SELECT a  FROM T WHERE ;"},
      {"rows of another query are ignored",
       {R(1, u"", 1), R(5, u"", 0, u"T"), R(6, u"a"), R(2, u"x", 0, u"", u"", 8)},
       u" SELECT a  FROM T ;"},
  };
  for (const SqlCase& c : cases) EXPECT_EQ(Build(c.rows), c.sql) << c.what;
}

// A damaged MSysQueries can give one query thousands of tables and joins: the
// join walk looks each join's table up among the names met so far, once per
// join, and trims the text in place (a pass over all names and a copy of the
// text per table made it quadratic).
TEST(QuerySql, AChainOfThousandsOfJoins) {
  constexpr int kJoins = 20000;
  std::vector<QueryRow> rows{R(1, u"", 1), R(6, u"*")};
  std::vector<CString> names;
  for (int i = 0; i <= kJoins; ++i) {
    CString n;
    n.Format(u"T%d", i);
    names.push_back(n);
    rows.push_back(R(5, u"", 0, names.back().GetString()));
  }
  for (int i = 0; i < kJoins; ++i)
    rows.push_back(R(7, u"c", 1 + i % 3, names[std::size_t(i)].GetString(), names[std::size_t(i) + 1].GetString()));
  const std::u16string sql = Build(rows);
  std::size_t joins = 0, opens = 0;
  for (std::size_t at = sql.find(u" JOIN "); at != std::u16string::npos; at = sql.find(u" JOIN ", at + 1)) ++joins;
  for (char16_t c : sql) opens += c == u'(';
  EXPECT_EQ(joins, std::size_t(kJoins));
  EXPECT_EQ(opens, std::size_t(kJoins - 1));
  EXPECT_EQ(sql.substr(0, 24), u" SELECT *  FROM ((((((((");
  EXPECT_EQ(sql.substr(sql.size() - 19), u"JOIN T20000 ON c  ;");
}

TEST(QuerySql, SeveralWhereRowsMakeOneCondition) {
  EXPECT_EQ(Build({R(1, u"", 1), R(5, u"", 0, u"T"), R(6, u"a"), R(8, u"a>1"), R(8, u"b<2")}),
            u" SELECT a  FROM T WHERE (a>1) AND (b<2);");
}

TEST(QuerySql, WtoiReadsLikeTheCLibrary) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"", 0}, {u"12", 12}, {u"  -7x", -7}, {u"+3", 3}, {u"0x1F", 0}, {u"abc", 0},
      {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1}};
  for (auto& c : cases) EXPECT_EQ(WtoI(c.first), c.second) << CString(c.first).ToUtf8();
}

}  // namespace
