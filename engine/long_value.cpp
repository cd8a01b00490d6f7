// Long values: memo and OLE chains.
//
// A Memo or OLE column keeps a 12-byte header in the row: u16 length, u16 flags
// (0x8000 inline, 0x4000 one long-value row, else a page chain), the row number
// r and the 24-bit page P of the long-value row. The value lies right after the
// header (inline), in row r of page P, or on a chain of rows whose first 4 bytes
// point to the next one (its row number, then its 24-bit page; page 0 ends the
// chain). The walks follow these pointers: the row of a later piece need not
// carry the first piece's row number nor start at a fixed page offset. For a
// chain the flags' low 14 bits hold bits 16..29 of the value's length.
//
// Every page number and row entry comes from a possibly damaged file: pages are
// read only through ReadPage (which refuses numbers outside the file), every
// copy is checked against the page and the destination buffer, and every chain
// walk ends after as many steps as the file has pages and at a row it has
// visited already (a row that points to itself included).
//
// A row is a long-value row only on a long-value page ("LVAL") whose
// row-offset table counts it (HoldsLvalRow): a row of a table's data page is
// no part of a long value, and an entry past the table's count lies in the
// page's free space or in its rows' bytes. Every reader takes a row's bytes
// from LocateLvalRow, which gives them only when they lie between the row's
// start and its end (the start of the row stored before it) inside the page:
// no reader takes a byte of a neighbouring row. A chain whose next pointer
// cannot be followed (it leaves the file, names a row its page does not have,
// ends inside its own pointer, or leads to a page that is no long-value page)
// ends there: the value keeps the part read so far, never a byte of another
// row, and is marked m_bCutShort when that part is shorter than its header
// declares. A chain whose first row cannot be read, or that gives no byte of
// the value, gives no value (m_bUnreadable).
//
// A chain is read no further than its value's declared length: an OLE buffer
// holds at most the first page's bytes before the value, the declared length
// and one page more, and a memo's text ends once the pieces read reach the
// declared length. A damaged chain that runs through the whole file thus costs
// no more memory than its value claims.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/mdb_parent.h"

namespace {

constexpr int kMemoType = 12;
constexpr int kInline = 0x8000;
constexpr int kOneRow = 0x4000;
constexpr std::uint64_t kOleChainLimit = 50000000;

struct LvalHeader {
  int length = 0;  // low 16 bits of the value's length
  int flags = 0;
  BYTE row = 0;
  int page = 0;
  // The whole length a chain's header declares: bits 16..29 lie in the low 14
  // bits of the flags (the two top bits are the inline and one-row marks).
  std::uint64_t Declared() const { return std::uint64_t(length) | std::uint64_t(flags & 0x3FFF) << 16; }
};

// Long-value rows (page and row number) visited by one chain walk: a set, as
// most chains are short and files large.
class VisitedRows {
public:
  bool Seen(int page, BYTE row) const { return m_seen.count(Key(page, row)) != 0; }
  void Mark(int page, BYTE row) { m_seen.insert(Key(page, row)); }

private:
  static std::int64_t Key(int page, BYTE row) { return std::int64_t(page) * 256 + row; }
  std::unordered_set<std::int64_t> m_seen;
};

}  // namespace

// ---- page helpers ----

WORD MdbParent::PageWord(int offset) const {
  if (!m_pPageBuf || offset < 0 || offset + 2 > m_nPageSize) return 0;
  return WORD(m_pPageBuf[offset] | (m_pPageBuf[offset + 1] << 8));
}

WORD MdbParent::LvalEntry(int r) const { return PageWord((m_nGeneration == 3 ? 10 : 14) + 2 * r); }

// A row ends where the row before it starts. Jet 4 offsets have 13 bits: an
// empty row at the very end of the page has the offset 4096 (0x1000).
int MdbParent::LvalRowEnd(int r) const {
  return r == 0 ? m_nPageSize : (LvalEntry(r - 1) & (m_nGeneration == 3 ? 0x0FFF : 0x1FFF));
}

