// Builds table definitions and data pages of either generation for tests.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/mem_pages.h"

struct ColumnShape {
  BYTE type = 0;
  WORD number = 0;     // null-bitmap bit; Jet 3 sort key
  WORD var = 0;        // variable-column number
  WORD rowColumn = 0;  // Jet 4 sort key
  BYTE flags = 0;      // bit 0: fixed length
  WORD fixedOffset = 0;
  WORD length = 0;
  std::string name;    // stored as 8-bit (Jet 3) or UTF-16LE of these bytes (Jet 4)
  int nameLength = -1; // stored length field; -1: the real length
};

inline ColumnShape Fixed(const char* name, WORD number, WORD fixedOffset, WORD length, BYTE type = 4) {
  ColumnShape c;
  c.type = type;
  c.number = number;
  c.rowColumn = number;
  c.flags = 0x13;
  c.fixedOffset = fixedOffset;
  c.length = length;
  c.name = name;
  return c;
}
inline ColumnShape Variable(const char* name, WORD number, WORD var, WORD length = 255, BYTE type = 10) {
  ColumnShape c;
  c.type = type;
  c.number = number;
  c.var = var;
  c.rowColumn = number;
  c.flags = 0x12;
  c.length = length;
  c.name = name;
  return c;
}

// The assembled definition: header, R skipped entries, descriptors, names, tail.
inline std::vector<BYTE> BuildDefinition(int gen, const std::vector<ColumnShape>& cols, unsigned rowCount = 0,
                                         int realIndexes = 0, int indexes = 0,
                                         const std::vector<BYTE>& tail = {}) {
  const bool j3 = gen == 3;
  std::vector<BYTE> d(j3 ? 43 : 63, 0);
  d[0] = 2;
  PutU32(d, j3 ? 12 : 16, rowCount);
  PutU16(d, j3 ? 25 : 45, unsigned(cols.size()));
  PutU32(d, j3 ? 27 : 47, unsigned(indexes));
  PutU32(d, j3 ? 31 : 51, unsigned(realIndexes));
  d.resize(d.size() + std::size_t(realIndexes) * (j3 ? 8 : 12), 0);
  for (const ColumnShape& c : cols) {
    std::size_t at = d.size();
    d.resize(at + (j3 ? 18 : 25), 0);
    d[at] = c.type;
    if (j3) {
      PutU16(d, at + 1, c.number);
      PutU16(d, at + 3, c.var);
      d[at + 13] = c.flags;
      PutU16(d, at + 14, c.fixedOffset);
      PutU16(d, at + 16, c.length);
    } else {
      PutU16(d, at + 5, c.number);
      PutU16(d, at + 7, c.var);
      PutU16(d, at + 9, c.rowColumn);
      d[at + 15] = c.flags;
      PutU16(d, at + 21, c.fixedOffset);
      PutU16(d, at + 23, c.length);
    }
  }
  for (const ColumnShape& c : cols) {
    std::vector<BYTE> text;
    for (unsigned char ch : c.name) {
      text.push_back(ch);
      if (!j3) text.push_back(0);
    }
    unsigned len = c.nameLength >= 0 ? unsigned(c.nameLength) : unsigned(text.size());
    if (j3) {
      d.push_back(BYTE(len));
    } else {
      d.push_back(BYTE(len));
      d.push_back(BYTE(len >> 8));
    }
    d.insert(d.end(), text.begin(), text.end());
  }
  d.insert(d.end(), tail.begin(), tail.end());
  return d;
}

// The index section after the column names: real-index blocks, logical
// entries and names, for the `tail` of BuildDefinition.
struct IndexShape {
  std::vector<std::vector<WORD>> realColumns;  // one list per real index
  std::vector<BYTE> realFlags;                 // flags of each real index (default 0)
  std::vector<std::vector<BYTE>> realOrders;   // order byte of each column (default 1: ascending)
  struct Logical {
    int real;
    BYTE type;
  };
  std::vector<Logical> logical;
  std::vector<std::string> names;
  bool marker = true;  // Jet 4: blocks start with 1923
};

