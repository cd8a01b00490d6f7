// Row splitting for both row layouts.
//
// A row lies between a start and an end offset of the current data page; it is
// split into one FieldSlot per column of the loaded table. Every position taken
// from the row (column count, null bitmap, variable-offset entries, value
// bytes) is tested against the page before it is read: a failed test either
// refuses the row (null) or leaves the affected columns without data. Values are
// copied out of the page buffer, which every later page read overwrites.
//
// A row moved to another page (an overflow row) is split where its pointer row
// stands, from the page it was moved to; the moved copy itself is then passed
// by (null), so that a walk meets every row once. A pointer is followed one
// hop only, within the data pages of the same table, to a row flagged as moved.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/mdb_parent.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace {

WORD GetU16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

// B = (C - 1) / 8 + 1, truncating toward zero: 0 columns still give one byte.
std::int64_t BitmapBytes(std::int64_t columns) { return (columns - 1) / 8 + 1; }

void MarkAbsent(FieldSlot& slot) {
  slot.m_pData = nullptr;
  slot.m_nLength = 0;
  slot.m_nOffset = 0;
  slot.m_bNull = 1;
}

constexpr BYTE kTypeYesNo = 1;

// The row gives the value (its null flag is clear), but its bytes cannot be
// found or read.
void MarkUnreadable(FieldSlot& slot) {
  if (!slot.m_bNull) slot.m_bUnreadable = 1;
}

// Every value the row gives is unreadable (none of them has its bytes yet):
// a Yes/No value is its null flag and stays.
FieldSlot* MarkUnreadable(FieldSlot* slots, const MdbParent::SplitFacts* facts, int listed) {
  for (int i = 0; i < listed; ++i)
    if (facts[i].type != kTypeYesNo) MarkUnreadable(slots[i]);
  return slots;
}

// Where a row lies in a data page, by its row-offset entry and the one before
// it, and whether the entry flags it deleted.
// REQUIRES: entry `row` lies inside the page (row <= 1018 Jet 3, 2039 Jet 4).
using RowSpan = MdbParent::RowPlace;
RowSpan LocateRow(bool jet3, const BYTE* page, int row) {
  const int tableAt = jet3 ? 10 : 14;
  RowSpan r{};
  r.entry = GetU16(page + tableAt + 2 * row);
  const std::int64_t before = row > 0 ? GetU16(page + tableAt + 2 * (row - 1)) : 0;
  if (jet3) {
    r.deleted = r.entry > 2047;
    r.start = r.deleted ? (r.entry & 0x07FF) : r.entry;
    if (row == 0) {
      r.end = 2047;
    } else {
      r.end = (before & 0x1FFF) - 1;
      if (r.end > 2047) r.end &= 0x07FF;
    }
  } else {
    r.deleted = (r.entry & 0x4000) != 0;
    r.start = (r.deleted || r.entry > 4096) ? (r.entry & 0x0FFF) : r.entry;
    if (row == 0) {
      r.end = 4095;
    } else {
      r.end = before - 1;
      if ((r.end & 0x4000) || r.end > 4096) r.end &= 0x0FFF;
    }
  }
  return r;
}

// Overflow rows. A row that grows too big for its page is written to another
// data page of the table; its old place keeps a 4-byte pointer (the row number,
// then the 3-byte page number) under an entry flagged 0x4000 alone, and the
// moved row's entry is flagged 0x8000 alone so that a plain walk passes it by.
// A deleted row carries both bits. Both generations store them so.
constexpr std::int64_t kFlagBits = 0xC000;
constexpr std::int64_t kPointerFlag = 0x4000;
constexpr std::int64_t kMovedFlag = 0x8000;

// The entry carries exactly `flag` of the two flag bits, and the rest of it is
// an offset inside the page.
bool Flagged(std::int64_t entry, std::int64_t flag, int pageSize) {
  return (entry & kFlagBits) == flag && (entry & 0x3FFF) < pageSize;
}

std::int64_t RowKey(int page, int row) { return std::int64_t(page) << 16 | row; }

// At most this many overflow rows per table are followed (a damaged page may
// flag every entry); beyond it rows are split where they stand.
constexpr std::size_t kMaxOverflowRows = std::size_t(1) << 20;

