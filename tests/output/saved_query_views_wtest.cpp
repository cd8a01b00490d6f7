// Saved queries from their MSysQueries rows to the new database: the rebuilt
// text that carries the whole query becomes a view, and the view computes
// what the query says (grouping, HAVING, DISTINCT, an outer join of a table
// whose name needs brackets); a text that does not carry every row, or that
// SQLite cannot run as it stands (INTO) or would run to another result (LIKE
// with Jet's wildcards), is kept as text only. The corpus's queries through
// the real window: each view made computes what Jet computes.
#include <filesystem>
#include <set>

#include "scan/query_rows.h"
// Before the window's headers: the fakes use names Qt takes for macros.
#include "tests/output/writer_fakes.h"
#include "tests/output/save_window_util.h"
#include "tests/scan/corpus_ref.h"
#include "tests/support/shell_rows.h"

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

// ---- the corpus's queries ----

void ExecDb(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

Rows LowerRows(Rows rows) {
  for (auto& r : rows)
    for (auto& v : r)
      for (char& c : v) c = char(std::tolower((unsigned char)c));
  return rows;
}

// What a corpus query gives in Jet, over rows added to the saved tables (the
// corpus's own tables are mostly empty): its rows as lower-case text (which
// spelling of a group of case variants Jet or SQLite shows is theirs to
// choose), in the query's order, or the rows of `sameAs` where the query is
// a plain copy of a table. No view where SQLite would compute otherwise.
struct CorpusQuery {
  const char* stemPrefix;
  const char* name;
  bool view;
  const char* rows;    // statements adding the rows
  Rows jet;            // what Jet gives
  const char* sameAs;  // or: a query whose rows the view gives
  bool sorted;         // the query has no ORDER BY: rows compared sorted
};

const CorpusQuery kCorpusQueries[] = {
    // Joins of text columns, case variants that DISTINCT merges, In.
    {"jackcess-queryTestV", "SelectQuery", true,
     "INSERT INTO Table1 VALUES ('foo','x','y'), ('FOO','X','Y'), ('Buzz','p','q'), ('zed','1','2'), ('none','3','4');"
     "INSERT INTO Table3 VALUES ('FOO','-','t3a'), ('buzz','-','t3b'), ('zed','-','t3c');"
     "INSERT INTO Table2 VALUES ('Foo','fOO','-'), ('BUZZ','buzz','-'), ('zed','zed','-');",
     {{"buzz", "p", "q", "buzz", "buzz", "t3b"}, {"foo", "x", "y", "foo", "foo", "t3a"}}, nullptr, false},
    // Jet: "d", anything, a digit. SQLite's LIKE would take * and # as they stand.
    {"ucanaccess-accessLike", "q_like2", false, "", {{"dd1"}}, nullptr, false},
    {"ucanaccess-metaDataParameterized", "query1", true, "", {}, "SELECT * FROM table1", false},
    // A Yes/No column compared with 0: No.
    {"ucanaccess-reservedWordLeave", "Without Leave", true,
     "INSERT INTO t_leave (ID, LEAVE) VALUES (1, 1), (2, 0), (3, 0);", {{"0", "2"}, {"0", "3"}}, nullptr, true},
};

TEST_F(SavedQueryViews, EveryCorpusViewComputesWhatJetComputes) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_NE(d.Frame(), nullptr);
  std::set<std::string> checked;
  int views = 0;
  for (const CorpusFile& f : CorpusFiles()) {
    if (RefQueryRows(f.stem).empty()) continue;
    SCOPED_TRACE(f.stem);
    const std::string dir = m_dir + "/" + f.stem;
    std::filesystem::create_directories(dir);
    Boxes().Clear();
    ASSERT_TRUE(d.Open(CorpusPath(f.path), ScanSettings{}));
    const std::string db = dir + "/saved.sqlite";
    ASSERT_TRUE(RunSave(d, db));
    const Rows queries = ReadDb(db, "SELECT name, sql, view_created FROM msaccess_querydefs ORDER BY rowid");
    for (const auto& q : queries) {
      const CorpusQuery* known = nullptr;
      for (const CorpusQuery& k : kCorpusQueries)
        if (f.stem.rfind(k.stemPrefix, 0) == 0 && q[0] == k.name) known = &k;
      const bool view = q[2] == "1";
      EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND name = " + QuoteId(q[0]))[0][0],
                view ? "1" : "0")
          << q[0];
      if (!known) {
        // A view nobody has checked against Jet is a view made on trust.
        EXPECT_FALSE(view) << q[0] << ": " << q[1];
        continue;
      }
      checked.insert(known->name);
      EXPECT_EQ(view, known->view) << q[0] << ": " << q[1];
      // Each check on a copy of its own, with its rows added.
      const std::string copy = dir + "/" + std::to_string(views++) + ".sqlite";
      std::filesystem::copy_file(db, copy);
      if (*known->rows) ExecDb(copy, known->rows);
      if (!known->view) {
        // What SQLite would give for the text is not what Jet gives.
        std::string text = q[1];
        while (!text.empty() && (text.back() == ';' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
        EXPECT_NE(LowerRows(ReadDb(copy, text)), known->jet) << q[1];
        continue;
      }
      if (!view) continue;
      // Read as the sqlite3 shell reads it: "..." is a name only.
      Rows got = LowerRows(ReadDbAsShell(copy, "SELECT * FROM " + QuoteId(q[0])));
      Rows want = known->sameAs ? LowerRows(ReadDbAsShell(copy, known->sameAs)) : known->jet;
      if (known->sorted) {
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
      }
      EXPECT_EQ(got, want) << q[1];
      EXPECT_FALSE(got.empty() && !known->sameAs) << q[1];
    }
  }
  for (const CorpusQuery& k : kCorpusQueries) EXPECT_TRUE(checked.count(k.name)) << k.name << " not met in the corpus";
}

}  // namespace