inline std::vector<BYTE> IndexTail(int gen, const IndexShape& s) {
  std::vector<BYTE> t;
  for (auto& cols : s.realColumns) {
    if (gen == 4) {
      std::size_t at = t.size();
      PutU32(t, at, s.marker ? 1923u : 7u);
    }
    const std::size_t r = std::size_t(&cols - &s.realColumns[0]);
    for (int i = 0; i < 10; ++i) {
      std::size_t at = t.size();
      PutU16(t, at, i < int(cols.size()) ? cols[std::size_t(i)] : 0xFFFF);
      const bool given = r < s.realOrders.size() && std::size_t(i) < s.realOrders[r].size();
      t.push_back(given ? s.realOrders[r][std::size_t(i)] : 1);
    }
    std::size_t tailAt = t.size();
    t.resize(t.size() + (gen == 4 ? 18 : 9), 0);
    if (r < s.realFlags.size()) t[tailAt + (gen == 4 ? 12 : 8)] = s.realFlags[r];
  }
  for (auto& l : s.logical) {
    std::size_t at = t.size();
    t.resize(at + (gen == 4 ? 28 : 20), 0);
    PutU32(t, at + (gen == 4 ? 8 : 4), unsigned(l.real));
    t[at + (gen == 4 ? 23 : 19)] = l.type;
  }
  for (auto& n : s.names) {
    if (gen == 3) {
      t.push_back(BYTE(n.size()));
      t.insert(t.end(), n.begin(), n.end());
    } else {
      std::size_t at = t.size();
      PutU16(t, at, unsigned(n.size() * 2));
      for (unsigned char ch : n) {
        t.push_back(ch);
        t.push_back(0);
      }
    }
  }
  return t;
}

// Cuts a definition into its first page and continuation pages (page numbers
// given in chain order), stored into `pages` (resized as needed).
inline void StoreDefinition(int gen, std::vector<std::vector<BYTE>>& pages, const std::vector<BYTE>& def,
                            const std::vector<int>& chain) {
  const std::size_t S = gen == 3 ? 2048 : 4096;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::size_t pg = std::size_t(chain[i]);
    if (pages.size() <= pg) pages.resize(pg + 1);
    std::vector<BYTE> p(S, 0);
    std::size_t from = i == 0 ? 0 : 8;
    for (std::size_t j = from; j < S && pos < def.size(); ++j) p[j] = def[pos++];
    p[0] = 2;
    p[1] = 1;
    PutU32(p, 4, i + 1 < chain.size() ? unsigned(chain[i + 1]) : 0u);
    pages[pg] = p;
  }
}

// Makes `cols` the loaded table of the engine, in the given order, with the
// descriptors BuildDefinition writes for them.
inline void LoadColumnShapes(MdbParent& e, const std::vector<ColumnShape>& cols) {
  auto def = BuildDefinition(e.Generation(), cols);
  const bool j3 = e.Generation() == 3;
  std::size_t at = j3 ? 43 : 63;
  e.m_vecJet3Columns.clear();
  e.m_vecJet4Columns.clear();
  for (const ColumnShape& c : cols) {
    if (j3) {
      Jet3ColumnRecord r;
      std::memcpy(&r.m_desc, def.data() + at, 18);
      r.m_name.m_strName = CString(c.name.c_str());
      e.m_vecJet3Columns.push_back(r);
      at += 18;
    } else {
      Jet4ColumnRecord r;
      std::memcpy(&r.m_desc, def.data() + at, 25);
      r.m_name.m_strName = CString(c.name.c_str());
      e.m_vecJet4Columns.push_back(r);
      at += 25;
    }
  }
  if (j3)
    e.m_jet3Header.SetColumnCount(WORD(cols.size()));
  else
    e.m_jet4Header.SetColumnCount(WORD(cols.size()));
}

// One value of a data row as written: Null, or its bytes (none for a Yes/No
// value, which is its bit: `yes`).
struct CellValue {
  bool null = true;
  bool yes = false;
  std::vector<BYTE> bytes;
};

