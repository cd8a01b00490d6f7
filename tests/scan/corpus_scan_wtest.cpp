// Every corpus file scanned in the real window, in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"

namespace {

// noTable: the scan lists no table at all.
std::vector<CString> ExpectedLog(const CorpusFile& f, const ScanSettings& s, bool noTable = false) {
  // The first expected line is the corpus file's full path followed directly by the selection
  // text.
  std::vector<CString> log{CString(CorpusPath(f.path)) + u" File is selected for recovery...."};
  // Mode 1 is Standard; any other mode value expects the Advanced line.
  log.push_back(s.mode == 1 ? u"Standard Mode selected to scan the corrupt file."
                            : u"Advanced Mode selected to scan the corrupt file.");
  // Version byte 0 expects the Access 97 line; any other byte expects the 2000-2010 line.
  log.push_back(f.versionByte == 0 ? u"File version \"Access 97\" is selected."
                                   : u"File version \"Access(2000-2010)\" is selected.");
  if (s.system) log.push_back(u"User has selected \"Show system Tables\" option.");
  if (s.deleted) log.push_back(u"User has selected \"Deleted records\" option.");
  log.push_back(u"Currently scanning data definition pages...");
  // Standard mode logs the table search twice, while Advanced mode logs a single listing line.
  if (s.mode == 1) {
    log.push_back(u"Searching for Tables...");
    log.push_back(u"Searching for Tables...");
  } else {
    log.push_back(u"Listing tables...");
  }
  log.push_back(u"Listing Queries...");
  log.push_back(u"Listing relationships...");
  // With no table found, only Standard mode adds the hint to retry in Advanced Mode, so the
  // completion line stays last either way.
  if (noTable) {
    log.push_back(u"No table found in the selected file.");
    if (s.mode == 1)
      log.push_back(
          u"Advanced Mode reads the table definitions without the catalog: select Advanced Mode to try again.");
  }
  log.push_back(u"Scanning process completed for the selected file.");
  return log;
}

// Rows are gathered into a set, so the order of the tree is ignored and a name listed twice counts
// once.
std::set<std::string> Names(const std::vector<TreeRow>& items) {
  std::set<std::string> out;
  for (const TreeRow& l : items) out.insert(l.text.ToUtf8());
  return out;
}

// Where this program and the peer reader knowingly differ.
struct KnownDifference {
  const char* stem;
  const char* table;
  bool peerOnly;  // true: the peer lists it, we do not; false: the other way
  const char* why;
};
// Each entry either adds a table the peer omits (peerOnly false) or drops one the peer lists, for
// one stem.
const KnownDifference kKnown[] = {
    {"jackcess-odbcLinkerTestV2007", "Ordrar", false,
     "a live catalog row whose Id is a table definition with 20 columns; the peer leaves it out"},
};

// Erasing a name that is not in the set does nothing, so a peer-only entry for an absent table is
// harmless.
void ApplyKnown(const std::string& stem, std::set<std::string>& expected) {
  for (const KnownDifference& k : kKnown) {
    if (stem != k.stem) continue;
    if (k.peerOnly) expected.erase(k.table);
    else expected.insert(k.table);
  }
}

class CorpusScan : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusScan, StandardModeListsTheUserTablesWithTheirRows) {
  const CorpusFile& f = GetParam();
  ScanDriver d(ScanDriver::Start());
  Boxes().Clear();
  ScanSettings s;
  ASSERT_TRUE(d.Open(CorpusPath(f.path), s));
  std::set<std::string> expected;
  // An rfind at position 0 is a prefix test: every name starting with "MSys" is dropped as a
  // system table.
  for (const std::string& t : RefTables(f.stem))
    if (t.rfind("MSys", 0) != 0) expected.insert(t);
  ApplyKnown(f.stem, expected);
  // An empty expected set means the scan should end with the no-table lines.
  EXPECT_EQ(d.Log(), ExpectedLog(f, s, expected.empty()));
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Scanning process completed for the selected file."});
  EXPECT_EQ(d.Caption(), CString(CorpusPath(f.path)));

  const std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  EXPECT_EQ(Names(tables), expected);
  for (const TreeRow& t : tables) EXPECT_TRUE(t.checked) << t.text.ToUtf8();

  const std::map<std::string, int> rows = RefRowCounts(f.stem);
  for (const TreeRow& t : tables) {
    const std::string name = t.text.ToUtf8();
    // Each table click must succeed, even for tables whose row count is not checked below.
    EXPECT_EQ(d.Click(t.item), 1) << name;
    auto it = rows.find(name);
    // Tables missing from the peer's INDEX.tsv are clicked but their row count is not compared.
    if (it == rows.end()) continue;
    EXPECT_EQ(d.GridRowCount(), it->second) << name;
    std::vector<CString> log = d.Log();
    CString line;
    // For a table "Orders" with 12 grid rows, the expected line is "Orders[12] records found."
    line.Format(u"%s[%d]%s", t.text.GetString(), d.GridRowCount(), u" records found.");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), line);
  }
}

