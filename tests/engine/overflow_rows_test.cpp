// Overflow rows: a row moved to another data page leaves a 4-byte pointer (row
// number, 3-byte page number) under an entry flagged 0x4000 alone; the moved
// row's own entry is flagged 0x8000 alone; 0xC000 is a deleted row. A walk must
// meet the moved row once, at its pointer's place, live, and never follow a
// pointer that leaves the table, the file, or leads to anything but a moved row.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "tests/engine/page_test_util.h"
#include "tests/engine/tdef_builder.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr int kTable = 3;
constexpr unsigned kPointer = 0x4000, kMoved = 0x8000, kDeleted = 0xC000;

// ID (Long), Name (Text), Notes (Memo).
const std::vector<ColumnShape> kColumns = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0),
                                           Variable("Notes", 2, 1, 0, 12)};

// Text as stored: 8-bit in Jet 3, UTF-16LE in Jet 4.
Bytes Stored(int gen, const std::string& s) {
  Bytes b;
  for (unsigned char c : s) {
    b.push_back(c);
    if (gen == 4) b.push_back(0);
  }
  return b;
}

// A row of kColumns with an inline memo (12-byte header, flags 0x8000).
Bytes Row(int gen, unsigned id, const std::string& name, const std::string& notes) {
  const Bytes text = Stored(gen, name);
  Bytes memo = Stored(gen, notes);
  Bytes header(12, 0);
  PutU16(header, 0, unsigned(memo.size()));
  PutU16(header, 2, 0x8000);
  memo.insert(memo.begin(), header.begin(), header.end());

  Bytes r;
  const std::size_t countBytes = gen == 3 ? 1 : 2;
  r.resize(countBytes, 0);
  r[0] = 3;
  PutU32(r, countBytes, id);
  const unsigned s0 = unsigned(r.size());
  r.insert(r.end(), text.begin(), text.end());
  const unsigned s1 = unsigned(r.size());
  r.insert(r.end(), memo.begin(), memo.end());
  const unsigned s2 = unsigned(r.size());
  if (gen == 3) {  // byte entries, end-of-data first; rows here stay below 256 bytes
    r.push_back(BYTE(s2));
    r.push_back(BYTE(s1));
    r.push_back(BYTE(s0));
    r.push_back(2);
  } else {
    PutU16(r, r.size(), s2);
    PutU16(r, r.size(), s1);
    PutU16(r, r.size(), s0);
    PutU16(r, r.size(), 2);
  }
  r.push_back(0x07);  // all three present
  return r;
}

Bytes Pointer(int row, unsigned page) { return {BYTE(row), BYTE(page), BYTE(page >> 8), BYTE(page >> 16)}; }

// A data page of `owner` with the rows packed from the page end down, each
// entry OR-ed with its flags.
Bytes DataPage(int gen, const std::vector<Bytes>& rows, const std::vector<unsigned>& flags, int owner = kTable) {
  const std::size_t S = gen == 3 ? 2048 : 4096;
  Bytes p(S, 0);
  p[0] = 1;
  p[1] = 1;
  PutU32(p, 4, unsigned(owner));
  PutU16(p, gen == 3 ? 8 : 12, unsigned(rows.size()));
  std::size_t end = S;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t start = end - rows[i].size();
    std::copy(rows[i].begin(), rows[i].end(), p.begin() + std::ptrdiff_t(start));
    PutU16(p, (gen == 3 ? 10 : 14) + 2 * i, unsigned(start) | (i < flags.size() ? flags[i] : 0));
    end = start;
  }
  return p;
}

// Pages: 4 and 5 data pages of the table, 6 a data page of table 9, 7 a
// table-definition page. The owner table is what the page scan would build.
std::unique_ptr<MdbParent> Engine(int gen, const Bytes& page4, const Bytes& page5) {
  Bytes other = DataPage(gen, {Row(gen, 60, "other", "o")}, {kMoved}, 9);
  Bytes tdef(std::size_t(gen == 3 ? 2048 : 4096), 0);
  tdef[0] = 2;
  auto e = MakeMemEngine(gen, {{}, {}, {}, {}, page4, page5, other, tdef});
  e->m_vecPageOwner = {0, 0, 0, 0, kTable, kTable, 9, 0};
  LoadColumnShapes(*e, kColumns);
  return e;
}

