// Reading MSysQueries back through the record grid, and the frame's side of
// the SQL rebuilder (scan/query_sql.cpp holds the rebuilding itself).
#include <cstring>
#include <set>

#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/gui/listctrl.h"

namespace {

// The MSysQueries layout of Access 2000-2010 files, used when the definition
// read from the file does not give its 8 columns.
void UseFixedQueryLayout(MdbParent* engine) {
  static const ColumnLayout kCols[8] = {
      {u"Attribute", 2, 1, 0, 0x13, 4, 1},         {u"Expression", 12, 5, 3, 0x12, 1024, 0},
      {u"Flag", 3, 6, 4, 0x13, 5, 2},              {u"LvExtra", 4, 7, 4, 0x13, 7, 4},
      {u"Name1", 10, 3, 1, 0x12, 0xFE00, 510},     {u"Name2", 10, 4, 2, 0x12, 0xFE00, 510},
      {u"ObjectId", 4, 0, 0, 0x13, 0, 4},          {u"Order", 9, 2, 0, 0x12, 0xFE00, 510},
  };
  engine->m_vecJet4Columns.clear();
  for (const ColumnLayout& c : kCols)
    engine->m_vecJet4Columns.push_back(MakeColumnRecord<Jet4ColumnRecord>(c, WORD(u16len(c.name) * 2)));
  engine->m_jet4Header.SetColumnCount(8);
}

}  // namespace

void CMainFrame::ReadQueryDefinitions() {
  m_vecQueryRows.clear();
  m_mapQueryRows.clear();
  m_itQueryRows = m_mapQueryRows.end();
  if (IsStopRequested() || !m_pEngine) return;
  m_nCurrentTable = m_nMSysQueriesPage >= 1 ? m_nMSysQueriesPage : 4;
  LoadTableDef(m_nCurrentTable);
  const int generation = m_nFileVersion;
  if (generation == 4 && m_pEngine->m_vecJet4Columns.size() != 8) UseFixedQueryLayout(m_pEngine);
  SetUpRecordColumns();

  // Access writes a query's rows anew each time the query is saved: rows
  // flagged deleted are earlier versions. A query takes its live rows; only
  // a query that has none (a deleted query, listed with "Show Deleted
  // Records") takes its deleted ones.
  CListCtrl* grid = RecordGrid();
  const bool withDeleted = theApp.m_bShowDeletedRecords != 0;
  for (int pass = 0; pass < (withDeleted ? 2 : 1) && grid && (generation == 3 || generation == 4); ++pass) {
    grid->DeleteAllItems();
    FillRecordList(pass == 1);
    std::set<int> live;
    if (pass == 1)
      for (const auto& query : m_mapQueryRows) live.insert(query.first);
    // Grid column of Attribute, Expression, Flag, LvExtra, Name1, Name2, ObjectId, Order.
    static const int kJet4[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static const int kJet3[8] = {1, 5, 6, -1, 3, 4, 0, 2};
    const int* at = generation == 4 ? kJet4 : kJet3;
    auto cell = [&](int k, int field) { return at[field] < 0 ? CString() : grid->GetItemText(k, at[field]); };
    const int count = grid->GetItemCount();
    for (int k = 0; k < count && !IsStopRequested(); ++k) {
      const int attribute = WtoI(cell(k, 0));
      if (attribute == 255) continue;
      QueryRow row;
      row.Attribute = attribute;
      row.Expression = cell(k, 1);
      row.Flag = WtoI(cell(k, 2));
      row.LvExtra = WtoI(cell(k, 3));
      row.Name1 = cell(k, 4);
      row.Name2 = cell(k, 5);
      row.ObjectId = WtoI(cell(k, 6));
      row.Order = BYTE(WtoI(cell(k, 7)) & 0xFF);
      if (live.count(row.ObjectId)) continue;
      m_vecQueryRows.push_back(row);
      m_itQueryRows = m_mapQueryRows.find(row.ObjectId);
      if (m_itQueryRows == m_mapQueryRows.end())
        m_itQueryRows = m_mapQueryRows.emplace(row.ObjectId, std::vector<QueryRow>()).first;
      m_itQueryRows->second.push_back(row);
    }
  }
  ClearRecordList(LoadedColumnCount(generation) + 1);
}

CString CMainFrame::BuildQuerySql(std::vector<QueryRow> rows, int objectId) {
  m_sqlBuilder.Group(rows, objectId);
  CString text = BuildSqlStatement();
  if (CListCtrl* grid = RecordGrid()) grid->ShowWindow(SW_HIDE);
  if (CRichEditCtrl* box = SqlBox()) {
    box->ShowWindow(SW_SHOW);
    box->SetWindowText(text);
  }
  return text;
}

void CMainFrame::ReverseQueryRows(QuerySqlBuilder::AttributeRows::iterator group) {
  QuerySqlBuilder::ReverseRows(group->second);
}

CString CMainFrame::BuildSqlStatement() { return m_sqlBuilder.BuildSqlStatement(); }

CString CMainFrame::BuildFromClause(int kind) { return m_sqlBuilder.BuildFromClause(kind); }

bool CMainFrame::ContainsText(std::vector<CString> list, CString text) {
  return QuerySqlBuilder::ContainsText(list, text);
}
