// Damaged copies of real files: a table's definition and rows are read from a
// copy with one kind of damage and compared with the intact file.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/engine/page_test_util.h"

namespace {

using namespace pagetest;

class Owner : public EngineOwner {
public:
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return 4; }
  int GetShowDeleted() const override { return 1; }
};

struct TableRead {
  bool loaded = false;
  std::vector<std::string> names;
  int live = 0, deleted = 0, refused = 0;
  int unreadableLive = 0, unreadableDeleted = 0;  // refused rows the page holds that no split takes apart
  std::vector<std::string> firstCells;  // bytes of the first column of each live row
};

void FreeRow(MdbParent& e, FieldSlot* s, int n) {
  if (!s) return;
  for (int i = 0; i < n; ++i) e.FreeBuffer(s[i].m_pData);
  e.FreeBuffer(s);
}

// Scans the file, loads the definition at `tdef` and splits all its rows.
TableRead ReadTable(const std::string& path, int generation, int tdef, std::unique_ptr<MdbParent>* keep = nullptr) {
  Owner owner;
  auto e = OpenEngine(path, generation);
  e->m_pFrame = &owner;
  e->FreeBuffer(e->ScanPages());
  TableRead r;
  e->m_bLoadIndexes = 1;
  r.loaded = e->LoadTableDef(tdef);
  const int n = e->LoadedColumnCount();
  for (int i = 0; i < n; ++i) r.names.push_back(e->GetColumnName(i).ToUtf8());
  for (std::int64_t k = 1; e->SeekDataPage(tdef, k); ++k) {
    for (int i = 0; i < e->m_nPageRows; ++i) {
      FieldSlot* s = e->CrackRowAt(i);
      if (!s) {
        ++r.refused;
        if (e->m_eNoRow == MdbParent::NoRow::kUnreadable) ++(e->m_bNoRowDeleted ? r.unreadableDeleted : r.unreadableLive);
      } else if (s[0].m_bDeleted) {
        ++r.deleted;
      } else {
        ++r.live;
        r.firstCells.push_back(s[0].m_pData ? std::string(reinterpret_cast<char*>(s[0].m_pData), std::size_t(s[0].m_nLength))
                                            : std::string("<null>"));
      }
      FreeRow(*e, s, n);
    }
  }
  e->m_pFrame = nullptr;
  if (keep) *keep = std::move(e);
  return r;
}

// The definition page of the user table whose first columns are A and B, and
// its first data page.
struct Target {
  std::string file;
  int generation;
  int tdef;
  int dataPage;
};

Target FindTarget(const char* rel, int generation) {
  Target t{Corpus(rel), generation, 0, 0};
  Owner owner;
  auto e = OpenEngine(t.file, generation);
  e->m_pFrame = &owner;
  int* list = e->ScanPages();
  for (int i = 0; list && i < e->m_nTdefCount && !t.tdef; ++i)
    if (e->LoadTableDef(list[i]) && e->GetColumnName(0) == CString(u"A") && e->GetColumnName(1) == CString(u"B"))
      t.tdef = list[i];
  e->FreeBuffer(list);
  t.dataPage = e->FindNextDataPage(t.tdef, 1, 0);
  e->m_pFrame = nullptr;
  return t;
}

