// Saved queries and relationships of the corpus, against the rows the peer
// reader printed from MSysQueries and MSysRelationships.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "app/velmora_app.h"
#include "platform/dao/jet_sql.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"

namespace {

std::vector<CorpusFile> FilesWith(const char* feature) {
  std::vector<CorpusFile> out;
  for (const CorpusFile& f : CorpusFiles())
    if (f.features.find(feature) != std::string::npos) out.push_back(f);
  return out;
}

// The saved queries of the queryTest files (the same in every version), as
// Access writes them.
const std::map<std::string, std::string> kQueryTestSql = {
    {"SelectQuery",
     "SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3\r\n"
     "FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON (Table3.col1 = Table2.col1) "
     "AND (Table3.col1 = Table2.col2)\r\n"
     "WHERE (((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\")))\r\n"
     "ORDER BY Table2.col1;"},
    {"MakeTableQuery",
     "SELECT Max(Table2.col1) AS MaxOfcol1, Table2.col2, Table3.col2 INTO Table4\r\n"
     "FROM (Table2 INNER JOIN Table1 ON Table2.col1 = Table1.col2) RIGHT JOIN Table3 ON Table1.col2 = Table3.col3\r\n"
     "GROUP BY Table2.col2, Table3.col2\r\n"
     "HAVING (((Max(Table2.col1))=\"buzz\") AND ((Table2.col2)<>\"blah\"));"},
    {"CrosstabQuery",
     "TRANSFORM Count([Table2].[col2]) AS CountOfcol2\r\n"
     "SELECT Table2_1.col1, [Table2].[col3], Avg(Table2_1.col2) AS AvgOfcol2\r\n"
     "FROM (Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1]) INNER JOIN Table2 AS Table2_1 ON "
     "[Table2].[col1]=Table2_1.col3\r\n"
     "WHERE ((([Table1].[col1])>\"10\") And ((Table2_1.col1) Is Not Null) And ((Avg(Table2_1.col2))>\"10\"))\r\n"
     "GROUP BY Table2_1.col1, [Table2].[col3]\r\n"
     "ORDER BY [Table2].[col3]\r\n"
     "PIVOT [Table1].[col1];"},
    {"AppendQuery",
     "INSERT INTO Table3 ( col2, col2, col3 )\r\n"
     "SELECT [Table1].[col2], [Table2].[col2], [Table2].[col3]\r\n"
     "FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];"},
    {"UpdateQuery",
     "PARAMETERS [User Name] Text ( 255 );\r\n"
     "UPDATE Table1 SET Table1.col1 = \"foo\", Table1.col2 = [Table2].[col3], [Table2].[col1] = [User Name]\r\n"
     "WHERE ((([Table2].[col1]) Is Not Null));"},
    {"DeleteQuery",
     "DELETE Table1.col1, Table1.col2, Table1.col3\r\n"
     "FROM Table1\r\n"
     "WHERE (((Table1.col1)>\"blah\"));"},
    {"UnionQuery",
     "Select Table1.col1, Table1.col2\r\n"
     "where Table1.col1 = \"foo\"\r\n"
     "UNION\r\n"
     "Select Table2.col1, Table2.col2\r\n"
     "UNION ALL Select Table3.col1, Table3.col2\r\n"
     "where Table3.col3 > \"blah\";"},
    {"DataDefinitionQuery", "CREATE TABLE Table5 (col1 CHAR, col2 CHAR);"},
    {"PassthroughQuery", "ALTER TABLE Table4 DROP COLUMN col5;"},
};

TEST(SavedQueries, RebuiltSqlIsTheRebuildOfTheFilesRows) {
  const std::vector<CorpusFile> files = FilesWith("queries:");
  ASSERT_GE(files.size(), 5u);
  ScanDriver d(ScanDriver::Start());
  for (const CorpusFile& f : files) {
    SCOPED_TRACE(f.path);
    ASSERT_TRUE(d.Open(CorpusPath(f.path), ScanSettings{}));
    const std::vector<QueryRow> ref = RefQueryRows(f.stem);
    const std::vector<TreeRow> queries = d.ChildrenOf(u"QUERIES");
    // Hidden queries (catalog flags 3, the record sources of forms) are not
    // listed, so some files with MSysQueries rows show no query.
    if (f.stem.find("queryTest") != std::string::npos) {
      std::set<std::string> expected, listed;
      std::ifstream in(CorpusPath("mdbtools-ref/" + f.stem + "/queries/list.txt"));
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) expected.insert(line);
      for (const TreeRow& q : queries) listed.insert(q.text.ToUtf8());
      EXPECT_EQ(listed, expected);
    }
    for (const TreeRow& q : queries) {
      auto* info = reinterpret_cast<TreeItemInfo*>(d.Frame()->m_pObjectTree->GetItemData(q.item));
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->m_nKind, TREEITEM_QUERY);
      EXPECT_EQ(info->m_strName, q.text);
      EXPECT_EQ(d.Click(q.item), 1);
      std::vector<QueryRow> own;
      for (const QueryRow& r : ref)
        if (r.ObjectId == info->m_nId) own.push_back(r);
      ASSERT_FALSE(own.empty()) << q.text.ToUtf8();
      QuerySqlBuilder builder;
      const CString expected = builder.Build(own, info->m_nId);
      // The rows the click took, rebuilt, are exactly the peer's rows rebuilt.
      EXPECT_EQ(QuerySqlBuilder().Build(d.Frame()->m_vecQueryRows, info->m_nId).ToUtf8(), expected.ToUtf8())
          << q.text.ToUtf8();
      if (f.stem.find("queryTest") != std::string::npos) {
        auto known = kQueryTestSql.find(q.text.ToUtf8());
        ASSERT_NE(known, kQueryTestSql.end()) << q.text.ToUtf8();
        EXPECT_EQ(expected.ToUtf8(), known->second);
        // Only the pass-through query is not one to run here.
        EXPECT_EQ(builder.IsComplete(), known->first != "PassthroughQuery") << known->first;
      }
      // The SQL box shows it (its lines end in line feeds).
      CString shown = expected;
      shown.Replace(u"\r\n", u"\n");
      EXPECT_EQ(d.SqlText().ToUtf8(), shown.ToUtf8()) << q.text.ToUtf8();
      EXPECT_EQ(d.Caption(), q.text);
      EXPECT_FALSE(theApp.IsScanRunning());
    }
  }
}