// The value stored under `key` in a list sorted by key.
bool Lookup(const std::vector<std::pair<std::int64_t, std::int64_t>>& list, std::int64_t key, std::int64_t* value) {
  auto it = std::lower_bound(list.begin(), list.end(), key,
                             [](const std::pair<std::int64_t, std::int64_t>& e, std::int64_t k) { return e.first < k; });
  if (it == list.end() || it->first != key) return false;
  if (value) *value = it->second;
  return true;
}

// Rows of the data page, as far as its row-offset table lies inside the page.
int RowsInPage(bool jet3, const BYTE* page, int pageSize) {
  const int at = jet3 ? 8 : 12;
  const int count = GetU16(page + at);
  const int fits = (pageSize - (at + 2)) / 2;
  return count < fits ? count : fits;
}

// The row lies between the page's row-offset table and its end.
bool InsideRowArea(const RowSpan& r, bool jet3, int rows, int pageSize) {
  const std::int64_t tableEnd = (jet3 ? 10 : 14) + 2 * std::int64_t(rows);
  return r.start >= tableEnd && r.start <= r.end && r.end < pageSize;
}

}  // namespace

bool MdbParent::LocateRowAt(int row, RowPlace* place) {
  if (row < 0) return false;
  // A walk splits the rows of one page in turn: the page is read again only
  // when something has read another page since (a memo, an OLE value) or the
  // page buffer does not hold it for another reason.
  if (!PageBufferHolds(m_nCurPage) && !ReadPage(m_nCurPage)) return false;
  const bool jet3 = m_nGeneration == 3;
  // The row's entry must lie wholly inside the page.
  if (jet3 ? (2 * std::int64_t(row) + 12 > 2048) : (2 * std::int64_t(row) + 16 >= 4096)) return false;
  *place = LocateRow(jet3, m_pPageBuf, row);
  return true;
}

FieldSlot* MdbParent::CrackRowAt(int row) {
  m_eNoRow = NoRow::kNoRow;
  m_bNoRowDeleted = false;
  m_bSplitRanOut = false;
  RowSpan span;
  if (!LocateRowAt(row, &span)) return nullptr;
  const auto unreadable = [&] {
    // The row is there, but no split takes it apart; a lack of memory is
    // no fault of the file and goes to the caller as such.
    if (m_bSplitRanOut) {
      m_bSplitRanOut = false;
      throw std::bad_alloc();
    }
    m_eNoRow = NoRow::kUnreadable;
    m_bNoRowDeleted = span.deleted || IsLeftoverPage(m_nCurPage);
    return nullptr;
  };

  // An overflow row is given at its pointer row's place; its moved copy, met
  // later in the walk, is then passed by.
  bool pageLoaded = true;
  if (Flagged(span.entry, kPointerFlag, m_nPageSize) || Flagged(span.entry, kMovedFlag, m_nPageSize)) {
    pageLoaded = false;  // building the map reads other pages
    if (PrepareOverflowMap() != 0) {
      const std::int64_t key = RowKey(m_nCurPage, row);
      std::int64_t target;
      if (Lookup(m_overflow.byPointer, key, &target)) {
        FieldSlot* moved = CrackRowOnPage(int(target >> 16), int(target & 0xFFFF));
        if (!moved) return unreadable();
        if (IsLeftoverPage(m_nCurPage)) moved[0].m_bDeleted = 1;
        return moved;
      }
      if (Lookup(m_overflow.byTarget, key, nullptr)) return nullptr;
    }
  }

  // A slot whose end lies before its start holds no bytes: no row (a deleted
  // row's entry may point at the start of the live row before it).
  if (span.end < span.start) return nullptr;
  // The page buffer holds the current page, read above: the split need not
  // read it again.
  m_bSplitPageLoaded = pageLoaded;
  FieldSlot* slots = CrackRow(span.start, span.end);
  m_bSplitPageLoaded = false;
  if (!slots) return unreadable();
  // A row of a leftover page (usage_map) is a deleted row wherever it is read.
  if (span.deleted || IsLeftoverPage(m_nCurPage)) slots[0].m_bDeleted = 1;
  return slots;
}

bool MdbParent::IsMovedRowCopy(int row) {
  RowSpan span;
  if (!LocateRowAt(row, &span)) return false;
  if (!Flagged(span.entry, kMovedFlag, m_nPageSize) || PrepareOverflowMap() == 0) return false;
  return Lookup(m_overflow.byTarget, RowKey(m_nCurPage, row), nullptr);
}

