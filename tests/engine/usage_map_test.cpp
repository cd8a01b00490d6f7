// Usage maps: pages the owner table gives a table but its usage map does not
// list are leftovers of a dropped table, and their rows are deleted rows; a map
// that cannot be trusted changes nothing, so no row is ever lost to it.
//
// The corpus cases grow real files of both generations (plain and RC4-encoded,
// with both kinds of map) by the data pages of the catalog, their owner
// rewritten to a user table's definition page, as Access leaves the pages of a
// dropped table whose definition page the new table took over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "tests/engine/page_test_util.h"
#include "tests/engine/tdef_builder.h"
#include "tests/support/usage_map_file.h"

// Found by argument-dependent lookup: at namespace scope, as its type is.
void PrintTo(const MdbParent::UnreadPage& u, std::ostream* os) {
  *os << "page " << u.page << " holds " << int(u.holds) << " owner " << u.owner;
}

namespace {

using pagetest::Corpus;
using pagetest::TempDir;
using usagemap::PagedFile;
using Bytes = std::vector<unsigned char>;
using State = MdbParent::UsageMapState;

// One row as a walk meets it: its page, whether it is flagged deleted, and its
// values ("-" for a row given as null).
struct WalkedRow {
  int page = 0;
  bool deleted = false;
  std::string text;
  bool operator==(const WalkedRow& o) const { return page == o.page && deleted == o.deleted && text == o.text; }
};

struct Walk {
  std::vector<WalkedRow> rows;
  std::uint64_t counted = 0;  // CountRows
  int Live(int fromPage = 0) const {
    return int(std::count_if(rows.begin(), rows.end(), [&](const WalkedRow& r) { return !r.deleted && r.text != "-" && r.page >= fromPage; }));
  }
  int Deleted(int fromPage = 0) const {
    return int(std::count_if(rows.begin(), rows.end(), [&](const WalkedRow& r) { return r.deleted && r.page >= fromPage; }));
  }
};

void PrintTo(const WalkedRow& r, std::ostream* os) { *os << r.page << (r.deleted ? " deleted " : " ") << r.text; }

std::unique_ptr<MdbParent> Open(const std::string& path, pagetest::FakeOwner* owner) {
  auto e = pagetest::OpenEngine(path);
  e->m_pFrame = owner;
  e->FreeBuffer(e->ScanPages());
  return e;
}

Walk WalkTable(MdbParent& e, int table) {
  Walk w;
  EXPECT_TRUE(e.LoadTableDef(table));
  const int columns = e.LoadedColumnCount();
  for (std::int64_t n = 1; e.SeekDataPage(table, n); ++n) {
    for (int r = 0; r < int(e.m_nPageRows); ++r) {
      if (e.IsMovedRowCopy(r)) continue;
      FieldSlot* s = e.CrackRowAt(r);
      WalkedRow row;
      row.page = e.m_nCurPage;
      if (!s) {
        row.text = "-";
      } else {
        row.deleted = s[0].m_bDeleted != 0;
        for (int c = 0; c < columns; ++c) row.text += e.FormatFieldValue(c, s, e.m_nCurPage, 0).ToUtf8() + "|";
        FreeSlots(e, s, columns);
      }
      w.rows.push_back(row);
    }
  }
  w.counted = e.CountRows(table);
  return w;
}

// The user table with the most live rows whose usage map tells its pages.
int ChooseTable(MdbParent& e) {
  int best = 0, most = 0;
  int* list = e.ScanPages();
  std::vector<int> tdefs(list, list + e.m_nTdefCount);
  e.FreeBuffer(list);
  for (int t : tdefs) {
    if (t == 2 || e.GetUsageMapState(t) != State::kUsable) continue;
    const int live = WalkTable(e, t).Live();
    if (live > most) most = live, best = t;
  }
  return best;
}

struct Fixture {
  std::string original;  // the corpus file
  int table = 0;         // the user table that gets the leftovers
  int firstLeftover = 0; // page number of the first appended page
  PagedFile file;        // the original with the leftovers appended
};

// The catalog's data pages appended with their owner made `table`.
void AppendLeftovers(PagedFile& f, int table) {
  const std::size_t pages = f.Pages();
  for (std::size_t p = 1; p < pages; ++p) {
    Bytes b = f.Plain(p);
    if (b[0] != 1 || usagemap::GetU32(b.data() + 4) != 2) continue;
    PutU32(b, 4, unsigned(table));
    f.Append(b);
  }
}

// The table's map made a page-list map that lists exactly `listed`.
void ListPages(PagedFile& f, int table, const std::vector<int>& listed) {
  usagemap::MapRow row;
  ASSERT_TRUE(f.MapRowOf(std::size_t(table), &row));
  const std::size_t S = f.PageSize();
  Bytes map(S, 0);
  map[0] = 5;
  map[1] = 1;
  for (int p : listed) {
    ASSERT_LT(std::size_t(4 + p / 8), S);
    map[4 + std::size_t(p) / 8] |= BYTE(1u << (p % 8));
  }
  const std::size_t at = f.Append(map);
  Bytes page = f.Plain(row.page);
  std::fill(page.begin() + std::ptrdiff_t(row.start), page.begin() + std::ptrdiff_t(row.end), 0);
  page[row.start] = 1;
  PutU32(page, row.start + 1, unsigned(at));
  f.Set(row.page, page);
}

// Pages the map lists for a page-list map: its map pages and their bitmaps.
// Turns the table's map into that kind, listing exactly what it listed.
void MakePageListMap(PagedFile& f, int table, MdbParent& e) {
  std::vector<int> listed;
  for (std::size_t p = 1; p < e.m_vecPageOwner.size(); ++p)
    if (e.m_vecPageOwner[p] == table && !e.IsLeftoverPage(int(p))) listed.push_back(int(p));
  ListPages(f, table, listed);
}

class UsageMapCorpus : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    m_path = Corpus(GetParam());
    auto e = Open(m_path, &m_owner);
    m_table = ChooseTable(*e);
    ASSERT_GT(m_table, 2) << "no user table with a usable map";
    m_before = WalkTable(*e, m_table);
    ASSERT_GT(m_before.Live(), 0);
  }

  // Writes `f` and walks the table there.
  Walk WalkFile(const PagedFile& f, State* state = nullptr, std::string name = "copy.mdb") {
    const std::string path = m_dir.File(name);
    f.Write(path);
    auto e = Open(path, &m_owner);
    if (state) *state = e->GetUsageMapState(m_table);
    return WalkTable(*e, m_table);
  }

  PagedFile WithLeftovers() {
    PagedFile f(m_path);
    m_firstLeftover = int(f.Pages());
    AppendLeftovers(f, m_table);
    return f;
  }

  TempDir m_dir;
  pagetest::FakeOwner m_owner;
  std::string m_path;
  int m_table = 0;
  int m_firstLeftover = 0;
  Walk m_before;
};

