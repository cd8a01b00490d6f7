// Row splitting: the row-offset table, deleted flags, both row layouts, and
// rows that point or reach outside their page.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/engine/tdef_builder.h"

namespace {

using Bytes = std::vector<BYTE>;

// Appends the variable values to a row; gives where each starts and where the
// last one ends.
std::vector<unsigned> AppendVariableData(Bytes& r, const std::vector<std::string>& vars) {
  std::vector<unsigned> starts;
  for (auto& v : vars) {
    starts.push_back(unsigned(r.size()));
    r.insert(r.end(), v.begin(), v.end());
  }
  starts.push_back(unsigned(r.size()));
  return starts;
}

// A Jet 4 row: u16 count, fixed area, variable data, offsets (entry V first),
// u16 variable count, bitmap.
Bytes Row4(unsigned columnCount, const Bytes& fixedArea, const std::vector<std::string>& vars, const Bytes& bitmap) {
  Bytes r;
  PutU16(r, 0, columnCount);
  r.insert(r.end(), fixedArea.begin(), fixedArea.end());
  const std::vector<unsigned> starts = AppendVariableData(r, vars);
  for (std::size_t k = starts.size(); k-- > 0;) PutU16(r, r.size(), starts[k]);
  PutU16(r, r.size(), unsigned(vars.size()));
  r.insert(r.end(), bitmap.begin(), bitmap.end());
  return r;
}

// A Jet 3 row: byte count, fixed area, variable data, offsets within their
// 256-byte blocks (entry V first), jump bytes, byte variable count, bitmap.
Bytes Row3(unsigned columnCount, const Bytes& fixedArea, const std::vector<std::string>& vars, const Bytes& bitmap,
           int jumps = 0) {
  Bytes r;
  r.push_back(BYTE(columnCount));
  r.insert(r.end(), fixedArea.begin(), fixedArea.end());
  const std::vector<unsigned> starts = AppendVariableData(r, vars);
  for (std::size_t k = starts.size(); k-- > 0;) r.push_back(BYTE(starts[k] & 0xFF));
  for (int j = 0; j < jumps; ++j) r.push_back(BYTE(vars.size()));
  r.push_back(BYTE(vars.size()));
  r.insert(r.end(), bitmap.begin(), bitmap.end());
  return r;
}

// A data page with the rows packed from the page end down; flags are OR-ed
// into each row's entry.
Bytes DataPage(int gen, const std::vector<Bytes>& rows, const std::vector<unsigned>& flags = {}) {
  const std::size_t S = gen == 3 ? 2048 : 4096;
  Bytes p(S, 0);
  p[0] = 1;
  p[1] = 1;
  PutU32(p, 4, 3);
  PutU16(p, gen == 3 ? 8 : 12, unsigned(rows.size()));
  std::size_t end = S;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t start = end - rows[i].size();
    std::copy(rows[i].begin(), rows[i].end(), p.begin() + std::ptrdiff_t(start));
    unsigned f = i < flags.size() ? flags[i] : 0;
    PutU16(p, (gen == 3 ? 10 : 14) + 2 * i, unsigned(start) | f);
    end = start;
  }
  return p;
}

std::unique_ptr<MdbParent> WithPage(int gen, const Bytes& page, const std::vector<ColumnShape>& cols) {
  auto e = MakeMemEngine(gen, {{}, {}, {}, {}, page});
  LoadColumnShapes(*e, cols);
  e->m_nCurPage = 4;
  return e;
}

std::string Text(const FieldSlot& s) {
  return s.m_pData ? std::string(reinterpret_cast<const char*>(s.m_pData), std::size_t(s.m_nLength)) : std::string();
}

// Splits row i and hands the slots to `check`, then frees them.
template <class F>
void WithRow(MdbParent& e, int row, F check) {
  FieldSlot* s = e.CrackRowAt(row);
  check(s);
  FreeSlots(e, s, e.LoadedColumnCount());
}

const std::vector<ColumnShape> kTable = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0), Fixed("Done", 2, 4, 0, 1),
                                     Variable("Note", 3, 1)};