// What a walk of the table yields, row by row: "ID name notes", "*" before a
// row flagged deleted, "-" for a row given as null; "=" marks a moved copy.
std::vector<std::string> Walk(MdbParent& e) {
  std::vector<std::string> out;
  for (std::int64_t n = 1; e.SeekDataPage(kTable, n); ++n) {
    for (int r = 0; r < int(e.m_nPageRows); ++r) {
      const bool copy = e.IsMovedRowCopy(r);
      FieldSlot* s = e.CrackRowAt(r);
      std::string line = copy ? "=" : "";
      if (!s) {
        out.push_back(line + "-");
        continue;
      }
      if (s[0].m_bDeleted) line += "*";
      for (int c = 0; c < 3; ++c) {
        if (c) line += " ";
        line += e.FormatFieldValue(c, s, e.m_nCurPage, 0).ToUtf8();
      }
      out.push_back(line);
      FreeSlots(e, s, 3);
    }
  }
  return out;
}

class OverflowRows : public ::testing::TestWithParam<int> {};

TEST_P(OverflowRows, MovedRowComesOnceAtItsPointersPlace) {
  const int gen = GetParam();
  // Page 4: a row, the pointer to row 1 of page 5, a deleted row.
  // Page 5: a row, the moved row, a row flagged moved that nothing points to.
  const Bytes page4 =
      DataPage(gen, {Row(gen, 1, "one", "first"), Pointer(1, 5), Row(gen, 3, "three", "gone")}, {0, kPointer, kDeleted});
  auto e = Engine(gen, page4,
                  DataPage(gen, {Row(gen, 4, "four", "x"), Row(gen, 2, "two", "moved memo"), Row(gen, 5, "five", "y")},
                           {0, kMoved, kMoved}));
  const std::string orphan = gen == 3 ? "*5 five y" : "5 five y";  // as before: Jet 3 deleted, Jet 4 live
  EXPECT_EQ(Walk(*e), (std::vector<std::string>{"1 one first", "2 two moved memo", "*3 three gone", "4 four x", "=-",
                                                orphan}));
  // The walk's row counts are the pages' own.
  EXPECT_EQ(e->CountRows(kTable), 6u);

  // The moved row carries its page; the current page and buffer are kept.
  ASSERT_TRUE(e->SeekDataPage(kTable, 1));
  FieldSlot* s = e->CrackRowAt(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0].m_nPage, 5);
  EXPECT_EQ(s[0].m_bDeleted, 0);
  EXPECT_EQ(e->m_nCurPage, 4);
  EXPECT_EQ(pagetest::Buffer(*e), page4);
  FreeSlots(*e, s, 3);
  FieldSlot* plain = e->CrackRowAt(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain[0].m_nPage, 0);
  FreeSlots(*e, plain, 3);
}

// Pointers that are not followed: the pointer row stays as the splitter always
// gave it (flagged deleted) and the row it names is not passed by.
TEST_P(OverflowRows, PointersThatAreNotFollowed) {
  const int gen = GetParam();
  struct Case {
    const char* what;
    Bytes pointer;
    unsigned targetFlags;
  };
  const Case cases[] = {
      {"page beyond the file", Pointer(1, 8), kMoved},
      {"page far beyond the file", Pointer(1, 0xFFFFFF), kMoved},
      {"page 0", Pointer(1, 0), kMoved},
      {"page of another table", Pointer(0, 6), kMoved},
      {"not a data page", Pointer(0, 7), kMoved},
      {"row past the page's rows", Pointer(3, 5), kMoved},
      {"row 255", Pointer(255, 5), kMoved},
      {"target is a live row", Pointer(1, 5), 0},
      {"target is deleted", Pointer(1, 5), kDeleted},
      {"target is another pointer", Pointer(1, 5), kPointer},
      {"pointer row of 3 bytes", Bytes{1, 5, 0}, kMoved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Engine(gen, DataPage(gen, {Row(gen, 1, "one", "a"), c.pointer}, {0, kPointer}),
                    DataPage(gen, {Row(gen, 4, "four", "x"), Row(gen, 2, "two", "b")}, {0, c.targetFlags}));
    const std::vector<std::string> rows = Walk(*e);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "1 one a");
    EXPECT_TRUE(rows[1] == "-" || rows[1][0] == '*') << rows[1];  // never a live row
    EXPECT_EQ(rows[2], "4 four x");
    EXPECT_NE(rows[3][0], '=');
    EXPECT_NE(rows[3], "-");
  }
}