TEST(TableDamagedCopies, DefinitionsAndRows) {
  TempDir tmp;
  const Target targets[] = {FindTarget("jet3/jackcess-testV1997.mdb", 3), FindTarget("jet4/jackcess-testV2000.mdb", 4)};
  for (const Target& t : targets) {
    ASSERT_GT(t.tdef, 0) << t.file;
    ASSERT_GT(t.dataPage, 0) << t.file;
    const TableRead intact = ReadTable(t.file, t.generation, t.tdef);
    ASSERT_TRUE(intact.loaded);
    ASSERT_EQ(intact.live, 2);
    const Bytes orig = ReadAll(t.file);
    const std::size_t S = t.generation == 3 ? 2048 : 4096;
    const std::size_t tdefAt = std::size_t(t.tdef) * S, dataAt = std::size_t(t.dataPage) * S;
    const std::size_t tableAt = t.generation == 3 ? 10 : 14, countAt = t.generation == 3 ? 8 : 12;

    enum Expect { kSame, kNotLoaded, kNoCrash };
    struct Case {
      const char* what;
      std::function<void(Bytes&)> damage;
      Expect expect;
    } cases[] = {
        {"definition chain points to itself", [&](Bytes& f) { pagetest::Bytes v = {BYTE(t.tdef), BYTE(t.tdef >> 8), 0, 0};
                                                              std::copy(v.begin(), v.end(), f.begin() + std::ptrdiff_t(tdefAt + 4)); },
         kSame},
        {"definition chain leaves the file", [&](Bytes& f) { f[tdefAt + 4] = 0xF0; f[tdefAt + 7] = 0x7F; }, kSame},
        {"zeroed definition page", [&](Bytes& f) { std::fill_n(f.begin() + std::ptrdiff_t(tdefAt), S, 0); }, kNotLoaded},
        {"row-offset entries point outside the page",
         [&](Bytes& f) {
           for (std::size_t i = 0; i < 2; ++i) {
             f[dataAt + tableAt + 2 * i] = 0xFF;
             f[dataAt + tableAt + 2 * i + 1] = 0x0F;
           }
         },
         kNoCrash},
        {"row count far beyond the offset table", [&](Bytes& f) { f[dataAt + countAt] = 0xFF; f[dataAt + countAt + 1] = 0xFF; },
         kNoCrash},
        {"random bytes over the data page",
         [&](Bytes& f) {
           std::mt19937 rng(7);
           for (std::size_t i = 8; i < S; ++i) f[dataAt + i] = BYTE(rng());
         },
         kNoCrash},
        {"random bytes over the definition page after its header",
         [&](Bytes& f) {
           std::mt19937 rng(9);
           for (std::size_t i = 64; i < S; ++i) f[tdefAt + i] = BYTE(rng());
         },
         kNoCrash},
        {"truncated in the middle of the data page", [&](Bytes& f) { f.resize(dataAt + S / 2); }, kNoCrash},
        {"100 bytes in front of the file", [&](Bytes& f) { f.insert(f.begin(), 100, BYTE(0x5A)); }, kNoCrash},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << t.file << ": " << c.what);
      Bytes file = orig;
      c.damage(file);
      const std::string path = tmp.File("damaged.mdb");
      WriteAll(path, file);
      const TableRead d = ReadTable(path, t.generation, t.tdef);
      switch (c.expect) {
        case kSame:
          EXPECT_TRUE(d.loaded);
          EXPECT_EQ(d.names, intact.names);
          EXPECT_EQ(d.firstCells, intact.firstCells);
          break;
        case kNotLoaded:
          EXPECT_FALSE(d.loaded);
          EXPECT_EQ(d.live + d.deleted, 0);  // no columns: every row is refused
          break;
        case kNoCrash:
          EXPECT_LE(d.live + d.deleted + d.refused, 65535 * 4);
          break;
      }
    }
  }
}

TEST(TableDamagedCopies, ShiftedJet4FileReadsLikeTheIntactOne) {
  TempDir tmp;
  const Target t = FindTarget("jet4/jackcess-testV2000.mdb", 4);
  Bytes file = ReadAll(t.file);
  // 100 bytes in front: the header at the file's start then fails both tests.
  file.insert(file.begin(), 100, BYTE(0x5A));
  const std::string path = tmp.File("shifted.mdb");
  WriteAll(path, file);
  const TableRead intact = ReadTable(t.file, 4, t.tdef);
  std::unique_ptr<MdbParent> e;
  const TableRead d = ReadTable(path, 4, t.tdef, &e);
  EXPECT_EQ(e->m_nPageBase, 100);
  EXPECT_TRUE(d.loaded);
  EXPECT_EQ(d.names, intact.names);
  EXPECT_EQ(d.firstCells, intact.firstCells);
}

}  // namespace

