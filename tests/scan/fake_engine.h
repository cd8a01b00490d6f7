// An engine over tables held in memory, for tests of the listings' rules on
// catalogs no real file holds (repeated names, blank names, 30,000 rows...).
// It answers the operations the scan calls with the engines' contracts: rows
// as FieldSlot arrays whose values go back through FreeBuffer, the value text
// releasing its buffer, page reads that say which pages are definitions.
#pragma once
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/mdb_info.h"

struct FakeTable {
  std::vector<CString> columns;
  std::vector<std::vector<CString>> rows;
  std::vector<bool> deleted;  // per row; missing: not deleted
  std::vector<IndexInfo> indexes;
  int rowsPerPage = 50;
};

class FakeEngine : public Mdb_Info {
public:
  std::map<int, FakeTable> tables;  // by definition page
  std::uint64_t pages = 1000;       // page count; data pages are numbered from 500000

  bool OpenDatabaseFile(CString) override {
    m_nPageCount = pages;
    return true;
  }
  int* ScanPages() override {
    m_nPageCount = pages;
    m_nTdefCount = int(tables.size());
    int* list = static_cast<int*>(MdbAllocZeroed(sizeof(int) * (tables.size() + 1)));
    int i = 0;
    for (auto& t : tables) list[i++] = t.first;
    return list;
  }
  bool LoadTableDef(int page) override {
    auto it = tables.find(page);
    if (it == tables.end()) return false;
    m_loaded = page;
    m_vecJet4Columns.clear();
    for (const CString& name : it->second.columns) {
      Jet4ColumnRecord rec;
      rec.m_name.m_strName = name;
      m_vecJet4Columns.push_back(rec);
    }
    m_jet4Header.SetColumnCount(WORD(it->second.columns.size()));
    if (m_bLoadIndexes)
      for (const IndexInfo& x : it->second.indexes) m_vecIndexes.push_back(x);
    return true;
  }
  int Find(int page, const char16_t* name) {
    if (!LoadTableDef(page)) return -1;
    for (std::size_t i = 0; i < m_vecJet4Columns.size(); ++i)
      if (m_vecJet4Columns[i].m_name.m_strName == name) return int(i);
    return -1;
  }
  int FindNameColumn(int page) override { return Find(page, u"Name"); }
  int FindIdColumn(int page) override { return Find(page, u"Id"); }
  int FindTypeColumn(int page) override { return Find(page, u"Type"); }
  int FindFlagsColumn(int page) override { return Find(page, u"Flags"); }
  int FindColumnIndex(int page, CString name) override { return Find(page, name); }
  CString GetColumnName(int column) override {
    return column >= 0 && column < int(m_vecJet4Columns.size()) ? m_vecJet4Columns[std::size_t(column)].m_name.m_strName
                                                                 : CString();
  }
  std::uint64_t CountRows(std::int64_t page) override {
    auto it = tables.find(int(page));
    return it == tables.end() ? 0 : it->second.rows.size();
  }
  bool SeekDataPage(int table, std::int64_t n) override {
    auto it = tables.find(table);
    if (it == tables.end() || n < 1) return false;
    const std::size_t first = std::size_t(n - 1) * std::size_t(it->second.rowsPerPage);
    if (first >= it->second.rows.size()) return false;
    m_table = table;
    m_first = first;
    m_nCurPage = 500000 + table * 1000 + int(n);
    m_nPageCount = std::max<std::uint64_t>(pages, 600000 + std::uint64_t(table) * 1000);
    m_nPageRows = WORD(std::min<std::size_t>(std::size_t(it->second.rowsPerPage), it->second.rows.size() - first));
    return true;
  }
  int GetPageRowCount(int) override { return m_nPageRows; }
  bool ReadPage(int page) override {
    if (page < 0 || std::uint64_t(page) >= m_nPageCount) return false;
    // A whole page of zeros but its type: no next-page value, no table header
    // (the buffer's earlier bytes once made a listed table a continuation).
    std::memset(m_pPageBuf, 0, 4096);
    m_pPageBuf[0] = tables.count(page) ? 2 : 1;
    return true;
  }
  FieldSlot* CrackRowAt(int r) override {
    auto it = tables.find(m_table);
    if (it == tables.end()) return nullptr;
    const std::size_t index = m_first + std::size_t(r);
    if (index >= it->second.rows.size()) return nullptr;
    const std::vector<CString>& values = it->second.rows[index];
    const int n = LoadedColumnCount();
    auto* cellSlots = static_cast<FieldSlot*>(MdbAllocZeroed(sizeof(FieldSlot) * std::size_t(n > 0 ? n : 1)));
    for (int c = 0; c < n; ++c) {
      const CString v = std::size_t(c) < values.size() ? values[std::size_t(c)] : CString();
      const std::size_t bytes = std::size_t(v.GetLength() + 1) * sizeof(char16_t);
      cellSlots[c].m_pData = static_cast<BYTE*>(MdbAlloc(bytes));
      std::memcpy(cellSlots[c].m_pData, v.GetString(), bytes);
      cellSlots[c].m_nLength = int(bytes);
      cellSlots[c].m_nColumn = WORD(c);
    }
    if (index < it->second.deleted.size() && it->second.deleted[index]) cellSlots[0].m_bDeleted = 1;
    return cellSlots;
  }
  CString FormatFieldValue(int column, FieldSlot* row, int, int) override {
    if (!row || column < 0 || column >= LoadedColumnCount() || !row[column].m_pData) return CString();
    CString text(reinterpret_cast<const char16_t*>(row[column].m_pData));
    std::free(row[column].m_pData);
    row[column].m_pData = nullptr;
    return text;
  }

private:
  int m_loaded = 0;
  int m_table = 0;
  std::size_t m_first = 0;
};

// A catalog table (definition page 2) with the columns Id, Name, Type, Flags.
inline FakeTable Catalog(std::vector<std::vector<CString>> rows) {
  FakeTable t;
  t.columns = {u"Id", u"Name", u"Type", u"Flags"};
  t.rows = std::move(rows);
  return t;
}
