// Row splitting for both row layouts.
//
// A row lies between a start and an end offset of the current data page; it is
// split into one FieldSlot per column of the loaded table. Every position taken
// from the row (column count, null bitmap, variable-offset entries, value
// bytes) is tested against the page before it is read: a failed test either
// refuses the row (null) or leaves the affected columns without data. Values are
// copied out of the page buffer, which every later page read overwrites.
#include <cstdlib>
#include <cstring>

#include "engine/mdb_parent.h"

namespace {

WORD GetU16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

// A zero-filled copy of n bytes with `extra` zero bytes behind them.
BYTE* CopyValue(const BYTE* src, std::int64_t n, int extra) {
  BYTE* p = static_cast<BYTE*>(MdbAllocZeroed(std::size_t(n + extra)));
  if (p) std::memcpy(p, src, std::size_t(n));
  return p;
}

// B = (C - 1) / 8 + 1, truncating toward zero: 0 columns still give one byte.
std::int64_t BitmapBytes(std::int64_t columns) { return (columns - 1) / 8 + 1; }

void MarkAbsent(FieldSlot& slot) {
  slot.m_pData = nullptr;
  slot.m_nLength = 0;
  slot.m_nOffset = 0;
  slot.m_bNull = 1;
}

constexpr BYTE kTypeYesNo = 1;

}  // namespace

FieldSlot* MdbParent::CrackRowAt(int row) {
  if (!ReadPage(m_nCurPage)) return nullptr;
  if (row < 0) return nullptr;
  const bool jet3 = m_nGeneration == 3;
  // The row's entry must lie wholly inside the page.
  if (jet3 ? (2 * std::int64_t(row) + 12 > 2048) : (2 * std::int64_t(row) + 16 >= 4096)) return nullptr;
  const int tableAt = jet3 ? 10 : 14;
  const std::int64_t entry = GetU16(m_pPageBuf + tableAt + 2 * row);
  const std::int64_t before = row > 0 ? GetU16(m_pPageBuf + tableAt + 2 * (row - 1)) : 0;

  bool deleted = false;
  std::int64_t start, end;
  if (jet3) {
    if (entry > 2047) {
      deleted = true;
      start = entry & 0x07FF;
    } else {
      start = entry;
    }
    if (row == 0) {
      end = 2047;
    } else {
      end = (before & 0x1FFF) - 1;
      if (end > 2047) end &= 0x07FF;
    }
  } else {
    if (entry & 0x4000) {
      deleted = true;
      start = entry & 0x0FFF;
    } else {
      start = entry > 4096 ? (entry & 0x0FFF) : entry;
    }
    if (row == 0) {
      end = 4095;
    } else {
      end = before - 1;
      if ((end & 0x4000) || end > 4096) end &= 0x0FFF;
    }
  }

  FieldSlot* slots = CrackRow(start, end);
  if (slots && deleted) slots[0].m_bDeleted = 1;
  return slots;
}

FieldSlot* MdbParent::CrackRow(std::int64_t rowStart, std::int64_t rowEnd) {
  return m_nGeneration == 3 ? CrackRowJet3(rowStart, rowEnd) : CrackRowJet4(rowStart, rowEnd);
}