TEST(RowSplit, Jet4RowsAndDeletedFlags) {
  Bytes r0 = Row4(4, {7, 0, 0, 0}, {"abc", "xy"}, {0x0F});
  Bytes r1 = Row4(4, {8, 0, 0, 0}, {"", "z"}, {0x0B});  // Done clear, Name empty
  Bytes r2 = Row4(4, {9, 0, 0, 0}, {"q", ""}, {0x07});
  auto e = WithPage(4, DataPage(4, {r0, r1, r2}, {0, 0x4000, 0x8000}), kTable);
  const int start0 = 4096 - int(r0.size());
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].m_bDeleted, 0);
    EXPECT_EQ(Text(s[0]), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(s[0].m_nOffset, start0);  // two bytes before the value
    EXPECT_EQ(s[0].m_bFixed, 1);
    EXPECT_EQ(Text(s[1]), "abc");
    EXPECT_EQ(s[1].m_nOffset, start0 + 6);
    EXPECT_EQ(s[2].m_pData, nullptr);  // Yes/No: the bit is the value
    EXPECT_EQ(s[2].m_bNull, 0);
    EXPECT_EQ(Text(s[3]), "xy");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i].m_nColumn, i);
  });
  WithRow(*e, 1, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].m_bDeleted, 1);  // bit 0x4000
    EXPECT_EQ(Text(s[0]), std::string("\x08\0\0\0", 4));
    EXPECT_EQ(s[1].m_pData, nullptr);  // length 0: no data
    EXPECT_EQ(s[1].m_nLength, 0);
    EXPECT_EQ(s[2].m_bNull, 1);  // Yes/No False
    EXPECT_EQ(Text(s[3]), "z");
  });
  WithRow(*e, 2, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].m_bDeleted, 0);  // 0x8000 alone is masked away
    EXPECT_EQ(Text(s[0]), std::string("\x09\0\0\0", 4));
    EXPECT_EQ(Text(s[1]), "q");
  });
}

TEST(RowSplit, Jet4RowWrittenBeforeColumnsWereAdded) {
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0), Fixed("Later", 2, 4, 4),
                               Variable("LaterText", 3, 1)};
  Bytes old = Row4(2, {5, 0, 0, 0}, {"ab"}, {0x03});
  auto e = WithPage(4, DataPage(4, {old}), cols);
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s[0]), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(Text(s[1]), "ab");
    for (int i : {2, 3}) {
      EXPECT_EQ(s[i].m_pData, nullptr) << i;
      EXPECT_EQ(s[i].m_nLength, 0) << i;
      EXPECT_EQ(s[i].m_bNull, 1) << i;
    }
  });
}

// Columns inserted between others after a row was written: each took the
// next column number (and variable-column number) while its row-column
// number puts it in its place in the table, where the definition as loaded
// lists it (Access 97 lists by column number). The row holds the first C - V
// fixed columns in column-number order and the variable columns numbered
// below V; what its null bitmap holds past its own C columns says nothing.
TEST(RowSplit, RowWrittenBeforeColumnsWereInserted) {
  auto at = [](ColumnShape c, WORD place) {
    c.rowColumn = place;
    return c;
  };
  // As stored; the row was written with the first five.
  const std::vector<ColumnShape> stored = {
      at(Fixed("ID", 0, 0, 4), 0),       at(Fixed("Count", 1, 4, 4), 2),        at(Fixed("Done", 2, 8, 0, 1), 4),
      at(Variable("Name", 3, 0), 6),     at(Variable("Note", 4, 1), 7),         at(Fixed("Added", 5, 8, 4), 1),
      at(Fixed("Flag", 6, 12, 0, 1), 3), at(Variable("AddedText", 7, 2), 5)};
  for (int gen : {3, 4}) {
    std::vector<std::vector<BYTE>> pages(5);
    StoreDefinition(gen, pages, BuildDefinition(gen, stored), {2});
    const Bytes fixedArea = {5, 0, 0, 0, 6, 0, 0, 0};
    // Bits past the row's five columns set too: they are none of its columns.
    const Bytes old = gen == 3 ? Row3(5, fixedArea, {"ab", "cd"}, {0xFF}) : Row4(5, fixedArea, {"ab", "cd"}, {0xFF});
    pages[4] = DataPage(gen, {old});
    auto e = MakeMemEngine(gen, pages);
    ASSERT_TRUE(e->LoadTableDef(2));
    e->m_nCurPage = 4;
    if (gen == 4) { EXPECT_EQ(e->GetColumnName(1), CString(u"Added")); }  // in its place
    WithRow(*e, 0, [&](FieldSlot* s) {
      ASSERT_NE(s, nullptr) << gen;
      for (int i = 0; i < e->LoadedColumnCount(); ++i) {
        const std::string name = e->GetColumnName(i).ToUtf8();
        const std::string what = name + " (Jet " + std::to_string(gen) + ")";
        if (name == "ID") { EXPECT_EQ(Text(s[i]), std::string("\x05\0\0\0", 4)) << what; }
        if (name == "Count") { EXPECT_EQ(Text(s[i]), std::string("\x06\0\0\0", 4)) << what; }
        if (name == "Done") { EXPECT_EQ(s[i].m_bNull, 0) << what; }  // Yes
        if (name == "Name") { EXPECT_EQ(Text(s[i]), "ab") << what; }
        if (name == "Note") { EXPECT_EQ(Text(s[i]), "cd") << what; }
        if (name.find("Added") == 0 || name == "Flag") {
          EXPECT_EQ(s[i].m_pData, nullptr) << what;
          EXPECT_EQ(s[i].m_bNull, 1) << what;  // absent: Null, No for the Yes/No
          EXPECT_EQ(s[i].m_bUnreadable, 0) << what;
        }
      }
    });
  }
}

