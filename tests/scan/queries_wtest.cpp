// Saved queries and relationships of the corpus, against the rows the peer
// reader printed from MSysQueries and MSysRelationships.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "app/velmora_app.h"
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
      // The SQL box shows it (its lines end in line feeds).
      CString shown = expected;
      shown.Replace(u"\r\n", u"\n");
      EXPECT_EQ(d.SqlText().ToUtf8(), shown.ToUtf8()) << q.text.ToUtf8();
      EXPECT_EQ(d.Caption(), q.text);
      EXPECT_FALSE(theApp.IsScanRunning());
    }
  }
}

TEST(SavedQueries, FilesWithoutQueriesHaveNoQueriesFolder) {
  ScanDriver d(ScanDriver::Start());
  ASSERT_TRUE(d.Open(CorpusPath("jet3/jackcess-indexTestV1997.mdb"), ScanSettings{}));
  for (const TreeRow& l : d.Tree()) EXPECT_NE(l.text, u"QUERIES");
}

TEST(Relationships, ItemTextsAndRecordsOfEveryRelationship) {
  const std::vector<CorpusFile> files = FilesWith("relationships:");
  ASSERT_GE(files.size(), 4u);
  ScanDriver d(ScanDriver::Start());
  for (const CorpusFile& f : files) {
    SCOPED_TRACE(f.path);
    ASSERT_TRUE(d.Open(CorpusPath(f.path), ScanSettings{}));
    std::vector<std::string> expected;
    for (auto& m : ReadCsv(CorpusPath("mdbtools-ref/" + f.stem + "/sys/MSysRelationships.csv")))
      expected.push_back("RELATION : " + m["szRelationship"] + " ||TABLES : " + m["szObject"] + "->" +
                         m["szReferencedObject"] + " ||FIELDS : " + m["szColumn"] + "->" + m["szReferencedColumn"] +
                         " \n");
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

}  // namespace
