// Page scan and the data-page walk: page classes, the owner table, the list of
// table-definition pages, the header test and the shifted-file rule, progress
// and stop, and damaged copies of corpus files.
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "tests/engine/page_test_util.h"

using namespace pagetest;

namespace {

// Plain corpus files: MakeFile copies page 0 of one of them as the header of its generation, and
// several tests scan them as stored.
const char* kJet3Plain = "jet3/jackcess-testV1997.mdb";
const char* kJet4Plain = "jet4/jackcess-testV2000.mdb";

// Stores the low 16 bits little-endian, so 0x1234 becomes 0x34 at `at` and 0x12 at `at + 1`.
void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
// Stores all four bytes little-endian, lowest first, so 0x80000003u becomes 03 00 00 80.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = BYTE(v >> (8 * i));
}

// A small file of `pages` pages: page 0 is a real header of the generation
// (intact, no page encoding), every other page zeros until `fill` shapes it.
struct PageSpec {
  int page;
  // Written to byte 0 of the page; MakeFile also sets byte 1 to 1 for every listed page.
  BYTE type;
  // Written at offset 4, and only when `type` is 1.
  std::uint32_t owner;  // data pages
  // Written as 16 bits at offset 8 on Jet 3 and at offset 12 on Jet 4, and only when `type` is 1.
  unsigned rows;        // data pages
};
// The page size follows the generation: 2048 bytes for 3, 4096 for 4. For example, generation 3
// and page 7 give at = 14336, the owner at 14340 and the row count at 14344; unlisted pages stay
// all zeros.
Bytes MakeFile(int generation, int pages, const std::vector<PageSpec>& specs) {
  const std::size_t s = generation == 3 ? 2048 : 4096;
  Bytes header = ReadAll(Corpus(generation == 3 ? kJet3Plain : kJet4Plain));
  Bytes file(s * std::size_t(pages), 0);
  std::copy(header.begin(), header.begin() + std::ptrdiff_t(s), file.begin());
  for (const PageSpec& p : specs) {
    std::size_t at = std::size_t(p.page) * s;
    file[at] = p.type;
    file[at + 1] = 1;
    if (p.type == 1) {
      Put32(file, at + 4, p.owner);
      Put16(file, at + (generation == 3 ? 8 : 12), p.rows);
    }
  }
  return file;
}

// Records the engine's progress messages.
struct Recorder {
  struct Msg {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  // The callback appends every message before calling onMsg. A test can therefore change state,
  // such as a stop flag, while the engine is still sending messages.
  Recorder() {
    hwnd = CreateWindowHandle([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
      msgs.push_back({m, w, l});
      if (onMsg) onMsg(m, w);
      return 0;
    });
  }
  ~Recorder() { DestroyWindowHandle(hwnd); }
  HWND hwnd;
  std::vector<Msg> msgs;
  std::function<void(UINT, WPARAM)> onMsg;
};

// Copies m_nTdefCount entries from the engine's list; a null list gives an empty vector.
std::vector<int> List(const MdbParent& e, const int* list) {
  if (!list) return {};
  return std::vector<int>(list, list + e.m_nTdefCount);
}

struct Scanned {
  std::unique_ptr<MdbParent> engine;
  int* list = nullptr;
  FakeOwner owner;
  // The destructor body runs before any member is destroyed, so the list is freed through an
  // engine that still exists; an empty engine skips the call.
  ~Scanned() {
    if (engine) engine->FreeBuffer(list);
  }
};

// The Scanned object is on the heap, so the owner's address stored in m_pFrame stays valid after
// the unique_ptr is returned. The frame is set before ScanPages runs.
std::unique_ptr<Scanned> Scan(const std::string& path, int generation = 0) {
  auto s = std::make_unique<Scanned>();
  s->engine = OpenEngine(path, generation);
  s->engine->m_pFrame = &s->owner;
  s->list = s->engine->ScanPages();
  return s;
}

// What the scan must find in a file whose pages are stored in the clear.
void ExpectScanMatchesBytes(const Bytes& file, const MdbParent& e, const int* list, std::size_t base = 0) {
  const std::size_t s = std::size_t(e.PageSize());
  // Only whole pages past `base` count, so a file of 100 + 3 * 4096 + 50 bytes with base 100 and
  // 4096-byte pages has 3 pages.
  const std::size_t pages = (file.size() - base) / s;
  std::vector<int> tdefs;
  ASSERT_EQ(e.m_vecPageOwner.size(), pages);
  for (std::size_t p = 0; p < pages; ++p) {
    const BYTE* pg = file.data() + base + p * s;
    int owner = 0;
    // Page 0 never has an owner; a type-1 page's expected owner is its 4 bytes at offset 4, and
    // any other page expects 0.
    if (p != 0 && pg[0] == 1) std::memcpy(&owner, pg + 4, 4);
    // Type-2 pages are listed only while fewer than pages / 2 are held: 9 pages allow 4 entries.
    if (p != 0 && pg[0] == 2 && tdefs.size() < pages / 2) tdefs.push_back(int(p));
    ASSERT_EQ(e.m_vecPageOwner[p], owner) << "page " << p;
  }
  EXPECT_EQ(List(e, list), tdefs);
}

}  // namespace