TEST_P(UsageMapCorpus, LeftoverPagesGiveOnlyDeletedRows) {
  PagedFile f = WithLeftovers();
  ASSERT_GT(f.Pages(), std::size_t(m_firstLeftover));
  State state;
  const Walk after = WalkFile(f, &state);
  EXPECT_EQ(state, State::kUsable);

  // The table's own rows are as before, live and deleted alike.
  const std::vector<WalkedRow> own(after.rows.begin(), after.rows.begin() + std::ptrdiff_t(m_before.rows.size()));
  EXPECT_EQ(own, m_before.rows);
  // Every row of a leftover page is a deleted row, none lost.
  const int leftovers = int(after.rows.size() - m_before.rows.size());
  EXPECT_GT(leftovers, 0);
  EXPECT_EQ(after.Live(m_firstLeftover), 0);
  EXPECT_EQ(after.Deleted(m_firstLeftover), leftovers - int(std::count_if(after.rows.begin(), after.rows.end(), [&](const WalkedRow& r) {
                                                return r.page >= m_firstLeftover && r.text == "-";
                                              })));
  EXPECT_EQ(after.Live(), m_before.Live());
  // CountRows counts what the walk meets, deleted rows included.
  EXPECT_EQ(after.counted, m_before.counted + std::uint64_t(leftovers));

  // Without a usable map (here: no pointer) the same pages give live rows, as
  // a page scan alone reads them.
  Bytes def = f.Plain(std::size_t(m_table));
  std::fill(def.begin() + (f.Generation() == 3 ? 35 : 55), def.begin() + (f.Generation() == 3 ? 39 : 59), 0);
  f.Set(std::size_t(m_table), def);
  const Walk noMap = WalkFile(f);
  EXPECT_GT(noMap.Live(m_firstLeftover), 0);
  EXPECT_EQ(noMap.rows.size(), after.rows.size());
}