namespace {

// Random bytes written over the definition and data pages of real files: every
// definition loads or fails, every row splits or is refused, and nothing is
// read outside a buffer (the sanitizer build checks).
TEST(TableDamagedCopies, RandomDamageToDefinitionsAndDataPages) {
  TempDir tmp;
  std::mt19937 rng(424242);
  const char* files[] = {"jet3/jackcess-test2V1997.mdb", "jet4/jackcess-test2V2000.mdb",
                         "jet4/jackcess-indexTestV2010.accdb", "jet3/jackcess-indexTestV1997.mdb"};
  for (const char* rel : files) {
    const Bytes orig = ReadAll(Corpus(rel));
    const int generation = GenerationOf(orig);
    const std::size_t S = generation == 3 ? 2048 : 4096;
    std::vector<std::size_t> targets;  // definition and data pages
    for (std::size_t p = 1; p < orig.size() / S; ++p)
      if (orig[p * S] == 1 || orig[p * S] == 2) targets.push_back(p);
    ASSERT_FALSE(targets.empty());
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(testing::Message() << rel << " round " << round);
      Bytes file = orig;
      for (int hit = 0; hit < 40; ++hit) {
        const std::size_t page = targets[rng() % targets.size()];
        // Mostly the headers and row-offset tables, where counts and offsets live.
        const std::size_t at = rng() % 2 ? rng() % 96 : rng() % S;
        file[page * S + at] = BYTE(rng());
      }
      const std::string path = tmp.File("random.mdb");
      WriteAll(path, file);
      Owner owner;
      auto e = OpenEngine(path, generation);
      e->m_pFrame = &owner;
      int* list = e->ScanPages();
      std::vector<int> tdefs(list, list + (list ? e->m_nTdefCount : 0));
      e->FreeBuffer(list);
      e->m_bLoadIndexes = 1;
      for (int t : tdefs) {
        e->LoadTableDef(t);
        const int n = e->LoadedColumnCount();
        for (std::int64_t k = 1; e->SeekDataPage(t, k); ++k)
          for (int i = 0; i < e->m_nPageRows; ++i) FreeRow(*e, e->CrackRowAt(i), n);
      }
      e->m_pFrame = nullptr;
    }
  }
}

}  // namespace

