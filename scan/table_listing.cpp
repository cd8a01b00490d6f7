// The table listing of a scan: the catalog search of the Standard mode (a
// catalog-like table found among the table definitions, then the catalog at
// page 2) and the Advanced mode's one table per table-definition page.
//
// Every catalog value is untrusted: an Id becomes a table only when it names a
// table-definition page inside the file; names are shown as read.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/gui/listctrl.h"
#include "scan/scan_walk.h"

namespace {
constexpr int kMaxTableIds = 30000;   // positions of m_aTableIds
constexpr int kIndexedPositions = 3000;  // positions whose tables get their indexes
}  // namespace

CString CMainFrame::GetValueText(int column, FieldSlot* row, int page) {
  if (column < 0 || !m_pEngine) return CString();
  return m_pEngine->FormatFieldValue(column, row, page, 0);
}

bool CMainFrame::LoadTableDef(int page) { return m_pEngine && m_pEngine->LoadTableDef(page); }

void FreeSplitRow(MdbParent* engine, FieldSlot* row, int columns) {
  if (!row) return;
  for (int i = 0; i < columns; ++i) {
    if (row[i].m_pData) {
      engine->FreeBuffer(row[i].m_pData);
      row[i].m_pData = nullptr;
    }
  }
  engine->FreeBuffer(row);
}

bool WalkDataPages(CMainFrame* frame, int table, const std::function<bool()>& beforePage,
                   const std::function<void(int)>& onRow, bool pollStopPerRow) {
  MdbParent* engine = frame->m_pEngine;
  if (!engine) return false;
  // A data page is visited once per ordinal; the page count bounds the walk.
  const std::uint64_t limit = engine->m_nPageCount + 1;
  for (std::uint64_t n = 1; n <= limit && !frame->IsStopRequested(); ++n) {
    if (!engine->SeekDataPage(table, std::int64_t(n))) break;
    if (engine->m_nCurPage < 0 || std::uint64_t(engine->m_nCurPage) > engine->m_nPageCount) break;
    if (!beforePage()) break;
    const int rows = engine->GetPageRowCount(engine->m_nCurPage);
    for (int r = 0; r < rows; ++r) {
      if (pollStopPerRow && frame->IsStopRequested()) break;
      onRow(r);
    }
  }
  return true;
}