bool MdbParent::HoldsNoRow(int row) {
  RowSpan span;
  if (!LocateRowAt(row, &span)) return false;
  if (span.end < span.start) return true;
  return IsMovedRowCopy(row);
}

int MdbParent::PrepareOverflowMap() {
  if (m_nCurPage < 1 || std::size_t(m_nCurPage) >= m_vecPageOwner.size()) return 0;
  const int table = m_vecPageOwner[std::size_t(m_nCurPage)];
  if (table <= 0) return 0;
  if (m_overflow.key == KeyFor(table)) return table;

  m_overflow = OverflowMap{};
  m_overflow.key = KeyFor(table);
  const bool jet3 = m_nGeneration == 3;
  const int S = m_nPageSize;
  // Only pages the walk of this table visits: owned by it in the owner table
  // and inside the page count.
  const std::size_t limit = std::size_t(std::min<std::uint64_t>(
      std::min<std::uint64_t>(m_vecPageOwner.size(), m_nPageCount), std::uint64_t(INT_MAX)));
  auto ownedDataPage = [&](std::int64_t page) {
    return page >= 1 && std::uint64_t(page) < limit && m_vecPageOwner[std::size_t(page)] == table &&
           ReadPage(int(page)) && m_pPageBuf[0] == 1;
  };

  struct Pointer {
    int row;
    std::int64_t targetPage;
    int targetRow;
  };
  std::vector<Pointer> onPage;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;  // (pointer, moved row), in walk order
  try {
    for (std::size_t p = 1; p < limit && pairs.size() < kMaxOverflowRows; ++p) {
      if (StopRequested()) {  // the walk ends too; a later one builds the map anew
        m_overflow = OverflowMap{};
        ReadPage(m_nCurPage);
        return 0;
      }
      if (!ownedDataPage(std::int64_t(p))) continue;
      // The pointer rows of the page: a row number and a 3-byte page number in
      // the first four bytes of a row whose entry carries the pointer flag alone.
      onPage.clear();
      const int rows = RowsInPage(jet3, m_pPageBuf, S);
      for (int i = 0; i < rows; ++i) {
        const RowSpan span = LocateRow(jet3, m_pPageBuf, i);
        if (!Flagged(span.entry, kPointerFlag, S) || !InsideRowArea(span, jet3, rows, S) || span.end - span.start + 1 < 4)
          continue;
        const BYTE* b = m_pPageBuf + span.start;
        onPage.push_back({i, std::int64_t(b[1]) | std::int64_t(b[2]) << 8 | std::int64_t(b[3]) << 16, b[0]});
      }
      // A pointer is followed when it leads to a row of a data page of the
      // table (this one included) whose entry carries the moved flag alone:
      // never to a deleted row, never on to a further pointer.
      // A leftover page's pointer leads only to a leftover page's row, and a
      // page of the table's own only to its own: a pointer of a dropped table
      // never takes a row of the live one.
      const bool leftover = IsLeftoverPage(int(p));
      for (const Pointer& ptr : onPage) {
        if (pairs.size() >= kMaxOverflowRows || !ownedDataPage(ptr.targetPage)) continue;
        if (IsLeftoverPage(int(ptr.targetPage)) != leftover) continue;
        const int targetRows = RowsInPage(jet3, m_pPageBuf, S);
        if (ptr.targetRow >= targetRows) continue;
        const RowSpan span = LocateRow(jet3, m_pPageBuf, ptr.targetRow);
        if (!Flagged(span.entry, kMovedFlag, S) || !InsideRowArea(span, jet3, targetRows, S)) continue;
        pairs.emplace_back(RowKey(int(p), ptr.row), RowKey(int(ptr.targetPage), ptr.targetRow));
      }
    }
    // Of several pointers to one moved row the first in walk order takes it.
    m_overflow.byTarget.reserve(pairs.size());
    for (const auto& pr : pairs) m_overflow.byTarget.emplace_back(pr.second, pr.first);
    std::sort(m_overflow.byTarget.begin(), m_overflow.byTarget.end());
    m_overflow.byTarget.erase(std::unique(m_overflow.byTarget.begin(), m_overflow.byTarget.end(),
                                          [](const auto& x, const auto& y) { return x.first == y.first; }),
                              m_overflow.byTarget.end());
    m_overflow.byPointer.reserve(m_overflow.byTarget.size());
    for (const auto& t : m_overflow.byTarget) m_overflow.byPointer.emplace_back(t.second, t.first);
    std::sort(m_overflow.byPointer.begin(), m_overflow.byPointer.end());
  } catch (const std::bad_alloc&) {
    // No memory for the map: rows are then split where they stand, as without it.
    m_overflow.byPointer.clear();
    m_overflow.byTarget.clear();
  }
  ReadPage(m_nCurPage);
  return table;
}