namespace {

// One value of a live row as the export takes it.
struct Cell {
  std::string text;
  MdbParent::SlotContent content;
  bool operator==(const Cell& o) const { return text == o.text && content == o.content; }
};

// The column names and the values of every live row of the table whose first
// column is `firstColumn`, read as the export reads them.
std::pair<std::vector<std::string>, std::vector<std::vector<Cell>>> ExportCells(const std::string& path,
                                                                                const char* firstColumn) {
  Owner owner;
  auto e = OpenEngine(path);
  e->m_pFrame = &owner;
  int* list = e->ScanPages();
  std::vector<int> tdefs(list, list + (list ? e->m_nTdefCount : 0));
  e->FreeBuffer(list);
  std::pair<std::vector<std::string>, std::vector<std::vector<Cell>>> out;
  for (int t : tdefs) {
    if (!e->LoadTableDef(t) || e->GetColumnName(0).ToUtf8() != firstColumn) continue;
    const int n = e->LoadedColumnCount();
    for (int c = 0; c < n; ++c) out.first.push_back(e->GetColumnName(c).ToUtf8());
    for (std::int64_t k = 1; e->SeekDataPage(t, k); ++k)
      for (int i = 0; i < e->m_nPageRows; ++i) {
        FieldSlot* s = e->CrackRowAt(i);
        if (s && !s[0].m_bDeleted) {
          std::vector<Cell> row;
          for (int c = 0; c < n; ++c) {
            Cell cell;
            cell.text = e->FormatValue(c, s, 2, &cell.content).ToUtf8();
            row.push_back(cell);
          }
          out.second.push_back(row);
        }
        FreeRow(*e, s, n);
      }
    break;
  }
  e->m_pFrame = nullptr;
  return out;
}

// A damaged variable-offset entry makes a value reach past its own bytes:
// into the offset table and the next row (Access 97), or into the next value,
// so that a Text value is longer than its field (Access 2000). Such a value
// is unreadable; every other value reads as in the intact file.
TEST(TableDamagedCopies, AValueIsReadOnlyFromItsOwnBytes) {
  struct Case {
    const char* file;
    const char* firstColumn;
    std::size_t at;
    BYTE from, to;
    std::vector<std::string> unreadable;  // the columns of the one damaged row
  } cases[] = {
      // Table1's second row: A's end entry now points 10 bytes past the data.
      {"jet3/jackcess-testV1997.mdb", "A", 65491, 0x27, 0x3a, {"A", "B"}},
      // users' only row: c_user_pwd (32 characters) takes 36, its own and
      // c_user_name's start; c_user_session now ends before it starts.
      {"jet4/jackcess-fixedTextTestV2000.mdb", "i_user_id", 98210, 86, 110, {"c_user_pwd", "c_user_session"}},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes file = ReadAll(Corpus(c.file));
    ASSERT_GT(file.size(), c.at);
    ASSERT_EQ(file[c.at], c.from);
    file[c.at] = c.to;
    const std::string path = tmp.File("damaged.mdb");
    WriteAll(path, file);
    const auto intact = ExportCells(Corpus(c.file), c.firstColumn);
    const auto damaged = ExportCells(path, c.firstColumn);
    ASSERT_FALSE(intact.second.empty());
    ASSERT_EQ(damaged.first, intact.first);
    ASSERT_EQ(damaged.second.size(), intact.second.size());
    std::vector<std::string> unreadable;
    for (std::size_t r = 0; r < intact.second.size(); ++r)
      for (std::size_t col = 0; col < intact.first.size(); ++col) {
        const Cell& was = intact.second[r][col];
        const Cell& now = damaged.second[r][col];
        EXPECT_NE(was.content, MdbParent::SlotContent::kUnreadable) << intact.first[col];
        if (now == was) continue;
        EXPECT_EQ(now.content, MdbParent::SlotContent::kUnreadable) << intact.first[col] << " reads " << now.text;
        unreadable.push_back(intact.first[col]);
      }
    EXPECT_EQ(unreadable, c.unreadable);
  }
}

// A row that no split takes apart is told as deleted where its entry says
// so: a deleted row's entry whose row lost its column count (Access 97
// delColTest, page 19, row 0) is no live row that could not be read.
TEST(TableDamagedCopies, ARowThatCannotBeSplitKeepsItsDeletedFlag) {
  TempDir tmp;
  const std::string rel = "jet3/jackcess-delColTestV1997.mdb";
  Bytes file = ReadAll(Corpus(rel));
  const std::size_t page = 19 * 2048;
  ASSERT_GT(file.size(), page + 2048);
  const int tdef = int(file[page + 4] | file[page + 5] << 8 | file[page + 6] << 16);
  const TableRead intact = ReadTable(Corpus(rel), 3, tdef);
  ASSERT_EQ(intact.unreadableLive + intact.unreadableDeleted, 0);
  struct Case {
    const char* what;
    bool deleted;
  } cases[] = {{"a live row", false}, {"a deleted row", true}};
  for (const Case& c : cases) {
    Bytes damaged = file;
    damaged[page + 11] = BYTE(damaged[page + 11] | (c.deleted ? 0x40 : 0));  // row 0's entry
    const std::size_t start = page + ((file[page + 10] | file[page + 11] << 8) & 0x1FFF);
    damaged[start] = 0;  // the row's column count
    const std::string path = tmp.File("nocount.mdb");
    WriteAll(path, damaged);
    const TableRead r = ReadTable(path, 3, tdef);
    EXPECT_EQ(r.unreadableLive, c.deleted ? 0 : 1) << c.what;
    EXPECT_EQ(r.unreadableDeleted, c.deleted ? 1 : 0) << c.what;
    EXPECT_EQ(r.live, intact.live - 1) << c.what;
    EXPECT_EQ(r.deleted, intact.deleted) << c.what;
  }
}

}  // namespace