namespace {

// The id of a list position (positions past m_aTableIds keep theirs in the entry).
int IdAt(const CMainFrame* f, int pos) {
  return pos < kMaxTableIds ? f->m_aTableIds[std::size_t(pos)] : f->m_vecTables[std::size_t(pos)].m_nId;
}
void SetIdAt(CMainFrame* f, int pos, int id) {
  if (pos < kMaxTableIds) f->m_aTableIds[std::size_t(pos)] = id;
  f->m_vecTables[std::size_t(pos)].m_nId = id;
}

void DropLast(CMainFrame* f, int idMark) {
  const int pos = f->m_nTableCounter;
  if (pos < 0) return;
  if (pos < kMaxTableIds) f->m_aTableIds[std::size_t(pos)] = idMark;
  f->m_vecTableNames.pop_back();
  f->m_vecTables.pop_back();
  --f->m_nTableCounter;
}

// One catalog row's values as read: its Id text as a number, its Name and its
// Type (0 when the catalog has no Type column).
struct CatalogValues {
  int id = 0;
  CString name;
  int type = 0;
};

// Reads the Id and the Name of a split row and gives the row back.
CatalogValues TakeCatalogValues(CMainFrame* f, FieldSlot* row, int nameColumn, int idColumn, int typeColumn) {
  MdbParent* engine = f->m_pEngine;
  const int columns = engine->LoadedColumnCount();
  const int page = engine->m_nCurPage;
  CatalogValues v;
  v.id = WtoI(f->GetValueText(idColumn, row, page));
  v.name = f->GetValueText(nameColumn, row, page);
  if (typeColumn >= 0) v.type = WtoI(f->GetValueText(typeColumn, row, page));
  FreeSplitRow(engine, row, columns);
  return v;
}

// One catalog row through the listing rule (pass 1 or 2).
void CatalogEntry(CMainFrame* f, const CatalogValues& values, int pass) {
  MdbParent* engine = f->m_pEngine;
  const int page = engine->m_nCurPage;
  const int pos = f->m_nTableCounter + 1;
  f->m_nTableCounter = pos;
  f->ScanProgress()->SetPos(pos + 1);

  int id = values.id;
  CString name = values.name;
  if (pass == 1) name.Trim();
  TableEntry entry;
  entry.m_nId = id;
  entry.m_strName = name;
  f->m_vecTableNames.push_back(name);
  f->m_vecTables.push_back(entry);
  if (pos < kMaxTableIds) f->m_aTableIds[std::size_t(pos)] = id;

  bool isTableDef = false;
  if (id >= 0 && std::uint64_t(id) < engine->m_nPageCount && engine->ReadPage(id))
    isTableDef = engine->m_pPageBuf && engine->m_pPageBuf[0] == 2;
  if (!isTableDef) {
    id = -1;
    SetIdAt(f, pos, -1);
  }
  if (page >= 0) engine->ReadPage(page);

  const bool system = IsSystemTableName(name);
  if (pass == 1 && name == u"MSysQueries") f->m_nMSysQueriesPage = id;

  if (std::int64_t(id) > std::int64_t(engine->m_nPageCount) || id < 2 || name.IsEmpty() ||
      (system && !theApp.m_bShowSystemTables)) {
    DropLast(f, 0);
    return;
  }

  // Repeated names: the same table again is dropped, another table gets "_Copy"
  // ("_Copy_Copy", then "_Copy3", "_Copy4", ...) until its name is free. Only
  // the new entry is renamed, in one pass over the list: a catalog naming
  // thousands of tables alike must cost neither a pass per pair of entries
  // nor names that grow with their number.
  std::vector<CString>& names = f->m_vecTableNames;
  const std::size_t last = names.size() - 1;
  bool clash = false;
  for (std::size_t i = 0; i < last && !clash; ++i) clash = names[i] == name;
  if (!clash) return;
  std::unordered_map<std::u16string, std::vector<int>> holders;  // listed names of this stem, with their ids
  for (std::size_t i = 0; i < last; ++i)
    if (names[i].GetLength() >= name.GetLength() && names[i].Left(name.GetLength()) == name)
      holders[names[i].str()].push_back(IdAt(f, int(i)));
  CString candidate = name;
  for (int k = 1;; ++k) {
    auto it = holders.find(candidate.str());
    if (it == holders.end()) break;
    if (std::find(it->second.begin(), it->second.end(), IdAt(f, int(last))) != it->second.end()) {
      DropLast(f, pass == 2 ? -1 : 0);
      return;
    }
    if (k < 3) {
      candidate += u"_Copy";
    } else {
      candidate.Format(u"%s_Copy%d", name.GetString(), k);
    }
  }
  names[last] = candidate;
  f->m_vecTables[last].m_strName = candidate;
}

// Row r of the current catalog page. A row flagged deleted is an old copy of a
// catalog entry (a renamed or dropped object): it waits until the live rows are
// listed (deferred).
//
// Pass 1 reads the Type too: a table laid out like the catalog may hold other
// things than tables (the resources table has Id, Name and Type columns, with
// images whose small ids name table-definition pages); only rows of type 1, a
// local table, are tables.
// Returns whether the row was a table's row.
bool CatalogRowAt(CMainFrame* f, int r, int nameColumn, int idColumn, int typeColumn, int pass,
                  std::vector<CatalogValues>& deferred, std::vector<CatalogValues>& live) {
  FieldSlot* row = f->m_pEngine->CrackRowAt(r);
  if (!row) return false;
  const bool deleted = row[0].m_bDeleted != 0;
  CatalogValues v = TakeCatalogValues(f, row, nameColumn, idColumn, typeColumn);
  if (pass == 1 && v.type != 1) return false;
  if (deleted) deferred.push_back(v);
  else if (pass == 2) live.push_back(v);
  else CatalogEntry(f, v, pass);
  return true;
}

// Whether an id names a table-definition page of the file (the current data
// page is read again afterwards).
bool NamesTableDef(CMainFrame* f, int id) {
  MdbParent* engine = f->m_pEngine;
  if (id < 2 || std::uint64_t(id) >= engine->m_nPageCount) return false;
  const bool yes = engine->ReadPage(id) && engine->m_pPageBuf && engine->m_pPageBuf[0] == 2;
  if (engine->m_nCurPage >= 0) engine->ReadPage(engine->m_nCurPage);
  return yes;
}

// A live catalog row of a local table (type 1) whose Id names no table
// definition in the file would drop out of the listing without a word: the
// table is named in the log with the reason. Rows the listing leaves out
// anyway (no name, system tables while they are hidden) are not named, nor a
// table pass 1 listed under that name with a definition it could read.
// Returns whether the row was named.
bool NameUnreadableTable(CMainFrame* f, const CatalogValues& v) {
  if (v.type != 1 || v.name.IsEmpty() || (IsSystemTableName(v.name) && !theApp.m_bShowSystemTables)) return false;
  CString trimmed = v.name;
  trimmed.Trim();
  for (int p = 0; p < f->m_nPass1Count && std::size_t(p) < f->m_vecTables.size(); ++p)
    if (f->m_vecTables[std::size_t(p)].m_strName == trimmed) return false;
  const std::uint64_t pages = f->m_pEngine->m_nPageCount;
  CString line;
  if (v.id < 0)
    line.Format(u"Table \" %s \" could not be read: its catalog Id %d names no page of the file.",
                v.name.GetString(), v.id);
  else if (std::uint64_t(v.id) >= pages)
    line.Format(u"Table \" %s \" could not be read: its definition page %d is past the end of the file (%llu pages).",
                v.name.GetString(), v.id, (unsigned long long)pages);
  else if (!NamesTableDef(f, v.id))
    line.Format(u"Table \" %s \" could not be read: its definition page %d is not a table definition.",
                v.name.GetString(), v.id);
  else
    return false;
  f->AddLogLineDirect(line);
  return true;
}

// The catalog proper outranks pass 1's catalog-like table, whose ids can be
// stale (the navigation pane keeps ids of before a compaction, and may name the
// same table twice): a pass-1 entry goes when a live catalog row names a table
// of its name (without the "_Copy" it got) or of its id.
void PruneStalePass1(CMainFrame* f, const std::vector<CatalogValues>& live) {
  std::vector<CatalogValues> authoritative;
  for (const CatalogValues& v : live)
    if (!v.name.IsEmpty() && NamesTableDef(f, v.id)) authoritative.push_back(v);
  if (authoritative.empty()) return;
  bool removed = false;
  for (int p = f->m_nPass1Count - 1; p >= 0; --p) {
    CString base = f->m_vecTables[std::size_t(p)].m_strName;
    while (base.GetLength() > 5 && base.Right(5) == u"_Copy") base = base.Left(base.GetLength() - 5);
    const int id = f->m_vecTables[std::size_t(p)].m_nId;
    bool stale = false;
    for (const CatalogValues& v : authoritative)
      if (v.name == base || v.id == id) stale = true;
    if (!stale) continue;
    f->m_vecTables.erase(f->m_vecTables.begin() + p);
    f->m_vecTableNames.erase(f->m_vecTableNames.begin() + p);
    --f->m_nTableCounter;
    --f->m_nPass1Count;
    removed = true;
  }
  if (!removed) return;
  for (std::size_t pos = 0; pos < f->m_aTableIds.size(); ++pos)
    f->m_aTableIds[pos] = pos < f->m_vecTables.size() ? f->m_vecTables[pos].m_nId : 0;
}

// Deleted catalog rows are listed only with "Show Deleted Records", and only
// when no listed table has their id: a renamed table's old row would list the
// same table a second time under its old or a broken name.
void ListDeferredRows(CMainFrame* f, std::vector<CatalogValues>& deferred, int pass) {
  if (theApp.m_bShowDeletedRecords) {
    // The ids listed, kept as the list grows: a listing either keeps the new
    // entry at its end or drops it again.
    std::unordered_set<int> listed;
    for (const TableEntry& e : f->m_vecTables) listed.insert(e.m_nId);
    for (const CatalogValues& v : deferred) {
      if (listed.count(v.id)) continue;
      const std::size_t before = f->m_vecTables.size();
      CatalogEntry(f, v, pass);
      if (f->m_vecTables.size() > before) listed.insert(f->m_vecTables.back().m_nId);
    }
  }
  deferred.clear();
}

int GenerationColumnCount(const CMainFrame* f) {
  MdbParent* e = f->m_pEngine;
  return f->m_nFileVersion == 3 ? int(e->m_vecJet3Columns.size()) : int(e->m_vecJet4Columns.size());
}

}  // namespace

