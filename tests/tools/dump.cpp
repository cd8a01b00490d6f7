/*
 * Reads files through the engines for the dump program and the corpus tests. The generation comes
 * from the file's version byte, and an engine of that generation is built with the file's database
 * key and opened on the file. Rows are read by walking the data pages of a table whose definition
 * is already loaded, as SummarizeTable loads it first. Each row is split into a slot array that
 * the visitor borrows and FreeRow then hands back to the engine. SummaryLine and CellText only
 * turn the results into text.
 */
#include "tests/tools/dump.h"

#include <cstdio>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

namespace mdbdump {

namespace {

// The first `n` bytes of the file (fewer when it is shorter).
std::vector<BYTE> HeadBytes(const std::string& path, std::size_t n) {
  // The buffer is sized `n` up front and trimmed to what fread got, so a short file yields fewer
  // bytes and a file that cannot be opened yields none.
  std::vector<BYTE> b(n, 0);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::size_t got = std::fread(b.data(), 1, n, f);
  std::fclose(f);
  b.resize(got);
  return b;
}

}  // namespace

int GenerationFromFile(const std::string& path) {
  // Offset 20 needs 21 bytes, so a shorter or unreadable file gives -1 before the switch.
  std::vector<BYTE> h = HeadBytes(path, 21);
  if (h.size() < 21) return -1;
  switch (h[20]) {
    case 0: return 3;
    case 1: case 2: case 3: case 5: case 6: return 4;
    default: return -1;
  }
}

std::unique_ptr<MdbParent> OpenEngine(const std::string& path, int generation, EngineOwner* owner,
                                      std::string* error) {
  std::unique_ptr<MdbParent> e;
  if (generation == 3)
    e = std::make_unique<Mdb3_Info>();
  else
    e = std::make_unique<Mdb_Info>();
  std::vector<BYTE> h = HeadBytes(path, 66);
  // The key at offsets 62 to 65 is copied only when all four bytes were read; otherwise the engine
  // keeps the key it was built with.
  if (h.size() >= 66)
    for (int i = 0; i < 4; ++i) e->m_dbKey[i] = h[std::size_t(62 + i)];
  if (!e->OpenDatabaseFile(CString::FromUtf8(path))) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  // The owner is set only once the open succeeds; the engine points to it without owning it.
  e->m_pFrame = owner;
  e->m_hNotifyWnd = nullptr;
  return e;
}

void FreeRow(MdbParent& e, FieldSlot* slots, int columns) {
  // A refused row comes as null slots, so there is nothing to free.
  if (!slots) return;
  for (int i = 0; i < columns; ++i)
    if (slots[i].m_pData) {
      e.FreeBuffer(slots[i].m_pData);
      slots[i].m_pData = nullptr;
    }
  // The data buffers go first, while the slot array that points to them still exists.
  e.FreeBuffer(slots);
}

std::uint64_t WalkRows(MdbParent& e, int tdefPage, const std::function<void(FieldSlot*, int, int)>& visit) {
  std::uint64_t rows = 0;
  const int columns = e.LoadedColumnCount();
  // `n` counts the table's data pages from 1, and the walk ends at the first seek that fails.
  for (std::int64_t n = 1; e.SeekDataPage(tdefPage, n); ++n) {
    const int page = e.m_nCurPage;
    const int count = e.m_nPageRows;
    for (int i = 0; i < count; ++i) {
      // Each split reads the page again, so the walk position stays valid.
      FieldSlot* slots = e.CrackRowAt(i);
      visit(slots, page, i);
      FreeRow(e, slots, columns);
      // Every row index counts, refused (null) rows too.
      ++rows;
    }
  }
  return rows;
}

TableSummary SummarizeTable(MdbParent& e, int page) {
  TableSummary s;
  s.page = page;
  s.loaded = e.LoadTableDef(page);
  if (!s.loaded) return s;
  s.columns = e.LoadedColumnCount();
  // Names come from the generation's column list and `columns` from the loaded count, so the two
  // need not have the same length.
  const int listed = e.Generation() == 3 ? int(e.m_vecJet3Columns.size()) : int(e.m_vecJet4Columns.size());
  for (int i = 0; i < listed; ++i) s.names.push_back(e.GetColumnName(i));
  WalkRows(e, page, [&](FieldSlot* slots, int, int) {
    if (!slots) return;
    // Only the first slot's flag decides whether a row counts as deleted.
    if (slots[0].m_bDeleted)
      ++s.deleted;
    else
      ++s.live;
  });
  return s;
}

std::string SummaryLine(const TableSummary& s) {
  std::string line = "table\t" + std::to_string(s.page) + "\t" + std::to_string(s.columns) + "\t" +
                     std::to_string(s.live) + "\t" + std::to_string(s.deleted) + "\t";
  for (std::size_t i = 0; i < s.names.size(); ++i) {
    if (i) line += "|";
    line += s.names[i].ToUtf8();
  }
  return line;
}

std::string CellText(MdbParent& e, FieldSlot* slots, int column, int dataPage) {
  // The display text (mode 0), as the record grid shows it.
  std::string text = e.FormatFieldValue(column, slots, dataPage, 0).ToUtf8();
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace mdbdump