// The text export writes the rows of a leftover page as it writes deleted rows:
// only with "Show Deleted Records", and into the file of the deleted rows;
// the table's file holds its live rows alone.
TEST_P(UsageMapCorpus, ExportWritesLeftoverRowsOnlyWithDeletedRows) {
  PagedFile f = WithLeftovers();
  const std::string path = m_dir.File("leftovers.mdb");
  f.Write(path);
  const Walk w = WalkFile(f);
  auto lineCount = [](const Bytes& text) {
    int lines = 0;
    for (std::size_t i = 0; i + 3 < text.size(); i += 2)
      if (text[i] == '\r' && text[i + 1] == 0 && text[i + 2] == '\n' && text[i + 3] == 0) ++lines;
    return lines;
  };
  for (int showDeleted : {0, 1}) {
    SCOPED_TRACE(showDeleted ? "with deleted rows" : "without deleted rows");
    m_owner.showDeleted = showDeleted;
    auto e = Open(path, &m_owner);
    const std::string out = showDeleted ? "with.mdb" : "without.mdb";
    ASSERT_TRUE(e->ExportTable(m_table, u"T", false, CString(m_dir.File(out))));
    const std::string folder = showDeleted ? "with/" : "without/";
    EXPECT_EQ(lineCount(pagetest::ReadAll(m_dir.File(folder + "T.csv"))), 1 + int(w.rows.size()) - w.Deleted());
    const Bytes deleted = pagetest::ReadAll(m_dir.File(folder + "T (deleted rows).csv"));
    EXPECT_EQ(lineCount(deleted), showDeleted ? 1 + w.Deleted() : 0);
    EXPECT_EQ(e->m_nExportDeletedRows, showDeleted ? std::uint64_t(w.Deleted()) : 0u);
  }
}

TEST_P(UsageMapCorpus, PageListMapTellsTheSame) {
  PagedFile f = WithLeftovers();
  {
    f.Write(m_dir.File("inline.mdb"));
    auto e = Open(m_dir.File("inline.mdb"), &m_owner);
    MakePageListMap(f, m_table, *e);
  }
  State state;
  const Walk after = WalkFile(f, &state);
  EXPECT_EQ(state, State::kUsable);
  EXPECT_EQ(after.Live(), m_before.Live());
  EXPECT_EQ(after.Live(m_firstLeftover), 0);
  EXPECT_GT(after.Deleted(m_firstLeftover), 0);
}

// Damage to the map, its pointer or its page: the map is not used, and the walk
// gives every row exactly as the page scan alone does.
struct Damage {
  const char* what;
  State state;  // kUsable: any state but usable
  void (*apply)(PagedFile&, int table, std::mt19937&);
};

void SetPointer(PagedFile& f, int table, std::uint32_t row, std::uint32_t page) {
  Bytes def = f.Plain(std::size_t(table));
  const std::size_t at = f.Generation() == 3 ? 35 : 55;
  PutU32(def, at, row | page << 8);
  f.Set(std::size_t(table), def);
}