BOOL CMainFrame::FindCatalog() {
  m_vecTables.clear();
  m_vecTableNames.clear();
  m_nTableCounter = -1;
  std::fill(m_aTableIds.begin(), m_aTableIds.end(), -1);
  if (!m_pEngine) return FALSE;
  if (m_pTdefPages) {
    m_pEngine->FreeBuffer(m_pTdefPages);
    m_pTdefPages = nullptr;
  }
  AddLogLineDirect(u"Currently scanning data definition pages...");
  m_pTdefPages = m_pEngine->ScanPages();
  if (!m_pTdefPages) return FALSE;
  AddLogLineDirect(u"Searching for Tables...");

  DWORD candidateRows = 0;
  for (int i = m_pEngine->m_nTdefCount - 1; i >= 1 && !IsStopRequested(); --i) {
    m_nCurrentTable = m_pTdefPages[i];
    if (!LoadTableDef(m_nCurrentTable)) continue;
    const int columns = GenerationColumnCount(this);
    if (columns != 3 && columns != 5 && columns != 17) continue;
    m_nTableCounter = -1;
    candidateRows = m_nFileVersion == 3 ? m_pEngine->m_jet3Header.RowCount() : m_pEngine->m_jet4Header.RowCount();
    ScanProgress()->SetRange32(0, int(candidateRows));
    ScanProgress()->SetPos(0);
    bool found = false;
    int nameCol = -1, idCol = -1, typeCol = -1;
    bool anyTableRow = false;
    std::vector<CatalogValues> deferred;
    const int table = m_nCurrentTable;
    WalkDataPages(
        this, table,
        [&] {
          nameCol = m_pEngine->FindNameColumn(table);
          idCol = m_pEngine->FindIdColumn(table);
          typeCol = m_pEngine->FindTypeColumn(table);
          if (nameCol < 0 || idCol < 0 || typeCol < 0) return false;
          found = true;
          return true;
        },
        [&](int r) { anyTableRow |= CatalogRowAt(this, r, nameCol, idCol, typeCol, 1, deferred, deferred); }, true);
    ListDeferredRows(this, deferred, 1);
    // A table of this layout without a single table row (the resources table)
    // is not the catalog: the search goes on.
    if (found && anyTableRow) break;
  }
  if (m_vecTableNames.empty()) return FALSE;
  ScanProgress()->SetPos(int(candidateRows));
  return TRUE;
}