// A variable column dropped after a row was written keeps its entry in that
// row: the columns after it are found by their variable-column numbers.
TEST(RowSplit, RowWrittenBeforeAVariableColumnWasDropped) {
  const std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0), Variable("Note", 3, 2)};
  for (int gen : {3, 4}) {
    const Bytes fixedArea = {1, 0, 0, 0};
    const std::vector<std::string> vars = {"ab", "XX", "cd"};  // "XX": the dropped column's
    Bytes old = gen == 3 ? Row3(4, fixedArea, vars, {0x0F}) : Row4(4, fixedArea, vars, {0x0F});
    auto e = WithPage(gen, DataPage(gen, {old}), cols);
    WithRow(*e, 0, [&](FieldSlot* s) {
      ASSERT_NE(s, nullptr) << gen;
      EXPECT_EQ(Text(s[1]), "ab") << gen;
      EXPECT_EQ(Text(s[2]), "cd") << gen;
    });
  }
}

// A slot whose end lies before its start (a deleted row's entry that points
// at the start of the live row before it) holds no bytes: no row.
TEST(RowSplit, ASlotWithoutBytesIsNoRow) {
  for (int gen : {3, 4}) {
    const Bytes r0 = gen == 3 ? Row3(1, {1, 0, 0, 0}, {}, {1}) : Row4(1, {1, 0, 0, 0}, {}, {1});
    const Bytes r2 = gen == 3 ? Row3(1, {2, 0, 0, 0}, {}, {1}) : Row4(1, {2, 0, 0, 0}, {}, {1});
    Bytes page = DataPage(gen, {r0, r2});
    const std::size_t table = gen == 3 ? 10 : 14;
    const unsigned start0 = unsigned(page[table] | page[table + 1] << 8);
    const unsigned start2 = unsigned(page[table + 2] | page[table + 3] << 8);
    PutU16(page, table - 2, 3);
    PutU16(page, table + 2, start0 | 0xC000);  // deleted, starting where row 0 starts
    PutU16(page, table + 4, start2);
    auto e = WithPage(gen, page, {Fixed("ID", 0, 0, 4)});
    EXPECT_EQ(e->CrackRowAt(1), nullptr) << gen;
    EXPECT_TRUE(e->HoldsNoRow(1)) << gen;
    for (int row : {0, 2}) {
      EXPECT_FALSE(e->HoldsNoRow(row)) << gen;
      WithRow(*e, row, [&](FieldSlot* s) {
        ASSERT_NE(s, nullptr) << gen;
        EXPECT_EQ(Text(s[0]), std::string(1, char(row / 2 + 1)) + std::string(3, '\0')) << gen;
      });
    }
  }
}

// The bytes of a value the row gives that cannot be found or read: the slot
// says so, and a Null or an empty value stays what it is.
TEST(RowSplit, ValuesWhoseBytesCannotBeReadAreMarked) {
  const std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("A", 1, 0), Variable("B", 2, 1),
                                         Variable("C", 3, 2)};
  Bytes r = Row4(4, {1, 0, 0, 0}, {"ab", "", "cd"}, {0x0F});
  // The row's entries, first entry 0 from the end: end (V), C, B, A; count; bitmap.
  const std::size_t entryA = r.size() - 1 - 2 - 2;
  PutU16(r, entryA, 10);  // A now starts after where it ends (8)
  auto e = WithPage(4, DataPage(4, {r}), cols);
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[1].m_pData, nullptr);
    EXPECT_EQ(s[1].m_bUnreadable, 1);
    EXPECT_EQ(s[2].m_nLength, 0);  // an empty value
    EXPECT_EQ(s[2].m_bUnreadable, 0);
    EXPECT_EQ(Text(s[3]), "cd");
    EXPECT_EQ(s[3].m_bUnreadable, 0);
  });
}

TEST(RowSplit, Jet4RowWithoutColumnsHasAOneByteBitmap) {
  // A stored column count of 0 still gives a one-byte bitmap, so the variable
  // count and offsets are found just before the last byte.
  std::vector<ColumnShape> cols = {Variable("Text", 0, 0), Fixed("ID", 1, 0, 4)};
  Bytes r = Row4(0, {}, {"hi"}, {0x01});
  auto e = WithPage(4, DataPage(4, {r}), cols);
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s[0]), "hi");
    EXPECT_EQ(s[0].m_bNull, 0);
    EXPECT_EQ(s[1].m_pData, nullptr);  // beyond the row's own fixed columns: absent
    EXPECT_EQ(s[1].m_bNull, 1);
  });
}

