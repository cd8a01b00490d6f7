// Reading helpers shared by the mdbdump support program and the corpus tests:
// open an engine on a file the way the program does, summarise a table and
// walk every row of a table.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_owner.h"
#include "engine/mdb_parent.h"

namespace mdbdump {

// An owner that never asks to stop and shows deleted rows.
class QuietOwner : public EngineOwner {
public:
  explicit QuietOwner(BYTE version = 4) : m_version(version) {}
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return m_version; }
  int GetShowDeleted() const override { return 1; }

private:
  BYTE m_version;
};

// Generation from the version byte at offset 20: 0 gives 3; 1, 2, 3, 5, 6 give
// 4; anything else (or an unreadable file) -1.
int GenerationFromFile(const std::string& path);

// An engine of the generation with the file's database key (offset 62), the
// file opened and `owner` set. Null with a message in *error on failure.
std::unique_ptr<MdbParent> OpenEngine(const std::string& path, int generation, EngineOwner* owner,
                                      std::string* error);

// Releases a slot array and its data buffers through the engine.
void FreeRow(MdbParent& e, FieldSlot* slots, int columns);

// Walks the data pages of the loaded table `tdefPage` and splits every row;
// visit(slots, data page, row) sees each result (null for a refused row) and
// must not free it. Returns the number of rows in the walked pages.
std::uint64_t WalkRows(MdbParent& e, int tdefPage,
                       const std::function<void(FieldSlot*, int, int)>& visit);

struct TableSummary {
  int page = 0;
  bool loaded = false;
  int columns = 0;
  std::vector<CString> names;
  std::uint64_t live = 0;     // rows split and not flagged deleted
  std::uint64_t deleted = 0;  // rows split and flagged deleted
};

// Loads the definition at `page` (index reading as the engine has it) and
// counts its rows.
TableSummary SummarizeTable(MdbParent& e, int page);

// "table<TAB>page<TAB>columns<TAB>live<TAB>deleted<TAB>name|name|..."
std::string SummaryLine(const TableSummary& s);

// Text of one cell as mdbdump prints it: the display text (mode 0) with tabs
// and line ends turned into spaces. Releases the value's buffer.
std::string CellText(MdbParent& e, FieldSlot* slots, int column, int dataPage);

}  // namespace mdbdump
