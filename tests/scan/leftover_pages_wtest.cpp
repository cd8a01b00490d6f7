// Pages a dropped table left behind, in the window: a table whose definition
// page they name, but whose usage map does not list them, lists only its own
// rows; with "Show Deleted Records" their rows come too, marked as deleted rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"
#include "tests/support/usage_map_file.h"

namespace {

HTREEITEM TableItem(ScanDriver& d, const CString& name) {
  for (const TreeRow& t : d.ChildrenOf(u"Tables"))
    if (t.text == name) return t.item;
  return nullptr;
}

// The grid's rows after a click on the table.
std::vector<std::vector<CString>> Rows(ScanDriver& d, const CString& table) {
  HTREEITEM item = TableItem(d, table);
  EXPECT_NE(item, nullptr) << table.ToUtf8();
  if (!item) return {};
  d.Click(item);
  return d.GridRows();
}

TEST(LeftoverPages, ListedOnlyAsDeletedRows) {
  struct Case {
    const char* file;
    const char* stem;
    const char16_t* table;
  };
  for (const Case& c : {Case{"jet3/jackcess-test2V1997.mdb", "jackcess-test2V1997", u"MSP_PROJECTS"},
                        Case{"jet4/jackcess-testV2010.accdb", "jackcess-testV2010", u"Table1"}}) {
    SCOPED_TRACE(c.file);
    ScanDriver d(ScanDriver::Start());
    ASSERT_TRUE(d.Open(CorpusPath(c.file), ScanSettings{}));
    int id = 0;
    for (const TableEntry& t : d.Frame()->m_vecTables)
      if (t.m_strName == c.table) id = t.m_nId;
    ASSERT_GT(id, 0);
    const std::vector<std::vector<CString>> own = Rows(d, c.table);
    EXPECT_EQ(int(own.size()), RefRowCounts(c.stem)[CString(c.table).ToUtf8()]);
    ScanSettings deleted;
    deleted.deleted = true;
    ASSERT_TRUE(d.Open(CorpusPath(c.file), deleted));
    const std::vector<std::vector<CString>> ownWithDeleted = Rows(d, c.table);

    // The catalog's data pages appended, their owner made the table.
    usagemap::PagedFile f(CorpusPath(c.file));
    for (std::size_t p = 1, pages = f.Pages(); p < pages; ++p) {
      std::vector<unsigned char> b = f.Plain(p);
      if (b[0] != 1 || usagemap::GetU32(b.data() + 4) != 2) continue;
      for (int i = 0; i < 4; ++i) b[std::size_t(4 + i)] = (unsigned char)(unsigned(id) >> (8 * i));
      f.Append(b);
    }
    const std::string path = TempDir() + "/leftovers-" + std::string(c.stem) + ".mdb";
    f.Write(path);

    ASSERT_TRUE(d.Open(path, ScanSettings{}));
    EXPECT_EQ(Rows(d, c.table), own);
    CString line;
    line.Format(u"%s[%d]%s", CString(c.table).GetString(), int(own.size()), u" records found.");
    EXPECT_EQ(d.Log().back(), line);

    ASSERT_TRUE(d.Open(path, deleted));
    const std::vector<std::vector<CString>> all = Rows(d, c.table);
    ASSERT_GT(all.size(), ownWithDeleted.size());
    EXPECT_TRUE(std::equal(ownWithDeleted.begin(), ownWithDeleted.end(), all.begin()));
  }
}

}  // namespace
