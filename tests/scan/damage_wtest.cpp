// Damaged copies of corpus files: the scan always completes and lists what it
// can; clicking every table and query afterwards is safe.
#include <gtest/gtest.h>

#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"
#include "tests/support/damaged_header.h"

namespace {

const char16_t* const kDone = u"Scanning process completed for the selected file.";
const char16_t* const kDoneUnreadable =
    u"Scanning process completed for the selected file, but some of its tables could not be read: the log names them.";
const char16_t* const kTryAdvanced =
    u"Advanced Mode reads the table definitions without the catalog: select Advanced Mode to try again.";

// The log lines that name a table the catalog lists but the scan could not read.
std::vector<std::string> UnreadableNamed(ScanDriver& d) {
  std::vector<std::string> out;
  for (const CString& line : d.Log())
    if (line.Find(u" could not be read: ") > 0 && line.Left(8) == u"Table \" ") out.push_back(line.ToUtf8());
  return out;
}

std::set<std::string> UserTables(const std::string& stem) {
  std::set<std::string> out;
  for (const std::string& t : RefTables(stem))
    if (t.rfind("MSys", 0) != 0) out.insert(t);
  return out;
}

std::set<std::string> Listed(ScanDriver& d) {
  std::set<std::string> out;
  for (const TreeRow& l : d.ChildrenOf(u"Tables")) out.insert(l.text.ToUtf8());
  return out;
}

// Scans, checks that the scan completed (naming the tables it could not
// read, if any), then clicks every table and query.
void ScanAndClickAll(ScanDriver& d, const std::string& path, ScanSettings s = ScanSettings{}) {
  ASSERT_TRUE(d.Open(path, s));
  ASSERT_FALSE(d.Log().empty());
  EXPECT_EQ(d.Log().back(), UnreadableNamed(d).empty() ? kDone : kDoneUnreadable);
  for (const char16_t* root : {u"Tables", u"QUERIES"})
    for (const TreeRow& l : d.ChildrenOf(root)) d.Click(l.item);
  EXPECT_FALSE(theApp.IsScanRunning());
}

struct CatalogCase {
  const char* file;
  const char* stem;
  bool tablesStillListed;  // Access 97: built-in layout; 2007 and later: pass 1
};

TEST(DamagedCopies, CatalogDefinitionZeroed) {
  const CatalogCase cases[] = {
      {"jet3/jackcess-indexTestV1997.mdb", "jackcess-indexTestV1997", true},
      {"jet3/jackcess-queryTestV1997.mdb", "jackcess-queryTestV1997", true},
      {"jet4/jackcess-indexTestV2007.accdb", "jackcess-indexTestV2007", true},
      {"jet4/jackcess-indexTestV2010.accdb", "jackcess-indexTestV2010", true},
      {"jet4/jackcess-indexTestV2000.mdb", "jackcess-indexTestV2000", false},
  };
  ScanDriver d(ScanDriver::Start());
  for (const CatalogCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = CopyToTemp(c.file, "catalog-zeroed");
    const long page = std::string(c.file).rfind("jet3", 0) == 0 ? 2048 : 4096;
    Damage(path, 2 * page, page, 0);
    ScanAndClickAll(d, path);
    if (c.tablesStillListed) {
      std::set<std::string> listed = Listed(d);
      for (const std::string& t : UserTables(c.stem)) EXPECT_EQ(listed.count(t), 1u) << t;
    }
  }
}

TEST(DamagedCopies, TableDefinitionZeroedDataPageOverwrittenAndTruncation) {
  ScanDriver d(ScanDriver::Start());
  for (const char* file : {"jet3/jackcess-indexTestV1997.mdb", "jet4/jackcess-indexTestV2000.mdb",
                           "jet4/jackcess-queryTestV2007.accdb", "jet3/jackcess-overflowTestV1997.mdb"}) {
    SCOPED_TRACE(file);
    const long pageSize = std::string(file).rfind("jet3", 0) == 0 ? 2048 : 4096;
    // A table's definition zeroed: the others stay listed.
    ASSERT_TRUE(d.Open(CorpusPath(file), ScanSettings{}));
    const std::vector<TableEntry> tables = d.Frame()->m_vecTables;
    ASSERT_FALSE(tables.empty());
    std::string path = CopyToTemp(file, "tdef-zeroed");
    Damage(path, tables.front().m_nId * pageSize, pageSize, 0);
    ScanAndClickAll(d, path);
    std::set<std::string> listed = Listed(d);
    for (std::size_t i = 1; i < tables.size(); ++i) EXPECT_EQ(listed.count(tables[i].m_strName.ToUtf8()), 1u);
    // The zeroed one is named, with the reason.
    EXPECT_EQ(UnreadableNamed(d), std::vector<std::string>{"Table \" " + tables.front().m_strName.ToUtf8() +
                                                           " \" could not be read: its definition page " +
                                                           std::to_string(tables.front().m_nId) +
                                                           " is not a table definition."});

    // Every data page of the file overwritten with 0xFF after its header bytes.
    path = CopyToTemp(file, "data-overwritten");
    {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (long p = 3; p * pageSize < long(bytes.size()); ++p)
        if (bytes[std::size_t(p * pageSize)] == 1) Damage(path, p * pageSize + 8, pageSize - 8, 0xFF);
    }
    ScanAndClickAll(d, path, ScanSettings{1, 0, true, true});

    // Truncated in the middle, and to one page and a half.
    for (long keep : {-1L, pageSize + pageSize / 2}) {
      path = CopyToTemp(file, "truncated");
      const long size = long(std::filesystem::file_size(path));
      Damage(path, keep < 0 ? size / 2 : keep, -1, 0);
      ScanAndClickAll(d, path, ScanSettings{1, 0, true, true});
      ScanAndClickAll(d, path, ScanSettings{2, 0, true, true});
    }
  }
}

// A table the catalog lists whose definition cannot be read is named in the
// log with the reason and the hint, and the scan's end says that some tables
// could not be read; the Advanced Mode still reads the definition.
TEST(DamagedCopies, ATableTheCatalogListsButTheScanCannotReadIsNamed) {
  struct Case {
    const char* file;
    const char* copy;
    const char* table;
    long offset;  // where the damage starts
    long length;  // -1: the file is cut there
    unsigned char value;
    std::string line;
  } cases[] = {
      // Table1's catalog Id with its second byte 0xFF: page 65304.
      {"jet4/jackcess-testV2000.mdb", "Id-past-end.mdb", "Table1", 59915, 1, 0xFF,
       "Table \" Table1 \" could not be read: its definition page 65304 is past the end of the file (743 pages)."},
      // Table1's catalog Id 1: a page that holds no table definition.
      {"jet4/jackcess-testV2000.mdb", "Id-1.mdb", "Table1", 59914, 1, 0x01,
       "Table \" Table1 \" could not be read: its definition page 1 is not a table definition."},
      // Cut after 65 pages: OleTable's definition (page 89) is gone.
      {"jet4/ucanaccess-blobOleLazyLoading.accdb", "cut.accdb", "OleTable", 267878, -1, 0,
       "Table \" OleTable \" could not be read: its definition page 89 is past the end of the file (65 pages)."},
  };
  ScanDriver d(ScanDriver::Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    const std::string path = CopyToTemp(c.file, c.copy);
    Damage(path, c.offset, c.length, c.value);
    Boxes().Clear();
    ScanAndClickAll(d, path);
    EXPECT_EQ(UnreadableNamed(d), std::vector<std::string>{c.line});
    const std::vector<CString> log = d.Log();
    const auto named = std::find(log.begin(), log.end(), CString(c.line));
    ASSERT_NE(named, log.end());
    ASSERT_NE(named + 1, log.end());
    EXPECT_EQ(*(named + 1), kTryAdvanced);
    EXPECT_EQ(Boxes().Texts(), std::vector<CString>{kDoneUnreadable});
    EXPECT_EQ(Listed(d).count(c.table), 0u);
  }
  // Access 2007 and later: the navigation pane's table still lists Table1
  // with its definition page, so Table1 is listed and not named.
  const std::string paneKnows = CopyToTemp("jet4/jackcess-testV2010.accdb", "pane-knows.accdb");
  Damage(paneKnows, 70124, 1, 0xFF);  // Table1's catalog Id: page 65354
  ScanAndClickAll(d, paneKnows);
  EXPECT_TRUE(UnreadableNamed(d).empty());
  EXPECT_EQ(Listed(d).count("Table1"), 1u);
  // The Advanced Mode reads Table1's definition (page 24) and its two rows.
  ASSERT_TRUE(d.Open(TempDir() + "/Id-past-end.mdb", ScanSettings{2, 0, false, false}));
  EXPECT_TRUE(UnreadableNamed(d).empty());
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    if (t.text != u"Table 24") continue;
    d.Click(t.item);
    EXPECT_EQ(d.GridRowCount(), 2);
  }
  EXPECT_EQ(Listed(d).count("Table 24"), 1u);
}