// A data row as Access writes it for a table whose columns were then `cols`
// (values[i] is the value of cols[i]). Both generations: the column count,
// the fixed values at their fixed offsets (zeros for a Null), the variable
// values in variable-column-number order, then, only where the table has
// variable columns, the offset table (entry V, the data's end, lowest) and
// the variable-column count, and last the null bitmap by column number.
// Jet 4: u16 count and offsets relative to the row's start. Jet 3: byte
// count, offsets as the low byte of the position in the row, and one jump
// byte per 256-byte boundary at or below the data's end (each the index of
// the first entry at or past it) between the offset table and the count.
inline std::vector<BYTE> BuildRow(int gen, const std::vector<ColumnShape>& cols, const std::vector<CellValue>& values) {
  const bool j3 = gen == 3;
  const std::size_t head = j3 ? 1 : 2;
  std::vector<BYTE> r(head, 0);
  r[0] = BYTE(cols.size());
  if (!j3) r[1] = BYTE(cols.size() >> 8);
  std::size_t fixedEnd = head;
  for (const ColumnShape& c : cols)
    if ((c.flags & 1) && c.type != 1) fixedEnd = std::max(fixedEnd, head + c.fixedOffset + c.length);
  r.resize(fixedEnd, 0);
  int varCount = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const ColumnShape& c = cols[i];
    if (!(c.flags & 1)) {
      varCount = std::max(varCount, int(c.var) + 1);
      continue;
    }
    if (c.type == 1 || values[i].null) continue;
    for (std::size_t k = 0; k < c.length && k < values[i].bytes.size(); ++k) r[head + c.fixedOffset + k] = values[i].bytes[k];
  }
  std::vector<std::size_t> starts(std::size_t(varCount) + 1, 0);
  for (int h = 0; h < varCount; ++h) {
    starts[std::size_t(h)] = r.size();
    for (std::size_t i = 0; i < cols.size(); ++i)
      if (!(cols[i].flags & 1) && cols[i].var == h && !values[i].null)
        r.insert(r.end(), values[i].bytes.begin(), values[i].bytes.end());
  }
  starts[std::size_t(varCount)] = r.size();
  if (varCount > 0) {
    const std::size_t dataEnd = r.size();
    for (std::size_t k = starts.size(); k-- > 0;) {
      if (j3) {
        r.push_back(BYTE(starts[k] & 0xFF));
      } else {
        PutU16(r, r.size(), unsigned(starts[k]));
      }
    }
    if (j3) {
      const std::size_t jumps = dataEnd / 256;
      std::vector<BYTE> jump(jumps, 0);
      for (std::size_t j = 0; j < jumps; ++j) {
        std::size_t first = 0;
        while (first < starts.size() && starts[first] < 256 * (j + 1)) ++first;
        jump[j] = BYTE(first);
      }
      for (std::size_t j = jumps; j-- > 0;) r.push_back(jump[j]);
      r.push_back(BYTE(varCount));
    } else {
      PutU16(r, r.size(), unsigned(varCount));
    }
  }
  const std::size_t bitmapAt = r.size();
  r.resize(bitmapAt + (cols.size() + 7) / 8 + (cols.empty() ? 1 : 0), 0);
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const bool set = cols[i].type == 1 ? values[i].yes : !values[i].null;
    if (set && bitmapAt + cols[i].number / 8 < r.size()) r[bitmapAt + cols[i].number / 8] |= BYTE(1 << (cols[i].number % 8));
  }
  return r;
}

// Data pages of generation `gen` for table definition page `owner`, the rows
// packed from each page's end down, as many to a page as fit.
inline std::vector<std::vector<BYTE>> BuildDataPages(int gen, const std::vector<std::vector<BYTE>>& rows,
                                                     unsigned owner) {
  const std::size_t S = gen == 3 ? 2048 : 4096;
  const std::size_t table = gen == 3 ? 10 : 14;
  std::vector<std::vector<BYTE>> pages;
  std::size_t i = 0;
  while (i < rows.size()) {
    std::vector<BYTE> p(S, 0);
    p[0] = 1;
    p[1] = 1;
    PutU32(p, 4, owner);
    std::size_t end = S, n = 0;
    while (i < rows.size() && end >= rows[i].size() + table + 2 * (n + 1)) {
      const std::size_t start = end - rows[i].size();
      std::copy(rows[i].begin(), rows[i].end(), p.begin() + std::ptrdiff_t(start));
      PutU16(p, table + 2 * n, unsigned(start));
      end = start;
      ++n;
      ++i;
    }
    PutU16(p, gen == 3 ? 8 : 12, unsigned(n));
    pages.push_back(p);
    if (n == 0) break;  // a row no page holds
  }
  return pages;
}