int MdbParent::MaskLvalStart(int start) const {
  if (m_nGeneration == 3) {
    if (start & 0x4000) return start & 0x0FFF;
    if (start > 2048) return start & 0x07FF;
    return start;
  }
  return start > 4096 ? (start & 0x0FFF) : start;
}

// Whether the page buffer holds long-value row r: a long-value page ("LVAL";
// a table's data page holds no part of a long value) whose row-offset table
// counts r, with an entry that starts past that table.
bool MdbParent::HoldsLvalRow(int r) const {
  const BYTE* page = m_pPageBuf;
  if (!page || r < 0 || m_nPageSize < 16 || page[0] != 1 || std::memcmp(page + 4, "LVAL", 4) != 0) return false;
  const int countAt = m_nGeneration == 3 ? 8 : 12;
  const int count = page[countAt] | (page[countAt + 1] << 8);
  const int tableEnd = countAt + 2 + 2 * count;
  if (r >= count || tableEnd > m_nPageSize) return false;
  const int entry = LvalEntry(r);
  return entry != 0 && MaskLvalStart(entry) >= tableEnd;
}

bool MdbParent::LocateLvalRow(int r, int& start, int& end) const {
  if (!HoldsLvalRow(r)) return false;
  start = MaskLvalStart(LvalEntry(r));
  end = LvalRowEnd(r);
  return start < end && end <= m_nPageSize;
}

namespace {

// Reads the header at `offset` of the page buffer; false when it leaves the page.
bool ReadLvalHeader(const BYTE* page, int pageSize, int offset, LvalHeader& h) {
  if (!page || offset < 0 || offset + 12 > pageSize) return false;
  const BYTE* p = page + offset;
  h.length = p[0] | (p[1] << 8);
  h.flags = p[2] | (p[3] << 8);
  h.row = p[4];
  h.page = p[5] | (p[6] << 8) | (p[7] << 16);
  return true;
}

void SetNoData(MdbParent& e, FieldSlot& slot) {
  if (slot.m_pData) e.FreeBuffer(slot.m_pData);
  slot.m_pData = nullptr;
  slot.m_nLength = 0;
  slot.m_nOffset = 0;
}

}  // namespace

int MdbParent::GetLvalNextPage(int page) {
  if (!ReadPage(page)) return 0;
  const int at = m_nGeneration == 3 ? 13 : 21;
  return m_pPageBuf[at] | (m_pPageBuf[at + 1] << 8) | (m_pPageBuf[at + 2] << 16);
}

int MdbParent::NextLvalLink(int page, BYTE r, BYTE& nextRow) {
  nextRow = 0;
  int start, end;
  if (!ReadPage(page) || !LocateLvalRow(r, start, end) || end < start + 4) return 0;
  nextRow = m_pPageBuf[start];
  return m_pPageBuf[start + 1] | (m_pPageBuf[start + 2] << 8) | (m_pPageBuf[start + 3] << 16);
}

// ---- memo text ----

CString MdbParent::ReadLvalText(FieldSlot* row, int column, int lvalFlags, int page, BYTE rowNumber) {
  if (!row || column < 0) return CString();
  FieldSlot& slot = row[column];
  if (page < 0 || std::uint64_t(page) > m_nPageCount || !ReadPage(page)) return CString();
  int start, end;
  if (!LocateLvalRow(rowNumber, start, end)) return CString();
  const bool oneRowMemo = column < ColumnListSize() && ColumnType(column) == kMemoType && lvalFlags == kOneRow;
  const int h = oneRowMemo ? start : start + 4;
  const int length = (end - h) & 0xFFFF;
  if (std::uint64_t(page) * std::uint64_t(m_nPageSize) + std::uint64_t(h) + 4 >= m_nFileLength) return CString();
  slot.m_nLength = length;
  ReleaseSlotData(slot);
  if (length == 0 || length >= m_nPageSize) return CString();
  // The row must lie inside its page (its end entry comes from the file).
  if (h + length > m_nPageSize) return CString();
  BYTE* copy = static_cast<BYTE*>(MdbAllocZeroed(std::size_t(length) + (m_nGeneration == 3 ? 1 : 2)));
  if (!copy) return CString();
  std::memcpy(copy, m_pPageBuf + h, std::size_t(length));
  slot.m_pData = copy;
  return FormatText(row, column, page, 0);
}