TEST_P(OverflowRows, TwoPointersToOneRowFollowOnlyTheFirst) {
  const int gen = GetParam();
  auto e = Engine(gen, DataPage(gen, {Pointer(0, 5), Pointer(0, 5)}, {kPointer, kPointer}),
                  DataPage(gen, {Row(gen, 2, "two", "b")}, {kMoved}));
  const std::vector<std::string> rows = Walk(*e);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "2 two b");
  EXPECT_TRUE(rows[1] == "-" || rows[1][0] == '*') << rows[1];
  EXPECT_EQ(rows[2], "=-");
}

TEST_P(OverflowRows, PointerOnTheSamePage) {
  const int gen = GetParam();
  auto e = Engine(gen, DataPage(gen, {Row(gen, 2, "two", "b"), Pointer(0, 4)}, {kMoved, kPointer}),
                  DataPage(gen, {Row(gen, 4, "four", "x")}, {0}));
  EXPECT_EQ(Walk(*e), (std::vector<std::string>{"=-", "2 two b", "4 four x"}));
}

// A pointer on a page that a dropped table left behind (a leftover page: owned,
// but not in the table's usage map) never takes a moved row of the table's own
// pages: that row belongs to the live pointer that comes after it.
TEST_P(OverflowRows, LeftoverPointerTakesNoRowOfTheTablesOwnPages) {
  const int gen = GetParam();
  const std::size_t S = gen == 3 ? 2048 : 4096;
  // Page 3: the definition, its map row on page 8. Page 4: leftover, with a
  // pointer to the moved row of page 5. Page 6: the table's live pointer.
  Bytes tdef(S, 0);
  tdef[0] = 2;
  tdef[1] = 1;
  PutU32(tdef, gen == 3 ? 35 : 55, 0 | 8u << 8);
  Bytes map(gen == 3 ? 128 : 64, 0);
  PutU32(map, 1, 5);  // kind 0 from page 5: pages 5 and 6
  map[5] = 0x03;
  std::vector<Bytes> pages = {{},
                              {},
                              {},
                              tdef,
                              DataPage(gen, {Pointer(1, 5)}, {kPointer}),
                              DataPage(gen, {Row(gen, 4, "four", "x"), Row(gen, 2, "two", "moved")}, {0, kMoved}),
                              DataPage(gen, {Pointer(1, 5), Row(gen, 6, "six", "z")}, {kPointer, 0}),
                              {},
                              DataPage(gen, {map}, {0}, 0)};
  auto e = MakeMemEngine(gen, pages);
  e->m_vecPageOwner = {0, 0, 0, 0, kTable, kTable, kTable, 0, 0};
  LoadColumnShapes(*e, kColumns);
  ASSERT_EQ(e->GetUsageMapState(kTable), MdbParent::UsageMapState::kUsable);
  const std::vector<std::string> rows = Walk(*e);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0] == "-" || rows[0][0] == '*') << rows[0];  // split where it stands, deleted
  EXPECT_EQ(rows[1], "4 four x");
  EXPECT_EQ(rows[2], "=-");
  EXPECT_EQ(rows[3], "2 two moved");
  EXPECT_EQ(rows[4], "6 six z");
}