FieldSlot* MdbParent::CrackRowOnPage(int page, int row) {
  const int current = m_nCurPage;
  FieldSlot* slots = nullptr;
  m_nCurPage = page;
  if (ReadPage(page)) {
    const RowSpan span = LocateRow(m_nGeneration == 3, m_pPageBuf, row);
    if (Flagged(span.entry, kMovedFlag, m_nPageSize)) {
      m_bSplitPageLoaded = true;
      slots = CrackRow(span.start, span.end);
      m_bSplitPageLoaded = false;
    }
  }
  m_nCurPage = current;
  ReadPage(current);
  if (slots) slots[0].m_nPage = page;
  return slots;
}

// ---- blocks of split rows ----

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ROW_BLOCKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROW_BLOCKS_ASAN 1
#endif
#endif

#ifdef ROW_BLOCKS_ASAN
void Poison(const void* p, std::size_t n) { __asan_poison_memory_region(p, n); }
void Unpoison(const void* p, std::size_t n) { __asan_unpoison_memory_region(p, n); }
#else
void Poison(const void*, std::size_t) {}
void Unpoison(const void*, std::size_t) {}
#endif

constexpr std::size_t kSmallest = 32;

}  // namespace

RowBlocks::~RowBlocks() {
#ifdef ROW_BLOCKS_ASAN
  // A block never handed back is a leak, as a malloc block would be.
  if (m_inUse != 0) {
    std::fprintf(stderr, "RowBlocks: %zu row blocks not handed back\n", m_inUse);
    std::abort();
  }
#endif
  for (const Slab& slab : m_slabs) {
    Unpoison(reinterpret_cast<void*>(slab.base), kSlabBytes);
    std::free(reinterpret_cast<void*>(slab.base));
  }
}

void* RowBlocks::Get(std::size_t bytes) {
  if (bytes == 0 || bytes > kLargest) return nullptr;
  // The class: the smallest power of two from 32 on that holds `bytes`.
  const int c = bytes <= kSmallest ? 0 : 64 - __builtin_clzll(std::uint64_t(bytes - 1)) - 5;
  const std::size_t size = kSmallest << c;
  BYTE* p = static_cast<BYTE*>(m_free[c]);
  if (p) {
    Unpoison(p, sizeof(void*));
    std::memcpy(&m_free[c], p, sizeof(void*));
    Poison(p, size);
  } else {
    if (m_next[c] == m_end[c]) {
      void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
      if (!slab) return nullptr;
      const Slab entry{reinterpret_cast<std::uintptr_t>(slab), c};
      try {
        m_slabs.insert(std::lower_bound(m_slabs.begin(), m_slabs.end(), entry,
                                        [](const Slab& a, const Slab& b) { return a.base < b.base; }),
                       entry);
      } catch (const std::bad_alloc&) {
        std::free(slab);
        return nullptr;
      }
      Poison(slab, kSlabBytes);
      m_next[c] = static_cast<BYTE*>(slab);
      m_end[c] = m_next[c] + kSlabBytes;
    }
    p = m_next[c];
    m_next[c] += size;
  }
  Unpoison(p, bytes);
  ++m_inUse;
  return p;
}

bool RowBlocks::Put(void* p) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t base = at & ~std::uintptr_t(kSlabBytes - 1);
  // A handful of slabs is usual: looked through in turn; more by halving.
  const Slab* it = nullptr;
  if (m_slabs.size() <= 8) {
    for (const Slab& slab : m_slabs)
      if (slab.base == base) it = &slab;
  } else {
    auto found = std::lower_bound(m_slabs.begin(), m_slabs.end(), base,
                                  [](const Slab& a, std::uintptr_t b) { return a.base < b; });
    if (found != m_slabs.end() && found->base == base) it = &*found;
  }
  if (!it) return false;
  const std::size_t size = kSmallest << it->sizeClass;
  // Only the start of a block is ever handed out.
  if (((at - base) & (size - 1)) != 0) return true;
