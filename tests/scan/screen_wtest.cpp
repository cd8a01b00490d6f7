// What the window shows after a scan belongs to the file that is open, and a
// scan that found nothing says so.
#include <gtest/gtest.h>

#include <fstream>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"

namespace {

const char16_t* const kDone = u"Scanning process completed for the selected file.";
const char16_t* const kNoTable = u"No table found in the selected file.";
const char16_t* const kTryAdvanced =
    u"Advanced Mode reads the table definitions without the catalog: select Advanced Mode to try again.";

// A file of no Access pages is named as such before any question: Auto
// Detect's, or the empty scan of a version chosen by hand.
TEST(Screen, EmptyAndForeignFilesAreNamedAsSuch) {
  const std::string empty = TempDir() + "/empty.accdb";
  std::ofstream(empty, std::ios::binary | std::ios::trunc).close();
  const std::string text = TempDir() + "/notes.accdb";
  {
    std::ofstream out(text, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 2000; ++i) out << "Line " << i << " of a plain text file, not a database.\n";
  }
  const std::string zeros = TempDir() + "/zeros.mdb";
  std::ofstream(zeros, std::ios::binary | std::ios::trunc) << std::string(3 * 4096, '\0');
  const CString kEmpty = u"The selected file is empty (0 bytes): there is nothing in it to recover.";
  const CString kNoPages =
      u"The selected file holds no Access database pages: it is not an Access database, or nothing of one is left "
      u"in it.";
  ScanDriver d(ScanDriver::Start());
  for (const std::string& path : {empty, text, zeros}) {
    for (int version : {0, 1, 2}) {
      SCOPED_TRACE(path + " version " + std::to_string(version));
      Boxes().Clear();
      EXPECT_FALSE(d.Open(path, ScanSettings{1, version, false, false}));
      ASSERT_FALSE(Boxes().Texts().empty());
      EXPECT_EQ(Boxes().Texts().front(), path == empty ? kEmpty : kNoPages);
      EXPECT_EQ(d.Frame()->m_pEngine, nullptr);
    }
  }
}

TEST(Screen, ScanThatFindsNoTableSaysSoInTheLog) {
  const std::string cut = CopyToTemp("jet4/jackcess-indexTestV2000.mdb", "cut.mdb");
  Damage(cut, 4096 + 2048, -1, 0);  // a page and a half: no table definition left

  ScanDriver d(ScanDriver::Start());
  for (int version : {0, 2}) {
    for (int mode : {1, 2}) {
      SCOPED_TRACE("version " + std::to_string(version) + " mode " + std::to_string(mode));
      Boxes().Clear();
      ASSERT_TRUE(d.Open(cut, ScanSettings{mode, version, true, false}));
      std::vector<CString> log = d.Log();
      ASSERT_GE(log.size(), 3u);
      // The no-table lines come right before the end line; only the Standard
      // mode points to the Advanced mode.
      std::vector<CString> tail(log.end() - (mode == 1 ? 4 : 3), log.end());
      std::vector<CString> expected{u"Listing relationships...", kNoTable};
      if (mode == 1) expected.push_back(kTryAdvanced);
      expected.push_back(kDone);
      EXPECT_EQ(tail, expected);
      EXPECT_TRUE(d.ChildrenOf(u"Tables").empty());
      EXPECT_EQ(Boxes().Texts(), std::vector<CString>{kDone});
    }
  }
  // A scan that lists tables has no such line.
  ASSERT_TRUE(d.Open(CorpusPath("jet4/jackcess-indexTestV2000.mdb"), ScanSettings{}));
  for (const CString& line : d.Log()) EXPECT_NE(line, kNoTable);
}

HTREEITEM FirstChild(ScanDriver& d, const CString& root) {
  std::vector<TreeRow> items = d.ChildrenOf(root);
  return items.empty() ? nullptr : items.front().item;
}

TEST(Screen, OpenOfAnotherFileClearsTheSqlBoxAndTheGrid) {
  ScanDriver d(ScanDriver::Start());
  const std::string queries = CorpusPath("jet4/jackcess-queryTestV2003.mdb");
  const std::string other = CorpusPath("jet4/jackcess-indexTestV2000.mdb");
  // A query's SQL on show, then the next file.
  ASSERT_TRUE(d.Open(queries, ScanSettings{}));
  HTREEITEM query = FirstChild(d, u"QUERIES");
  ASSERT_NE(query, nullptr);
  d.Click(query);
  ASSERT_FALSE(d.SqlText().IsEmpty());
  ASSERT_TRUE(d.Open(other, ScanSettings{}));
  EXPECT_EQ(d.Caption(), CString(other));
  EXPECT_EQ(d.SqlText(), CString());
  EXPECT_EQ(d.GridRowCount(), 0);
  EXPECT_TRUE(d.GridHeaders().empty());

  // A table's rows in the grid, then the next file.
  HTREEITEM table = FirstChild(d, u"Tables");
  ASSERT_NE(table, nullptr);
  d.Click(table);
  ASSERT_GT(d.GridRowCount(), 0);
  ASSERT_TRUE(d.Open(queries, ScanSettings{}));
  EXPECT_EQ(d.GridRowCount(), 0);
  EXPECT_TRUE(d.GridHeaders().empty());
  EXPECT_EQ(d.SqlText(), CString());
}

}  // namespace