CString MdbParent::ReadMemo(int column, FieldSlot* row, int page) {
  if (!row || column < 0) return CString();
  FieldSlot& slot = row[column];
  // The header gives a value, but none of its text can be read.
  auto unreadable = [&] {
    ReleaseSlotData(slot);
    slot.m_bUnreadable = 1;
    return CString();
  };
  slot.m_bCutShort = 0;
  if (!ReadPage(page)) return unreadable();
  LvalHeader h;
  if (!ReadLvalHeader(m_pPageBuf, m_nPageSize, slot.m_nOffset, h)) return unreadable();
  slot.m_nLength = h.length;
  // The row's header bytes are done with: from here on the slot holds the
  // value's bytes only where some were read.
  ReleaseSlotData(slot);

  if (h.page == 0 && h.flags == kInline) {
    const int at = slot.m_nOffset + 12;
    if (at + h.length > m_nPageSize) return unreadable();
    BYTE* copy = static_cast<BYTE*>(MdbAllocZeroed(std::size_t(h.length) + (m_nGeneration == 3 ? 1 : 2)));
    if (!copy) return unreadable();
    std::memcpy(copy, m_pPageBuf + at, std::size_t(h.length));
    slot.m_pData = copy;
    CString text = FormatText(row, column, page, 0);
    ReleaseSlotData(slot);
    return text;
  }
  const std::uint64_t declared = h.Declared();
  if (std::uint64_t(h.page) > m_nPageCount) return declared > 0 ? unreadable() : CString();
  if (h.flags == kOneRow) {
    CString text = ReadLvalText(row, column, h.flags, h.page, h.row);
    if (!slot.m_pData && declared > 0) slot.m_bUnreadable = 1;
    return text;
  }

  // A chain: each row's text after its pointer, joined in chain order, until
  // the pieces read reach the declared length.
  CString text;
  VisitedRows visited;
  std::uint64_t n = 0, bytesRead = 0;
  int p = h.page;
  BYTE r = h.row;
  while (p != 0) {
    visited.Mark(p, r);
    const CString piece = ReadLvalText(row, column, h.flags, p, r);
    if (slot.m_pData) bytesRead += std::uint64_t(slot.m_nLength);  // the row's bytes, when it had any
    text += piece;
    if (m_nGeneration == 3 ? text.IsEmpty() : piece.IsEmpty()) break;
    ReleaseSlotData(slot);
    if (bytesRead >= declared) break;  // the rest lies past the value
    ++n;
    BYTE nextRow;
    p = NextLvalLink(p, r, nextRow);
    r = nextRow;
    if (p == 0 || std::uint64_t(p) > m_nPageCount) break;
    // Two steps ahead: a pair of rows pointing at each other ends the chain.
    BYTE r1 = 0, r2 = 0;
    const int p1 = NextLvalLink(p, r, r1);
    const int q = p1 ? NextLvalLink(p1, r1, r2) : 0;
    if (q == p && r2 == r) break;
    if (m_nGeneration == 3 && q != 0 && visited.Seen(q, r2)) break;
    if (visited.Seen(p, r)) break;  // a loop of more rows
    if (n > m_nPageCount) break;
  }
  // No byte read: no value. Some, but fewer than the header declares: the
  // chain broke, and the text is the part read before the break.
  if (bytesRead == 0 && declared > 0) slot.m_bUnreadable = 1;
  if (bytesRead > 0 && bytesRead < declared) slot.m_bCutShort = 1;
  return text;
}