TEST(RowSplit, Jet3RowsAndDeletedFlag) {
  Bytes r0 = Row3(4, {7, 0, 0, 0}, {"abc", "xy"}, {0x0F});
  Bytes r1 = Row3(4, {8, 0, 0, 0}, {"", "z"}, {0x09});  // Name null, Done clear
  auto page = DataPage(3, {r0, r1});
  const unsigned start1 = 2048 - unsigned(r0.size() + r1.size());
  PutU16(page, 12, 0x0800 | start1);  // any of bits 11-15: deleted
  auto e = WithPage(3, page, kTable);
  const int start0 = 2048 - int(r0.size());
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].m_bDeleted, 0);
    EXPECT_EQ(Text(s[0]), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(s[0].m_nOffset, start0 + 1);  // the value's own offset
    EXPECT_EQ(Text(s[1]), "abc");
    EXPECT_EQ(s[1].m_nOffset, start0 + 5);
    EXPECT_EQ(s[2].m_pData, nullptr);
    EXPECT_EQ(s[2].m_bNull, 0);
    EXPECT_EQ(Text(s[3]), "xy");
  });
  WithRow(*e, 1, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].m_bDeleted, 1);
    EXPECT_EQ(s[1].m_bNull, 1);
    EXPECT_EQ(s[2].m_bNull, 1);
    EXPECT_EQ(Text(s[3]), "z");
  });
}

TEST(RowSplit, Jet3DeletedEntryKeepsItsLow11Bits) {
  // Entry 0x0812: starts at 0x012, deleted.
  Bytes page(2048, 0);
  page[0] = 1;
  PutU16(page, 8, 1);
  PutU16(page, 10, 0x0812);
  Bytes r = Row3(1, {1, 0, 0, 0}, {}, {0x01});
  std::copy(r.begin(), r.end(), page.begin() + 0x12);
  // Row 0 ends at the page end: put the bitmap and count there too.
  page[2047] = 0x01;
  page[2046] = 0;
  auto e = WithPage(3, page, {Fixed("ID", 0, 0, 4)});
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].m_bDeleted, 1);
    EXPECT_EQ(s[0].m_nOffset, 0x12 + 1);
    EXPECT_EQ(Text(s[0]), std::string("\x01\0\0\0", 4));
  });
}

TEST(RowSplit, Jet3VariableOffsetsAcrossBlocks) {
  struct Case {
    const char* what;
    std::vector<ColumnShape> cols;
    Bytes fixedArea;
    std::vector<std::string> vars;
    int jumps;
  } cases[] = {
      // 300 bytes of fixed data: the offsets count from the block holding its end.
      {"fixed data over 255 bytes", {Fixed("Big", 0, 0, 300, 11), Variable("T", 1, 0)}, Bytes(300, 0xAB), {"xyz"}, 1},
      // The second value's end entry (9) is below its start (255): it wraps.
      {"value wraps into the next block",
       {Fixed("ID", 0, 0, 4), Variable("A", 1, 0), Variable("B", 2, 1)},
       Bytes(4, 1),
       {std::string(250, 'a'), std::string(10, 'b')},
       1},
  };
  for (const Case& c : cases) {
    Bytes bitmap = {0x07};
    Bytes r = Row3(unsigned(c.cols.size()), c.fixedArea, c.vars, bitmap, c.jumps);
    auto e = WithPage(3, DataPage(3, {r}), c.cols);
    WithRow(*e, 0, [&](FieldSlot* s) {
      ASSERT_NE(s, nullptr) << c.what;
      int v = 0;
      for (std::size_t i = 0; i < c.cols.size(); ++i) {
        if (c.cols[i].flags & 1) continue;
        EXPECT_EQ(Text(s[i]), c.vars[std::size_t(v)]) << c.what << " column " << i;
        ++v;
      }
    });
  }
}

// An Access 97 row's variable offsets count from the 256-byte block where its
// own fixed area ends: fixed columns added after it was written, which take
// the table's fixed area past 255 bytes, do not move them.
TEST(RowSplit, Jet3RowWrittenBeforeFixedColumnsFilledItsFirstBlock) {
  const std::vector<ColumnShape> cols = {Fixed("Big", 0, 0, 248, 11), Variable("T", 1, 0), Fixed("Added", 2, 248, 8, 7)};
  const Bytes r = Row3(2, Bytes(248, 0xAB), {"xy"}, {0x03});
  ASSERT_LT(r.size(), 256u);
  auto e = WithPage(3, DataPage(3, {r}), cols);
  WithRow(*e, 0, [&](FieldSlot* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s[0]), std::string(248, char(0xAB)));
    EXPECT_EQ(Text(s[1]), "xy");
    EXPECT_EQ(s[1].m_bUnreadable, 0);
    EXPECT_EQ(s[2].m_bNull, 1);  // absent
  });
}

TEST(RowSplit, YesNoColumnsNeverHaveData) {
  for (int gen : {3, 4}) {
    // A damaged descriptor gives the Yes/No column a length.
    std::vector<ColumnShape> cols = {Fixed("Flag", 0, 0, 1, 1), Fixed("ID", 1, 0, 4)};
    Bytes r = gen == 3 ? Row3(2, {5, 0, 0, 0}, {}, {0x03}) : Row4(2, {5, 0, 0, 0}, {}, {0x03});
    auto e = WithPage(gen, DataPage(gen, {r}), cols);
    WithRow(*e, 0, [&](FieldSlot* s) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s[0].m_pData, nullptr) << gen;
      EXPECT_EQ(s[0].m_bNull, 0) << gen;
      EXPECT_EQ(Text(s[1]), std::string("\x05\0\0\0", 4)) << gen;
    });
  }
}

