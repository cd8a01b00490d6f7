// The record the listings attach to tree items the frame acts on (tables,
// queries, relationships and the QUERIES and RELATIONSHIPS folders). Made with
// new by the listings, owned by the frame, freed by CMainFrame::FreeTreeItemData.
#pragma once
#include <cstdint>

#include "platform/core/cstring.h"

struct TreeItemInfo {
  BYTE m_nKind = 0;   // 1 query, 2 relationship, 3 folder, 4 table
  int m_nId = 0;      // table: its definition page; query: its object id
  int m_nGrbit = 0;   // relationship: its attribute bits
  CString m_strName;  // query: its name
  // Relationship: the handle of its own tree item, at full width.
  std::uintptr_t m_hItem = 0;
};

constexpr BYTE TREEITEM_QUERY = 1;
constexpr BYTE TREEITEM_RELATIONSHIP = 2;
constexpr BYTE TREEITEM_FOLDER = 3;
constexpr BYTE TREEITEM_TABLE = 4;