// Jet 4 row: u16 column count at the start, fixed values at start + 2 + fixed
// offset, u16 variable-offset entries (relative to the start) counted back from
// before the u16 variable-column count, and the null bitmap at the end.
FieldSlot* MdbParent::CrackRowJet4(std::int64_t start, std::int64_t end) {
  constexpr std::int64_t S = 4096;
  const int n = LoadedColumnCount();
  if (n == 0 || n > 255) return nullptr;
  // The header count may exceed the column list (a load that failed half way);
  // columns without a record stay absent.
  const int listed = ColumnListSize() < n ? ColumnListSize() : n;
  FieldSlot* slots = static_cast<FieldSlot*>(MdbAllocZeroed(sizeof(FieldSlot) * std::size_t(n)));
  if (!slots) return nullptr;
  for (int i = 0; i < listed; ++i) slots[i].m_bFixed = GetColumnFacts(i).flags & 0x01;
  if (start < 0 || start > S - 2) {
    std::free(slots);
    return nullptr;
  }
  if (!ReadPage(m_nCurPage)) {
    std::free(slots);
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
      const WORD num = GetColumnFacts(i).number;
      const std::int64_t at = M + num / 8;
      slots[i].m_bNull = (at < S && (page[at] >> (num % 8)) & 1) ? 0 : 1;
    }
  }

  int varColumns = 0;
  for (int i = 0; i < listed; ++i) {
    ColumnFacts f = GetColumnFacts(i);
    if (f.flags & 0x01)
      slots[i].m_nLength = f.length;
    else
      ++varColumns;
  }

  std::int64_t V = 0;
  if (varColumns > 0) {
    const std::int64_t countAt = end - B - 1;
    if (countAt < 1 || countAt > S - 1) return slots;
    V = page[countAt];
    const std::int64_t eodAt = end - B - 2 * V - 3;
    if (eodAt < 1 || eodAt > S) return slots;
  }

  // Fixed columns, read whatever their null bit says; those beyond the row's
  // own count of fixed columns (C - V) are absent.
  std::int64_t k = 0;
  for (int i = 0; i < listed; ++i) {
    ColumnFacts f = GetColumnFacts(i);
    if (!(f.flags & 0x01)) continue;
    FieldSlot& slot = slots[i];
    if (k >= C - V) {
      MarkAbsent(slot);
    } else {
      slot.m_nLength = f.length;
      slot.m_nOffset = int(start + f.fixedOffset);
      const std::int64_t from = std::int64_t(slot.m_nOffset) + 2;
      // A value that would run past the page keeps its length but gets no data.
      if (f.length > 0 && f.type != kTypeYesNo && from + f.length <= S)
        slot.m_pData = CopyValue(page + from, f.length, 2);
    }
    ++k;
  }

  // Variable columns, located by their variable-column numbers.
  k = 0;
  for (int i = 0; i < listed; ++i) {
    ColumnFacts f = GetColumnFacts(i);
    if (f.flags & 0x01) continue;
    FieldSlot& slot = slots[i];
    const std::int64_t h = f.varNumber;
    if (h == 255) continue;
    const std::int64_t Q = end - B - 3 - 2 * h;
    // Both u16 entries (at Q and Q - 2) must lie wholly inside the page.
    if (Q - 2 < 0 || Q + 2 > S) continue;
    if (k >= V) {
      MarkAbsent(slot);
      ++k;
      continue;
    }
    const std::int64_t s = GetU16(page + Q);
    const std::int64_t e = GetU16(page + Q - 2);
    const std::int64_t length = e - s;
    const std::int64_t offset = start + s;
    slot.m_nOffset = int(offset);
    slot.m_nLength = int(length);
    if (length <= 0 || length >= S) {
      slot.m_nLength = 0;
    } else if (offset < S && offset + length < S) {
      slot.m_pData = CopyValue(page + offset, length, 2);
    }
    ++k;
  }
  return slots;
}

