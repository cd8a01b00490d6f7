// The work of the engine fuzz target, shared with the test that replays the
// inputs it found: one whole file, read by both engines (the settings dialog
// lets the user force either generation), through the page scan, every table
// load (with index reading), every row split and every value format in the
// display and the writer's mode. Nothing here may crash, hang or read outside a
// buffer, whatever the bytes are.
//
// The work per engine: the page scan, then for every table-definition page the
// load with index reading on, the row count, the data-page walk, every row split
// and every column formatted in the display (0), writer (1) and text-export (2)
// modes, every buffer released through FreeBuffer; then the catalog's property
// blocks and its built-in layout over page 2.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_owner.h"
#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

namespace enginefuzz {

class Owner : public EngineOwner {
public:
  explicit Owner(BYTE version) : m_version(version) {}
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return m_version; }
  int GetShowDeleted() const override { return 1; }

private:
  BYTE m_version;
};

inline void ReleaseRow(MdbParent& e, FieldSlot* slots, int columns) {
  if (!slots) return;
  for (int c = 0; c < columns; ++c) e.FreeBuffer(slots[c].m_pData);
  e.FreeBuffer(slots);
}

// Reads every byte a slot claims to hold: a slot with data holds at least
// m_nLength bytes (the writer and the text export copy that many). Under
// AddressSanitizer a claim beyond the buffer is reported here.
inline unsigned TouchSlots(const FieldSlot* slots, int columns) {
  unsigned sum = 0;
  for (int c = 0; slots && c < columns; ++c)
    for (int i = 0; slots[c].m_pData && i < slots[c].m_nLength; ++i) sum += slots[c].m_pData[i];
  return sum;
}

// A whole page read from the copy of the last read gives the bytes of a fresh
// read (the decoding included); a difference ends the run as a crash would.
inline void CheckPageCache(MdbParent& e) {
  const std::uint64_t S = std::uint64_t(e.PageSize());
  for (std::uint64_t p = 1; p <= e.m_nPageCount && p <= 64; ++p) {
    if (std::uint64_t(e.m_nPageBase) + (p + 1) * S > e.m_nFileLength) break;  // whole pages only
    e.m_bPageCacheOn = true;
    if (!e.ReadPage(int(p))) continue;
    const std::vector<BYTE> fresh(e.m_pPageBuf, e.m_pPageBuf + S);
    e.ReadPage(int(p));
    const std::vector<BYTE> cached(e.m_pPageBuf, e.m_pPageBuf + S);
    e.m_bPageCacheOn = false;
    e.ReadPage(int(p));
    const std::vector<BYTE> uncached(e.m_pPageBuf, e.m_pPageBuf + S);
    e.m_bPageCacheOn = true;
    if (fresh != cached || fresh != uncached) std::abort();
  }
}

// Reads the file at `path` with the engine of `generation` (3 or 4); `key` is
// the database key as the engine factory copies it from offset 62.
inline void RunEngine(const std::string& path, int generation, const BYTE key[4]) {
  std::unique_ptr<MdbParent> e;
  if (generation == 3)
    e = std::make_unique<Mdb3_Info>();
  else
    e = std::make_unique<Mdb_Info>();
  for (int i = 0; i < 4; ++i) e->m_dbKey[i] = key[i];
  if (!e->OpenDatabaseFile(CString::FromUtf8(path))) return;
  Owner owner{BYTE(generation)};
  e->m_pFrame = &owner;
  int* list = e->ScanPages();
  CheckPageCache(*e);
  std::vector<int> tdefs(list, list + (list && e->m_nTdefCount > 0 ? e->m_nTdefCount : 0));
  e->FreeBuffer(list);
  e->m_bLoadIndexes = 1;
  for (int tdef : tdefs) {
    e->GetUsageMapState(tdef);  // read even for a table without rows
    if (!e->LoadTableDef(tdef)) continue;
    e->CountRows(tdef);
    const int columns = e->LoadedColumnCount();
    // The column facts Save records.
    for (int c = 0; c < columns; ++c) {
      e->AccessTypeName(c);
      e->ColumnRequired(c);
    }
    for (std::int64_t n = 1; e->SeekDataPage(tdef, n); ++n) {
      const int rows = e->m_nPageRows;
      for (int r = 0; r < rows; ++r) {
        e->HoldsNoRow(r);
        for (int mode : {0, 1, 2}) {
          FieldSlot* slots = e->CrackRowAt(r);
          if (!slots) break;
          volatile unsigned sink = TouchSlots(slots, columns);
          for (int c = 0; c < columns; ++c) {
            MdbParent::SlotContent content;  // as the writer and the export take a value
            e->FormatValue(c, slots, mode, &content);
          }
          sink = sink + TouchSlots(slots, columns);  // what the writer keeps (mode 1)
          (void)sink;
          ReleaseRow(*e, slots, columns);
        }
      }
    }
  }
  // The property blocks of the catalog (required flags, calculated columns'
  // result types), as Save asks for them; loading a table with a calculated
  // column above has read them already.
  e->ReadCatalogProperties();
  // The catalog look-ups of page 2 and the long-value page links of every page.
  e->FindNameColumn(2);
  e->FindIdColumn(2);
  e->FindTypeColumn(2);
  e->FindFlagsColumn(2);
  for (std::uint64_t p = 1; p <= e->m_nPageCount && p < 4096; ++p) e->GetLvalNextPage(int(p));
  // The catalog's built-in layout over the first table definition, as the
  // Access 97 catalog search uses it.
  if (e->SetCatalogColumns() && e->SeekDataPage(2, 1)) {
    FieldSlot* slots = e->CrackRowAt(0);
    for (int c = 0; slots && c < e->LoadedColumnCount(); ++c) e->FormatFieldValue(c, slots, e->m_nCurPage, 0);
    ReleaseRow(*e, slots, e->LoadedColumnCount());
  }
}

// Both engines over the bytes, written to `path` first.
inline void RunBytes(const std::uint8_t* data, std::size_t size, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  BYTE key[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) key[i] = size >= 66 ? data[62 + i] : 0;
  const int chosen = size > 20 && data[20] == 0 ? 3 : 4;
  RunEngine(path, chosen, key);
  RunEngine(path, chosen == 3 ? 4 : 3, key);
  std::remove(path.c_str());
}

}  // namespace enginefuzz