TEST_P(CorpusScan, SystemTablesOnlyWithTheOption) {
  const CorpusFile& f = GetParam();
  ScanDriver d(ScanDriver::Start());
  ScanSettings s;
  s.system = true;
  ASSERT_TRUE(d.Open(CorpusPath(f.path), s));
  EXPECT_EQ(d.Log(), ExpectedLog(f, s));
  std::set<std::string> listed = Names(d.ChildrenOf(u"Tables"));
  // With the option set, MSysObjects must appear; user tables are checked one by one, so other
  // extra system tables are allowed.
  EXPECT_EQ(listed.count("MSysObjects"), 1u);
  std::set<std::string> expected;
  for (const std::string& t : RefTables(f.stem))
    if (t.rfind("MSys", 0) != 0) expected.insert(t);
  ApplyKnown(f.stem, expected);
  for (const std::string& t : expected) EXPECT_EQ(listed.count(t), 1u) << t;
}

// The definition pages that another definition goes on in (the pages its
// next-page values name), read here page by page.
std::set<int> ContinuationPages(MdbParent* engine, const int* pages, int count) {
  // Only pages named as a next page are collected; a starting page joins the set only if another
  // definition points to it.
  std::set<int> out;
  for (int i = 0; i < count; ++i) {
    int page = pages[i];
    for (int steps = 0; steps < 300 && engine->ReadPage(page); ++steps) {
      const BYTE* b = engine->m_pPageBuf;
      // Bytes 4-7 form a little-endian page number: 4E 00 00 00 gives page 78.
      const std::uint32_t next = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
      // The chain stops at 0, at a page past the file's page count, or at a page already seen,
      // which ends cycles; 300 steps cap each chain.
      if (next == 0 || next >= engine->m_nPageCount || out.count(int(next))) break;
      out.insert(int(next));
      page = int(next);
    }
  }
  return out;
}

TEST_P(CorpusScan, AdvancedModeListsOneTablePerDefinition) {
  const CorpusFile& f = GetParam();
  ScanDriver d(ScanDriver::Start());
  ScanSettings s;
  s.mode = 2;
  s.deleted = true;
  ASSERT_TRUE(d.Open(CorpusPath(f.path), s));
  EXPECT_EQ(d.Log(), ExpectedLog(f, s));
  CMainFrame* frame = d.Frame();
  ASSERT_NE(frame->m_pTdefPages, nullptr);
  const int count = frame->m_pEngine->m_nTdefCount;
  // Every definition page in file order, but those continuing another one
  // (every continuation page of the corpus is a page of no table of its own).
  const std::set<int> continuations = ContinuationPages(frame->m_pEngine, frame->m_pTdefPages, count);
  std::vector<CString> expected;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(frame->m_pEngine->ReadPage(frame->m_pTdefPages[i]));
    // Every definition page the frame recorded must still read with page type byte 2.
    EXPECT_EQ(frame->m_pEngine->m_pPageBuf[0], 2);
    if (continuations.count(frame->m_pTdefPages[i])) continue;
    CString name;
    // Advanced mode names each table "Table N" after its definition page, so the list follows
    // m_pTdefPages order.
    name.Format(u"Table %d", frame->m_pTdefPages[i]);
    expected.push_back(name);
  }
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  std::vector<CString> listed;
  for (const TreeRow& t : tables) listed.push_back(t.text);
  EXPECT_EQ(listed, expected);
  // No index folders in this mode.
  for (const TreeRow& l : d.Tree()) EXPECT_NE(l.text, u"INDEXES");
  // The catalog at page 2 lists as a table with rows.
  for (const TreeRow& t : tables)
    if (t.text == u"Table 2") {
      // Page 2 holds the catalog, which Advanced mode lists as an ordinary table.
      d.Click(t.item);
      EXPECT_GT(d.GridRowCount(), 0);
    }
}

}  // namespace

// gtest prints a parameter through this overload, so failures show the corpus path instead of raw
// bytes.
void PrintTo(const CorpusFile& f, std::ostream* os) { *os << f.path; }

namespace {

std::string ParamName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string n;
  // gtest test names allow only letters, digits and underscores, so "a-b.c" becomes "a_b_c".
  for (char c : info.param.stem) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

// CorpusFiles() runs when the suite is registered, giving one instance of each test per corpus
// file.
INSTANTIATE_TEST_SUITE_P(All, CorpusScan, ::testing::ValuesIn(CorpusFiles()), ParamName);

}  // namespace