TEST(RowSplit, RefusedRows) {
  struct Case {
    const char* what;
    int gen;
    int columns;  // table columns (0: none)
    int row;
    unsigned entry;  // row-offset entry of that row (0: leave the page as built)
  } cases[] = {
      {"Jet 3 table without columns", 3, 0, 0, 0},
      {"Jet 4 table without columns", 4, 0, 0, 0},
      {"negative row", 4, 1, -1, 0},
      {"Jet 4 entry beyond the page's table room", 4, 1, 2040, 0},
      {"Jet 3 entry beyond the page's table room", 3, 1, 1019, 0},
      {"Jet 4 start at the last byte", 4, 1, 0, 4095},
      {"Jet 3 column count 0", 3, 1, 0, 100},
  };
  for (const Case& c : cases) {
    std::vector<ColumnShape> cols;
    for (int i = 0; i < c.columns; ++i) cols.push_back(Fixed("C", WORD(i), WORD(4 * i), 4));
    Bytes r = c.gen == 3 ? Row3(1, {1, 0, 0, 0}, {}, {1}) : Row4(1, {1, 0, 0, 0}, {}, {1});
    Bytes page = DataPage(c.gen, {r});
    if (c.entry) PutU16(page, c.gen == 3 ? 10 : 14, c.entry);
    auto e = WithPage(c.gen, page, cols);
    FieldSlot* s = e->CrackRowAt(c.row);
    EXPECT_EQ(s, nullptr) << c.what;
    FreeSlots(*e, s, e->LoadedColumnCount());
  }
  // A Jet 3 start of exactly the page size; larger ones are taken modulo 2048.
  {
    Bytes r = Row3(1, {1, 0, 0, 0}, {}, {1});
    auto e = WithPage(3, DataPage(3, {r}), {Fixed("C", 0, 0, 4)});
    EXPECT_EQ(e->CrackRow(2048, 2047), nullptr);
    FieldSlot* s = e->CrackRow(2048 + 2048 - std::int64_t(r.size()), 2047);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s[0]), std::string("\x01\0\0\0", 4));
    FreeSlots(*e, s, 1);
  }
  // The highest entries that fit are read.
  for (int gen : {3, 4}) {
    auto e = WithPage(gen, DataPage(gen, {}), {Fixed("C", 0, 0, 4)});
    FieldSlot* s = e->CrackRowAt(gen == 3 ? 1018 : 2039);
    FreeSlots(*e, s, 1);
  }
}

TEST(RowSplit, Jet4CountJustPastThePageEnd) {
  // A row whose variable-column count would lie one byte past the page: the
  // slots come back without data instead of a read past the page buffer.
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0)};
  Bytes page = DataPage(4, {});
  PutU16(page, 100, 9);  // a row at 100 that stores 9 columns: B = 2
  auto e = WithPage(4, page, cols);
  FieldSlot* s = e->CrackRow(100, 4096 + 2 + 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0].m_pData, nullptr);
  EXPECT_EQ(s[1].m_pData, nullptr);
  EXPECT_EQ(s[0].m_bNull, 1);  // the bitmap lies outside the page
  FreeSlots(*e, s, 2);
}

TEST(RowSplit, Jet3CountJustBeforeThePageStart) {
  // Bitmap at offset 0 puts the variable-column count at -1: the row is refused.
  auto e = WithPage(3, DataPage(3, {}), {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0)});
  // The byte at 4 (the owner page, 3) is taken as 3 stored columns: B = 1.
  EXPECT_EQ(e->CrackRow(4, 0), nullptr);
}

TEST(RowSplit, RowOffsetsOutsideThePage) {
  // Every combination of damaged entries: the split never reads outside the
  // page (the sanitizer build checks) and returns either null or an array.
  const unsigned entries[] = {0, 1, 2, 0x7FF, 0x800, 0xFFF, 0x1000, 0x3FFF, 0x4000, 0x4FFF, 0x8000, 0xFFFF};
  for (int gen : {3, 4}) {
    std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0), Fixed("Far", 2, 60000, 600),
                                 Variable("V9", 700, 254)};
    for (unsigned a : entries)
      for (unsigned b : entries) {
        Bytes r = gen == 3 ? Row3(4, {1, 2, 3, 4}, {"abc"}, {0xFF}) : Row4(4, {1, 2, 3, 4}, {"abc"}, {0xFF});
        Bytes page = DataPage(gen, {r, r});
        PutU16(page, gen == 3 ? 10 : 14, a);
        PutU16(page, gen == 3 ? 12 : 16, b);
        auto e = WithPage(gen, page, cols);
        for (int row : {0, 1, 2}) {
          FieldSlot* s = e->CrackRowAt(row);
          FreeSlots(*e, s, 4);
        }
      }
  }
}