// Random bytes over random pages, a fixed seed: every scan ends and every
// click is safe (AddressSanitizer watches the reads).
TEST(DamagedCopies, RandomPagesOverwritten) {
  ScanDriver d(ScanDriver::Start());
  std::mt19937 rng(20261212);
  const char* files[] = {"jet3/jackcess-queryTestV1997.mdb", "jet4/jackcess-queryTestV2010.accdb",
                         "jet4/jackcess-indexTestV2000.mdb"};
  for (const char* file : files) {
    const long pageSize = std::string(file).rfind("jet3", 0) == 0 ? 2048 : 4096;
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(file) + " round " + std::to_string(round));
      std::string path = CopyToTemp(file, "random");
      const long pages = long(std::filesystem::file_size(path)) / pageSize;
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      for (int k = 0; k < 4; ++k) {
        const long page = 1 + long(rng() % std::uint32_t(pages - 1));
        const long at = page * pageSize + long(rng() % std::uint32_t(pageSize));
        const long n = std::min<long>(long(rng() % 600), (page + 1) * pageSize - at);
        f.seekp(at);
        for (long i = 0; i < n; ++i) f.put(char(rng()));
      }
      f.close();
      ScanAndClickAll(d, path, ScanSettings{1 + round % 2, 0, round % 3 == 0, true});
    }
  }
}