// Every corpus file: the scan classifies each page as its bytes say, lists the
// catalog's definition at page 2, and every table can be walked and counted.
TEST(PageScan, CorpusFiles) {
  for (const char* dir : {"jet3", "jet4"}) {
    for (const auto& entry : std::filesystem::directory_iterator(Corpus(dir))) {
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      auto s = Scan(path);
      MdbParent& e = *s->engine;
      ASSERT_NE(s->list, nullptr);
      // The list that ScanPages returns is the same pointer the engine keeps in m_pTdefArray.
      ASSERT_EQ(e.m_pTdefArray, s->list);
      EXPECT_EQ(e.m_nPageBase, 0);
      std::vector<int> tdefs = List(e, s->list);
      ASSERT_FALSE(tdefs.empty());
      EXPECT_EQ(tdefs.front(), 2);
      EXPECT_TRUE(std::is_sorted(tdefs.begin(), tdefs.end()));
      Bytes file = ReadAll(path);
      // On encoded files the stored bytes are not the decoded pages, so only files without
      // decoding are checked byte for byte.
      if (!e.PageDecodingOn()) {
        ExpectScanMatchesBytes(file, e, s->list);
      }
      EXPECT_GT(e.CountRows(2), 0u);
      std::uint64_t total = 0;
      for (int t : tdefs) {
        std::uint64_t walked = 0;
        int pages = 0, prev = 0;
        // Seeks start at n = 1. Each found page must come after the one before, be owned by t in
        // the scan's table and hold a type-1 page in the buffer.
        for (std::int64_t n = 1; e.SeekDataPage(t, n); ++n) {
          ASSERT_GT(e.m_nCurPage, prev);
          prev = e.m_nCurPage;
          ASSERT_EQ(e.m_vecPageOwner[std::size_t(e.m_nCurPage)], t);
          ASSERT_EQ(e.m_pPageBuf[0], 1);
          walked += e.m_nPageRows;
          ++pages;
        }
        // An exhausted walk leaves m_nCurPage at -1. CountRows must agree with the summed
        // m_nPageRows.
        EXPECT_EQ(e.m_nCurPage, -1);
        EXPECT_EQ(e.CountRows(t), walked);
        total += walked;
      }
      EXPECT_GT(total, 0u);
    }
  }
}