#ifdef ROW_BLOCKS_ASAN
  if (__asan_address_is_poisoned(p)) {
    std::fprintf(stderr, "RowBlocks: block %p handed back twice\n", p);
    std::abort();
  }
#endif
  Unpoison(p, sizeof(void*));
  std::memcpy(p, &m_free[it->sizeClass], sizeof(void*));
  Poison(p, size);
  m_free[it->sizeClass] = p;
  --m_inUse;
  return true;
}

FieldSlot* MdbParent::NewSlots(int n) {
  const std::size_t bytes = sizeof(FieldSlot) * std::size_t(n);
  void* p = m_rowBlocks.Get(bytes);
  if (!p) p = MdbAlloc(bytes);
  if (p) std::memset(p, 0, bytes);
  else m_bSplitRanOut = true;
  return static_cast<FieldSlot*>(p);
}

BYTE* MdbParent::CopyValue(const BYTE* src, std::int64_t n, int extra) {
  const std::size_t bytes = std::size_t(n + extra);
  BYTE* p = static_cast<BYTE*>(m_rowBlocks.Get(bytes));
  if (!p) p = static_cast<BYTE*>(MdbAlloc(bytes));
  if (p) {
    std::memcpy(p, src, std::size_t(n));
    std::memset(p + n, 0, std::size_t(extra));
  }
  return p;
}

FieldSlot* MdbParent::CrackRow(std::int64_t rowStart, std::int64_t rowEnd) {
  const bool pageLoaded = std::exchange(m_bSplitPageLoaded, false);
  return m_nGeneration == 3 ? CrackRowJet3(rowStart, rowEnd, pageLoaded) : CrackRowJet4(rowStart, rowEnd, pageLoaded);
}

namespace {

// Gathers the facts of the first `listed` columns; gives whether the fixed
// columns come in column-number order (each fixed rank is then its place
// among the fixed columns of the list).
template <class Record>
bool GatherFacts(const std::vector<Record>& columns, int listed, std::vector<MdbParent::SplitFacts>& out) {
  bool ordered = true;
  WORD rank = 0;
  int lastNumber = -1;
  for (int i = 0; i < listed; ++i) {
    const auto& d = columns[std::size_t(i)].m_desc;
    out[std::size_t(i)] = {d.m_nType, d.m_nFlags, d.m_nColumnNumber, d.m_nVarColumnNumber, d.m_nFixedOffset,
                           d.m_nLength, 0};
    if (!(d.m_nFlags & 0x01)) continue;
    out[std::size_t(i)].fixedRank = rank++;
    ordered = ordered && int(d.m_nColumnNumber) > lastNumber;
    lastNumber = d.m_nColumnNumber;
  }
  return ordered;
}

// Whether a row that stores C columns holds the variable-column count (and
// the offset table before it). A table without variable columns writes
// neither: the byte before the null bitmap is then the last byte of the fixed
// area. Nor does a row written before the table gained its first variable
// column: such a row stores only fixed columns, all numbered below every
// variable column (a column added later takes the next number), so a row of
// at most that many columns is taken for one. (A row of no columns at all is
// none of them: it keeps its count.)
bool RowHasVariableCount(const MdbParent::SplitFacts* facts, int listed, std::int64_t C) {
  int lowestVariable = INT_MAX;
  for (int i = 0; i < listed; ++i)
    if (!(facts[i].flags & 0x01)) lowestVariable = std::min(lowestVariable, int(facts[i].number));
  if (lowestVariable == INT_MAX) return false;
  std::int64_t fixedBelow = 0;
  for (int i = 0; i < listed; ++i)
    if ((facts[i].flags & 0x01) && int(facts[i].number) < lowestVariable) ++fixedBelow;
  return C == 0 || C > fixedBelow;
}

}  // namespace

