// Records the engines share with the rest of the program. Those that mirror
// bytes of the file are byte-packed and keep the file's field widths.
#pragma once
#include <cstring>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#pragma pack(push, 1)
// One column entry of a Jet 4 table definition, 25 bytes as stored.
struct Jet4ColumnDescriptor {
  BYTE m_nType;            // 0
  BYTE m_reserved1[4];     // 1
  WORD m_nColumnNumber;    // 5
  WORD m_nVarColumnNumber; // 7
  WORD m_nRowColumnNumber; // 9
  BYTE m_nPrecision;       // 11
  BYTE m_nScale;           // 12
  BYTE m_reserved13;       // 13
  BYTE m_reserved14;       // 14
  BYTE m_nFlags;           // 15
  BYTE m_reserved16;       // 16
  BYTE m_reserved17[4];    // 17
  WORD m_nFixedOffset;     // 21
  WORD m_nLength;          // 23
};
static_assert(sizeof(Jet4ColumnDescriptor) == 25, "Jet 4 column entry is 25 bytes");

// One column entry of a Jet 3 table definition, 18 bytes as stored.
struct Jet3ColumnDescriptor {
  BYTE m_nType;            // 0
  WORD m_nColumnNumber;    // 1
  WORD m_nVarColumnNumber; // 3
  BYTE m_reserved5[4];     // 5
  BYTE m_reserved9[4];     // 9
  BYTE m_nFlags;           // 13
  WORD m_nFixedOffset;     // 14
  WORD m_nLength;          // 16
};
static_assert(sizeof(Jet3ColumnDescriptor) == 18, "Jet 3 column entry is 18 bytes");

// Bytes 8..62 of the first page of a Jet 4 table definition.
struct Jet4TableHeader {
  BYTE m_bytes[55];
  // Row count: u32 at page offset 16; column count: u16 at page offset 45.
  DWORD RowCount() const { DWORD v; std::memcpy(&v, m_bytes + (16 - 8), 4); return v; }
  WORD ColumnCount() const { WORD v; std::memcpy(&v, m_bytes + (45 - 8), 2); return v; }
  void SetColumnCount(WORD n) { std::memcpy(m_bytes + (45 - 8), &n, 2); }
};
static_assert(sizeof(Jet4TableHeader) == 55, "Jet 4 table header copy is 55 bytes");

// Bytes 8..42 of the first page of a Jet 3 table definition.
struct Jet3TableHeader {
  BYTE m_bytes[35];
  // Row count: u32 at page offset 12; column count: u16 at page offset 25.
  DWORD RowCount() const { DWORD v; std::memcpy(&v, m_bytes + (12 - 8), 4); return v; }
  WORD ColumnCount() const { WORD v; std::memcpy(&v, m_bytes + (25 - 8), 2); return v; }
  void SetColumnCount(WORD n) { std::memcpy(m_bytes + (25 - 8), &n, 2); }
};
static_assert(sizeof(Jet3TableHeader) == 35, "Jet 3 table header copy is 35 bytes");
#pragma pack(pop)

// Name of a column: its stored length (bytes, or characters for made-up and
// built-in names) and the text, which may be made up (for a name beyond ASCII
// or a damaged one) or cleaned; m_strFileName is the name as the file holds
// it, empty where the file gives none (a damaged name, a built-in layout).
struct ColumnNamePart {
  WORD m_nNameLength = 0;
  CString m_strName;
  CString m_strFileName;
};

struct Jet4ColumnRecord {
  Jet4ColumnDescriptor m_desc{};
  ColumnNamePart m_name;
};

struct Jet3ColumnRecord {
  Jet3ColumnDescriptor m_desc{};
  ColumnNamePart m_name;
};

// The fields of a column entry that a built-in layout gives.
struct ColumnLayout {
  const char16_t* name;
  BYTE type;
  WORD number;
  WORD varNumber;
  BYTE flags;
  WORD fixedOffset;
  WORD length;
};

// A column record of either generation made from a built-in layout; the other
// descriptor bytes are zero. nameLength is what the record stores as the name's
// stored length (characters or bytes, as the caller's layout counts it).
template <class Record>
Record MakeColumnRecord(const ColumnLayout& c, WORD nameLength) {
  Record rec;
  std::memset(&rec.m_desc, 0, sizeof rec.m_desc);
  rec.m_desc.m_nType = c.type;
  rec.m_desc.m_nColumnNumber = c.number;
  rec.m_desc.m_nVarColumnNumber = c.varNumber;
  rec.m_desc.m_nFlags = c.flags;
  rec.m_desc.m_nFixedOffset = c.fixedOffset;
  rec.m_desc.m_nLength = c.length;
  rec.m_name.m_nNameLength = nameLength;
  rec.m_name.m_strName = CString(c.name);
  return rec;
}

// One column of an index: its column number (the descriptor's, by which the
// index section names it) and its order there.
struct IndexColumn {
  WORD m_nNumber = 0;
  bool m_bDescending = false;
};

// One index of a loaded table. m_strColumns is the text the tree shows (each
// column's name, " DESC" after a descending one); m_vecColumns names the same
// columns by number, which is how the writer finds their fields.
struct IndexInfo {
  CString m_strName;
  int m_nTablePage = 0;
  CString m_strColumns;
  BYTE m_bPrimary = 0;
  BYTE m_bForeignKey = 0;
  BYTE m_bUnique = 0;
  std::vector<IndexColumn> m_vecColumns;  // in index order
};

// One column of a real index as stored.
struct IndexColumnEntry {
  WORD m_nColumn = 0xFFFF;  // 0xFFFF ends the list
  BYTE m_nOrder = 0;        // 0: descending; 1 (and any other value): ascending
};

// The columns of one real index, at most 10.
struct IndexColumnList {
  IndexColumnEntry m_entries[10];
};

// Owner of every page: for a data page its table-definition page, else 0.
using PageOwnerTable = std::vector<int>;

// One column value of a split row. Arrays of slots and their m_pData buffers
// come from the C heap and go back through MdbParent::FreeBuffer.
struct FieldSlot {
  BYTE* m_pData = nullptr;  // owned copy of the value's bytes, or null
  int m_nLength = 0;        // length of the value in bytes
  BYTE m_bNull = 0;         // 1: null or absent; for Yes/No: set means False
  BYTE m_bFixed = 0;        // the column is of fixed length
  int m_nOffset = 0;        // offset in the page (or in the long-value buffer)
  WORD m_nColumn = 0;       // the column's index in the column list
  BYTE m_bDeleted = 0;      // first slot only: the row is flagged deleted
  BYTE m_bUnreadable = 0;   // the row gives a value here, but its bytes cannot be read or decoded
                            // (set by the split, or by FormatFieldValue): no value, a Null
  BYTE m_bCutShort = 0;     // a Memo or OLE chain broke after its first row: the slot holds the part
                            // read before the break (set by the long-value readers)
  int m_nPage = 0;          // first slot only: the page the row's bytes lie on when that is not
                            // the current data page (a moved row reached through its pointer); 0 else
};

// One listed table: its table-definition page and name.
struct TableEntry {
  int m_nId = 0;
  CString m_strName;
};

// The writer's order: destination and the tables to write.
struct SaveJob {
  CString m_strPath;
  std::vector<TableEntry> m_vecTables;
  int m_nCount = 0;
};

// One saved query for the writer. m_bComplete: the text carries every row
// of the query, so the new database may run it (a view); else it is kept as
// text only.
struct QueryDefEntry {
  CString m_strName;
  CString m_strSql;
  bool m_bComplete = true;
};