TEST(RowSplit, RandomPagesAndTables) {
  std::mt19937 rng(20261212);
  auto byte = [&] { return BYTE(rng() & 0xFF); };
  for (int round = 0; round < 600; ++round) {
    const int gen = round % 2 ? 4 : 3;
    const std::size_t S = gen == 3 ? 2048 : 4096;
    std::vector<ColumnShape> cols;
    const int n = 1 + int(rng() % 12);
    for (int i = 0; i < n; ++i) {
      ColumnShape c;
      c.type = BYTE(rng() % 18);
      c.number = WORD(rng() % 4 ? rng() % 16 : rng());
      c.var = WORD(rng() % 4 ? rng() % 8 : rng());
      c.flags = BYTE(rng());
      c.fixedOffset = WORD(rng() % 3 ? rng() % 64 : rng());
      c.length = WORD(rng() % 3 ? rng() % 16 : rng());
      c.name = "c";
      cols.push_back(c);
    }
    Bytes page(S);
    for (auto& b : page) b = byte();
    page[0] = 1;
    // Mostly small entries with small counts so that rows are split in depth.
    const int rows = int(rng() % 20);
    PutU16(page, gen == 3 ? 8 : 12, unsigned(rows));
    for (int i = 0; i < rows; ++i) {
      unsigned v = rng() % 4 ? unsigned(S - 1 - (rng() % (S / 2))) : unsigned(rng() & 0xFFFF);
      PutU16(page, (gen == 3 ? 10 : 14) + 2 * std::size_t(i), v);
    }
    auto e = WithPage(gen, page, cols);
    for (int i = 0; i <= rows; ++i) {
      FieldSlot* s = e->CrackRowAt(i);
      if (s) {
        for (int k = 0; k < n; ++k) {
          if (!s[k].m_pData) continue;
          // Every copied value lies inside the page.
          EXPECT_GE(s[k].m_nLength, 1);
          EXPECT_LE(std::size_t(s[k].m_nLength), S);
          volatile BYTE last = s[k].m_pData[s[k].m_nLength - 1];
          (void)last;
        }
      }
      FreeSlots(*e, s, n);
    }
    // CrackRow itself with any bounds.
    const std::int64_t bounds[] = {-5000, -1, 0, 1, 2046, 2047, 2048, 4094, 4095, 4096, 70000};
    for (std::int64_t a : bounds)
      for (std::int64_t b : bounds) FreeSlots(*e, e->CrackRow(a, b), n);
  }
}

}  // namespace

namespace {

// A table of the given column kinds, numbered from `number` on, fixed values
// from `fixedOffset` on, variable columns from `var` on: B Byte, L Long,
// I Integer, S Single, C Currency, G a 16-byte value, Y Yes/No, T Text.
std::vector<ColumnShape> Columns(const std::string& kinds, WORD number = 0, WORD fixedOffset = 0, WORD var = 0) {
  std::vector<ColumnShape> cols;
  for (char k : kinds) {
    const std::string name = std::string(1, k) + std::to_string(number);
    if (k == 'T') {
      cols.push_back(Variable(name.c_str(), number++, var++));
      continue;
    }
    const WORD length = k == 'B' ? 1 : k == 'I' ? 2 : k == 'C' ? 8 : k == 'G' ? 16 : k == 'Y' ? 0 : 4;
    const BYTE type = k == 'B' ? 2 : k == 'I' ? 3 : k == 'S' ? 6 : k == 'C' ? 5 : k == 'G' ? 15 : k == 'Y' ? 1 : 4;
    cols.push_back(Fixed(name.c_str(), number++, fixedOffset, length, type));
    fixedOffset = WORD(fixedOffset + length);
  }
  return cols;
}

}  // namespace

// An Access 97 or 2000 table of fixed columns only stores no variable-column
// count: the byte before the null bitmap is the last byte of its last fixed
// value, whatever it is, and every row is read whole.
TEST(RowSplit, FixedColumnsOnlyWhateverTheLastFixedByte) {
  // An order-details table: Long, Long, Currency, Integer, Single.
  const std::vector<ColumnShape> cols = Columns("LLCIS");
  for (int gen : {3, 4}) {
    for (BYTE last : {0x00, 0x01, 0x3e, 0xff}) {
      std::vector<CellValue> values(cols.size());
      for (std::size_t i = 0; i < cols.size(); ++i) {
        values[i].null = false;
        for (WORD k = 0; k < cols[i].length; ++k) values[i].bytes.push_back(BYTE(0x10 * (i + 1) + k));
      }
      values.back().bytes.back() = last;
      auto e = WithPage(gen, DataPage(gen, {BuildRow(gen, cols, values)}), cols);
      WithRow(*e, 0, [&](FieldSlot* s) {
        ASSERT_NE(s, nullptr) << gen << " " << int(last);
        for (std::size_t i = 0; i < cols.size(); ++i) {
          EXPECT_EQ(s[i].m_bNull, 0) << gen << " " << int(last) << " column " << i;
          EXPECT_EQ(Text(s[i]), std::string(values[i].bytes.begin(), values[i].bytes.end()))
              << gen << " " << int(last) << " column " << i;
        }
      });
    }
  }
}