const MdbParent::SplitFacts* MdbParent::LoadSplitFacts(int listed) {
  // REQUIRES: 0 <= listed <= the size of the column list.
  if (m_vecSplitFacts.size() < std::size_t(listed)) m_vecSplitFacts.resize(std::size_t(listed));
  const bool ordered = m_nGeneration == 3 ? GatherFacts(m_vecJet3Columns, listed, m_vecSplitFacts)
                                          : GatherFacts(m_vecJet4Columns, listed, m_vecSplitFacts);
  if (!ordered) {
    // The list is in display order, and a column inserted between others
    // took the next column number: rank the fixed columns by their numbers
    // (equal numbers in list order).
    m_vecFixedOrder.clear();
    for (int i = 0; i < listed; ++i)
      if (m_vecSplitFacts[std::size_t(i)].flags & 0x01) m_vecFixedOrder.push_back(i);
    std::stable_sort(m_vecFixedOrder.begin(), m_vecFixedOrder.end(), [this](int a, int b) {
      return m_vecSplitFacts[std::size_t(a)].number < m_vecSplitFacts[std::size_t(b)].number;
    });
    for (std::size_t r = 0; r < m_vecFixedOrder.size(); ++r)
      m_vecSplitFacts[std::size_t(m_vecFixedOrder[r])].fixedRank = WORD(r);
  }
  return m_vecSplitFacts.data();
}

// Jet 4 row: u16 column count at the start, fixed values at start + 2 + fixed
// offset, u16 variable-offset entries (relative to the start) counted back from
// before the u16 variable-column count, and the null bitmap at the end.
FieldSlot* MdbParent::CrackRowJet4(std::int64_t start, std::int64_t end, bool pageLoaded) {
  constexpr std::int64_t S = 4096;
  const int n = m_jet4Header.ColumnCount();
  if (n == 0 || n > 255) return nullptr;
  // The header count may exceed the column list (a load that failed half way);
  // columns without a record stay absent.
  const int listed = std::min(int(m_vecJet4Columns.size()), n);
  // The descriptor fields, read once per row (before the slots are taken: a
  // work list that cannot grow leaves nothing behind).
  const SplitFacts* facts = LoadSplitFacts(listed);
  FieldSlot* slots = NewSlots(n);
  if (!slots) return nullptr;
  for (int i = 0; i < listed; ++i) slots[i].m_bFixed = facts[i].flags & 0x01;
  if (start < 0 || start > S - 2) {
    FreeBuffer(slots);
    return nullptr;
  }
  if (!pageLoaded && !ReadPage(m_nCurPage)) {
    FreeBuffer(slots);
    return nullptr;
  }
  const BYTE* page = m_pPageBuf;
  const std::int64_t C = GetU16(page + start);
  const std::int64_t B = BitmapBytes(C);
  const std::int64_t M = end - B + 1;

  for (int i = 0; i < n; ++i) {
    slots[i].m_nColumn = WORD(i);
    slots[i].m_bNull = 1;
  }
  if (M >= 1 && M <= S) {
    for (int i = 0; i < listed; ++i) {
      const WORD num = facts[i].number;
      const std::int64_t at = M + num / 8;
      slots[i].m_bNull = (at < S && (page[at] >> (num % 8)) & 1) ? 0 : 1;
    }
  }

  for (int i = 0; i < listed; ++i)
    if (facts[i].flags & 0x01) slots[i].m_nLength = facts[i].length;

  std::int64_t V = 0;
  std::int64_t tableAt = end - B - 1;  // where the offset table (or the count) begins
  std::int64_t fixedLimit = M;         // where the fixed area must end: the bitmap, or the offset table
  if (RowHasVariableCount(facts, listed, C)) {
    // Without the variable-offset table no value of the row can be found.
    const std::int64_t countAt = end - B - 1;
    if (countAt < 1 || countAt > S - 1) return MarkUnreadable(slots, facts, listed);
    V = page[countAt];
    const std::int64_t eodAt = end - B - 2 * V - 3;
    if (eodAt < 1 || eodAt > S) return MarkUnreadable(slots, facts, listed);
    tableAt = eodAt;
    fixedLimit = eodAt;
  }

  // Fixed columns, read whatever their null bit says. The row holds the
  // first C - V of them in column-number order: a column added after it was
  // written took the next number, wherever it stands in the list, and is
  // absent from it.
  std::int64_t fixedEnd = start + 2;  // where the row's fixed area ends
  for (int i = 0; i < listed; ++i) {
    const SplitFacts& f = facts[i];
    if (!(f.flags & 0x01)) continue;
    FieldSlot& slot = slots[i];
    if (f.fixedRank >= C - V) {
      MarkAbsent(slot);
      continue;
    }
    slot.m_nLength = f.length;
    slot.m_nOffset = int(start + f.fixedOffset);
    const std::int64_t from = std::int64_t(slot.m_nOffset) + 2;
    if (f.length == 0 || f.type == kTypeYesNo) continue;
    // A value that would not lie inside its own row (a damaged descriptor)
    // is none, and does not move the end of the fixed area, which places
    // the other values.
    if (from + f.length > fixedLimit) {
      MarkUnreadable(slot);
      continue;
    }
    fixedEnd = std::max(fixedEnd, from + f.length);
    // A value that would run past the page keeps its length but gets no data.
    if (from + f.length <= S)
      slot.m_pData = CopyValue(page + from, f.length, 2);
    else
      MarkUnreadable(slot);
  }

  // Variable columns, located by their variable-column numbers; those the row
  // has no entry for (a number of V or more) are absent from it.
  for (int i = 0; i < listed; ++i) {
    const SplitFacts& f = facts[i];
    if (f.flags & 0x01) continue;
    FieldSlot& slot = slots[i];
    const std::int64_t h = f.varNumber;
    if (h >= V) {
      MarkAbsent(slot);
      continue;
    }
    const std::int64_t Q = end - B - 3 - 2 * h;
    // Both u16 entries (at Q and Q - 2) must lie wholly inside the page.
    if (Q - 2 < 0 || Q + 2 > S) {
      MarkUnreadable(slot);
      continue;
    }
    const std::int64_t s = GetU16(page + Q);
    const std::int64_t e = GetU16(page + Q - 2);
    const std::int64_t length = e - s;
    const std::int64_t offset = start + s;
    slot.m_nOffset = int(offset);
    slot.m_nLength = int(length);
    if (length == 0) continue;  // an empty value
    // An end before the start, a length no page holds, or a value that does
    // not lie inside its own row, between the fixed area and the offset
    // table: entries of a damaged row.
    if (length < 0 || length >= S) {
      slot.m_nLength = 0;
      MarkUnreadable(slot);
    } else if (offset >= fixedEnd && offset + length <= tableAt && offset + length < S) {
      slot.m_pData = CopyValue(page + offset, length, 2);
    } else {
      MarkUnreadable(slot);
    }
  }
  return slots;
}

