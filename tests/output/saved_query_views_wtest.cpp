// Saved queries from their MSysQueries rows to the new database: the rebuilt
// text that carries the whole query becomes a view, and the view computes
// what the query says (grouping, HAVING, DISTINCT, an outer join of a table
// whose name needs brackets); a text that does not carry every row, or that
// SQLite cannot run as it stands (INTO), is kept as text only.
#include "scan/query_rows.h"
#include "tests/output/writer_fakes.h"

namespace {

QueryRow R(int attribute, const char16_t* expression = u"", int flag = 0, const char16_t* name1 = u"",
           const char16_t* name2 = u"") {
  QueryRow r;
  r.Attribute = attribute;
  r.Expression = expression;
  r.Flag = flag;
  r.Name1 = name1;
  r.Name2 = name2;
  r.ObjectId = 1;
  return r;
}

QueryDefEntry Rebuilt(const char16_t* name, const std::vector<QueryRow>& rows) {
  QuerySqlBuilder builder;
  QueryDefEntry q;
  q.m_strName = name;
  q.m_strSql = builder.Build(rows, 1);
  q.m_bComplete = builder.IsComplete();
  return q;
}

FakeRow Row(std::vector<CString> values) {
  FakeRow r;
  r.values = std::move(values);
  return r;
}

class SavedQueryViews : public WriterTest {};

TEST_F(SavedQueryViews, AViewComputesWhatTheQuerySays) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  FakeTable sales;
  sales.columns = {{u"Region", 10}, {u"Amount", 4}};
  sales.pages = {{Row({u"N", u"10"}), Row({u"N", u"20"}), Row({u"S", u"5"}), Row({u"S", u"1"}), Row({u"E", u"200"})}};
  FakeTable orders;
  orders.columns = {{u"OID", 4}, {u"Cust", 10}};
  orders.pages = {{Row({u"1", u"a"}), Row({u"2", u"b"}), Row({u"3", u"c"})}};
  FakeTable details;
  details.columns = {{u"OID", 4}, {u"Item", 10}};
  details.pages = {{Row({u"1", u"x"}), Row({u"1", u"y"}), Row({u"3", u"z"})}};
  e.m_tables[10] = sales;
  e.m_tables[11] = orders;
  e.m_tables[12] = details;
  m_host.m_tables = {{10, u"Sales"}, {11, u"Orders"}, {12, u"Order Details"}};

  const std::vector<QueryRow> totals = {R(1, u"", 1),       R(3),
                                        R(5, u"", 0, u"Sales"), R(6, u"Region"),
                                        R(6, u"Sum(Amount)", 0, u"Total"), R(9, u"Region"),
                                        R(10, u"Sum(Amount)>10"), R(11, u"Region")};
  std::vector<QueryRow> makeTable = totals;
  makeTable[0] = R(1, u"", 2, u"Totals Table");
  std::vector<QueryRow> unknownRow = totals;
  unknownRow.push_back(R(4, u"", 0, u"other.mdb"));
  m_host.m_queries = {
      Rebuilt(u"Totals", totals),
      Rebuilt(u"Items", {R(1, u"", 1), R(5, u"", 0, u"Orders"), R(5, u"", 0, u"Order Details"), R(6, u"Orders.OID"),
                         R(6, u"[Order Details].Item"),
                         R(7, u"Orders.OID = [Order Details].OID", 2, u"Orders", u"Order Details"),
                         R(11, u"Orders.OID"), R(11, u"[Order Details].Item")}),
      Rebuilt(u"Regions", {R(1, u"", 1), R(3, u"", 2), R(5, u"", 0, u"Sales"), R(6, u"Region"), R(11, u"Region", 0, u"D")}),
      Rebuilt(u"MakeTotals", makeTable),
      Rebuilt(u"WithAnUnknownRow", unknownRow),
  };
  ASSERT_TRUE(e.WriteDatabase(Job("views.sqlite", m_host.m_tables)));
  const std::string db = m_dir + "/views.sqlite";

  EXPECT_EQ(ReadDb(db, "SELECT * FROM Totals"), (Rows{{"E", "200"}, {"N", "30"}}));
  EXPECT_EQ(ReadDb(db, "SELECT * FROM Items"), (Rows{{"1", "x"}, {"1", "y"}, {"2", "NULL"}, {"3", "z"}}));
  EXPECT_EQ(ReadDb(db, "SELECT * FROM Regions"), (Rows{{"S"}, {"N"}, {"E"}}));
  EXPECT_EQ(ReadDb(db, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"),
            (Rows{{"Items"}, {"Regions"}, {"Totals"}}));
  // Every query keeps its whole text; only the runnable ones have a view.
  const Rows stored = ReadDb(db, "SELECT name, sql, view_created FROM msaccess_querydefs ORDER BY rowid");
  ASSERT_EQ(stored.size(), m_host.m_queries.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i][0], m_host.m_queries[i].m_strName.ToUtf8());
    EXPECT_EQ(stored[i][1], m_host.m_queries[i].m_strSql.ToUtf8());
    EXPECT_EQ(stored[i][2], i < 3 ? "1" : "0") << stored[i][0];
  }
  EXPECT_EQ(stored[3][1],
            "SELECT Region, Sum(Amount) AS Total INTO [Totals Table]\r\nFROM Sales\r\nGROUP BY Region\r\n"
            "HAVING Sum(Amount)>10\r\nORDER BY Region;");
  EXPECT_TRUE(m_host.m_queries[3].m_bComplete);
  // Runnable as it stands, but a row of the query has no place in it.
  EXPECT_FALSE(m_host.m_queries[4].m_bComplete);
  EXPECT_EQ(stored[4][1], stored[0][1]);
  EXPECT_TRUE(m_host.m_messages.empty());
}

}  // namespace
