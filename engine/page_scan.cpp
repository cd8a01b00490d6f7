// Page scan, page-owner table and the data-page walk.
//
// The scan reads every page once and remembers which table definition owns each
// data page (from the data page's own header) and where the table-definition
// pages are. The walk then visits the data pages of one table in file order from
// the owner table alone: a damaged usage map never hides a page. Which of those
// pages are leftovers of a dropped table is told by the table's usage map
// (usage_map), and only for their rows' deleted flag.
//
// What holds:
//  - Every loop is bounded by the page count and by the owner table's length;
//    page numbers are ints, so pages beyond INT_MAX are never visited.
//  - The list of table-definition pages never holds more entries than it has
//    room for, and that room is exactly what was allocated.
//  - The stop flag of the owner is polled before every page the scan reads and
//    before every owner entry the search examines.
//  - A data page's row count is clamped to the entries its row-offset table can
//    hold inside the page.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/mdb_parent.h"

namespace {

// Data-page header fields.
constexpr int kOwnerOffset = 4;
int RowCountOffset(int generation) { return generation == 3 ? 8 : 12; }

int ReadInt32(const BYTE* p) {
  std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  return int(v);
}

// An intact header: both leading bytes of an Access 97 header are 0, or the
// signature bytes "DB" at 17 and the first encoded header bytes at 24 are there.
bool HeaderIntact(const BYTE* h) {
  if (h[0] == 0 && h[20] == 0) return true;
  return h[17] == 0x44 && h[18] == 0x42 && h[24] == 0xB5 && h[25] == 0x6E;
}

}  // namespace

int* MdbParent::ScanPages() {
  const std::uint64_t size = std::uint64_t(m_nPageSize);
  DropPageCache();
  // A new scan makes a new owner table; the overflow-row map was made from the
  // old one (and perhaps from other bytes at the same path).
  m_overflow = OverflowMap{};
  m_usageMap = UsageMap{};
  m_nTdefCount = 0;
  m_vecPageOwner.clear();
  BYTE header[1024];
  std::memset(header, 0, sizeof header);
  try {
    m_dbFile.Seek(0, CFile::begin);
    m_nFileLength = m_dbFile.GetLength();
    m_nPageBase = int(m_nFileLength % size);
    m_nPageCount = m_nFileLength / size;
    m_dbFile.Read(header, sizeof header);
  } catch (CException* e) {
    e->Delete();
    m_nFileLength = 0;
    m_nPageCount = 0;
    m_nPageBase = 0;
  }
  if (HeaderIntact(header)) m_nPageBase = 0;

  // Room for C = pages / 2 entries; as the entries and their count are ints,
  // the room is capped where 4 x C would no longer fit in one.
  const std::uint64_t room64 = std::min<std::uint64_t>(m_nPageCount / 2, std::uint64_t(INT_MAX / 4));
  const int room = int(room64);
  int* list = room > 0 ? static_cast<int*>(MdbAllocZeroed(std::size_t(room) * sizeof(int))) : nullptr;
  if (!list) {
    m_pTdefArray = nullptr;
    return nullptr;
  }
  m_pTdefArray = list;

  const bool jet3 = m_nGeneration == 3;
  ::SendMessage(m_hNotifyWnd, WM_PROGRESS_SETRANGE, 0, LPARAM(std::uint32_t(m_nPageCount)));
  const std::uint64_t last = std::min<std::uint64_t>(m_nPageCount, std::uint64_t(INT_MAX));
  try {
    m_vecPageOwner.reserve(std::size_t(last));
  } catch (const std::bad_alloc&) {
    // grows page by page below, as far as memory allows
  }
  for (std::uint64_t n = 0; n < last; ++n) {
    if (StopRequested()) break;
    ::SendMessage(m_hNotifyWnd, WM_PROGRESS_SETPOS, WPARAM(jet3 ? n + 1 : n), 0);
    int owner = 0;
    if (n != 0 && ReadPage(int(n))) {
      const BYTE type = m_pPageBuf[0];
      if (type == 1) owner = ReadInt32(m_pPageBuf + kOwnerOffset);
      if (type == 2 && m_nTdefCount < room) list[m_nTdefCount++] = int(n);
    }
    try {
      m_vecPageOwner.push_back(owner);
    } catch (const std::bad_alloc&) {
      break;  // the owner table covers the pages visited so far
    }
  }
  ::SendMessage(m_hNotifyWnd, WM_PROGRESS_SETPOS, WPARAM(std::uint32_t(m_nPageCount)), 0);
  return list;
}

int MdbParent::FindNextDataPage(int tdefPage, int first, int previousPage) {
  std::int64_t i = first == 1 ? 1 : std::int64_t(previousPage) + 1;
  const std::int64_t end = std::int64_t(std::min<std::uint64_t>(
      std::min<std::uint64_t>(m_nPageCount, m_vecPageOwner.size()), std::uint64_t(INT_MAX)));
  for (; i >= 0 && i < end; ++i) {
    if (StopRequested()) return -1;
    if (m_vecPageOwner[std::size_t(i)] == tdefPage) return int(i);
  }
  return -1;
}

bool MdbParent::SeekDataPage(int tdefPage, std::int64_t n) {
  try {
    const std::uint64_t count = m_dbFile.GetLength() / std::uint64_t(m_nPageSize);
    if (count != m_nPageCount) DropPageCache();  // the file changed under us
    m_nPageCount = count;
  } catch (CException* e) {
    e->Delete();  // keep the count the scan found
  }
  const int prev = m_nCurPage < 0 ? 0 : m_nCurPage;
  m_nCurPage = 0;
  if (n == 1) m_nCurTable = tdefPage;
  const int page = FindNextDataPage(int(m_nCurTable), n == 1 ? 1 : 0, prev);
  m_nCurPage = page;
  if (page < 0 || std::uint64_t(page) > m_nPageCount) return false;
  // The table's usage map (which of its pages are leftovers) is read once, as
  // its walk starts: the walk's own page reads then follow undisturbed.
  if (n == 1) PrepareUsageMap(int(m_nCurTable));
  m_nPageRows = WORD(GetPageRowCount(page));
  return true;
}

int MdbParent::GetPageRowCount(int page) {
  if (!ReadPage(page)) return 0;
  const int at = RowCountOffset(m_nGeneration);
  const int count = int(m_pPageBuf[at]) | int(m_pPageBuf[at + 1]) << 8;
  // Entry i of the row-offset table lies at at + 2 + 2i; keep all inside the page.
  const int fits = (m_nPageSize - (at + 2)) / 2;
  return std::min(count, fits);
}

std::uint64_t MdbParent::CountRows(std::int64_t tdefPage) {
  const int table = int(std::uint32_t(std::uint64_t(tdefPage)));
  std::uint64_t total = 0;
  for (std::int64_t n = 1;; ++n) {
    if (!SeekDataPage(table, n)) break;
    total += m_nPageRows;
  }
  return total;
}