// Rows written by the fixture builder read back value for value. Each layout
// is a table as its rows were written and as it is read (columns added or
// dropped since); the values come from a seeded generator. Over the rows of
// each layout, the last byte of the fixed area (the byte before the null
// bitmap in a table of fixed columns only) and the last byte of the variable
// data (the byte before the offset table) take every value from 0 to 255.
TEST(RowSplit, RowsReadBackAsTheBuilderWroteThem) {
  struct Layout {
    const char* what;
    std::string written;       // the columns when the rows were written
    std::string added;         // columns added since (listed among the older ones)
    std::vector<int> dropped;  // written columns dropped since
    std::size_t longest;       // longest variable value
  } layouts[] = {
      {"fixed columns only", "LLCIS", "", {}, 0},
      {"variable columns only", "TTT", "", {}, 40},
      {"mixed, with Yes/No columns", "LYTCTYI", "", {}, 40},
      {"rows past 256 bytes", "LTTTTT", "", {}, 255},
      {"fixed area past 255 bytes", "GGGGGGGGGGGGGGGGLYTT", "", {}, 200},
      // The first variable value starts at 255 and at 256: entry 0 is 0xFF, 0x00.
      {"fixed area of 254 bytes", "GGGGGGGGGGGGGGGCLITT", "", {}, 200},
      {"fixed area of 255 bytes", "GGGGGGGGGGGGGGGCLIBTT", "", {}, 200},
      {"a fixed and a variable column added", "LTYCT", "LT", {}, 60},
      {"a variable column added to a table of fixed columns only", "LCIS", "TL", {}, 30},
      {"a variable and a fixed column dropped", "LTCTIT", "", {1, 4}, 60},
  };
  std::mt19937 rng(27);
  for (int gen : {3, 4}) {
    for (const Layout& l : layouts) {
      const std::string what = std::string(l.what) + " (Jet " + std::to_string(gen) + ")";
      const std::vector<ColumnShape> written = Columns(l.written);
      // Added columns take the next numbers, fixed offsets and variable-column
      // numbers, and stand second in the list.
      WORD fixedEnd = 0, vars = 0;
      for (const ColumnShape& c : written) {
        if (c.flags & 1) fixedEnd = std::max<WORD>(fixedEnd, WORD(c.fixedOffset + c.length));
        else vars = std::max<WORD>(vars, WORD(c.var + 1));
      }
      const std::vector<ColumnShape> added = Columns(l.added, WORD(written.size()), fixedEnd, vars);
      std::vector<ColumnShape> read;
      std::vector<int> source;  // the written column of each read one; -1: added
      for (std::size_t i = 0; i < written.size(); ++i) {
        if (std::find(l.dropped.begin(), l.dropped.end(), int(i)) != l.dropped.end()) continue;
        read.push_back(written[i]);
        source.push_back(int(i));
        if (i == 0)
          for (const ColumnShape& c : added) {
            read.push_back(c);
            source.push_back(-1);
          }
      }
      // The columns whose last byte runs through every value.
      int lastFixed = -1, lastVar = -1;
      for (std::size_t i = 0; i < written.size(); ++i) {
        const ColumnShape& c = written[i];
        if ((c.flags & 1) && c.type != 1 && (lastFixed < 0 || c.fixedOffset > written[std::size_t(lastFixed)].fixedOffset))
          lastFixed = int(i);
        if (!(c.flags & 1)) lastVar = int(i);
      }

      std::vector<std::vector<CellValue>> values;
      std::vector<Bytes> rows;
      for (int r = 0; r < 256; ++r) {
        std::vector<CellValue> row(written.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
          const ColumnShape& c = written[i];
          CellValue& v = row[i];
          v.null = rng() % 6 == 0;
          v.yes = rng() % 2 == 0;
          const std::size_t n = c.flags & 1 ? c.length : rng() % (l.longest + 1);
          for (std::size_t k = 0; k < n; ++k) v.bytes.push_back(BYTE(rng()));
          if (int(i) == lastFixed || int(i) == lastVar) {
            v.null = false;
            if (v.bytes.empty()) v.bytes.push_back(0);
            v.bytes.back() = BYTE(r);
          }
        }
        rows.push_back(BuildRow(gen, written, row));
        values.push_back(row);
      }

      std::vector<Bytes> pages(4);
      for (Bytes& p : BuildDataPages(gen, rows, 2)) pages.push_back(p);
      auto e = MakeMemEngine(gen, pages);
      LoadColumnShapes(*e, read);
      std::size_t next = 0;
      for (int page = 4; page < int(pages.size()); ++page) {
        e->m_nCurPage = page;
        const Bytes& p = pages[std::size_t(page)];
        const int count = p[gen == 3 ? 8 : 12] | p[gen == 3 ? 9 : 13] << 8;
        for (int r = 0; r < count; ++r, ++next) {
          const std::vector<CellValue>& want = values[next];
          WithRow(*e, r, [&](FieldSlot* s) {
            ASSERT_NE(s, nullptr) << what << " row " << next;
            for (std::size_t i = 0; i < read.size(); ++i) {
              const std::string at = what + ", row " + std::to_string(next) + ", column " + read[i].name;
              EXPECT_EQ(s[i].m_bUnreadable, 0) << at;
              if (source[i] < 0) {  // added after the row was written: absent
                EXPECT_EQ(s[i].m_bNull, 1) << at;
                EXPECT_EQ(s[i].m_pData, nullptr) << at;
                continue;
              }
              const CellValue& v = want[std::size_t(source[i])];
              if (read[i].type == 1) {
                EXPECT_EQ(s[i].m_bNull, v.yes ? 0 : 1) << at;
              } else if (v.null) {
                EXPECT_EQ(s[i].m_bNull, 1) << at;
              } else {
                EXPECT_EQ(s[i].m_bNull, 0) << at;
                EXPECT_EQ(Text(s[i]), std::string(v.bytes.begin(), v.bytes.end())) << at;
              }
            }
          });
        }
      }
      EXPECT_EQ(next, rows.size()) << what;
    }
  }
}