void ChangeRow(PagedFile& f, int table, const std::function<void(Bytes&, const usagemap::MapRow&)>& change) {
  usagemap::MapRow row;
  ASSERT_TRUE(f.MapRowOf(std::size_t(table), &row));
  Bytes page = f.Plain(row.page);
  change(page, row);
  f.Set(row.page, page);
}

const Damage kDamages[] = {
    {"pointer zeroed", State::kPointerOutside, [](PagedFile& f, int t, std::mt19937&) { SetPointer(f, t, 0, 0); }},
    {"pointer past the file", State::kPointerOutside,
     [](PagedFile& f, int t, std::mt19937&) { SetPointer(f, t, 0, std::uint32_t(f.Pages() + 7)); }},
    {"pointer to the definition page", State::kPointerOutside,
     [](PagedFile& f, int t, std::mt19937&) { SetPointer(f, t, 0, std::uint32_t(t)); }},
    {"pointer to a missing row", State::kNoMapRow,
     [](PagedFile& f, int t, std::mt19937&) {
       usagemap::MapRow row;
       ASSERT_TRUE(f.MapRowOf(std::size_t(t), &row));
       SetPointer(f, t, 250, std::uint32_t(row.page));
     }},
    {"map's page zeroed", State::kPointerOutside,
     [](PagedFile& f, int t, std::mt19937&) {
       usagemap::MapRow row;
       ASSERT_TRUE(f.MapRowOf(std::size_t(t), &row));
       f.Set(row.page, Bytes(f.PageSize(), 0));
     }},
    {"map's page overwritten with noise", State::kUsable,
     [](PagedFile& f, int t, std::mt19937& rng) {
       usagemap::MapRow row;
       ASSERT_TRUE(f.MapRowOf(std::size_t(t), &row));
       Bytes noise(f.PageSize());
       for (auto& b : noise) b = BYTE(rng());
       noise[0] = 1;
       noise[1] = 1;
       f.Set(row.page, noise);
     }},
    {"map row overwritten with noise", State::kUsable,
     [](PagedFile& f, int t, std::mt19937& rng) {
       ChangeRow(f, t, [&](Bytes& p, const usagemap::MapRow& r) {
         for (std::size_t i = r.start; i < r.end; ++i) p[i] = BYTE(rng());
       });
     }},
    {"map kind unknown", State::kNotAMap,
     [](PagedFile& f, int t, std::mt19937&) { ChangeRow(f, t, [](Bytes& p, const usagemap::MapRow& r) { p[r.start] = 7; }); }},
    {"map row zeroed", State::kListsNothing,
     [](PagedFile& f, int t, std::mt19937&) {
       ChangeRow(f, t, [](Bytes& p, const usagemap::MapRow& r) {
         std::fill(p.begin() + std::ptrdiff_t(r.start), p.begin() + std::ptrdiff_t(r.end), 0);
       });
     }},
    {"map row flagged deleted", State::kNoMapRow,
     [](PagedFile& f, int t, std::mt19937&) {
       Bytes def = f.Plain(std::size_t(t));
       const int row = def[f.Generation() == 3 ? 35 : 55];
       ChangeRow(f, t, [&](Bytes& p, const usagemap::MapRow&) {
         const std::size_t at = (f.Generation() == 3 ? 10 : 14) + 2 * std::size_t(row);
         PutU16(p, at, (p[at] | p[at + 1] << 8) | 0xC000);
       });
     }},
    {"map lists a page of another table", State::kListsForeignPage,
     [](PagedFile& f, int t, std::mt19937&) {
       // Page 1 is never a data page of a user table.
       ChangeRow(f, t, [&](Bytes& p, const usagemap::MapRow& r) {
         if (p[r.start] == 0) {
           PutU32(p, r.start + 1, 1);
           p[r.start + 5] |= 1;
         } else {
           PutU32(p, r.start + 1, std::uint32_t(f.Pages()));
           Bytes map(f.PageSize(), 0xFF);
           map[0] = 5;
           map[1] = 1;
           map[2] = map[3] = 0;
           f.Append(map);
         }
       });
     }},
};

