// Table usage maps: which of the pages the owner table gives a table are the
// table's own, and which are leftovers of a dropped table whose definition page
// the table took over.
//
// The owner table (page_scan) stays what decides which pages a walk visits: a
// damaged usage map must never lose rows. The map only marks the pages it does
// not list as leftovers, and only when it can be trusted:
//  - the definition's map pointer (row number and page number, at 35 in Jet 3
//    and 55 in Jet 4) names a row of a data page of the file;
//  - the row is a map of one of the two kinds: kind 0 holds a first page number
//    and a bitmap (bit i: that page + i); kind 1 holds a list of page numbers of
//    map pages (type 5), each with a bitmap behind a 4-byte header, map page i
//    covering pages from i x (S - 4) x 8 on;
//  - every page it lists is one the owner table gives this table, and it lists
//    at least one (a map zeroed by damage lists none).
// Anything else leaves every owned page the table's, as without a map.
//
// A map that lists pages the owner table does not give the table is not used
// so, but it may itself be sound and the pages damaged: a page wiped to
// zeros, or written over with another table's page, whose rows are lost.
// Where such pages are no more than the table's own pages it lists, and it
// lists none past the file, they are named (UnreadPages); a map damaged
// itself, which names pages at random, mostly names others, and names none.
//
// What holds: every number read from the file is tested before use; the bit
// loops are bounded by the map row and map page sizes, the pages they name by
// the page count; the page buffer holds after a read what it held before.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/mdb_parent.h"