// jackcess-testV2007's table at page 67 has 89 columns: its definition goes on
// in page 78. Advanced mode lists a table per definition, not per page: 78 is
// no table of its own, also when the catalog at page 2 is lost. A damaged
// next-page value that names another table's first page hides nothing.
TEST(DamagedCopies, AdvancedModeListsNoContinuationPageAsATable) {
  ScanDriver d(ScanDriver::Start());
  ScanSettings advanced;
  advanced.mode = 2;
  const std::string intact = CorpusPath("jet4/jackcess-testV2007.accdb");
  const std::string catalogLost = CopyToTemp("jet4/jackcess-testV2007.accdb", "continuation-catalog-lost.accdb");
  Damage(catalogLost, 2 * 4096, 4096, 0);
  for (const std::string& path : {intact, catalogLost}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(d.Open(path, advanced));
    std::set<std::string> listed = Listed(d);
    EXPECT_EQ(listed.count("Table 78"), 0u);
    ASSERT_EQ(listed.count("Table 67"), 1u);
    EXPECT_EQ(listed.count("Table 2"), path == intact ? 1u : 0u);
    for (const TreeRow& t : d.ChildrenOf(u"Tables"))
      if (t.text == u"Table 67") d.Click(t.item);
    EXPECT_EQ(d.GridHeaders().size(), 89u);
  }
  // Page 18 (a table of its own) now names page 23, the first page of another
  // table, as its next page: both stay listed.
  const std::string misdirected = CopyToTemp("jet4/jackcess-testV2007.accdb", "continuation-misdirected.accdb");
  Damage(misdirected, 18 * 4096 + 4, 1, 23);
  ASSERT_TRUE(d.Open(misdirected, advanced));
  std::set<std::string> listed = Listed(d);
  EXPECT_EQ(listed.count("Table 18"), 1u);
  EXPECT_EQ(listed.count("Table 23"), 1u);
  EXPECT_EQ(listed.count("Table 78"), 0u);
}

