// Saved queries (catalog rows of type 5) and relationships (rows of the table
// whose definition begins on page 5) into the tree.
#include <unordered_set>

#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "scan/scan_walk.h"

namespace {

HTREEITEM InsertFolder(CMainFrame* f, const char16_t* text) {
  CObjectTreeCtrl* tree = f->m_pObjectTree;
  HTREEITEM root = tree->InsertItem(text, 0, 0, TVI_ROOT, TVI_LAST);
  auto* info = new TreeItemInfo;
  info->m_nKind = TREEITEM_FOLDER;
  tree->SetItemData(root, reinterpret_cast<DWORD_PTR>(info));
  return root;
}

// Counts row r of the current data page and shows the count on the progress
// bar, then splits the row; a row that does not split is not counted (null).
FieldSlot* CountAndSplitRow(CMainFrame* f, int r) {
  ++f->m_nTableCounter;
  f->ScanProgress()->SetPos(f->m_nTableCounter + 1);
  FieldSlot* row = f->m_pEngine->CrackRowAt(r);
  if (!row) --f->m_nTableCounter;
  return row;
}

}  // namespace

void CMainFrame::ListQueries() {
  if (!m_pEngine || !m_pObjectTree) return;
  MdbParent* engine = m_pEngine;
  CObjectTreeCtrl* tree = m_pObjectTree;
  m_nCurrentTable = 2;
  int unnamed = 0;
  // Deleted catalog rows of saved queries: old copies of renamed or dropped
  // queries. Listed after the live ones, only with "Show Deleted Records" and
  // only when no listed query has their id.
  struct Found {
    CString name;
    int id;
  };
  std::vector<Found> deferred;
  std::unordered_set<int> listedIds;  // asked once per deleted row: a set
  auto addQuery = [&](CString name, int id) {
    if (!m_hQueriesRoot) m_hQueriesRoot = InsertFolder(this, u"QUERIES");
    if (name.IsEmpty()) name.Format(u"Query_%d", ++unnamed);
    HTREEITEM item = tree->InsertItem(name, 0, 0, m_hQueriesRoot, TVI_LAST);
    tree->SetCheck(item, TRUE);
    auto* info = new TreeItemInfo;
    info->m_nKind = TREEITEM_QUERY;
    info->m_nId = id;
    info->m_strName = name;
    tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(info));
    listedIds.insert(id);
  };
  int nameCol = -1, idCol = -1, typeCol = -1, flagsCol = -1;
  WalkDataPages(
      this, 2,
      [&] {
        m_nTableCounter = -1;
        nameCol = engine->FindNameColumn(2);
        idCol = engine->FindIdColumn(2);
        typeCol = engine->FindTypeColumn(2);
        flagsCol = engine->FindFlagsColumn(2);
        if (idCol < 0 || nameCol < 0) {
          if (m_nFileVersion != 3) return false;
          engine->SetCatalogColumns();
          nameCol = 2;
          idCol = 0;
          typeCol = 3;
          flagsCol = 7;
        }
        return true;
      },
      [&](int r) {
        FieldSlot* row = CountAndSplitRow(this, r);
        if (!row) return;
        const int columns = engine->LoadedColumnCount();
        const int page = engine->m_nCurPage;
        CString name = GetValueText(nameCol, row, page);
        name.Trim();
        const int type = WtoI(GetValueText(typeCol, row, page));
        const int id = WtoI(GetValueText(idCol, row, page));
        const int flags = WtoI(GetValueText(flagsCol, row, page));
        const bool deleted = row[0].m_bDeleted != 0;
        FreeSplitRow(engine, row, columns);
        if (type != 5 || flags == 3) return;
        if (deleted) deferred.push_back(Found{name, id});
        else addQuery(name, id);
      },
      true);
  if (theApp.m_bShowDeletedRecords) {
    for (const Found& q : deferred)
      if (listedIds.count(q.id) == 0) addQuery(q.name, q.id);
  }
}

void CMainFrame::ListRelationships() {
  if (!m_pEngine || !m_pObjectTree) return;
  MdbParent* engine = m_pEngine;
  CObjectTreeCtrl* tree = m_pObjectTree;
  static const char16_t* const kColumns[6] = {u"szColumn", u"grbit", u"szObject", u"szReferencedColumn",
                                               u"szReferencedObject", u"szRelationship"};
  int cols[6] = {-1, -1, -1, -1, -1, -1};
  WalkDataPages(
      this, 5,
      [&] {
        m_nTableCounter = -1;
        for (int i = 0; i < 6; ++i) cols[i] = engine->FindColumnIndex(5, kColumns[i]);
        return true;
      },
      [&](int r) {
        FieldSlot* row = CountAndSplitRow(this, r);
        if (!row) return;
        const int columns = engine->LoadedColumnCount();
        const int page = engine->m_nCurPage;
        // A deleted row is a dropped relationship: listed only on request.
        if (row[0].m_bDeleted && !theApp.m_bShowDeletedRecords) {
          FreeSplitRow(engine, row, columns);
          return;
        }
        CString v[6];
        for (int i = 0; i < 6; ++i) {
          v[i] = GetValueText(cols[i], row, page);
          v[i].Trim();
        }
        FreeSplitRow(engine, row, columns);
        const CString& column = v[0];
        const CString& object = v[2];
        const CString& refColumn = v[3];
        const CString& refObject = v[4];
        const CString& relation = v[5];
        if (column.IsEmpty() || object.IsEmpty() || refColumn.IsEmpty() || refObject.IsEmpty() || relation.IsEmpty())
          return;
        // A relationship of system tables (the navigation pane's) follows them:
        // while they are hidden, neither is listed nor saved.
        if (!theApp.m_bShowSystemTables && (IsSystemTableName(object) || IsSystemTableName(refObject))) return;
        if (!m_hRelationshipsRoot) m_hRelationshipsRoot = InsertFolder(this, u"RELATIONSHIPS");
        CString text = u"RELATION : " + relation + u" ||" + u"TABLES : " + object + u"->" + refObject + u" ||" +
                       u"FIELDS : " + column + u"->" + refColumn + u" \n";
        HTREEITEM item = tree->InsertItem(text, 0, 0, m_hRelationshipsRoot, TVI_LAST);
        auto* info = new TreeItemInfo;
        info->m_nKind = TREEITEM_RELATIONSHIP;
        info->m_nGrbit = WtoI(v[1]);
        info->m_hItem = reinterpret_cast<std::uintptr_t>(item);
        info->m_nId = int(reinterpret_cast<std::uintptr_t>(item));
        m_vecRelationItems.push_back(info);
        tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(info));
        tree->SetCheck(item, TRUE);
      },
      false);
}