// ---- OLE values ----

void MdbParent::LoadLongBinary(int column, FieldSlot* row, int page) {
  if (!row || column < 0) return;
  FieldSlot& slot = row[column];
  slot.m_bCutShort = 0;
  LvalHeader h;
  if (!ReadPage(page) || !ReadLvalHeader(m_pPageBuf, m_nPageSize, slot.m_nOffset, h)) {
    SetNoData(*this, slot);
    slot.m_bUnreadable = 1;
    return;
  }
  if (h.length == 0) {
    SetNoData(*this, slot);
    return;
  }
  // From here on the header gives a value: a value not loaded is unreadable.
  auto unreadable = [&] {
    SetNoData(*this, slot);
    slot.m_bUnreadable = 1;
  };

  if (h.page == 0 && h.flags == kInline) {
    const int at = slot.m_nOffset + 12;
    if (at + h.length > m_nPageSize) {
      unreadable();
      return;
    }
    BYTE* copy = static_cast<BYTE*>(MdbAllocZeroed(std::size_t(h.length) + 1));
    if (!copy) {
      unreadable();
      return;
    }
    std::memcpy(copy, m_pPageBuf + at, std::size_t(h.length));
    ReleaseSlotData(slot);
    slot.m_pData = copy;
    slot.m_nLength = h.length;
    slot.m_nOffset = 0;
    return;
  }

  if (h.flags == kOneRow && (m_nGeneration == 3 || h.length <= 4082)) {
    int start, end;
    if (!ReadPage(h.page) || !LocateLvalRow(h.row, start, end)) {
      unreadable();
      return;
    }
    ReleaseSlotData(slot);
    // The value ends where its row ends (the bytes after it are the row
    // stored before it); Access 2000-2010 also ends it at the header's
    // length. A row shorter than that length holds the value's first part.
    const int rowLength = end - start;
    const int length = m_nGeneration == 4 ? std::min(h.length, rowLength) : rowLength;
    BYTE* copy = static_cast<BYTE*>(MdbAlloc(std::size_t(start + length)));
    if (!copy) {
      unreadable();
      return;
    }
    std::memcpy(copy, m_pPageBuf, std::size_t(start + length));
    slot.m_pData = copy;
    slot.m_nOffset = start;
    slot.m_nLength = start + length;
    if (rowLength < h.length) slot.m_bCutShort = 1;
    return;
  }

  // A chain: walk it once to size the buffer, then fill it. The buffer holds
  // at most the declared length, the first page's bytes before the value and
  // one page for the piece that crosses the declared end; a longer count
  // matters only to the Access 2000-2010 size limit, so the count goes no
  // further than what decides either.
  const std::uint64_t declared = h.Declared();
  const std::uint64_t cap = declared + 2 * std::uint64_t(m_nPageSize);
  const std::uint64_t countLimit = m_nGeneration == 4 ? kOleChainLimit : cap;
  std::uint64_t size = 8;
  {
    VisitedRows visited;
    std::uint64_t n = 0;
    int p = h.page;
    BYTE r = h.row;
    while (p != 0) {
      visited.Mark(p, r);
      BYTE nextRow;
      p = NextLvalLink(p, r, nextRow);
      r = nextRow;
      size += std::uint64_t(m_nPageSize);
      ++n;
      if (std::uint64_t(p) > m_nPageCount || n > m_nPageCount || visited.Seen(p, r) || size > countLimit) break;
    }
  }
  if (h.page == 0 || std::uint64_t(h.page) > m_nPageCount || (m_nGeneration == 4 && size > kOleChainLimit)) {
    unreadable();
    return;
  }
  const std::uint64_t bufferSize = std::min(size + 2 * std::uint64_t(m_nPageSize), cap);
  ReleaseSlotData(slot);
  BYTE* buffer = static_cast<BYTE*>(MdbAllocZeroed(std::size_t(bufferSize)));
  if (!buffer) {
    unreadable();
    return;
  }
  slot.m_pData = buffer;
  m_pLvWrite = buffer;
  m_pLvEnd = buffer + bufferSize;
  m_nLvWanted = declared;
  const int start = ReadLvalChain(row, column, h.flags, h.page, h.row);
  const std::uint64_t written = std::uint64_t(m_pLvWrite - buffer);
  m_pLvWrite = m_pLvEnd = nullptr;
  m_nLvWanted = 0;
  if (start < 0 || std::uint64_t(start) > written) {
    unreadable();
    return;
  }
  // The value ends after the last copied byte, or earlier where the header's
  // full length says it ends.
  std::uint64_t valueEnd = written;
  if (std::uint64_t(start) + declared < valueEnd) valueEnd = std::uint64_t(start) + declared;
  // Not one byte of the value read (the first row held only its pointer).
  if (valueEnd == std::uint64_t(start)) {
    unreadable();
    return;
  }
  slot.m_nOffset = start;
  slot.m_nLength = int(valueEnd);
  // The chain broke before the declared end: the bytes read are the value's
  // first part.
  if (valueEnd > std::uint64_t(start) && valueEnd - std::uint64_t(start) < declared) slot.m_bCutShort = 1;
}