// A version byte that names no known version: the pages tell, so Auto Detect
// reads the file as they show and says so. Where the pages tell nothing
// either (every page after the header zeroed), it asks for the version, and
// the version chosen by hand still scans.
TEST(DamagedCopies, AutoDetectReadsAnUnknownVersionFromThePagesAndAsksWhereTheyDoNotTell) {
  ScanDriver d(ScanDriver::Start());
  std::string path = CopyToTemp("jet4/jackcess-indexTestV2000.mdb", "version9");
  Damage(path, 20, 1, 9);
  ScanSettings byHand;
  byHand.version = 2;
  ASSERT_TRUE(d.Open(path, byHand));
  const auto handTables = Listed(d);
  EXPECT_FALSE(handTables.empty());
  Boxes().Clear();
  ScanAndClickAll(d, path);
  EXPECT_EQ(d.Log()[2], u"File version \"Access(2000-2010)\" is selected.");
  EXPECT_EQ(d.Log()[3], u"The version byte of the file's header (0x09) names no known version: its pages show an "
                        u"\"Access(2000-2010)\" file.");
  EXPECT_EQ(Listed(d), handTables);

  path = CopyToTemp("jet4/jackcess-indexTestV2000.mdb", "version9-no-pages");
  Damage(path, 20, 1, 9);
  Damage(path, 4096, long(std::filesystem::file_size(path)) - 4096, 0);
  Boxes().Clear();
  EXPECT_FALSE(d.Open(path, ScanSettings{}));
  ASSERT_FALSE(Boxes().Texts().empty());
  EXPECT_EQ(Boxes().Texts().front(),
            u"Auto detect option failed,Please select file version manually to continue the repair process.");
  // The same file with the version chosen by hand: scanned as Access 2000-2010.
  ScanAndClickAll(d, path, byHand);
  EXPECT_EQ(d.Log()[2], u"File version \"Access(2000-2010)\" is selected.");
  // An Access 2000 file read as Access 97 does not crash either.
  ScanSettings s;
  s.version = 1;
  ScanAndClickAll(d, CorpusPath("jet4/jackcess-indexTestV2000.mdb"), s);
}

// What a scan recovered: each listed table with the rows its click lists.
std::map<std::string, std::vector<std::vector<CString>>> Recovered(ScanDriver& d) {
  std::map<std::string, std::vector<std::vector<CString>>> out;
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    d.Click(t.item);
    out[t.text.ToUtf8()] = d.GridRows();
  }
  return out;
}

std::size_t RowsIn(const std::map<std::string, std::vector<std::vector<CString>>>& tables) {
  std::size_t n = 0;
  for (const auto& t : tables) n += t.second.size();
  return n;
}