// The file scanned again after it changed (the same path, the same size, a
// pointer now naming another row): the new scan must not keep the overflow
// map of the bytes scanned before. The walk equals that of a fresh engine.
TEST_P(OverflowRows, ANewScanForgetsTheMapOfTheBytesScannedBefore) {
  const int gen = GetParam();
  const std::size_t S = gen == 3 ? 2048 : 4096;
  auto file = [&](int pointedRow) {
    Bytes header(S, 0);
    header[20] = gen == 3 ? 0 : 1;
    Bytes tdef(S, 0);
    tdef[0] = 2;
    tdef[1] = 1;
    std::vector<Bytes> pages = {
        header, Bytes(S, 0), Bytes(S, 0), tdef,
        DataPage(gen, {Row(gen, 1, "one", "a"), Pointer(pointedRow, 5)}, {0, kPointer}),
        DataPage(gen, {Row(gen, 4, "four", "x"), Row(gen, 2, "two", "b"), Row(gen, 5, "five", "y")},
                 {0, kMoved, kMoved})};
    Bytes all;
    for (const Bytes& p : pages) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  auto scan = [&](MdbParent& e) {
    e.FreeBuffer(e.ScanPages());
    e.m_vecJet3Columns.clear();
    e.m_vecJet4Columns.clear();
    LoadColumnShapes(e, kColumns);
  };
  pagetest::TempDir dir;
  const std::string path = dir.File("changed.mdb");
  pagetest::WriteAll(path, file(1));
  auto reused = pagetest::OpenEngine(path, gen);
  scan(*reused);
  const std::vector<std::string> before = Walk(*reused);
  EXPECT_EQ(before[1], "2 two b");

  pagetest::WriteAll(path, file(2));
  ASSERT_TRUE(reused->OpenDatabaseFile(CString::FromUtf8(path.c_str())));
  scan(*reused);
  auto fresh = pagetest::OpenEngine(path, gen);
  scan(*fresh);
  const std::vector<std::string> expected = Walk(*fresh);
  EXPECT_EQ(expected[1], "5 five y");
  EXPECT_EQ(Walk(*reused), expected);
}

// Pages of random bytes whose entries carry every mix of flags and whose
// pointers lead anywhere: the walk ends, reads nothing outside its buffers, and
// gives no more moved rows than it passes by.
TEST_P(OverflowRows, RandomFlaggedPages) {
  const int gen = GetParam();
  const std::size_t S = gen == 3 ? 2048 : 4096;
  std::mt19937 rng(20261212u + unsigned(gen));
  for (int round = 0; round < 200; ++round) {
    std::vector<Bytes> pages(8, Bytes(S, 0));
    for (int p = 4; p < 8; ++p) {
      Bytes& b = pages[std::size_t(p)];
      for (BYTE& x : b) x = BYTE(rng());
      b[0] = 1;
      const unsigned rows = rng() % 48;
      PutU16(b, gen == 3 ? 8 : 12, rows);
      for (unsigned i = 0; i < rows; ++i) {
        const unsigned flags = (rng() % 4) << 14;
        PutU16(b, (gen == 3 ? 10 : 14) + 2 * i, flags | unsigned(S - 4 - 4 * i - rng() % 3));
        const std::size_t at = S - 4 - 4 * i;  // a pointer to a nearby page and a low row
        b[at] = BYTE(rng() % 16);
        b[at + 1] = BYTE(rng() % 4 ? 4 + rng() % 3 : rng() % 10);
        b[at + 2] = rng() % 8 ? 0 : BYTE(rng());
        b[at + 3] = 0;
      }
    }
    auto e = MakeMemEngine(gen, pages);
    e->m_vecPageOwner = {0, 0, 0, 0, kTable, kTable, kTable, 9};
    LoadColumnShapes(*e, kColumns);
    int moved = 0, passed = 0;
    for (std::int64_t n = 1; e->SeekDataPage(kTable, n); ++n) {
      ASSERT_LE(n, 4);
      for (int r = 0; r < int(e->m_nPageRows); ++r) {
        if (e->IsMovedRowCopy(r)) ++passed;
        FieldSlot* s = e->CrackRowAt(r);
        if (s && s[0].m_nPage > 0) {
          ++moved;
          EXPECT_EQ(s[0].m_bDeleted, 0);
        }
        for (int c = 0; s && c < 3; ++c) e->FormatFieldValue(c, s, e->m_nCurPage, 1);
        FreeSlots(*e, s, 3);
      }
    }
    EXPECT_LE(moved, passed);
  }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, OverflowRows, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return "Jet" + std::to_string(i.param); });

// The catalog rows of the corpus that live on as overflow rows: each listed
// once, live, with its own values.
struct CatalogCase {
  const char* file;
  std::vector<std::string> moved;  // names whose catalog rows were moved
};

TEST(OverflowRowsCorpus, MovedCatalogRowsAreListedOnceAndLive) {
  const CatalogCase cases[] = {
      {"jet3/jackcess-testIndexCodesV1997.mdb", {"Table10_desc", "Table12_desc_desc", "SummaryInfo", "DataAccessPages"}},
      {"jet3/jackcess-queryTestV1997.mdb", {"UnionQuery"}},
  };
  for (const CatalogCase& c : cases) {
    SCOPED_TRACE(c.file);
    auto e = pagetest::OpenEngine(pagetest::Corpus(c.file));
    int* tdefs = e->ScanPages();
    ASSERT_NE(tdefs, nullptr);
    e->FreeBuffer(tdefs);
    ASSERT_TRUE(e->LoadTableDef(2));
    const int nameColumn = e->FindColumnIndex(2, u"Name");
    ASSERT_GE(nameColumn, 0);
    std::multiset<std::string> live;
    int deleted = 0, passed = 0;
    for (std::int64_t n = 1; e->SeekDataPage(2, n); ++n) {
      for (int r = 0; r < int(e->m_nPageRows); ++r) {
        FieldSlot* s = e->CrackRowAt(r);
        if (!s) {
          EXPECT_TRUE(e->IsMovedRowCopy(r));
          ++passed;
          continue;
        }
        if (s[0].m_bDeleted) ++deleted;
        else live.insert(e->FormatFieldValue(nameColumn, s, e->m_nCurPage, 0).ToUtf8());
        FreeSlots(*e, s, e->LoadedColumnCount());
      }
    }
    EXPECT_EQ(passed, int(c.moved.size()));
    EXPECT_EQ(deleted, 0);  // the pointer rows no longer show as deleted rows
    for (const std::string& name : c.moved) EXPECT_EQ(live.count(name), 1u) << name;
  }
}

