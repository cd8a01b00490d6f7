// The engine when the memory runs out in the middle of a read: here, the
// read of the catalog's property blocks (which columns are required), failed
// at each of its allocations in turn. The read gives up, the engine is as it
// was before (the caller's walk, its index records), and a read after it is
// made in full: no later Save goes without the required columns.
//
// This executable replaces operator new so that a chosen allocation of the
// test's thread fails; no other test runs with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/engine/page_test_util.h"

namespace {

thread_local long t_failIn = -1;  // allocations before the one that fails; -1: none fails
thread_local long t_counted = 0;

void* Allocate(std::size_t n) {
  ++t_counted;
  if (t_failIn >= 0 && t_failIn-- == 0) throw std::bad_alloc();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const char* const kFile = "jet4/jackcess-fixedTextTestV2000.mdb";

// An engine of the file with its pages scanned, and its tables' definition pages.
struct Scanned {
  std::unique_ptr<MdbParent> e = pagetest::OpenEngine(pagetest::Corpus(kFile));
  pagetest::FakeOwner owner;
  std::vector<int> tables;
  Scanned() {
    e->m_pFrame = &owner;
    int* list = e->ScanPages();
    for (int i = 0; list && i < e->m_nTdefCount; ++i) tables.push_back(list[i]);
    e->FreeBuffer(list);
  }
  ~Scanned() { e->m_pFrame = nullptr; }
  // The columns of all tables that the engine holds as required.
  int RequiredColumns() {
    int required = 0;
    for (int page : tables) {
      if (!e->LoadTableDef(page)) continue;
      for (int c = 0; c < e->LoadedColumnCount(); ++c) required += e->ColumnRequired(c) ? 1 : 0;
    }
    return required;
  }
  // A walk of the table with the most data pages, standing on its second
  // page (or its first); its table.
  int StandInAWalk() {
    int best = 0;
    std::int64_t most = 0;
    for (int page : tables) {
      std::int64_t n = 0;
      while (n <= std::int64_t(e->m_nPageCount) && e->SeekDataPage(page, n + 1)) ++n;
      if (n > most) {
        most = n;
        best = page;
      }
    }
    for (std::int64_t n = 1; n <= std::min<std::int64_t>(most, 2); ++n) EXPECT_TRUE(e->SeekDataPage(best, n));
    return best;
  }
};

struct WalkState {
  std::int64_t table;
  int page;
  WORD rows;
  BYTE loadIndexes;
  std::size_t indexes;
  bool operator==(const WalkState& o) const {
    return table == o.table && page == o.page && rows == o.rows && loadIndexes == o.loadIndexes &&
           indexes == o.indexes;
  }
};

void PrintTo(const WalkState& s, std::ostream* os) {
  *os << "table " << s.table << ", page " << s.page << ", rows " << s.rows << ", index reading "
      << int(s.loadIndexes) << ", " << s.indexes << " index records";
}

WalkState StateOf(const MdbParent& e) {
  return WalkState{e.m_nCurTable, e.m_nCurPage, e.m_nPageRows, e.m_bLoadIndexes, e.m_vecIndexes.size()};
}

}  // namespace

// Each allocation of the catalog read fails in turn, in the middle of a walk
// with index reading on: the walk stands where it stood, the index records
// and their switch are as before, and the next read (the next Save's) finds
// every required column that a read without a failure finds.
TEST(OutOfMemory, ACatalogReadCutShortLeavesNothingBehindAndIsMadeAgain) {
  int whole = 0;
  long allocations = 0;
  {
    Scanned s;
    s.StandInAWalk();
    t_counted = 0;
    s.e->ReadCatalogProperties();
    allocations = t_counted;
    whole = s.RequiredColumns();
  }
  ASSERT_EQ(whole, 10);  // as the peer's schema has NOT NULL
  ASSERT_GT(allocations, 10);

  int thrown = 0;
  for (long k = 0; k < allocations; ++k) {
    SCOPED_TRACE(k);
    Scanned s;
    const int table = s.StandInAWalk();
    s.e->m_bLoadIndexes = 1;
    s.e->m_vecIndexes.resize(2);
    const WalkState before = StateOf(*s.e);
    ASSERT_EQ(before.table, table);
    t_failIn = k;
    try {
      s.e->ReadCatalogProperties();
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
    t_failIn = -1;
    EXPECT_EQ(StateOf(*s.e), before);
    // The walk goes on from its page.
    if (before.page > 0) {
      EXPECT_TRUE(s.e->SeekDataPage(table, 2));
      EXPECT_GT(s.e->m_nCurPage, before.page);
    }
    s.e->m_bLoadIndexes = 0;
    s.e->ReadCatalogProperties();
    EXPECT_EQ(s.RequiredColumns(), whole);
  }
  EXPECT_GT(thrown, 0);
}