// Every row of every saved query of the corpus (the hidden ones of forms
// included) shows in the query's text: each of its names and its
// expression. Only what is no part of Access SQL is left out: the inner name
// of a union member, the connect string of a pass-through query and the
// direction letter of a sort key. Every text but a pass-through one carries
// its whole query and passes the stand-in's syntax check.
TEST(SavedQueries, EveryRowOfEveryCorpusQueryIsInItsText) {
  int queries = 0;
  for (const CorpusFile& f : FilesWith("queries:")) {
    SCOPED_TRACE(f.path);
    const std::vector<QueryRow> rows = RefQueryRows(f.stem);
    std::map<int, std::vector<QueryRow>> byQuery;
    for (const QueryRow& r : rows) byQuery[r.ObjectId].push_back(r);
    for (const auto& query : byQuery) {
      QuerySqlBuilder builder;
      const CString text = builder.Build(rows, query.first);
      const std::string sql = text.ToUtf8();
      int kind = 1;
      for (const QueryRow& r : query.second)
        if (r.Attribute == 1) kind = r.Flag;
      auto shows = [&](const CString& field) {
        CString t = field;
        t.Trim();
        while (!t.IsEmpty() && t[t.GetLength() - 1] == u';') t = t.Left(t.GetLength() - 1).TrimRight();
        return t.IsEmpty() || sql.find(t.ToUtf8()) != std::string::npos;
      };
      for (const QueryRow& r : query.second) {
        EXPECT_TRUE(shows(r.Expression)) << query.first << " attribute " << r.Attribute << ": " << sql;
        if (!(r.Attribute == 1 && kind == 8) && r.Attribute != 11) {
          EXPECT_TRUE(shows(r.Name1)) << query.first << ": " << sql;
        }
        if (!(r.Attribute == 5 && kind == 9)) {
          EXPECT_TRUE(shows(r.Name2)) << query.first << ": " << sql;
        }
        if (r.Attribute == 11 && !r.Name1.IsEmpty()) {
          EXPECT_NE(sql.find(r.Expression.ToUtf8() + " DESC"), std::string::npos) << sql;
        }
      }
      EXPECT_EQ(builder.IsComplete(), kind != 8) << query.first << ": " << sql;
      if (builder.IsComplete()) {
        EXPECT_EQ(CheckJetQuerySql(text), 0) << sql;
      }
      ++queries;
    }
  }
  EXPECT_GE(queries, 110);
}