// A Jet 4 table whose moved rows used to come last: now in their own order.
TEST(OverflowRowsCorpus, Jet4MovedRowsKeepTheirPlace) {
  auto e = pagetest::OpenEngine(pagetest::Corpus("jet4/jackcess-extDateTestV2019.accdb"));
  int* tdefs = e->ScanPages();
  ASSERT_NE(tdefs, nullptr);
  e->FreeBuffer(tdefs);
  ASSERT_TRUE(e->LoadTableDef(89));
  std::vector<std::string> ids;
  for (std::int64_t n = 1; e->SeekDataPage(89, n); ++n) {
    for (int r = 0; r < int(e->m_nPageRows); ++r) {
      FieldSlot* s = e->CrackRowAt(r);
      if (!s) continue;
      EXPECT_EQ(s[0].m_bDeleted, 0);
      ids.push_back(e->FormatFieldValue(0, s, e->m_nCurPage, 0).ToUtf8() + " " +
                    e->FormatFieldValue(1, s, e->m_nCurPage, 0).ToUtf8());
      FreeSlots(*e, s, e->LoadedColumnCount());
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"1 row1", "2 row2", "3 row3", "4 row4", "5 row5", "6 row6", "7 row7",
                                           "8 row8", "9 row9"}));
}

// Every file of the corpus: each row flagged moved is reached from exactly one
// pointer row of its table (so it is passed by where it lies), and each pointer
// row gives a live row read from another page.
TEST(OverflowRowsCorpus, EveryMovedRowOfTheCorpusIsReachedFromItsPointer) {
  int files = 0, pairs = 0;
  for (const char* folder : {"jet3", "jet4"}) {
    for (const auto& entry : std::filesystem::directory_iterator(pagetest::Corpus(folder))) {
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      auto e = pagetest::OpenEngine(path);
      int* tdefs = e->ScanPages();
      if (!tdefs) continue;
      ++files;
      const std::vector<int> tables(tdefs, tdefs + e->m_nTdefCount);
      e->FreeBuffer(tdefs);
      int pointers = 0, copies = 0;
      for (int t : tables) {
        if (!e->LoadTableDef(t)) continue;
        for (std::int64_t n = 1; e->SeekDataPage(t, n); ++n) {
          for (int r = 0; r < int(e->m_nPageRows); ++r) {
            const int at = (e->Generation() == 3 ? 10 : 14) + 2 * r;
            const unsigned flags = unsigned(e->m_pPageBuf[at + 1] << 8) & kDeleted;
            FieldSlot* s = e->CrackRowAt(r);
            if (flags == kMoved) {
              EXPECT_EQ(s, nullptr) << "table " << t << " page " << e->m_nCurPage << " row " << r;
              EXPECT_TRUE(e->IsMovedRowCopy(r));
              ++copies;
            } else if (flags == kPointer) {
              ASSERT_NE(s, nullptr) << "table " << t << " page " << e->m_nCurPage << " row " << r;
              EXPECT_EQ(s[0].m_bDeleted, 0);
              EXPECT_GT(s[0].m_nPage, 0);
              EXPECT_NE(s[0].m_nPage, e->m_nCurPage);
              ++pointers;
            } else {
              EXPECT_FALSE(e->IsMovedRowCopy(r));
            }
            FreeSlots(*e, s, e->LoadedColumnCount());
          }
        }
      }
      EXPECT_EQ(pointers, copies);
      pairs += pointers;
    }
  }
  EXPECT_GE(files, 90);
  EXPECT_GE(pairs, 200);  // 43 of the files hold such rows
}

}  // namespace