TEST_P(UsageMapCorpus, DamagedMapsLoseNoRow) {
  // The rows that every damaged map must give: those of the page scan alone.
  PagedFile reference = WithLeftovers();
  std::mt19937 rng(20240611);
  SetPointer(reference, m_table, 0, 0);
  const Walk all = WalkFile(reference, nullptr, "reference.mdb");
  ASSERT_GT(all.Live(m_firstLeftover), 0);

  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    for (bool leftovers : {false, true}) {
      SCOPED_TRACE(leftovers ? "with leftover pages" : "the file as it is");
      PagedFile f = leftovers ? WithLeftovers() : PagedFile(m_path);
      d.apply(f, m_table, rng);
      State state;
      const Walk w = WalkFile(f, &state);
      if (d.state == State::kUsable) EXPECT_NE(state, State::kUsable);
      else EXPECT_EQ(state, d.state);
      EXPECT_EQ(w.rows, leftovers ? all.rows : m_before.rows);
      EXPECT_EQ(w.counted, leftovers ? all.counted : m_before.counted);
    }
  }
}

TEST_P(UsageMapCorpus, DamagedMapPageLosesNoRow) {
  // A page-list map whose map page is gone, or lies past the file.
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how == 0 ? "map page zeroed" : "map page past the file");
    PagedFile f = WithLeftovers();
    {
      f.Write(m_dir.File("inline.mdb"));
      auto e = Open(m_dir.File("inline.mdb"), &m_owner);
      MakePageListMap(f, m_table, *e);
    }
    if (how == 0) {
      f.Set(f.Pages() - 1, Bytes(f.PageSize(), 0));
    } else {
      ChangeRow(f, m_table, [&](Bytes& p, const usagemap::MapRow& r) { PutU32(p, r.start + 1, unsigned(f.Pages() + 3)); });
    }
    State state;
    const Walk w = WalkFile(f, &state);
    EXPECT_EQ(state, State::kMapPageBroken);
    EXPECT_GT(w.Live(m_firstLeftover), 0);
    EXPECT_EQ(w.Live(), w.Live(m_firstLeftover) + m_before.Live());
  }
}


