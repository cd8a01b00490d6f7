/*
 * Checks what QuerySqlBuilder rebuilds from MSysQueries-style rows: each kind of statement, option
 * bits, parameters, bracketing of names, join nesting, rows the builder has no place for, and very
 * large damaged inputs. R and P make rows; Build runs one builder and keeps both its text and its
 * IsComplete answer; Check compares both against a SqlCase. A case is complete unless it says
 * otherwise, so only texts the builder must mark as not runnable carry false. All rows default to
 * object id 7, the id Build asks for, so rows with any other id belong to another query.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "scan/query_rows.h"

namespace {

// Makes one row. Every argument but the attribute defaults to empty or zero, and objectId defaults
// to 7, the same default as Build's, so a case only names the fields it needs.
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

// A parameter row: name, data type, text size.
QueryRow P(const char16_t* name, int type, int size = 0) {
  // Attribute 2 holds a parameter, with its data type in Flag and its name in Name1. In
  // ParametersComeFirst, type 10 with size 0 is written as Text ( 255 ), while size 40 gives Text
  // ( 40 ).
  QueryRow r = R(2, u"", type, name);
  // The text size travels in LvExtra, not in Flag or the names.
  r.LvExtra = size;
  return r;
}

// Keeps what one Build call gave. IsComplete must be read from the same builder after Build,
// because the answer belongs to that run.
struct Rebuilt {
  std::u16string sql;
  bool complete;
};

// A new QuerySqlBuilder for each call, so no state from an earlier query can leak into this one.
Rebuilt Build(const std::vector<QueryRow>& rows, int objectId = 7) {
  QuerySqlBuilder b;
  Rebuilt out;
  // str() turns the CString into a u16string, so the large tests can search it with find and
  // compare.
  out.sql = b.Build(rows, objectId).str();
  out.complete = b.IsComplete();
  return out;
}

// One table row: a label for failure messages, the input rows, the expected text and whether that
// text may be run.
struct SqlCase {
  const char* what;
  std::vector<QueryRow> rows;
  std::u16string sql;
  // Defaults to true, so a case that leaves it out expects a text the builder calls complete.
  bool complete = true;
};

// Fails on the text and on the completeness flag separately, and both messages carry the case's
// label.
void Check(const SqlCase& c) {
  const Rebuilt got = Build(c.rows);
  // Both sides are turned into UTF-8 strings before the comparison.
  EXPECT_EQ(CString(got.sql).ToUtf8(), CString(c.sql).ToUtf8()) << c.what;
  EXPECT_EQ(got.complete, c.complete) << c.what;
}

// One case per statement kind. Lines end in CR LF and the last clause ends in a semicolon. Union
// members lose their own line ends and semicolons, and a data-definition text is trimmed of its
// blanks.
TEST(QuerySql, EachKindOfStatement) {
  const SqlCase cases[] = {
      {"select with where and order",
       {R(1, u"", 1), R(5, u"", 0, u"Customers"), R(6, u"Customers.Name"), R(6, u"Customers.City", 0, u"Town"),
        R(8, u"City='Oslo'"), R(11, u"Customers.Name", 0, u"D"), R(11, u"Customers.City")},
       u"SELECT Customers.Name, Customers.City AS Town\r\nFROM Customers\r\nWHERE City='Oslo'\r\n"
       u"ORDER BY Customers.Name DESC, Customers.City;"},
      {"no kind row is a select; the option bit of every field",
       {R(0), R(3, u"", 1), R(5, u"", 0, u"T")},
       u"SELECT *\r\nFROM T;"},
      {"make-table: INTO, GROUP BY and HAVING",
       {R(1, u"", 2, u"Totals"), R(3), R(5, u"", 0, u"Sales"), R(6, u"Sum(Sales.Amount)", 0, u"Total"),
        R(6, u"Sales.Region"), R(9, u"Sales.Region"), R(10, u"Sum(Sales.Amount)>100")},
       u"SELECT Sum(Sales.Amount) AS Total, Sales.Region INTO Totals\r\nFROM Sales\r\nGROUP BY Sales.Region\r\n"
       u"HAVING Sum(Sales.Amount)>100;"},
      {"append: target table and columns",
       {R(1, u"", 3, u"Archive"), R(5, u"", 0, u"Orders"), R(6, u"Orders.Id", 0, u"", u"Id"),
        R(6, u"Orders.Day", 0, u"", u"Order Day"), R(8, u"Orders.Day<#2001-01-01#")},
       u"INSERT INTO Archive ( Id, [Order Day] )\r\nSELECT Orders.Id, Orders.Day\r\nFROM Orders\r\n"
       u"WHERE Orders.Day<#2001-01-01#;"},
      {"append without a source table is a VALUES list",
       {R(1, u"", 3, u"table 1"), R(6, u"1", -32768, u"", u"a"), R(6, u"'x'", -32768, u"", u"b")},
       u"INSERT INTO [table 1] ( a, b )\r\nVALUES (1, 'x');"},
      {"update: the tables, then the assignments",
       {R(1, u"", 4), R(5, u"", 0, u"Stock"), R(6, u"0", 0, u"", u"Qty"), R(6, u"Date()", 0, u"", u"Stock.Day"),
        R(8, u"Qty<0")},
       u"UPDATE Stock SET Qty = 0, Stock.Day = Date()\r\nWHERE Qty<0;"},
      {"delete",
       {R(1, u"", 5), R(3), R(5, u"", 0, u"T"), R(6, u"T.*"), R(8, u"T.a>1")},
       u"DELETE T.*\r\nFROM T\r\nWHERE T.a>1;"},
      {"delete without columns",
       {R(1, u"", 5), R(5, u"", 0, u"T")},
       u"DELETE *\r\nFROM T;"},
      {"crosstab: value, row headings, column heading",
       {R(1, u"", 6), R(5, u"", 0, u"S"), R(6, u"Sum(S.v)", 0, u"Total"), R(6, u"S.region", 2),
        R(6, u"Year(S.day)", 1), R(9, u"S.region", 2), R(9, u"Year(S.day)", 1), R(11, u"S.region")},
       u"TRANSFORM Sum(S.v) AS Total\r\nSELECT S.region\r\nFROM S\r\nGROUP BY S.region\r\nORDER BY S.region\r\n"
       u"PIVOT Year(S.day);"},
      // The heading's grouping row holds the heading without its fixed list:
      // it is PIVOT's, and GROUP BY has the row headings only.
      {"crosstab with fixed column headings",
       {R(1, u"", 6), R(5, u"", 0, u"Orders"), R(6, u"Sum(Orders.Amount)", 0, u"Total"), R(6, u"Orders.Region", 2),
        R(6, u"\"Qtr \" & DatePart(\"q\",Orders.Day) In (\"Qtr 1\",\"Qtr 2\",\"Qtr 3\",\"Qtr 4\")", 1),
        R(9, u"Orders.Region", 2), R(9, u"\"Qtr \" & DatePart(\"q\",Orders.Day)", 1)},
       u"TRANSFORM Sum(Orders.Amount) AS Total\r\nSELECT Orders.Region\r\nFROM Orders\r\nGROUP BY Orders.Region\r\n"
       u"PIVOT \"Qtr \" & DatePart(\"q\",Orders.Day) In (\"Qtr 1\",\"Qtr 2\",\"Qtr 3\",\"Qtr 4\");"},
      {"crosstab whose heading holds an In of its own",
       {R(1, u"", 6), R(5, u"", 0, u"S"), R(6, u"Count(*)"), R(6, u"r", 2),
        R(6, u"IIf(x In (1,2),'a','b') In ('a')", 1),
        R(9, u"r", 2), R(9, u"IIf(x In (1,2),'a','b')", 1)},
       u"TRANSFORM Count(*)\r\nSELECT r\r\nFROM S\r\nGROUP BY r\r\nPIVOT IIf(x In (1,2),'a','b') In ('a');"},
      {"union: DISTINCT makes UNION, member texts lose their ends",
       {R(1, u"", 9), R(3, u"", 3), R(5, u"SELECT a FROM x\r\n", 0, u"", u"X7YZ_____1"),
        R(5, u"SELECT b FROM y;", 0, u"", u"X7YZ_____2"), R(11, u"a")},
       u"SELECT a FROM x\r\nUNION SELECT b FROM y\r\nORDER BY a;"},
      {"union without DISTINCT is UNION ALL",
       {R(1, u"", 9), R(3, u"", 1), R(5, u"SELECT a FROM x"), R(5, u"SELECT b FROM y"), R(5, u"SELECT c FROM z")},
       u"SELECT a FROM x\r\nUNION ALL SELECT b FROM y\r\nUNION ALL SELECT c FROM z;"},
      {"data definition: the whole text",
       {R(1, u" CREATE TABLE T5 (c CHAR); ", 7)},
       u"CREATE TABLE T5 (c CHAR);"},
      {"pass-through: the server's text, never run here",
       {R(1, u"ALTER TABLE T DROP COLUMN c;", 8, u"ODBC;")},
       u"ALTER TABLE T DROP COLUMN c;", false},
  };
  // Every case runs even after one fails, since Check uses EXPECT and not ASSERT.
  for (const SqlCase& c : cases) Check(c);
}

// The options row (attribute 3) is a bit set. Known bits can be combined: 16|32 is TOP with
// PERCENT, and 2|4|16 is DISTINCT TOP with WITH OWNERACCESS OPTION. An unknown bit (64), a TOP
// value that is not a number, or TOP on a delete still gives a text, but one marked incomplete.
TEST(QuerySql, OptionBitsTogether) {
  const SqlCase cases[] = {
      // The kind row every select query has does not overwrite the options.
      {"distinct", {R(1, u"", 1), R(3, u"", 2), R(5, u"", 0, u"T"), R(6, u"a")}, u"SELECT DISTINCT a\r\nFROM T;"},
      {"distinctrow and all fields", {R(3, u"", 9), R(5, u"", 0, u"T")}, u"SELECT DISTINCTROW *\r\nFROM T;"},
      {"all fields beside columns", {R(1, u"", 1), R(3, u"", 1), R(5, u"", 0, u"T"), R(6, u"a+1", 0, u"b")},
       u"SELECT *, a+1 AS b\r\nFROM T;"},
      {"top percent", {R(1, u"", 1), R(3, u"", 16 | 32, u"10"), R(5, u"", 0, u"T"), R(6, u"a"), R(11, u"a", 0, u"D")},
       u"SELECT TOP 10 PERCENT a\r\nFROM T\r\nORDER BY a DESC;"},
      {"distinct top with owner access",
       {R(1, u"", 1), R(3, u"", 2 | 4 | 16, u"5"), R(5, u"", 0, u"T"), R(6, u"a")},
       u"SELECT DISTINCT TOP 5 a\r\nFROM T\r\nWITH OWNERACCESS OPTION;"},
      {"distinctrow of an update", {R(1, u"", 4), R(3, u"", 8), R(5, u"", 0, u"T"), R(6, u"1", 0, u"", u"a")},
       u"UPDATE DISTINCTROW T SET a = 1;"},
      {"an option bit nobody knows", {R(1, u"", 1), R(3, u"", 64), R(5, u"", 0, u"T"), R(6, u"a")},
       u"SELECT a\r\nFROM T;", false},
      {"top without a number", {R(3, u"", 16, u"x"), R(5, u"", 0, u"T"), R(6, u"a")}, u"SELECT TOP x a\r\nFROM T;",
       false},
      {"top of a delete", {R(1, u"", 5), R(3, u"", 16, u"3"), R(5, u"", 0, u"T")}, u"DELETE TOP 3 *\r\nFROM T;",
       false},
  };
  // Same loop as above: each case is checked on its own and reported under its label.
  for (const SqlCase& c : cases) Check(c);
}

// The PARAMETERS clause comes before the statement, ends in its own semicolon, and lists the
// parameters in row order.
TEST(QuerySql, ParametersComeFirst) {
  // Names with blanks, colons or brackets keep or get brackets, and a bang-joined name is
  // bracketed part by part. Type 0 is written as Value.
  Check({"types and text sizes",
         {R(1, u"", 1), P(u"User Name", 10), P(u"[From:]", 8), P(u"n", 4), P(u"Forms!F!x", 0), P(u"s", 10, 40),
          R(5, u"", 0, u"T"), R(6, u"a"), R(8, u"a=[User Name]")},
         u"PARAMETERS [User Name] Text ( 255 ), [From:] DateTime, n Long, [Forms]![F]![x] Value, s Text ( 40 );\r\n"
         u"SELECT a\r\nFROM T\r\nWHERE a=[User Name];"});
  // An unknown type (99) is written as Value so the text still reads, but the text is marked
  // incomplete.
  Check({"a type nobody knows", {P(u"p", 99), R(5, u"", 0, u"T")}, u"PARAMETERS p Value;\r\nSELECT *\r\nFROM T;",
         false});
}

// MSysQueries keeps a form's control as Forms!Sales Dialog!BeginningDate;
// Access writes each part in brackets, the name the criteria use.
TEST(QuerySql, ParameterNamesJoinedByBangArePerPartBracketed) {
  // A name is split on "!" only when it looks like an object path. A prompt such as "Ready! Go" or
  // "Stop!" is bracketed as a single name.
  const SqlCase cases[] = {
      {"a form's control",
       {R(1, u"", 1), P(u"Forms!Sales Dialog!BeginningDate", 8), P(u"Forms!Sales Dialog!EndingDate", 8),
        R(5, u"", 0, u"Orders"), R(6, u"Orders.ID"),
        R(8, u"Orders.Day Between [Forms]![Sales Dialog]![BeginningDate] And [Forms]![Sales Dialog]![EndingDate]")},
       u"PARAMETERS [Forms]![Sales Dialog]![BeginningDate] DateTime, [Forms]![Sales Dialog]![EndingDate] DateTime;\r\n"
       u"SELECT Orders.ID\r\nFROM Orders\r\n"
       u"WHERE Orders.Day Between [Forms]![Sales Dialog]![BeginningDate] And [Forms]![Sales Dialog]![EndingDate];"},
      {"parts bracketed already, or some of them",
       {P(u"[Forms]![F]![x]", 4), P(u"Reports![R 1]!y", 4), R(5, u"", 0, u"T"), R(6, u"a")},
       u"PARAMETERS [Forms]![F]![x] Long, [Reports]![R 1]![y] Long;\r\nSELECT a\r\nFROM T;"},
      // A prompt that holds a "!" is one name.
      {"prompts", {P(u"Ready! Go", 10), P(u"Stop!", 4), R(5, u"", 0, u"T"), R(6, u"a")},
       u"PARAMETERS [Ready! Go] Text ( 255 ), [Stop!] Long;\r\nSELECT a\r\nFROM T;"},
  };
  // Each parameter case is checked on its own, with its label.
  for (const SqlCase& c : cases) Check(c);
}

// Brackets are added only where they are needed: blanks, dashes, reserved words or a leading
// digit. A name already in brackets is left as it is, and a non-ASCII letter alone does not need
// them. A subquery source loses its semicolon and is wrapped as (...) AS alias.
TEST(QuerySql, NamesAreBracketedWhereTheyNeedIt) {
  const SqlCase cases[] = {
      {"blanks, dashes, reserved words, digits first, aliases",
       {R(5, u"", 0, u"Ordrar-Detaljer"), R(5, u"", 0, u"Order Details", u"od"), R(5, u"", 0, u"Order"),
        R(5, u"", 0, u"2020"), R(5, u"", 0, u"Länder", u"my alias"), R(5, u"", 0, u"[Already]"), R(6, u"1")},
       u"SELECT 1\r\nFROM [Ordrar-Detaljer], [Order Details] AS od, [Order], [2020], Länder AS [my alias], [Already];"},
      {"column alias and make-table target",
       {R(1, u"", 2, u"New Table"), R(5, u"", 0, u"T"), R(6, u"a", 0, u"Sum Of a")},
       u"SELECT a AS [Sum Of a] INTO [New Table]\r\nFROM T;"},
      {"a subquery as a table",
       {R(3, u"", 9), R(5, u"SELECT x FROM [a-b];", 0, u"", u"Sub Query"), R(8, u"x=1")},
       u"SELECT DISTINCTROW *\r\nFROM (SELECT x FROM [a-b]) AS [Sub Query]\r\nWHERE x=1;"},
      // Jet cannot write a "]" inside brackets: shown, not run.
      {"a name with a closing bracket", {R(5, u"", 0, u"a]b"), R(6, u"1")}, u"SELECT 1\r\nFROM [a]b];", false},
  };
  // The "a]b" case is written as it stands and marked incomplete rather than escaped.
  for (const SqlCase& c : cases) Check(c);
}

// Join rows (attribute 7) give the expression, the join type in Flag (1 INNER, 2 LEFT, 3 RIGHT, as
// the expected texts show) and the two tables in Name1 and Name2. Several conditions on one pair
// are wrapped in parentheses and joined with AND. A pair joined with both inner and outer joins,
// an unknown type, or a table the query does not list still gives a text, but an incomplete one.
TEST(QuerySql, JoinsNestAsTheyWereMade) {
  const SqlCase cases[] = {
      {"a chain: the joined tables in parentheses",
       {R(1, u"", 1), R(5, u"", 0, u"Orders"), R(5, u"", 0, u"Items"), R(5, u"", 0, u"Goods"), R(6, u"*"),
        R(7, u"e1", 1, u"Orders", u"Items"), R(7, u"e2", 2, u"Items", u"Goods")},
       u"SELECT *\r\nFROM (Orders INNER JOIN Items ON e1) LEFT JOIN Goods ON e2;"},
      {"two conditions of one pair of tables",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(6, u"*"), R(7, u"c1 OR c3", 1, u"A", u"B"),
        R(7, u"c2", 1, u"A", u"B")},
       u"SELECT *\r\nFROM A INNER JOIN B ON (c1 OR c3) AND (c2);"},
      {"the joined group on the right, an unjoined table before it, an alias in the join",
       {R(5, u"", 0, u"Lone"), R(5, u"", 0, u"C"), R(5, u"", 0, u"B"), R(5, u"", 0, u"B", u"B_1"), R(6, u"*"),
        R(7, u"e1", 3, u"b", u"B_1"), R(7, u"e2", 1, u"C", u"B")},
       u"SELECT *\r\nFROM Lone, C INNER JOIN (B RIGHT JOIN B AS B_1 ON e1) ON e2;"},
      {"a second row of a pair written from the other side",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(6, u"*"), R(7, u"e1", 2, u"A", u"B"), R(7, u"e2", 3, u"B", u"A")},
       u"SELECT *\r\nFROM A LEFT JOIN B ON (e1) AND (e2);"},
      {"a second condition stays with the outer join of its pair",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(5, u"", 0, u"C"), R(6, u"*"), R(7, u"e1", 2, u"A", u"B"),
        R(7, u"e2", 1, u"B", u"C"), R(7, u"e3", 2, u"A", u"B")},
       u"SELECT *\r\nFROM (A LEFT JOIN B ON (e1) AND (e3)) INNER JOIN C ON e2;"},
      {"among inner joins a condition may join any two tables",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(5, u"", 0, u"C"), R(6, u"*"), R(7, u"e1", 1, u"A", u"B"),
        R(7, u"e2", 1, u"B", u"C"), R(7, u"e3", 1, u"A", u"C")},
       u"SELECT *\r\nFROM (A INNER JOIN B ON e1) INNER JOIN C ON (e2) AND (e3);"},
      // What an inner and an outer join of one pair would mean is no one
      // join's: the text is to be read, not run.
      {"an inner and an outer join of one pair",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(6, u"*"), R(7, u"e1", 2, u"A", u"B"), R(7, u"e2", 1, u"A", u"B")},
       u"SELECT *\r\nFROM A LEFT JOIN B ON (e1) AND (e2);", false},
      {"a left and a right join of one pair",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(6, u"*"), R(7, u"e1", 2, u"A", u"B"), R(7, u"e2", 3, u"A", u"B")},
       u"SELECT *\r\nFROM A LEFT JOIN B ON (e1) AND (e2);", false},
      {"an inner join of tables on either side of an outer join",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(5, u"", 0, u"C"), R(6, u"*"), R(7, u"e1", 2, u"A", u"B"),
        R(7, u"e2", 1, u"B", u"C"), R(7, u"e3", 1, u"A", u"C")},
       u"SELECT *\r\nFROM (A LEFT JOIN B ON e1) INNER JOIN C ON (e2) AND (e3);", false},
      {"a join type nobody knows",
       {R(5, u"", 0, u"A"), R(5, u"", 0, u"B"), R(6, u"*"), R(7, u"e", 9, u"A", u"B")},
       u"SELECT *\r\nFROM A INNER JOIN B ON e;", false},
      {"a join of a table the query does not list",
       {R(5, u"", 0, u"A"), R(6, u"*"), R(7, u"e", 1, u"A", u"Gone")},
       u"SELECT *\r\nFROM A INNER JOIN Gone ON e;", false},
  };
  // Each join case is checked on its own, with its label.
  for (const SqlCase& c : cases) Check(c);
}

// Rows the rebuilder has no place for leave a text to read, not to run.
TEST(QuerySql, RowsWithoutAPlaceMakeTheTextIncomplete) {
  // Each case gives the best text the builder can make, and IsComplete is false. An empty WHERE
  // row gives "WHERE ;". A crosstab without a heading gives "PIVOT ;". Extra rows beside a
  // data-definition text leave that text as it is.
  const SqlCase cases[] = {
      {"an attribute nobody knows", {R(4, u"x", 0, u"db.mdb"), R(5, u"", 0, u"T")}, u"SELECT *\r\nFROM T;", false},
      {"a kind nobody knows", {R(1, u"", 12), R(5, u"", 0, u"T")}, u"SELECT *\r\nFROM T;", false},
      {"kind rows that disagree", {R(1, u"", 3, u"X"), R(1, u"", 1), R(5, u"", 0, u"T")}, u"SELECT *\r\nFROM T;",
       false},
      {"a target column in a select", {R(5, u"", 0, u"T"), R(6, u"a", 0, u"", u"b")}, u"SELECT a\r\nFROM T;", false},
      {"a select of no columns", {R(1, u"", 1), R(5, u"", 0, u"T")}, u"SELECT *\r\nFROM T;", false},
      {"an empty where row", {R(5, u"", 0, u"T"), R(6, u"a"), R(8, u" ")}, u"SELECT a\r\nFROM T\r\nWHERE ;", false},
      {"a heading's grouping row that is no heading",
       {R(1, u"", 6), R(5, u"", 0, u"S"), R(6, u"Sum(v)"), R(6, u"r", 2), R(6, u"h", 1), R(9, u"r", 2), R(9, u"k", 1)},
       u"TRANSFORM Sum(v)\r\nSELECT r\r\nFROM S\r\nGROUP BY r\r\nPIVOT h;", false},
      {"a crosstab without its column heading",
       {R(1, u"", 6), R(5, u"", 0, u"S"), R(6, u"Sum(v)"), R(6, u"r", 2), R(9, u"r", 2)},
       u"TRANSFORM Sum(v)\r\nSELECT r\r\nFROM S\r\nGROUP BY r\r\nPIVOT ;", false},
      {"rows beside a data-definition text", {R(1, u"DROP TABLE T", 7), R(5, u"", 0, u"T")}, u"DROP TABLE T", false},
  };
  // Each case is checked on its own, with its label.
  for (const SqlCase& c : cases) Check(c);
}

// The id-8 rows include a column, a WHERE and a parameter. None of them may appear, because only
// id 7 is built.
TEST(QuerySql, RowsOfOtherQueriesAreLeftOut) {
  // Another query's rows, also of attributes this query has.
  EXPECT_EQ(Build({R(1, u"", 1), R(5, u"", 0, u"T"), R(6, u"a"), R(6, u"z", 0, u"", u"", 8), R(8, u"x", 0, u"", u"", 8),
                   R(2, u"", 4, u"p", u"", 8)})
                .sql,
            u"SELECT a\r\nFROM T;");
}

// Each WHERE row becomes one parenthesized term, and the terms are joined with AND, so the OR in
// the first row keeps its own grouping.
TEST(QuerySql, SeveralWhereRowsMakeOneCondition) {
  // The expected text for rows "a>1 OR a<0" and "b<2" is "(a>1 OR a<0) AND (b<2)".
  EXPECT_EQ(Build({R(1, u"", 1), R(5, u"", 0, u"T"), R(6, u"a"), R(8, u"a>1 OR a<0"), R(8, u"b<2")}).sql,
            u"SELECT a\r\nFROM T\r\nWHERE (a>1 OR a<0) AND (b<2);");
}

// A damaged MSysQueries can give one query thousands of tables and joins: the
// join walk is linear in the rows, and nesting of any depth is written
// without recursion, on the left and on the right.
TEST(QuerySql, ChainsOfThousandsOfJoins) {
  // There are 20000 join rows over 20001 tables, T0 to T20000. Each join links a table to the next
  // one.
  constexpr int kJoins = 20000;
  std::vector<CString> names;
  // The loop runs to kJoins inclusive, because a chain of n joins needs n+1 tables.
  for (int i = 0; i <= kJoins; ++i) {
    CString n;
    n.Format(u"T%d", i);
    names.push_back(n);
  }
  // The same chain is built twice. The first time rows run from T0 upward, which nests to the
  // left; the second time they run from the far end, which nests to the right.
  for (bool leftDeep : {true, false}) {
    // The kind row and one star column come first, so the query is a plain complete select around
    // the joins.
    std::vector<QueryRow> rows{R(1, u"", 1), R(6, u"*")};
    for (const CString& n : names) rows.push_back(R(5, u"", 0, n.GetString()));
    for (int k = 0; k < kJoins; ++k) {
      // In the right-deep run, k=0 gives i=19999, so the last pair, T19999 and T20000, is listed
      // first.
      const int i = leftDeep ? k : kJoins - 1 - k;
      // The join type is 1 + i%3, which cycles INNER, LEFT, RIGHT. For T19999 to T20000, 19999%3 =
      // 1, so that join is LEFT, which matches the left-deep end text.
      rows.push_back(R(7, u"c", 1 + i % 3, names[std::size_t(i)].GetString(), names[std::size_t(i) + 1].GetString()));
    }
    // The 5-second limit is a time bound; steady_clock is unaffected by changes to the wall clock.
    const auto start = std::chrono::steady_clock::now();
    const Rebuilt got = Build(rows);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::u16string& sql = got.sql;
    EXPECT_TRUE(got.complete);
    std::size_t joins = 0, opens = 0, closes = 0;
    // Each search starts one character past the last hit, so every " JOIN " is counted once.
    for (std::size_t at = sql.find(u" JOIN "); at != std::u16string::npos; at = sql.find(u" JOIN ", at + 1)) ++joins;
    for (char16_t c : sql) {
      opens += c == u'(';
      closes += c == u')';
    }
    EXPECT_EQ(joins, std::size_t(kJoins));
    // Every join but the outermost one sits in parentheses, which gives 19999 pairs for 20000
    // joins.
    EXPECT_EQ(opens, std::size_t(kJoins - 1));
    // The counts check that the parentheses balance, not where they sit. The start and end strings
    // below check their position.
    EXPECT_EQ(closes, opens);
    auto starts = [&](const std::u16string& s) { return sql.compare(0, s.size(), s) == 0; };
    auto ends = [&](const std::u16string& s) {
      return sql.size() >= s.size() && sql.compare(sql.size() - s.size(), s.size(), s) == 0;
    };
    if (leftDeep) {
      // A left-deep chain opens with a run of "(" and closes its last join on T20000 outside them.
      EXPECT_TRUE(starts(u"SELECT *\r\nFROM (((((((("));
      EXPECT_NE(sql.find(u"((T0 INNER JOIN T1 ON c) LEFT JOIN T2 ON c) RIGHT JOIN T3 ON c)"), std::u16string::npos);
      EXPECT_TRUE(ends(u") LEFT JOIN T20000 ON c;"));
    } else {
      // A right-deep chain puts each "(" after a JOIN and ends in a run of "ON c)".
      EXPECT_TRUE(starts(u"SELECT *\r\nFROM T0 INNER JOIN (T1 LEFT JOIN (T2 RIGHT JOIN (T3 INNER JOIN ("));
      EXPECT_NE(sql.find(u"(T19998 INNER JOIN (T19999 LEFT JOIN T20000 ON c) ON c) ON c)"), std::u16string::npos);
      EXPECT_TRUE(ends(u"ON c) ON c) ON c;"));
    }
  }
}

// A damaged crosstab can give tens of thousands of column headings and
// grouping rows that repeat them: each grouping row is matched to the
// headings at once, not against every one of them.
TEST(QuerySql, CrosstabWithThousandsOfColumnHeadings) {
  // There are 60000 heading columns (flag 1), each with a matching grouping row, plus one row
  // heading r (flag 2).
  constexpr int kHeadings = 60000;
  std::vector<QueryRow> rows{R(1, u"", 6), R(5, u"", 0, u"T"), R(6, u"Count(x)"), R(6, u"r", 2)};
  // The zero-padded format keeps the headings distinct and makes the first one heading000000.
  for (int i = 0; i < kHeadings; ++i) {
    CString e;
    e.Format(u"heading%06d", i);
    rows.push_back(R(6, e.GetString(), 1));
    rows.push_back(R(9, e.GetString(), 1));
  }
  // The row heading's grouping row comes last, after all 60000 heading rows, so GROUP BY must
  // still find it among them.
  rows.push_back(R(9, u"r", 2));
  const auto start = std::chrono::steady_clock::now();
  const Rebuilt got = Build(rows);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // All 60000 headings are still written after PIVOT, separated by commas. That is why the text
  // starts with "PIVOT heading000000, ".
  EXPECT_FALSE(got.complete);  // one PIVOT takes one heading
  // rfind with a start of 0 only checks whether the text begins with this prefix. GROUP BY holds r
  // alone, not the headings.
  EXPECT_EQ(got.sql.rfind(u"TRANSFORM Count(x)\r\nSELECT r\r\nFROM T\r\nGROUP BY r\r\nPIVOT heading000000, ", 0), 0u);
}

// WtoI skips leading blanks, accepts one sign and stops at the first non-digit. "0x1F" reads 0 and
// "abc" reads 0. Values out of range clamp to INT_MAX or INT_MIN instead of wrapping.
TEST(QuerySql, WtoiReadsLikeTheCLibrary) {
  // "-2147483647 - 1" writes INT_MIN, because the literal 2147483648 does not fit in an int.
  const std::pair<const char16_t*, int> cases[] = {
      {u"", 0}, {u"12", 12}, {u"  -7x", -7}, {u"+3", 3}, {u"0x1F", 0}, {u"abc", 0},
      {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1}};
  // The input is printed on failure, because the expected value alone would not show which case
  // failed.
  for (auto& c : cases) EXPECT_EQ(WtoI(c.first), c.second) << CString(c.first).ToUtf8();
}

}  // namespace