BOOL CMainFrame::ListTablesFromCatalog(BOOL addToTree) {
  if (!m_pTdefPages || !m_pEngine) return FALSE;
  AddLogLineDirect(u"Searching for Tables...");
  m_nPass1Count = m_nTableCounter + 1;
  int nameCol = m_pEngine->FindNameColumn(2);
  int idCol = m_pEngine->FindIdColumn(2);
  int typeCol = m_pEngine->FindTypeColumn(2);
  const DWORD catalogRows = m_nFileVersion == 3 ? m_pEngine->m_jet3Header.RowCount() : m_pEngine->m_jet4Header.RowCount();
  ScanProgress()->SetRange32(0, int(catalogRows));
  ScanProgress()->SetPos(0);
  m_nCurrentTable = 2;
  bool builtIn = false;
  std::vector<CatalogValues> deferred, live;
  WalkDataPages(
      this, 2,
      [&] {
        if (builtIn || (idCol >= 0 && nameCol >= 0)) return true;
        if (m_nFileVersion != 3) return false;
        m_pEngine->SetCatalogColumns();
        nameCol = 2;
        idCol = 0;
        typeCol = 3;
        builtIn = true;
        return true;
      },
      [&](int r) { CatalogRowAt(this, r, nameCol, idCol, typeCol, 2, deferred, live); }, true);
  // The live rows go through the rule once the stale pass-1 entries are gone.
  PruneStalePass1(this, live);
  const int unreadableBefore = m_nUnreadableTables;
  for (const CatalogValues& v : live) {
    if (NameUnreadableTable(this, v)) ++m_nUnreadableTables;
    CatalogEntry(this, v, 2);
  }
  if (m_nUnreadableTables > unreadableBefore) AddLogLineDirect(kTryAdvancedMode);
  ListDeferredRows(this, deferred, 2);

  if (addToTree) {
    m_pEngine->m_vecIndexes.clear();
    m_pEngine->m_bLoadIndexes = 1;
    for (int pos = 0; pos < kIndexedPositions && pos <= m_nTableCounter; ++pos)
      if (m_aTableIds[std::size_t(pos)] > 0) m_mapTableIds[m_aTableIds[std::size_t(pos)]] = m_aTableIds[std::size_t(pos)];
    for (const auto& entry : m_mapTableIds) m_pEngine->LoadTableDef(entry.first);
    m_pEngine->m_bLoadIndexes = 0;

    CObjectTreeCtrl* tree = m_pObjectTree;
    // The indexes of each table page, in their order (one pass, not one per table).
    std::unordered_map<int, std::vector<const IndexInfo*>> indexesOf;
    for (const IndexInfo& index : m_pEngine->m_vecIndexes) indexesOf[index.m_nTablePage].push_back(&index);
    for (std::size_t m = 0; m < m_vecTables.size() && tree; ++m) {
      TableEntry& entry = m_vecTables[m];
      CString trimmed = entry.m_strName;
      trimmed.Trim();
      if (trimmed.IsEmpty()) entry.m_strName.Format(u"RecoveredTable_%d", int(m));
      HTREEITEM item = tree->InsertItem(entry.m_strName, 0, 0, m_hTablesRoot, TVI_LAST);
      auto* info = new TreeItemInfo;
      info->m_nKind = TREEITEM_TABLE;
      info->m_nId = entry.m_nId;
      tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(info));
      HTREEITEM indexes = nullptr;
      auto own = indexesOf.find(entry.m_nId);
      for (std::size_t k = 0; own != indexesOf.end() && k < own->second.size(); ++k) {
        const IndexInfo& index = *own->second[k];
        if (!indexes) indexes = tree->InsertItem(u"INDEXES", 0, 0, item, TVI_LAST);
        if (index.m_bForeignKey) continue;
        HTREEITEM node = tree->InsertItem(index.m_strName, 0, 0, indexes, TVI_LAST);
        CString text;
        text.Format(u"Column Names : %s", index.m_strColumns.GetString());
        tree->InsertItem(text, 0, 0, node, TVI_LAST);
        tree->InsertItem(index.m_bPrimary ? u"IsPrimary : TRUE" : u"IsPrimary : FALSE", 0, 0, node, TVI_LAST);
        tree->InsertItem(index.m_bUnique ? u"IsUnique : TRUE" : u"IsUnique : FALSE", 0, 0, node, TVI_LAST);
      }
      // Checked once its index nodes are in: the check-box tree shows a
      // parent checked when all its items below are, so a table checked
      // before them would read as unchecked (and Save would leave it out).
      tree->SetCheck(item, TRUE);
    }
  }
  ScanProgress()->SetPos(int(catalogRows));
  return !m_vecTableNames.empty();
}