// Jet 3 row: byte column count at the start, fixed values at start + 1 + fixed
// offset, byte variable-offset entries within 256-byte blocks (with one jump
// byte per block boundary the data crosses), the byte variable-column count and
// the null bitmap at the end.
FieldSlot* MdbParent::CrackRowJet3(std::int64_t start, std::int64_t end, bool pageLoaded) {
  constexpr std::int64_t S = 2048;
  if (start == S || start < 0) return nullptr;
  if (start > S) start %= S;
  const int n = m_jet3Header.ColumnCount();
  if (n == 0 || n > 255) return nullptr;
  const int listed = std::min(int(m_vecJet3Columns.size()), n);
  const SplitFacts* facts = LoadSplitFacts(listed);
  FieldSlot* slots = NewSlots(n);
  if (!slots) return nullptr;
  for (int i = 0; i < listed; ++i) slots[i].m_bFixed = facts[i].flags & 0x01;
  auto refuse = [&]() -> FieldSlot* {
    FreeBuffer(slots);
    return nullptr;
  };
  if (!pageLoaded && !ReadPage(m_nCurPage)) return refuse();
  const BYTE* page = m_pPageBuf;
  const std::int64_t C = page[start];
  if (C == 0) return refuse();

  for (int i = 0; i < n; ++i) {
    slots[i].m_nColumn = WORD(i);
    if (i >= listed) {
      MarkAbsent(slots[i]);
      continue;
    }
    if (facts[i].flags & 0x01) slots[i].m_nLength = facts[i].length;
  }

  const std::int64_t B = BitmapBytes(C);
  const std::int64_t M = end - B + 1;
  const std::int64_t countAt = end - B;  // the variable-column count byte, where the row has one
  const bool counted = RowHasVariableCount(facts, listed, C);
  if (M < 0 || M > S || (counted && (countAt < 0 || countAt > S - 1))) return refuse();
  const std::int64_t V = counted ? page[countAt] : 0;
  for (int i = 0; i < listed; ++i) {
    const WORD num = facts[i].number;
    const std::int64_t byteIndex = num / 8;
    const std::int64_t at = M + byteIndex;
    const bool present = byteIndex < B && at < S && ((page[at] >> (num % 8)) & 1);
    slots[i].m_bNull = present ? 0 : 1;
  }
  if (counted && (end - B - 1 - V < 0 || end - B - 1 - V > S)) return refuse();

  // Fixed columns: the row holds the first C - V in column-number order (the
  // others were added after it was written), and its fixed area ends after
  // theirs; those whose null bit is set have values.
  std::int64_t F = 1;  // end of the row's fixed area, relative to the start
  // Where the fixed area must end at the latest: the bitmap, or below the
  // count byte and the offset table.
  const std::int64_t fixedLimit = counted ? end - B - 1 - V : M;
  for (int i = 0; i < listed; ++i) {
    const SplitFacts& f = facts[i];
    if (!(f.flags & 0x01)) continue;
    FieldSlot& slot = slots[i];
    if (f.fixedRank >= C - V) {
      MarkAbsent(slot);
      continue;
    }
    if (f.type == kTypeYesNo) continue;
    // A value that would not lie inside its own row (a damaged descriptor)
    // is none, and does not move the end of the fixed area, which places
    // the variable values.
    if (start + 1 + f.fixedOffset + std::int64_t(f.length) > fixedLimit) {
      MarkUnreadable(slot);
      continue;
    }
    F += f.length;
    if (slot.m_bNull) continue;
    slot.m_nLength = f.length;
    slot.m_nOffset = int(start + 1 + f.fixedOffset);
    if (f.length == 0) continue;
    // A value that would run past the page keeps its length but gets no data.
    if (f.length < S && slot.m_nOffset + std::int64_t(f.length) <= S)
      slot.m_pData = CopyValue(page + slot.m_nOffset, f.length, 1);
    else
      MarkUnreadable(slot);
  }

  // A row without the count has no variable values either.
  if (!counted) {
    for (int i = 0; i < listed; ++i)
      if (!(facts[i].flags & 0x01)) MarkAbsent(slots[i]);
    return slots;
  }

  // The variable data starts in the 256-byte block where the fixed area
  // ends; its entries hold the low byte of each position in the row.
  const std::int64_t dataStart = F >= 256 ? start + F - (F % 256) : start;
  // One jump byte lies between the offset table and the count for each
  // 256-byte boundary at or below the end of the variable data (entry V).
  // That end lies below the jump bytes themselves, so the count is the one
  // that agrees with itself: the smallest J whose data end, the row's tail
  // less J bytes, has at most J boundaries below it.
  const std::int64_t tail = end - start - B - 1 - V;  // the data's end, plus J
  std::int64_t J = 0;
  while (J < S && (tail - J) / 256 > J) ++J;

  // The offset table, entry 0 just below the jump bytes; a position outside
  // the page leaves the entries from there on unknown.
  auto inPage = [](std::int64_t at) { return at >= 0 && at < S; };
  const std::int64_t T = end - B - 1 - J;
  const bool found = inPage(T);
  std::int64_t cur = found ? page[T] : 0;
  // Where each variable value starts, relative to the data's start: each
  // starts where the one before it ended, and the entries hold the low byte
  // of each position, so a length is a difference of entries modulo 256.
  // Entry V is the end of the last value.
  std::int64_t known = 0;  // entries read
  std::int64_t varStarts[256];  // V is a byte
  if (found) {
    varStarts[0] = cur;
    known = 1;
    for (std::int64_t k = 1; k <= V && inPage(T - k); ++k, ++known) {
      cur += (page[T - k] - cur) & 0xFF;
      varStarts[k] = cur;
    }
  }

  // Variable columns, located by their variable-column numbers; those the row
  // has no entry for (a number of V or more) are absent from it.
  for (int i = 0; i < listed; ++i) {
    const SplitFacts& f = facts[i];
    if (f.flags & 0x01) continue;
    FieldSlot& slot = slots[i];
    const std::int64_t h = f.varNumber;
    if (h >= V) {
      MarkAbsent(slot);
      continue;
    }
    if (h + 1 >= known) {
      MarkUnreadable(slot);
      continue;
    }
    const std::int64_t from = varStarts[h];
    const std::int64_t length = varStarts[h + 1] - from;
    if (length == 0) continue;  // an empty value
    const std::int64_t offset = dataStart + from;
    slot.m_nOffset = int(offset);
    slot.m_nLength = int(length);
    // The value lies inside its own row, between the fixed area and the
    // offset table (entry V is its lowest byte), or it is none.
    if (offset >= start + F && offset + length <= T - V && offset + length <= S)
      slot.m_pData = CopyValue(page + offset, length, 2);
    else
      MarkUnreadable(slot);
  }
  return slots;
}
