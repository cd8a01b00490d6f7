// Stand-in pieces shared by the fake engines of the tests: a loaded column list
// given by names and types, and field names cleaned as the engines clean them.
#pragma once
#include <utility>
#include <vector>

#include "engine/mdb_parent.h"

// Both generations' column lists get these names and types (whichever the
// engine reads), and each column its position as its column number (by which
// an index names it); both table headers count headerCount columns, or as
// many as given when negative.
inline void SetNamedColumns(MdbParent& e, const std::vector<std::pair<CString, BYTE>>& cols,
                            int headerCount = -1) {
  e.m_vecJet3Columns.clear();
  e.m_vecJet4Columns.clear();
  for (const auto& c : cols) {
    const WORD number = WORD(e.m_vecJet3Columns.size());
    Jet3ColumnRecord r3;
    r3.m_desc.m_nType = c.second;
    r3.m_desc.m_nColumnNumber = number;
    r3.m_name.m_strName = c.first;
    e.m_vecJet3Columns.push_back(r3);
    Jet4ColumnRecord r4;
    r4.m_desc.m_nType = c.second;
    r4.m_desc.m_nColumnNumber = number;
    r4.m_desc.m_nRowColumnNumber = number;
    r4.m_name.m_strName = c.first;
    e.m_vecJet4Columns.push_back(r4);
  }
  const WORD n = WORD(headerCount < 0 ? int(cols.size()) : headerCount);
  e.m_jet3Header.SetColumnCount(n);
  e.m_jet4Header.SetColumnCount(n);
}

// A name cleaned as the engines do: control characters and . ! [ ] ` go.
inline CString CleanedAsEngines(const CString& name) {
  CString out;
  for (int i = 0; i < name.GetLength(); ++i) {
    char16_t c = name[i];
    if ((c >= 1 && c <= 0x1F) || c == u'.' || c == u'!' || c == u'[' || c == u']' || c == u'`') continue;
    out += c;
  }
  return out;
}