// A variable value lies inside its own row, between the end of the fixed
// area and the offset table: an entry that puts it elsewhere leaves it
// unreadable (never the bytes of the fixed area, the table or the next row).
TEST(RowSplit, AVariableValueIsReadOnlyFromItsOwnRow) {
  const std::vector<ColumnShape> cols = Columns("LTT");
  std::vector<CellValue> values(3);
  values[0] = {false, false, {1, 0, 0, 0}};
  values[1] = {false, false, {'a', 'b', 'c'}};
  values[2] = {false, false, {'d', 'e'}};
  struct Case {
    const char* what;
    int entry;  // which offset entry is changed (0: A's start, 2: the data's end)
    int delta;
    const char* a;  // A's bytes, or null for unreadable
    const char* b;
  } cases[] = {
      {"B reaches into the offset table", 2, 3, "abc", nullptr},
      {"A starts inside the fixed area", 0, -2, nullptr, "de"},
      {"A ends past B's end", 1, 4, nullptr, nullptr},
      {"intact", 0, 0, "abc", "de"},
  };
  for (int gen : {3, 4}) {
    for (const Case& c : cases) {
      Bytes r = BuildRow(gen, cols, values);
      // Entry k, counted back from before the count; the bitmap is one byte.
      const std::size_t at = gen == 3 ? r.size() - 3 - std::size_t(c.entry) : r.size() - 5 - 2 * std::size_t(c.entry);
      r[at] = BYTE(r[at] + c.delta);
      auto e = WithPage(gen, DataPage(gen, {r, r}), cols);
      WithRow(*e, 1, [&](FieldSlot* s) {  // row 1: another row follows it in the page
        ASSERT_NE(s, nullptr) << c.what;
        const char* want[] = {c.a, c.b};
        for (int i : {1, 2}) {
          const char* w = want[i - 1];
          EXPECT_EQ(s[i].m_bUnreadable, w ? 0 : 1) << c.what << " (Jet " << gen << ") column " << i;
          EXPECT_EQ(Text(s[i]), w ? w : "") << c.what << " (Jet " << gen << ") column " << i;
        }
      });
    }
  }
}

// A fixed value lies inside its own row too: a descriptor whose offset or
// length would put it elsewhere leaves it unreadable, and the end of the
// fixed area, which places the variable values, is taken without it, so the
// row's variable values still read.
TEST(RowSplit, AFixedValueOutsideItsRowCostsNoOtherValue) {
  const std::vector<ColumnShape> cols = Columns("LTT");
  std::vector<CellValue> values(3);
  values[0] = {false, false, {1, 0, 0, 0}};
  values[1] = {false, false, {'a', 'b', 'c'}};
  values[2] = {false, false, {'d', 'e'}};
  struct Case {
    const char* what;
    std::size_t offset, length;  // the Long's descriptor as read
    bool longReads;
  } cases[] = {
      {"intact", 0, 4, true},
      {"an offset past the row", 3000, 4, false},
      {"a length past the row", 0, 3000, false},
      {"a length reaching into the next row", 0, 40, false},
  };
  for (int gen : {3, 4}) {
    for (const Case& c : cases) {
      std::vector<ColumnShape> read = cols;
      read[0].fixedOffset = c.offset;
      read[0].length = c.length;
      const Bytes r = BuildRow(gen, cols, values);
      auto e = WithPage(gen, DataPage(gen, {r, r}), read);
      WithRow(*e, 1, [&](FieldSlot* s) {  // row 1: another row follows it in the page
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s[0].m_bUnreadable, c.longReads ? 0 : 1) << c.what << " (Jet " << gen << ")";
        EXPECT_EQ(Text(s[1]), "abc") << c.what << " (Jet " << gen << ")";
        EXPECT_EQ(Text(s[2]), "de") << c.what << " (Jet " << gen << ")";
        EXPECT_EQ(s[1].m_bUnreadable + s[2].m_bUnreadable, 0) << c.what << " (Jet " << gen << ")";
      });
    }
  }
}