// Jet 3 row: byte column count at the start, fixed values at start + 1 + fixed
// offset, byte variable-offset entries within 256-byte blocks (with one jump
// byte per block boundary the data crosses), the byte variable-column count and
// the null bitmap at the end.
FieldSlot* MdbParent::CrackRowJet3(std::int64_t start, std::int64_t end) {
  constexpr std::int64_t S = 2048;
  if (start == S || start < 0) return nullptr;
  if (start > S) start %= S;
  const int n = LoadedColumnCount();
  if (n == 0 || n > 255) return nullptr;
  const int listed = ColumnListSize() < n ? ColumnListSize() : n;
  FieldSlot* slots = static_cast<FieldSlot*>(MdbAllocZeroed(sizeof(FieldSlot) * std::size_t(n)));
  if (!slots) return nullptr;
  for (int i = 0; i < listed; ++i) slots[i].m_bFixed = GetColumnFacts(i).flags & 0x01;
  auto refuse = [&]() -> FieldSlot* {
    std::free(slots);
    return nullptr;
  };
  if (!ReadPage(m_nCurPage)) return refuse();
  const BYTE* page = m_pPageBuf;
  const std::int64_t C = page[start];
  if (C == 0) return refuse();

  std::int64_t F = 1;  // end of the fixed area, relative to the start
  int varColumns = 0;
  for (int i = 0; i < n; ++i) {
    slots[i].m_nColumn = WORD(i);
    if (i >= listed) {
      MarkAbsent(slots[i]);
      continue;
    }
    ColumnFacts f = GetColumnFacts(i);
    if (f.flags & 0x01) {
      slots[i].m_nLength = f.length;
      if (f.type != kTypeYesNo) F += f.length;
    } else {
      ++varColumns;
    }
  }

  const std::int64_t B = BitmapBytes(C);
  const std::int64_t M = end - B + 1;
  const std::int64_t countAt = end - B;  // the variable-column count byte
  if (M < 0 || M > S || countAt < 0 || countAt > S - 1) return refuse();
  const std::int64_t V = page[countAt];
  for (int i = 0; i < listed; ++i) {
    const WORD num = GetColumnFacts(i).number;
    const std::int64_t byteIndex = num / 8;
    const std::int64_t at = M + byteIndex;
    const bool present = byteIndex < B && at < S && ((page[at] >> (num % 8)) & 1);
    slots[i].m_bNull = present ? 0 : 1;
  }
  if (end - B - 1 - V < 0 || end - B - 1 - V > S) return refuse();

  // Fixed columns whose null bit is set.
  for (int i = 0; i < listed; ++i) {
    ColumnFacts f = GetColumnFacts(i);
    if (!(f.flags & 0x01) || slots[i].m_bNull) continue;
    FieldSlot& slot = slots[i];
    slot.m_nLength = f.length;
    slot.m_nOffset = int(start + 1 + f.fixedOffset);
    // A value that would run past the page keeps its length but gets no data.
    if (f.length > 0 && f.length < S && f.type != kTypeYesNo && slot.m_nOffset + std::int64_t(f.length) <= S)
      slot.m_pData = CopyValue(page + slot.m_nOffset, f.length, 1);
  }

  // Blocks and jump count.
  std::int64_t J = 0, base = start, dataStart = start, G = 0;
  if (F >= 256) {
    J = 1;
    dataStart = base = start + F - (F % 256);
    if (end > start) G = (end - start) / 256;
  }
  while (base + 256 < end - B - 1 - V - J) {
    base += 256;
    J += 1;
  }
  if (base >= 256 && G != 0 && G != J) J = G;

  // The offset table; any position outside the page ends the split here.
  auto inPage = [](std::int64_t at) { return at >= 0 && at < S; };
  std::int64_t T = end - B - 1 - J;
  if (!inPage(T)) return slots;
  if (page[T] == 0xFF) {
    --T;
    if (!inPage(T)) return slots;
  }
  std::int64_t cur = page[T];
  if (cur == 0 && V > 0) {
    do {
      --T;
      if (!inPage(T)) return slots;
      cur = page[T];
    } while (cur == 0 || cur == 0xFF);
    if (dataStart != base) {
      --T;
      if (!inPage(T)) return slots;
      cur = page[T];
    }
  }

  // Variable columns in column-list order: each value starts where the one
  // before it ended; lengths are differences of entries modulo 256.
  std::int64_t k = 0;
  for (int i = 0; i < listed; ++i) {
    ColumnFacts f = GetColumnFacts(i);
    if (f.flags & 0x01) continue;
    ++k;
    FieldSlot& slot = slots[i];
    if (k > V) {
      MarkAbsent(slot);
      continue;
    }
    if (!inPage(T - k)) return slots;
    const std::int64_t next = page[T - k];
    const std::int64_t length = ((next - cur) % 256 + 256) % 256;
    if (length == 0) continue;
    const std::int64_t offset = dataStart + cur;
    slot.m_nOffset = int(offset);
    slot.m_nLength = int(length);
    if (offset + length <= S) slot.m_pData = CopyValue(page + offset, length, 2);
    cur += length;
  }
  return slots;
}