TEST(SavedQueries, FilesWithoutQueriesHaveNoQueriesFolder) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_TRUE(d.Open(CorpusPath("jet3/jackcess-indexTestV1997.mdb"), ScanSettings{}));
  for (const TreeRow& l : d.Tree()) EXPECT_NE(l.text, u"QUERIES");
}

// Every relationship of the file, except those of system tables while these
// are hidden (the navigation pane's, in every file of Access 2007 and later).
TEST(Relationships, ItemTextsAndRecordsOfEveryRelationship) {
  const std::vector<CorpusFile> files = FilesWith("relationships:");
  ASSERT_GE(files.size(), 4u);
  ScanDriver d(ScanDriver::Start());
  int systemOnes = 0;
  for (const CorpusFile& f : files) {
    for (bool system : {false, true}) {
      SCOPED_TRACE(f.path + (system ? " --system" : ""));
      ScanSettings settings;
      settings.system = system;
      ASSERT_TRUE(d.Open(CorpusPath(f.path), settings));
      std::vector<std::string> expected;
      for (auto& m : ReadCsv(CorpusPath("mdbtools-ref/" + f.stem + "/sys/MSysRelationships.csv"))) {
        const bool ofSystemTables =
            m["szObject"].rfind("MSys", 0) == 0 || m["szReferencedObject"].rfind("MSys", 0) == 0;
        systemOnes += ofSystemTables && system;
        if (ofSystemTables && !system) continue;
        expected.push_back("RELATION : " + m["szRelationship"] + " ||TABLES : " + m["szObject"] + "->" +
                           m["szReferencedObject"] + " ||FIELDS : " + m["szColumn"] + "->" + m["szReferencedColumn"] +
                           " \n");
      }
      const std::vector<TreeRow> items = d.ChildrenOf(u"RELATIONSHIPS");
      std::vector<std::string> listed;
      for (const TreeRow& l : items) listed.push_back(l.text.ToUtf8());
      std::sort(expected.begin(), expected.end());
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, expected);
      // The frame's list holds the records of exactly these items, in order.
      CMainFrame* frame = d.Frame();
      ASSERT_EQ(frame->m_vecRelationItems.size(), items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        auto* info = reinterpret_cast<TreeItemInfo*>(frame->m_pObjectTree->GetItemData(items[i].item));
        EXPECT_EQ(info, frame->m_vecRelationItems[i]);
        EXPECT_EQ(info->m_nKind, TREEITEM_RELATIONSHIP);
        EXPECT_EQ(info->m_hItem, reinterpret_cast<std::uintptr_t>(items[i].item));
        EXPECT_TRUE(items[i].checked);
      }
      // A click on a relationship lists nothing and leaves no job running.
      if (!items.empty()) {
        EXPECT_EQ(d.Click(items[0].item), 0);
        EXPECT_EQ(d.GridRowCount(), 0);
        EXPECT_FALSE(theApp.IsScanRunning());
      }
    }
  }
  EXPECT_GT(systemOnes, 0);
}

}  // namespace

