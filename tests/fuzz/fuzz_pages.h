// The work of the in-memory fuzz target, shared with the replay test: a few
// pages given directly (no file, no page scan), so that a run takes
// microseconds and the fuzzer spends its time on the definition reader, the
// row splitter and the value formatter rather than on file reading.
//
// Input: byte 0 chooses the engine (even: Access 97, odd: Access 2000-2010);
// the rest is cut into pages of that engine's size (the last one completed
// with zeros), page 0 first. The owner table is made from the pages' own
// headers as the page scan makes it.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/engine/mem_pages.h"
#include "tests/fuzz/fuzz_engine.h"

namespace enginefuzz {

template <class Engine>
void RunPagesWith(const std::uint8_t* data, std::size_t size) {
  MemPages<Engine> e;
  const std::size_t S = std::size_t(e.PageSize());
  std::vector<std::vector<BYTE>> pages;
  for (std::size_t at = 0; at < size; at += S)
    pages.emplace_back(data + at, data + std::min(size, at + S));
  if (pages.size() < 2) return;
  e.SetPages(pages);
  Owner owner{BYTE(e.Generation())};
  e.m_pFrame = &owner;
  std::vector<int> tdefs;
  e.m_vecPageOwner.assign(pages.size(), 0);
  for (std::size_t n = 1; n < pages.size(); ++n) {
    const std::vector<BYTE>& p = e.Page(int(n));
    if (p[0] == 1) e.m_vecPageOwner[n] = int(p[4] | p[5] << 8 | p[6] << 16 | std::uint32_t(p[7]) << 24);
    if (p[0] == 2) tdefs.push_back(int(n));
  }
  e.m_bLoadIndexes = 1;
  for (int tdef : tdefs) {
    e.GetUsageMapState(tdef);  // read even for a table without rows
    if (!e.LoadTableDef(tdef)) continue;
    const int columns = e.LoadedColumnCount();
    for (int c = 0; c < columns && c < 300; ++c) e.GetColumnName(c);
    for (std::int64_t n = 1; e.SeekDataPage(tdef, n); ++n) {
      const int page = e.m_nCurPage;
      const int rows = e.m_nPageRows;
      for (int r = 0; r < rows; ++r) {
        e.IsMovedRowCopy(r);
        for (int mode : {0, 1, 2}) {
          FieldSlot* slots = e.CrackRowAt(r);
          if (!slots) break;
          volatile unsigned sink = TouchSlots(slots, columns);
          for (int c = 0; c < columns; ++c) e.FormatFieldValue(c, slots, page, mode);
          sink = sink + TouchSlots(slots, columns);
          (void)sink;
          ReleaseRow(e, slots, columns);
        }
      }
    }
  }
}

inline void RunPages(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  if (data[0] % 2 == 0)
    RunPagesWith<Mdb3_Info>(data + 1, size - 1);
  else
    RunPagesWith<Mdb_Info>(data + 1, size - 1);
}

}  // namespace enginefuzz