BOOL CMainFrame::ListTablesByPages(BOOL addToTree) {
  m_vecTableNames.clear();
  m_vecTables.clear();
  if (!m_pEngine) return TRUE;
  if (m_pTdefPages) {
    m_pEngine->FreeBuffer(m_pTdefPages);
    m_pTdefPages = nullptr;
  }
  AddLogLineDirect(u"Currently scanning data definition pages...");
  m_pTdefPages = m_pEngine->ScanPages();
  const int count = m_pTdefPages ? m_pEngine->m_nTdefCount : 0;
  ScanProgress()->SetPos(0);
  ScanProgress()->SetRange32(0, count);
  AddLogLineDirect(u"Listing tables...");
  // A definition longer than one page goes on in pages of the same type; such
  // a page holds no table of its own (read as one it gives a table without
  // columns, which Save would pass over).
  const std::vector<int> continuations = count > 0 ? m_pEngine->FindContinuationPages(m_pTdefPages, count)
                                                   : std::vector<int>();
  const std::unordered_set<int> skipped(continuations.begin(), continuations.end());
  CObjectTreeCtrl* tree = m_pObjectTree;
  for (int i = 0; i < count && !IsStopRequested(); ++i) {
    ScanProgress()->SetPos(i);
    const int page = m_pTdefPages[i];
    if (skipped.count(page)) continue;
    CString name;
    name.Format(u"Table %d", page);
    if (addToTree && tree) {
      HTREEITEM item = tree->InsertItem(name, 0, 0, m_hTablesRoot, TVI_LAST);
      tree->SetCheck(item, TRUE);
      auto* info = new TreeItemInfo;
      info->m_nKind = TREEITEM_TABLE;
      info->m_nId = page;
      tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(info));
    }
    m_vecTableNames.push_back(name);
    TableEntry entry;
    entry.m_nId = page;
    entry.m_strName = name;
    m_vecTables.push_back(entry);
  }
  ScanProgress()->SetPos(count);
  return TRUE;
}