namespace {

std::uint32_t U32(const BYTE* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
WORD U16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

constexpr BYTE kMapInline = 0;     // first page and bitmap in the row
constexpr BYTE kMapPageList = 1;   // page numbers of map pages
constexpr BYTE kMapPageType = 5;
constexpr int kMapPageHeader = 4;

// Keeps the page buffer's bytes and puts them back when it goes. The buffer
// then holds bytes of no page the reader's records name: `holdsLast` (the
// record that the buffer holds the page read last) is cleared, so a later
// split reads its page again rather than trust the record.
class PageBufferGuard {
public:
  PageBufferGuard(BYTE* buffer, int size, bool* holdsLast) : m_buffer(buffer), m_holdsLast(holdsLast) {
    if (m_buffer) m_saved.assign(m_buffer, m_buffer + size);
  }
  ~PageBufferGuard() {
    if (m_buffer && !m_saved.empty()) std::memcpy(m_buffer, m_saved.data(), m_saved.size());
    if (m_holdsLast) *m_holdsLast = false;
  }
  PageBufferGuard(const PageBufferGuard&) = delete;
  PageBufferGuard& operator=(const PageBufferGuard&) = delete;

private:
  BYTE* m_buffer;
  bool* m_holdsLast;
  std::vector<BYTE> m_saved;
};

}  // namespace

bool MdbParent::ReadMapPage(int page) {
  if (!ReadPage(page)) return false;
  auto isMapPage = [&] { return m_pPageBuf[0] == kMapPageType && m_pPageBuf[1] == 1; };
  if (isMapPage()) return true;
  // ReadPage takes a decoded page for good only when it shows the type of a
  // data or definition page; an encoded map page is decoded here the same way,
  // with the two keys ReadPage tries.
  if (!PageDecodingOn() || (m_nPageBase != 0 && m_nGeneration == 4)) return false;
  DWORD k = DWORD(m_dbKey[0]) | DWORD(m_dbKey[1]) << 8 | DWORD(m_dbKey[2]) << 16 | DWORD(m_dbKey[3]) << 24;
  for (DWORD mask : {kPageKeyMask1, kPageKeyMask2}) {
    k ^= mask;
    try {
      FetchPageBytes(page, true);
    } catch (CException* e) {
      e->Delete();
      return false;
    } catch (const std::exception&) {
      return false;
    }
    const DWORD v = k ^ DWORD(page);
    const BYTE key[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    Rc4State state;
    Rc4SetKey(state, 4, key);
    Rc4Crypt(state, m_nPageSize, m_pPageBuf);
    if (isMapPage()) return true;
  }
  return false;
}

const MdbParent::UsageMap& MdbParent::PrepareUsageMap(int table) {
  if (m_usageMap.key == KeyFor(table)) return m_usageMap;
  m_usageMap = UsageMap{};
  m_usageMap.key = KeyFor(table);
  UsageMap& map = m_usageMap;
  const PageBufferGuard guard(m_pPageBuf, m_nPageSize, &m_bPageBufHoldsLast);
  const int S = m_nPageSize;
  const bool jet3 = m_nGeneration == 3;
  // Pages a map may name: inside the file and covered by the owner table.
  const std::uint64_t pages = std::min<std::uint64_t>(m_nPageCount, m_vecPageOwner.size());

  // The definition's pointer to the map row.
  if (table < 1 || std::uint64_t(table) >= m_nPageCount || !ReadPage(table) || m_pPageBuf[0] != 2) {
    map.state = UsageMapState::kNoDefinition;
    return map;
  }
  const BYTE* pointer = m_pPageBuf + (jet3 ? 35 : 55);
  const int mapRow = pointer[0];
  const std::uint32_t rowPage = U32(pointer) >> 8;
  if (rowPage < 1 || rowPage >= m_nPageCount || !ReadPage(int(rowPage)) || m_pPageBuf[0] != 1) {
    map.state = UsageMapState::kPointerOutside;
    return map;
  }

  // The row, by the page's row-offset table: flagged rows (deleted, moved or
  // pointers) are no map.
  const int countAt = jet3 ? 8 : 12;
  const int rows = std::min<int>(U16(m_pPageBuf + countAt), (S - countAt - 2) / 2);
  const int tableEnd = countAt + 2 + 2 * rows;
  std::vector<BYTE> row;
  if (mapRow < rows) {
    const WORD entry = U16(m_pPageBuf + countAt + 2 + 2 * mapRow);
    const int start = entry & 0x1FFF;
    const int end = mapRow == 0 ? S : U16(m_pPageBuf + countAt + 2 * mapRow) & 0x1FFF;
    if ((entry & 0xC000) == 0 && start >= tableEnd && start < end && end <= S)
      row.assign(m_pPageBuf + start, m_pPageBuf + end);
  }
  if (row.empty()) {
    map.state = UsageMapState::kNoMapRow;
    return map;
  }
  if (row.size() < 5 || (row[0] != kMapInline && row[0] != kMapPageList)) {
    map.state = UsageMapState::kNotAMap;
    return map;
  }

  try {
    map.listed.assign(std::size_t(pages / 64 + 1), 0);
  } catch (const std::bad_alloc&) {
    map.listed.clear();
    map.state = UsageMapState::kNotAMap;  // cannot be used: every owned page stays the table's
    return map;
  }
  std::uint64_t listedCount = 0;
  bool outside = false;     // a page past the file (or the owner table)
  std::vector<int> others;  // listed pages the owner table does not give the table
  // Takes the pages whose bits are set in `bits` (n bytes), the first bit
  // standing for page `first`. Each page is listed at most once (the bits of
  // a map cover each page once), so `others` never outgrows the page count.
  auto take = [&](const BYTE* bits, std::size_t n, std::uint64_t first) {
    for (std::size_t i = 0; i < n && !outside; ++i) {
      if (!bits[i]) continue;
      for (int b = 0; b < 8; ++b) {
        if (!(bits[i] >> b & 1)) continue;
        const std::uint64_t page = first + 8 * std::uint64_t(i) + std::uint64_t(b);
        if (page >= pages) {
          outside = true;
          return;
        }
        if (m_vecPageOwner[std::size_t(page)] != table) {
          others.push_back(int(page));
          continue;
        }
        map.listed[std::size_t(page / 64)] |= std::uint64_t(1) << (page % 64);
        ++listedCount;
      }
    }
  };

  try {
    if (row[0] == kMapInline) {
      take(row.data() + 5, row.size() - 5, U32(row.data() + 1));
    } else {
      const std::uint64_t perPage = std::uint64_t(S - kMapPageHeader) * 8;
      const std::size_t count = (row.size() - 1) / 4;
      for (std::size_t i = 0; i < count && !outside; ++i) {
        const std::uint32_t mapPage = U32(row.data() + 1 + 4 * i);
        if (mapPage == 0) continue;  // no page of this stretch is the table's
        if (mapPage >= m_nPageCount || !ReadMapPage(int(mapPage))) {
          map.listed.clear();
          map.state = UsageMapState::kMapPageBroken;
          return map;
        }
        take(m_pPageBuf + kMapPageHeader, std::size_t(S - kMapPageHeader), perPage * i);
      }
    }
  } catch (const std::bad_alloc&) {
    map.listed.clear();
    map.state = UsageMapState::kNotAMap;  // cannot be used: every owned page stays the table's
    return map;
  }
  if (outside || !others.empty() || listedCount == 0) {
    map.listed.clear();
    map.state = outside || !others.empty() ? UsageMapState::kListsForeignPage : UsageMapState::kListsNothing;
    // A sound map names the pages it lists that hold no rows of the table.
    if (!outside && listedCount > 0 && others.size() <= listedCount) map.unread = std::move(others);
    return map;
  }
  map.state = UsageMapState::kUsable;
  return map;
}

MdbParent::UsageMapState MdbParent::GetUsageMapState(int table) { return PrepareUsageMap(table).state; }

std::vector<MdbParent::UnreadPage> MdbParent::UnreadPages(int table) {
  std::vector<UnreadPage> out;
  const std::vector<int> pages = PrepareUsageMap(table).unread;
  if (pages.empty()) return out;
  const PageBufferGuard guard(m_pPageBuf, m_nPageSize, &m_bPageBufHoldsLast);
  out.reserve(pages.size());
  for (int page : pages) {
    UnreadPage u;
    u.page = page;
    const int owner = std::size_t(page) < m_vecPageOwner.size() ? m_vecPageOwner[std::size_t(page)] : 0;
    if (owner > 0) {
      u.holds = UnreadPage::Holds::kOtherTable;
      u.owner = owner;
    } else {
      // The bytes as the file holds them: a wiped page is zeros, encoded or not.
      bool whole = false;
      try {
        whole = FetchPageBytes(page, true);
      } catch (CException* e) {
        e->Delete();
      }
      if (whole && std::all_of(m_pPageBuf, m_pPageBuf + m_nPageSize, [](BYTE b) { return b == 0; }))
        u.holds = UnreadPage::Holds::kBlank;
    }
    out.push_back(u);
  }
  return out;
}

bool MdbParent::IsLeftoverPage(int page) {
  if (page < 1 || std::size_t(page) >= m_vecPageOwner.size() || std::uint64_t(page) >= m_nPageCount) return false;
  const int table = m_vecPageOwner[std::size_t(page)];
  if (table <= 0) return false;
  const UsageMap& map = PrepareUsageMap(table);
  if (map.state != UsageMapState::kUsable) return false;
  return !(map.listed[std::size_t(page) / 64] >> (std::size_t(page) % 64) & 1);
}