// The header test and the shifted-file rule, on copies of corpus files.
TEST(PageScan, PageBase) {
  TempDir tmp;
  struct Case {
    const char* name;
    const char* file;
    std::size_t prefix;
    BYTE prefixByte;
    std::size_t suffix;
    bool breakHeader;
    int base;  // after the scan
  };
  const Case cases[] = {
      {"intact", kJet4Plain, 0, 0, 0, false, 0},
      {"intact, partial last page", kJet4Plain, 0, 0, 100, false, 0},
      {"broken header, whole pages", kJet4Plain, 0, 0, 0, true, 0},
      {"broken header, 100 bytes more", kJet4Plain, 0, 0, 100, true, 100},
      {"100 bytes in front", kJet4Plain, 100, 0x5A, 0, false, 100},
      {"100 zero bytes in front pass the header test", kJet4Plain, 100, 0, 0, false, 0},
      {"Jet 3 intact", kJet3Plain, 0, 0, 0, false, 0},
      {"Jet 3, 100 bytes in front: the first read drops the shift", kJet3Plain, 100, 0x5A, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes orig = ReadAll(Corpus(c.file));
    // Overwrites bytes 0, 17 and 20 of the header so that it fails the header test.
    if (c.breakHeader) orig[0] = orig[17] = orig[20] = 0x77;
    Bytes file(c.prefix + orig.size() + c.suffix, c.prefixByte);
    std::copy(orig.begin(), orig.end(), file.begin() + std::ptrdiff_t(c.prefix));
    std::string path = tmp.File("base.mdb");
    WriteAll(path, file);
    // Compares pointers: only the kJet3Plain constant itself selects generation 3.
    auto s = Scan(path, c.file == kJet3Plain ? 3 : 4);
    MdbParent& e = *s->engine;
    EXPECT_EQ(e.m_nFileLength, file.size());
    // The page count is the whole file length over the page size, whatever the base.
    EXPECT_EQ(e.m_nPageCount, file.size() / std::size_t(e.PageSize()));
    EXPECT_EQ(e.m_nPageBase, c.base);
    // Cases where a prefix exists but the scan kept base 0 have their pages at the wrong offsets,
    // so they are not compared with the bytes.
    if (c.base != 0 || c.prefix == 0) {
      // the pages are found where the original has them
      ExpectScanMatchesBytes(file, e, s->list, std::size_t(c.base));
    }
  }
}

TEST(PageScan, SmallFiles) {
  TempDir tmp;
  struct Case {
    int generation;
    std::size_t length;
    bool list;
  };
  // Only files of at least two whole pages are scanned: 4096 bytes on Jet 3, 8192 on Jet 4. With
  // two pages, pages / 2 leaves room for the one definition page, page 1.
  for (Case c : {Case{3, 0, false}, Case{3, 2047, false}, Case{3, 2048, false}, Case{3, 4095, false},
                 Case{3, 4096, true}, Case{4, 4096, false}, Case{4, 8191, false}, Case{4, 8192, true},
                 Case{4, 8192 + 4095, true}}) {
    SCOPED_TRACE(testing::Message() << "generation " << c.generation << " length " << c.length);
    // Three pages with page 1 as a definition page, then cut or kept by the resize to the case's
    // length.
    Bytes file = MakeFile(c.generation, 3, {{1, 2, 0, 0}});
    file.resize(c.length);
    std::string path = tmp.File("small.mdb");
    WriteAll(path, file);
    Recorder rec;
    auto e = OpenEngine(path, c.generation);
    FakeOwner owner;
    e->m_pFrame = &owner;
    e->m_hNotifyWnd = rec.hwnd;
    int* list = e->ScanPages();
    EXPECT_EQ(list != nullptr, c.list);
    EXPECT_EQ(e->m_pTdefArray, list);
    // A refused file sends no progress messages and leaves the owner table, the list count,
    // CountRows and SeekDataPage all empty.
    if (!list) {
      EXPECT_TRUE(rec.msgs.empty());
      EXPECT_TRUE(e->m_vecPageOwner.empty());
      EXPECT_EQ(e->m_nTdefCount, 0);
      EXPECT_EQ(e->CountRows(1), 0u);
      EXPECT_FALSE(e->SeekDataPage(1, 1));
    } else {
      EXPECT_EQ(List(*e, list), std::vector<int>{1});
    }
    e->FreeBuffer(list);
  }
}

TEST(PageScan, ProgressMessages) {
  for (const char* f : {kJet3Plain, kJet4Plain}) {
    SCOPED_TRACE(f);
    Recorder rec;
    auto e = OpenEngine(Corpus(f));
    FakeOwner owner;
    e->m_pFrame = &owner;
    e->m_hNotifyWnd = rec.hwnd;
    int* list = e->ScanPages();
    ASSERT_NE(list, nullptr);
    const std::size_t count = e->m_nPageCount;
    // One SETRANGE, one SETPOS per page and one final SETPOS give count + 2 messages.
    ASSERT_EQ(rec.msgs.size(), count + 2);
    EXPECT_EQ(rec.msgs[0].msg, WM_PROGRESS_SETRANGE);
    EXPECT_EQ(rec.msgs[0].w, 0u);
    EXPECT_EQ(rec.msgs[0].l, LPARAM(count));
    // Jet 3 reports page n as position n + 1 and Jet 4 as n, so on Jet 3 the last per-page
    // position already equals count.
    const WPARAM shift = e->Generation() == 3 ? 1 : 0;
    for (std::size_t n = 0; n < count; ++n) {
      EXPECT_EQ(rec.msgs[n + 1].msg, WM_PROGRESS_SETPOS);
      EXPECT_EQ(rec.msgs[n + 1].w, n + shift);
      EXPECT_EQ(rec.msgs[n + 1].l, 0);
    }
    EXPECT_EQ(rec.msgs.back().msg, WM_PROGRESS_SETPOS);
    EXPECT_EQ(rec.msgs.back().w, count);
    e->FreeBuffer(list);
  }
}

// Stop before the scan, during the scan and during a walk.
TEST(PageScan, Stop) {
  for (const char* f : {kJet3Plain, kJet4Plain}) {
    SCOPED_TRACE(f);
    for (int stopAt : {0, 5}) {
      Recorder rec;
      auto e = OpenEngine(Corpus(f));
      FakeOwner owner;
      // With stopAt 0 the flag is set before the scan starts. With 5 the onMsg hook sets it when
      // position 5 is reported.
      owner.stop = stopAt == 0;
      e->m_pFrame = &owner;
      e->m_hNotifyWnd = rec.hwnd;
      rec.onMsg = [&](UINT m, WPARAM w) {
        if (m == WM_PROGRESS_SETPOS && int(w) == stopAt) owner.stop = true;
      };
      int* list = e->ScanPages();
      ASSERT_NE(list, nullptr);
      // The page whose progress set the flag is still read; the next is not.
      const std::size_t visited = stopAt == 0 ? 0 : std::size_t(stopAt) + (e->Generation() == 3 ? 0 : 1);
      EXPECT_EQ(e->m_vecPageOwner.size(), visited);
      // A final SETPOS of m_nPageCount is sent even after a stop, including a stop before the
      // scan.
      EXPECT_EQ(rec.msgs.back().msg, WM_PROGRESS_SETPOS);
      EXPECT_EQ(rec.msgs.back().w, e->m_nPageCount);
      auto full = Scan(Corpus(f));
      std::vector<int> want;
      // The stopped scan must list exactly the full scan's definition pages among the visited
      // ones.
      for (int t : List(*full->engine, full->list))
        if (std::size_t(t) < visited) want.push_back(t);
      EXPECT_EQ(List(*e, list), want);
      owner.stop = true;
      // A set stop flag makes FindNextDataPage give -1.
      EXPECT_EQ(e->FindNextDataPage(0, 1, 0), -1);
      e->FreeBuffer(list);
    }
    // Stop during a walk: the next seek fails.
    auto s = Scan(Corpus(f));
    ASSERT_TRUE(s->engine->SeekDataPage(2, 1));
    s->owner.stop = true;
    EXPECT_FALSE(s->engine->SeekDataPage(2, 2));
    EXPECT_EQ(s->engine->m_nCurPage, -1);
    EXPECT_EQ(s->engine->CountRows(2), 0u);
  }
}

// A table with data pages 7, 9 and 12, a table without data pages, and a row
// count that would run past the page.
TEST(PageScan, DataPageWalk) {
  TempDir tmp;
  for (int gen : {3, 4}) {
    SCOPED_TRACE(gen);
    // Definitions are at 3, 5 and 14. Table 3 owns data pages 7, 9 and 12, with 5, 6 and 7 rows.
    // Page 8 is owned by 99, which is no definition page, and page 13 by 14 with 0xFFFF rows. Page
    // 15 has an owner whose low 32 bits differ from 3 only in the top bit.
    Bytes file = MakeFile(gen, 16,
                          {{3, 2, 0, 0}, {5, 2, 0, 0}, {7, 1, 3, 5}, {8, 1, 99, 4}, {9, 1, 3, 6}, {12, 1, 3, 7},
                           {13, 1, 14, 0xFFFF}, {14, 2, 0, 0}, {15, 1, 0x80000003u, 1}});
    std::string path = tmp.File("walk.mdb");
    WriteAll(path, file);
    auto s = Scan(path, gen);
    MdbParent& e = *s->engine;
    EXPECT_EQ(List(e, s->list), (std::vector<int>{3, 5, 14}));

    struct Step {
      int table;
      std::int64_t n;
      bool ok;
      int page;
      int rows;
    };
    // Table 999 at n = 3 still gives page 12 because n > 1 continues m_nCurTable. The clamp gives
    // (2048 - 10) / 2 = 1019 rows on Jet 3 and (4096 - 14) / 2 = 2041 on Jet 4.
    const Step steps[] = {
        {3, 1, true, 7, 5}, {3, 2, true, 9, 6}, {999, 3, true, 12, 7},  // n > 1 walks m_nCurTable
        {3, 4, false, -1, -1}, {3, 1, true, 7, 5},                      // n = 1 starts again
        {5, 1, false, -1, -1},                                          // no data pages
        {14, 1, true, 13, (gen == 3 ? 2048 - 10 : 4096 - 14) / 2},      // row count clamped
    };
    for (const Step& st : steps) {
      SCOPED_TRACE(testing::Message() << "table " << st.table << " n " << st.n);
      EXPECT_EQ(e.SeekDataPage(st.table, st.n), st.ok);
      EXPECT_EQ(e.m_nCurPage, st.page);
      if (st.ok) {
        EXPECT_EQ(e.m_nPageRows, st.rows);
        EXPECT_EQ(e.m_pPageBuf[0], 1);
      }
    }
    // 5 + 6 + 7 = 18. Counting leaves m_nCurTable at 3 and m_nCurPage at -1.
    EXPECT_EQ(e.CountRows(3), 18u);
    EXPECT_EQ(e.m_nCurTable, 3);
    EXPECT_EQ(e.m_nCurPage, -1);
    EXPECT_EQ(e.CountRows(5), 0u);
    // Page 8's owner is counted even though 99 names no definition page.
    EXPECT_EQ(e.CountRows(99), 4u);
    // Only the low 32 bits of the table count.
    EXPECT_EQ(e.CountRows((std::int64_t(7) << 32) | 3), 18u);
    // 0x80000003 is compared in full and matches only page 15, not table 3.
    EXPECT_EQ(e.CountRows(std::int64_t(0x80000003u)), 1u);

    struct Find {
      int table, first, prev, want;
    };
    // With first = 1, prev is ignored and the search starts at page 1. With first = 0 it starts
    // after prev: -1 acts as a start, while -5 and INT_MAX give -1. Table 0 matches zero pages
    // such as page 1, and nothing follows page 15 of the 16.
    for (Find fd : {Find{3, 1, 100, 7}, Find{3, 0, 7, 9}, Find{3, 0, 12, -1}, Find{3, 0, -1, 7},
                    Find{3, 0, -5, -1}, Find{3, 0, INT_MAX, -1}, Find{0, 1, 0, 1}, Find{0, 0, 15, -1}}) {
      EXPECT_EQ(e.FindNextDataPage(fd.table, fd.first, fd.prev), fd.want)
          << fd.table << " " << fd.first << " " << fd.prev;
    }
    // Page 0 and page 17, past the 16 pages, give 0; page 9 gives its stored 6.
    EXPECT_EQ(e.GetPageRowCount(0), 0);
    EXPECT_EQ(e.GetPageRowCount(9), 6);
    EXPECT_EQ(e.GetPageRowCount(17), 0);
  }
}

TEST(PageScan, MoreDefinitionPagesThanRoom) {
  TempDir tmp;
  for (int gen : {3, 4}) {
    std::vector<PageSpec> specs;
    // Eight definition pages in a 9-page file; only 9 / 2 = 4 fit in the list.
    for (int p = 1; p < 9; ++p) specs.push_back({p, 2, 0, 0});
    Bytes file = MakeFile(gen, 9, specs);
    std::string path = tmp.File("many.mdb");
    WriteAll(path, file);
    auto s = Scan(path, gen);
    EXPECT_EQ(List(*s->engine, s->list), (std::vector<int>{1, 2, 3, 4})) << gen;
  }
}

// Damaged copies: the scan and every walk finish and stay inside their buffers;
// pages that were not touched keep their class.
TEST(PageScan, DamagedCopies) {
  TempDir tmp;
  std::mt19937 rng(11);
  const char* files[] = {kJet3Plain, kJet4Plain, "jet3/jackcessencrypt-db97-enc.mdb",
                         "jet4/jackcessencrypt-db-enc.mdb", "jet4/jackcess-testV2010.accdb"};
  for (const char* f : files) {
    Bytes orig = ReadAll(Corpus(f));
    auto ref = Scan(Corpus(f));
    const std::vector<int> refList = List(*ref->engine, ref->list);
    const std::size_t s = std::size_t(ref->engine->PageSize());
    int dataPage = 0;
    // The first page owned by table 2 is a data page of that table, the one the kRandomData damage
    // overwrites.
    for (std::size_t p = 1; p < ref->engine->m_vecPageOwner.size() && !dataPage; ++p)
      if (ref->engine->m_vecPageOwner[p] == 2) dataPage = int(p);
    ASSERT_GT(dataPage, 0) << f;

    enum Kind { kTruncated, kZeroedTdef, kShifted, kRandomData, kRandomAll };
    for (Kind k : {kTruncated, kZeroedTdef, kShifted, kRandomData, kRandomAll}) {
      SCOPED_TRACE(testing::Message() << f << " damage " << int(k));
      Bytes file = orig;
      std::size_t prefix = 0;
      switch (k) {
        // Keeps half the whole pages plus half a page: 100 pages of s bytes become 50 pages and s
        // / 2 bytes.
        case kTruncated: file.resize(s * (orig.size() / s / 2) + s / 2); break;
        case kZeroedTdef: std::fill_n(file.begin() + std::ptrdiff_t(2 * s), s, 0); break;
        case kShifted: {
          prefix = 100;
          file.assign(orig.size() + prefix, 0xC3);
          std::copy(orig.begin(), orig.end(), file.begin() + 100);
          break;
        }
        case kRandomData:
          for (std::size_t i = 0; i < s; ++i) file[std::size_t(dataPage) * s + i] = BYTE(rng());
          break;
        case kRandomAll:
          // Everything after page 0 is random, so the header stays intact.
          for (std::size_t i = s; i < file.size(); ++i) file[i] = BYTE(rng());
          break;
      }
      std::string path = tmp.File("damaged.mdb");
      WriteAll(path, file);
      auto d = Scan(path, ref->engine->Generation());
      MdbParent& e = *d->engine;
      std::vector<int> list = List(e, d->list);
      // The list can hold no more than half the page count.
      ASSERT_LE(list.size(), e.m_nPageCount / 2);
      for (int t : list) {
        std::uint64_t rows = e.CountRows(t);
        // Each page's row count is clamped below s / 2, which bounds any table's total.
        EXPECT_LE(rows, e.m_nPageCount * std::uint64_t(s / 2));
      }
      // Every page number from -1 to one past the end must return without touching memory outside
      // the buffers.
      for (int p = -1; p <= int(e.m_nPageCount) + 1; ++p) e.GetPageRowCount(p);

      switch (k) {
        case kTruncated: {
          // the definitions in the kept whole pages are all found
          std::vector<int> kept;
          for (int t : refList)
            if (std::uint64_t(t) < e.m_nPageCount) kept.push_back(t);
          EXPECT_EQ(list, kept);
          // The half page left at the end is still readable as page m_nPageCount.
          EXPECT_TRUE(e.ReadPage(int(e.m_nPageCount)));  // the half page at the end
          break;
        }
        case kZeroedTdef: {
          std::vector<int> want = refList;
          want.erase(std::remove(want.begin(), want.end(), 2), want.end());
          EXPECT_EQ(list, want);
          // Zeroing the definition page removes it from the list but not from the owner entries of
          // its data pages.
          EXPECT_EQ(e.CountRows(2), ref->engine->CountRows(2));  // its data pages still name it
          break;
        }
        case kShifted:
          // Jet 4 keeps the 100-byte base. Jet 3 drops it at its first read. The list is compared
          // only where the pages need no decoding.
          if (e.Generation() == 4) {
            EXPECT_EQ(e.m_nPageBase, 100);
            if (!ref->engine->PageDecodingOn()) {
              EXPECT_EQ(list, refList);
            }
          } else {
            EXPECT_EQ(e.m_nPageBase, 0);
          }
          break;
        case kRandomData:
          for (std::size_t p = 0; p < e.m_vecPageOwner.size(); ++p)
            if (int(p) != dataPage) {
              EXPECT_EQ(e.m_vecPageOwner[p], ref->engine->m_vecPageOwner[p]) << p;
            }
          break;
        case kRandomAll: break;
      }
    }
  }
}

// A file cut short while the engine has it open: the walk ends at the new end.
TEST(PageScan, FileShrinksDuringWalk) {
  TempDir tmp;
  for (const char* f : {kJet3Plain, kJet4Plain}) {
    SCOPED_TRACE(f);
    std::string path = tmp.File("shrink.mdb");
    WriteAll(path, ReadAll(Corpus(f)));
    auto s = Scan(path);
    MdbParent& e = *s->engine;
    // a table with at least two data pages
    int table = 0;
    std::vector<int> pages;
    for (int t : List(e, s->list)) {
      pages.clear();
      for (std::int64_t n = 1; e.SeekDataPage(t, n); ++n) pages.push_back(e.m_nCurPage);
      if (pages.size() >= 2) {
        table = t;
        break;
      }
    }
    ASSERT_NE(table, 0);
    // `cut` is the table's second data page, so the file is cut just after it.
    const int cut = pages[1];
    ASSERT_TRUE(e.SeekDataPage(table, 1));
    ASSERT_TRUE(e.SeekDataPage(table, 2));  // page `cut` is the page read last
    // Leaves `cut` whole pages plus 10 bytes, so page `cut` becomes the partial tail.
    std::filesystem::resize_file(path, std::uintmax_t(cut) * std::uintmax_t(e.PageSize()) + 10);
    EXPECT_FALSE(e.SeekDataPage(table, 3));
    // The failed seek takes up the new length: the page count drops to the whole pages left.
    EXPECT_EQ(e.m_nPageCount, std::uint64_t(cut));
    // The page read last is now the partial page at the end: 10 bytes are left.
    std::memset(e.m_pPageBuf, 0x11, std::size_t(e.PageSize()));
    ASSERT_TRUE(e.ReadPage(cut));
    EXPECT_EQ(e.m_pPageBuf[10], e.Generation() == 3 ? 0x11 : 0x00);
  }
}

TEST(PageScan, NoOpenFile) {
  for (int gen : {3, 4}) {
    // An engine with no file open: the scan gives no list, and reads, seeks and counts all give
    // false or zero.
    auto e = MakeEngine(gen);
    EXPECT_EQ(e->ScanPages(), nullptr);
    EXPECT_EQ(e->m_nPageCount, 0u);
    EXPECT_FALSE(e->ReadPage(1));
    EXPECT_FALSE(e->SeekDataPage(2, 1));
    EXPECT_EQ(e->CountRows(2), 0u);
    EXPECT_EQ(e->GetPageRowCount(1), 0);
  }
}