void CMainFrame::NameUnreadPages() {
  m_nTablesWithUnreadPages = 0;
  if (!m_pEngine) return;
  // A table with many such pages gets a line for each of the first ones and
  // one for the rest.
  constexpr std::size_t kLinesPerTable = 20;
  std::unordered_map<int, CString> names;  // definition page -> the name the listing gave it
  for (const TableEntry& entry : m_vecTables) names.emplace(entry.m_nId, entry.m_strName);
  std::unordered_set<int> named;
  for (const TableEntry& entry : m_vecTables) {
    if (IsStopRequested()) return;
    if (entry.m_nId < 1 || std::uint64_t(entry.m_nId) >= m_pEngine->m_nPageCount || !named.insert(entry.m_nId).second)
      continue;
    const std::vector<MdbParent::UnreadPage> pages = m_pEngine->UnreadPages(entry.m_nId);
    if (pages.empty()) continue;
    ++m_nTablesWithUnreadPages;
    for (std::size_t i = 0; i < pages.size() && i < kLinesPerTable; ++i) {
      const MdbParent::UnreadPage& u = pages[i];
      CString holds;
      if (u.holds == MdbParent::UnreadPage::Holds::kBlank) {
        holds = u"the page is blank";
      } else if (u.holds == MdbParent::UnreadPage::Holds::kOtherTable) {
        const auto other = names.find(u.owner);
        if (other != names.end())
          holds.Format(u"the page holds rows of table \" %s \"", other->second.GetString());
        else
          holds.Format(u"the page holds rows of the table defined at page %d", u.owner);
      } else {
        holds = u"the page is not a data page";
      }
      CString line;
      line.Format(u"Table \" %s \": the rows of page %d could not be read: its usage map lists the page, but %s.",
                  entry.m_strName.GetString(), u.page, holds.GetString());
      AddLogLineDirect(line);
    }
    if (pages.size() > kLinesPerTable) {
      CString line;
      line.Format(u"Table \" %s \": the rows of %d more pages its usage map lists could not be read.",
                  entry.m_strName.GetString(), int(pages.size() - kLinesPerTable));
      AddLogLineDirect(line);
    }
  }
}