// Auto Detect on copies whose header page is damaged: it recovers what the
// hand choice of the file's generation recovers, tables and rows, and says in
// the log that the pages chose; or it fails with the factory's message. A
// zeroed header page or one of noise on a file of plain pages never fails.
TEST(DamagedCopies, AutoDetectOnADamagedHeaderRecoversWhatTheHandChoiceRecovers) {
  const char* const files[] = {
      "jet3/jackcess-testV1997.mdb",          "jet4/jackcess-testV2000.mdb",
      "jet4/jackcess-delTestV2003.mdb",       "jet4/jackcess-testV2007.accdb",
      "jet4/jackcess-testV2010.accdb",        "jet4/ucanaccess-functionsV2016.accdb",
      "jet4/jackcess-extDateTestV2019.accdb",
  };
  const CString kAutoFailed =
      u"Auto detect option failed,Please select file version manually to continue the repair process.";
  ScanDriver d(ScanDriver::Start());
  for (const char* file : files) {
    const bool jet3 = std::string(file).rfind("jet3", 0) == 0;
    for (const HeaderDamageCase& c : kHeaderDamages) {
      if (c.damage == HeaderDamage::kFileShort) continue;  // keeps its signature: read as always
      for (int mode : {1, 2}) {
        if (mode == 2 && c.damage != HeaderDamage::kZeroed) continue;
        SCOPED_TRACE(std::string(file) + " " + c.name + (mode == 1 ? " standard" : " advanced"));
        const std::string path = TempDir() + "/header-" + c.name + std::filesystem::path(file).extension().string();
        ASSERT_TRUE(WriteHeaderDamaged(CorpusPath(file), path, c, jet3 ? 2048 : 4096));
        ScanSettings hand{mode, jet3 ? 1 : 2, false, false};
        ASSERT_TRUE(d.Open(path, hand));
        const auto byHand = Recovered(d);

        Boxes().Clear();
        const bool opened = d.Open(path, ScanSettings{mode, 0, false, false});
        if (!opened) {
          ASSERT_FALSE(Boxes().Texts().empty());
          EXPECT_EQ(Boxes().Texts().front(), kAutoFailed);
          EXPECT_TRUE(c.damage == HeaderDamage::kCutShort) << "a zeroed or noisy header page must not fail";
          continue;
        }
        const std::vector<CString> log = d.Log();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[2], jet3 ? u"File version \"Access 97\" is selected."
                               : u"File version \"Access(2000-2010)\" is selected.");
        const CString shown = jet3 ? u"\"Access 97\"" : u"\"Access(2000-2010)\"";
        const CString other = jet3 ? u"\"Access(2000-2010)\"" : u"\"Access 97\"";
        switch (c.damage) {
          case HeaderDamage::kVersionFlipped:
            EXPECT_EQ(log[3], u"The version byte of the file's header names an " + other + u" file, but its pages show an " +
                                  shown + u" file: it is read as the pages show.");
            break;
          case HeaderDamage::kVersionUnknown:
            EXPECT_EQ(log[3], u"The version byte of the file's header (0x0A) names no known version: its pages show an " +
                                  shown + u" file.");
            break;
          default:
            EXPECT_EQ(log[3], u"The header page of the file is damaged: its pages show an " + shown + u" file.");
        }
        const auto automatic = Recovered(d);
        EXPECT_EQ(automatic, byHand);
        if (c.damage != HeaderDamage::kCutShort) {
          EXPECT_FALSE(automatic.empty());
          if (mode == 1) {
            EXPECT_GT(RowsIn(automatic), 0u);
          }
        }
      }
    }
  }
}