int MdbParent::ReadLvalChain(FieldSlot* row, int column, int lvalFlags, int firstPage, BYTE rowNumber) {
  int start, end;
  if (!ReadPage(firstPage) || !LocateLvalRow(rowNumber, start, end)) return -1;
  // Chained rows begin with the 4-byte pointer to the next page.
  if (lvalFlags != kOneRow) start += 4;
  if (start > end) return -1;
  if (!m_pLvWrite || m_pLvEnd - m_pLvWrite < end) return -1;
  BYTE* const first = m_pLvWrite;
  std::memcpy(m_pLvWrite, m_pPageBuf, std::size_t(end));
  m_pLvWrite += end;
  // Enough once the bytes from the data's start reach the wanted length.
  auto enough = [&] {
    return m_nLvWanted != 0 && std::uint64_t(m_pLvWrite - first) >= std::uint64_t(start) + m_nLvWanted;
  };

  VisitedRows visited;
  visited.Mark(firstPage, rowNumber);
  std::uint64_t n = 0;
  int p = firstPage;
  BYTE r = rowNumber;
  while (!enough()) {
    BYTE nextRow;
    p = NextLvalLink(p, r, nextRow);
    r = nextRow;
    ++n;
    if (std::uint64_t(p) > m_nPageCount || n > m_nPageCount || p == 0 || visited.Seen(p, r)) break;
    visited.Mark(p, r);
    if (!AppendLvalPage(row, column, lvalFlags, p, r)) break;
  }
  return start;
}

bool MdbParent::AppendLvalPage(FieldSlot*, int, int, int page, BYTE rowNumber) {
  const std::uint64_t pageStart = std::uint64_t(page) * std::uint64_t(m_nPageSize) + std::uint64_t(m_nPageBase);
  if (page < 0 || pageStart + (m_nGeneration == 3 ? 13 : 21) >= m_nFileLength || !ReadPage(page)) return false;
  // A row that ends before its pointer does is no piece of the value: the
  // bytes after it belong to another row.
  int start, end;
  if (!LocateLvalRow(rowNumber, start, end) || end < start + 4) return false;
  if (pageStart + std::uint64_t(start) + 4 >= m_nFileLength) return false;
  const int length = end - start - 4;
  if (!m_pLvWrite || m_pLvEnd - m_pLvWrite < length) return false;
  std::memcpy(m_pLvWrite, m_pPageBuf + start + 4, std::size_t(length));
  m_pLvWrite += length;
  return true;
}