// A page that the table's sound usage map lists but that holds none of its
// rows (wiped, another table's page or a definition page put in its place,
// a page of another table listed) is named with what it holds; the walk
// gives the rows of every other page as before. A map that lists more pages
// that are not the table's than pages that are, or a page past the file, is
// damaged itself and names none.
TEST_P(UsageMapCorpus, APageTheMapListsThatHoldsNoRowOfTheTableIsNamed) {
  using Holds = MdbParent::UnreadPage::Holds;
  std::vector<int> own;
  int catalogPage = 0;
  {
    auto e = Open(m_path, &m_owner);
    for (std::size_t p = 1; p < e->m_vecPageOwner.size(); ++p) {
      if (e->m_vecPageOwner[p] == m_table && !e->IsLeftoverPage(int(p))) own.push_back(int(p));
      if (e->m_vecPageOwner[p] == 2 && catalogPage == 0) catalogPage = int(p);
    }
  }
  ASSERT_FALSE(own.empty());
  ASSERT_GT(catalogPage, 0);
  const int victim = own[0];
  // Rows of the pages left as they were.
  std::vector<WalkedRow> kept;
  for (const WalkedRow& r : m_before.rows)
    if (r.page != victim) kept.push_back(r);
  struct Case {
    const char* what;
    bool listsCatalogPage;  // the map lists the catalog's page beside the table's own
    std::function<void(PagedFile&)> damage;
    std::vector<MdbParent::UnreadPage> named;
  };
  const Case cases[] = {
      {"a page wiped", false, [&](PagedFile& f) { f.Wipe(std::size_t(victim)); }, {{victim, Holds::kBlank, 0}}},
      {"the catalog's page in its place", false,
       [&](PagedFile& f) { f.Set(std::size_t(victim), f.Plain(std::size_t(catalogPage))); },
       {{victim, Holds::kOtherTable, 2}}},
      {"a definition page in its place", false,
       [&](PagedFile& f) { f.Set(std::size_t(victim), f.Plain(std::size_t(m_table))); },
       {{victim, Holds::kNoDataPage, 0}}},
      {"the map lists a page of the catalog", true, [](PagedFile&) {}, {{catalogPage, Holds::kOtherTable, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PagedFile f(m_path);
    // A second copy of the table's first page: the table keeps a page of its
    // own when one is damaged.
    const Bytes first = f.Plain(std::size_t(victim));  // a copy: the append may move the pages
    const int copy = int(f.Append(first));
    std::vector<int> listed = own;
    listed.push_back(copy);
    if (c.listsCatalogPage) listed.push_back(catalogPage);
    std::sort(listed.begin(), listed.end());
    ListPages(f, m_table, listed);
    c.damage(f);
    f.Write(m_dir.File("named.mdb"));
    auto e = Open(m_dir.File("named.mdb"), &m_owner);
    const std::vector<MdbParent::UnreadPage> named = e->UnreadPages(m_table);
    ASSERT_EQ(named.size(), c.named.size()) << ::testing::PrintToString(named);
    for (std::size_t i = 0; i < named.size(); ++i) {
      EXPECT_EQ(named[i].page, c.named[i].page);
      EXPECT_EQ(named[i].holds, c.named[i].holds);
      EXPECT_EQ(named[i].owner, c.named[i].owner);
    }
    EXPECT_EQ(e->GetUsageMapState(m_table), State::kListsForeignPage);
    // Asking again gives the same, and leaves the page buffer as it was.
    ASSERT_TRUE(e->ReadPage(m_table));
    const Bytes buffer = pagetest::Buffer(*e);
    EXPECT_EQ(e->UnreadPages(m_table).size(), named.size());
    EXPECT_EQ(pagetest::Buffer(*e), buffer);
    // Every other page gives its rows as before (the copy gives those of the damaged page).
    const Walk w = WalkTable(*e, m_table);
    std::vector<WalkedRow> others;
    for (const WalkedRow& r : w.rows)
      if (r.page != victim && r.page != copy) others.push_back(r);
    if (c.listsCatalogPage) {
      EXPECT_EQ(w.rows.size(), m_before.rows.size() + (m_before.rows.size() - kept.size()));
    } else {
      EXPECT_EQ(others, kept);
    }
  }

  // Damaged maps, with a page wiped as well: they name nothing.
  struct Damaged {
    const char* what;
    std::function<std::vector<int>(const PagedFile&)> listed;
  };
  const Damaged damaged[] = {
      {"more pages of others than its own",
       [&](const PagedFile& f) {
         std::vector<int> all;
         for (std::size_t p = 1; p < f.Pages(); ++p) all.push_back(int(p));
         return all;
       }},
      {"a page past the file",
       [&](const PagedFile& f) {
         std::vector<int> l = own;
         l.push_back(int(f.Pages() + 1));
         return l;
       }},
  };
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.what);
    PagedFile f(m_path);
    const Bytes first = f.Plain(std::size_t(victim));  // a copy: the append may move the pages
    f.Append(first);
    ListPages(f, m_table, d.listed(f));
    f.Wipe(std::size_t(victim));
    f.Write(m_dir.File("damaged.mdb"));
    auto e = Open(m_dir.File("damaged.mdb"), &m_owner);
    EXPECT_TRUE(e->UnreadPages(m_table).empty()) << ::testing::PrintToString(e->UnreadPages(m_table));
    EXPECT_NE(e->GetUsageMapState(m_table), State::kUsable);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, UsageMapCorpus,
                         ::testing::Values("jet3/jackcess-test2V1997.mdb", "jet3/jackcessencrypt-db97-enc.mdb",
                                           "jet4/jackcess-test2V2000.mdb", "jet4/jackcess-testV2010.accdb",
                                           "jet4/jackcess-binIdxTestV2010.accdb", "jet4/jackcessencrypt-db-enc.mdb"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace

namespace {

// Leftover pages in real files: the navigation pane's id table of Access 2007
// and later keeps old pages of its earlier self, full of rows flagged live.
// The live rows are those that the peer reader counts (mdb-count) and the
// definition's row count says; the others are deleted rows.
TEST(UsageMapCorpusLeftovers, NavigationPaneIdsCountAsThePeerCounts) {
  struct Case {
    const char* file;
    int tdef;
    int live;       // mdb-count FILE MSysNavPaneObjectIDs
    int leftovers;  // rows on its leftover pages
  };
  const Case cases[] = {
      {"jet4/jackcess-linkeeTest.accdb", 101, 24, 23},     {"jet4/jackcess-oldDatesV2007.accdb", 82, 23, 22},
      {"jet4/jackcess-testPromotionV2000.mdb", 40, 10, 10}, {"jet4/ucanaccess-functionsV2016.accdb", 67, 22, 21},
      {"jet4/ucanaccess-noRoman.mdb", 48, 12, 12},          {"jet4/ucanaccess-pivot.mdb", 45, 13, 13},
      {"jet4/ucanaccess-reservedWordLeave.mdb", 44, 12, 12},
  };
  pagetest::FakeOwner owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto e = Open(Corpus(c.file), &owner);
    ASSERT_EQ(e->GetUsageMapState(c.tdef), State::kUsable);
    const Walk w = WalkTable(*e, c.tdef);
    EXPECT_EQ(w.Live(), c.live);
    EXPECT_EQ(int(e->LoadedRowCount()), c.live);
    int onLeftovers = 0;
    for (const WalkedRow& r : w.rows)
      if (e->IsLeftoverPage(r.page)) {
        ++onLeftovers;
        EXPECT_TRUE(r.deleted) << r.text;
      }
    EXPECT_EQ(onLeftovers, c.leftovers);
    EXPECT_EQ(w.counted, std::uint64_t(w.rows.size()));
  }
}

// In the intact files of the corpus no table's map names a page that holds
// none of its rows.
TEST(UsageMapCorpusFiles, IntactFilesNameNoUnreadPage) {
  pagetest::FakeOwner owner;
  for (const char* dir : {"jet3", "jet4"}) {
    for (const auto& entry : std::filesystem::directory_iterator(Corpus(dir))) {
      const std::string path = entry.path().string();
      if (entry.path().extension() != ".mdb" && entry.path().extension() != ".accdb") continue;
      SCOPED_TRACE(path);
      auto e = pagetest::OpenEngine(path);
      e->m_pFrame = &owner;
      int* list = e->ScanPages();
      const std::vector<int> tdefs(list, list + (list ? e->m_nTdefCount : 0));
      e->FreeBuffer(list);
      for (int t : tdefs) EXPECT_TRUE(e->UnreadPages(t).empty()) << "table " << t;
    }
  }
}

// The two map kinds on pages in memory: which pages they name, in both
// generations (a map page covers (S - 4) x 8 pages: 16352 in Jet 3, 32736 in
// Jet 4). Page 2 is the table's definition, its map row on page 3.
class UsageMapKinds : public ::testing::TestWithParam<int> {
protected:
  std::unique_ptr<MdbParent> Engine(const Bytes& mapRow, std::vector<Bytes> extra, std::uint64_t pageCount,
                                    const std::vector<int>& owned) {
    const int gen = GetParam();
    const std::size_t S = gen == 3 ? 2048 : 4096;
    Bytes tdef(S, 0);
    tdef[0] = 2;
    tdef[1] = 1;
    PutU32(tdef, gen == 3 ? 35 : 55, 0 | 3u << 8);
    Bytes rowPage(S, 0);
    rowPage[0] = 1;
    rowPage[1] = 1;
    PutU16(rowPage, gen == 3 ? 8 : 12, 1);
    PutU16(rowPage, gen == 3 ? 10 : 14, unsigned(S - mapRow.size()));
    std::copy(mapRow.begin(), mapRow.end(), rowPage.end() - std::ptrdiff_t(mapRow.size()));
    std::vector<Bytes> pages = {{}, {}, tdef, rowPage};
    for (Bytes& b : extra) pages.push_back(std::move(b));
    auto e = MakeMemEngine(gen, pages);
    e->m_nPageCount = pageCount;  // pages past the list read as zeros
    e->m_vecPageOwner.assign(std::size_t(pageCount), 0);
    for (int p : owned) e->m_vecPageOwner[std::size_t(p)] = 2;
    return e;
  }
  std::uint64_t PerMapPage() const { return GetParam() == 3 ? 16352 : 32736; }
};

TEST_P(UsageMapKinds, InlineMapCountsFromItsFirstPage) {
  Bytes row(GetParam() == 3 ? 128 : 64, 0);
  PutU32(row, 1, 10);
  row[5] = 0x05;  // pages 10 and 12
  row[6] = 0x01;  // page 18
  auto e = Engine(row, {}, 40, {10, 11, 12, 18, 19});
  EXPECT_EQ(e->GetUsageMapState(2), State::kUsable);
  std::vector<int> leftover;
  for (int p = 1; p < 40; ++p)
    if (e->IsLeftoverPage(p)) leftover.push_back(p);
  EXPECT_EQ(leftover, (std::vector<int>{11, 19}));
}

TEST_P(UsageMapKinds, PageListMapCountsFromItsMapPages) {
  const std::size_t S = GetParam() == 3 ? 2048 : 4096;
  const std::uint64_t per = PerMapPage();
  auto mapPage = [&](std::vector<std::uint64_t> bits) {
    Bytes m(S, 0);
    m[0] = 5;
    m[1] = 1;
    for (std::uint64_t b : bits) m[4 + b / 8] |= BYTE(1u << (b % 8));
    return m;
  };
  Bytes row(GetParam() == 3 ? 128 : 64, 0);
  row[0] = 1;
  PutU32(row, 1, 4);   // pages 0 .. per - 1
  PutU32(row, 5, 0);   // none from per on
  PutU32(row, 9, 5);   // from 2 x per on
  const int a = 6, b = int(2 * per + 7), c = int(2 * per + 8), last = int(3 * per - 1);
  auto e = Engine(row, {mapPage({std::uint64_t(a)}), mapPage({7, per - 1})}, 3 * per, {a, 9, b, c, last});
  EXPECT_EQ(e->GetUsageMapState(2), State::kUsable);
  EXPECT_FALSE(e->IsLeftoverPage(a));
  EXPECT_TRUE(e->IsLeftoverPage(9));
  EXPECT_FALSE(e->IsLeftoverPage(b));
  EXPECT_TRUE(e->IsLeftoverPage(c));
  EXPECT_FALSE(e->IsLeftoverPage(last));

  // The same map naming a page past the file: not used.
  auto past = Engine(row, {mapPage({std::uint64_t(a)}), mapPage({7, per - 1})}, 3 * per - 1, {a, 9, b, c});
  EXPECT_EQ(past->GetUsageMapState(2), State::kListsForeignPage);
  EXPECT_FALSE(past->IsLeftoverPage(9));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, UsageMapKinds, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return "Jet" + std::to_string(i.param); });

}  // namespace