// An encoded file whose signature is damaged, alone or with the first bytes
// of its page: its pages show nothing before they are decoded, so the
// header's block tells it from a foreign file, and its own version byte, test
// byte and key choose; Auto Detect and the right hand choice list Table1 with
// both rows. A version byte naming the other generation is overruled by the
// pages, read with the header's key.
TEST(DamagedCopies, AutoDetectOfAnEncodedFileWithADamagedSignature) {
  ScanDriver d(ScanDriver::Start());
  for (const char* file : {"jet3/jackcessencrypt-db97-enc.mdb", "jet4/jackcessencrypt-db-enc.mdb"}) {
    const bool jet3 = std::string(file).rfind("jet3", 0) == 0;
    const CString shown = jet3 ? u"\"Access 97\"" : u"\"Access(2000-2010)\"";
    const CString other = jet3 ? u"\"Access(2000-2010)\"" : u"\"Access 97\"";
    const HeaderDamageCase damages[] = {{HeaderDamage::kSignatureZeroed, 0, "signature"},
                                        {HeaderDamage::kFirstBytes, 0, "first20"},
                                        {HeaderDamage::kVersionFlipped, 0, "version-flipped"}};
    for (const HeaderDamageCase& c : damages) {
      SCOPED_TRACE(std::string(file) + " " + c.name);
      const std::string path = TempDir() + "/" + c.name + "-enc.mdb";
      ASSERT_TRUE(WriteHeaderDamaged(CorpusPath(file), path, c, jet3 ? 2048 : 4096));
      ASSERT_TRUE(d.Open(path, ScanSettings{1, jet3 ? 1 : 2, false, false}));
      const auto byHand = Recovered(d);
      ASSERT_TRUE(d.Open(path, ScanSettings{}));
      const auto automatic = Recovered(d);
      EXPECT_EQ(automatic.size(), 1u);
      ASSERT_EQ(automatic.count("Table1"), 1u);
      EXPECT_EQ(automatic.at("Table1").size(), 2u);
      EXPECT_EQ(automatic, byHand);
      const std::vector<CString> log = d.Log();
      ASSERT_GE(log.size(), 4u);
      EXPECT_EQ(log[3], c.damage == HeaderDamage::kVersionFlipped
                            ? u"The version byte of the file's header names an " + other +
                                  u" file, but its pages show an " + shown + u" file: it is read as the pages show."
                            : u"The signature of the file's header page is damaged: its version byte shows an " + shown +
                                  u" file.");
    }
    // The first 48 bytes lost, the block with them: the key still decodes
    // the pages, so the file is no foreign one. Auto Detect cannot tell its
    // version and asks for it; chosen by hand, Table1 is listed with both rows.
    SCOPED_TRACE(std::string(file) + " first 48 bytes");
    const std::string path = CopyToTemp(file, "first48-enc.mdb");
    Damage(path, 0, 48, 0xFF);
    Boxes().Clear();
    EXPECT_FALSE(d.Open(path, ScanSettings{}));
    ASSERT_FALSE(Boxes().Texts().empty());
    EXPECT_EQ(Boxes().Texts().front(),
              u"Auto detect option failed,Please select file version manually to continue the repair process.");
    ASSERT_TRUE(d.Open(path, ScanSettings{1, jet3 ? 1 : 2, false, false}));
    const auto byHand = Recovered(d);
    EXPECT_EQ(byHand.size(), 1u);
    ASSERT_EQ(byHand.count("Table1"), 1u);
    EXPECT_EQ(byHand.at("Table1").size(), 2u);
  }
}

// Every corpus file with its version byte naming the other generation, or
// none: Auto Detect lists what it lists for the intact file (the tree, and
// each table's rows), read with the header's key, and the log says that the
// pages decided.
TEST(DamagedCopies, AVersionByteTheCorpusDisagreesWithListsWhatTheIntactFileLists) {
  ScanDriver d(ScanDriver::Start());
  auto listing = [&]() {
    std::vector<std::string> out;
    for (const TreeRow& r : d.Tree()) out.push_back(std::to_string(r.depth) + " " + r.text.ToUtf8());
    for (const TableEntry& t : d.Frame()->m_vecTables)
      out.push_back(t.m_strName.ToUtf8() + ": " + std::to_string(d.Frame()->m_pEngine->CountRows(t.m_nId)) + " rows");
    return out;
  };
  int files = 0;
  for (const CorpusFile& f : CorpusFiles()) {
    ++files;
    ASSERT_TRUE(d.Open(CorpusPath(f.path), ScanSettings{})) << f.path;
    const std::vector<std::string> intact = listing();
    const int generation = f.versionByte == 0 ? 3 : 4;
    for (const HeaderDamageCase& c : kHeaderDamages) {
      if (!OnlyVersionDamaged(c.damage)) continue;
      SCOPED_TRACE(f.path + " " + c.name);
      const std::string path = TempDir() + "/" + c.name + std::filesystem::path(f.path).extension().string();
      ASSERT_TRUE(WriteHeaderDamaged(CorpusPath(f.path), path, c, generation == 3 ? 2048 : 4096));
      ASSERT_TRUE(d.Open(path, ScanSettings{}));
      EXPECT_EQ(d.Frame()->m_pEngine->Generation(), generation);
      const std::vector<CString> log = d.Log();
      ASSERT_GE(log.size(), 4u);
      EXPECT_EQ(log[3].Find(u"The version byte of the file's header "), 0) << log[3].ToUtf8();
      EXPECT_EQ(listing(), intact);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
