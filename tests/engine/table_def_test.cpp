// Table definitions: chain assembly, columns, names, sorting, indexes, the
// built-in catalog layout and the column lookups, for both generations.
#include <gtest/gtest.h>

#include "tests/engine/page_test_util.h"
#include "tests/engine/tdef_builder.h"

namespace {

std::vector<CString> Names(MdbParent& e) {
  std::vector<CString> v;
  int n = e.Generation() == 3 ? int(e.m_vecJet3Columns.size()) : int(e.m_vecJet4Columns.size());
  for (int i = 0; i < n; ++i) v.push_back(e.GetColumnName(i));
  return v;
}

std::vector<CString> L(std::initializer_list<const char16_t*> l) {
  std::vector<CString> v;
  for (auto s : l) v.push_back(CString(s));
  return v;
}

// An engine whose page 3 starts a definition stored on the given chain.
std::unique_ptr<MdbParent> EngineWith(int gen, const std::vector<BYTE>& def, std::vector<int> chain = {3},
                                      int pageCount = 8) {
  std::vector<std::vector<BYTE>> pages{std::size_t(pageCount)};
  StoreDefinition(gen, pages, def, chain);
  return MakeMemEngine(gen, pages);
}

class BothGenerations : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Jet, BothGenerations, ::testing::Values(3, 4));

TEST_P(BothGenerations, LoadsColumnsSortedByTheirKey) {
  const int gen = GetParam();
  // Stored in the order 2, 0, 1 of their sort keys.
  auto def = BuildDefinition(gen, {Variable("C", 2, 0), Fixed("A", 0, 0, 4), Fixed("B", 1, 4, 2, 3)}, 70000);
  auto e = EngineWith(gen, def);
  ASSERT_TRUE(e->LoadTableDef(3));
  EXPECT_EQ(Names(*e), L({u"A", u"B", u"C"}));
  EXPECT_EQ(e->LoadedColumnCount(), 3);
  EXPECT_EQ(e->m_nPageRows, WORD(70000 & 0xFFFF));  // low 16 bits of the row count
  EXPECT_EQ(e->GetColumnName(3), CString());
  EXPECT_EQ(e->GetColumnName(-1), CString());
}

TEST_P(BothGenerations, RefusesWhatCannotBeADefinition) {
  const int gen = GetParam();
  struct Case {
    const char* what;
    int page;
    int realIndexes;
    bool noColumns;
  } cases[] = {
      {"page 0", 0, 0, false},
      {"negative page", -4, 0, false},
      {"beyond the page count", 9, 0, false},
      {"column count 0", 3, 0, true},
      {"first descriptor beyond the page", 3, 1000, false},
      {"real-index count that wraps below 1", 3, -10, false},
  };
  for (const Case& c : cases) {
    std::vector<ColumnShape> cols;
    if (!c.noColumns) cols = {Fixed("A", 0, 0, 4)};
    auto def = BuildDefinition(gen, cols, 1, 0);
    PutU32(def, gen == 3 ? 31 : 51, unsigned(c.realIndexes));
    auto e = EngineWith(gen, def);
    EXPECT_FALSE(e->LoadTableDef(c.page)) << c.what;
  }
}

TEST_P(BothGenerations, CleansOrReplacesDamagedNames) {
  const int gen = GetParam();
  std::vector<ColumnShape> cols = {Fixed("Caf\xE9", 0, 0, 4), Fixed(".[]!", 1, 4, 4), Fixed("  Spaced  ", 2, 8, 4),
                               Fixed("A.b[c]", 3, 12, 4), Fixed("\x01" "Ctl\x1F", 4, 16, 4), Fixed("After", 5, 20, 4),
                               Fixed("Nul\0x", 6, 24, 4)};
  cols[6].name = std::string("Nul\0x", 5);
  auto def = BuildDefinition(gen, cols);
  auto e = EngineWith(gen, def);
  ASSERT_TRUE(e->LoadTableDef(3));
  EXPECT_EQ(Names(*e), L({u"Column_1", u"Column_2", u"Spaced", u"Abc", u"Ctl", u"After", u"Nul"}));
  // Each column keeps the name the file gives it (the Access 97 one in the
  // file's code page, Windows-1252 here).
  std::vector<CString> fileNames;
  for (int i = 0; i < 7; ++i) fileNames.push_back(e->LoadedColumnFileName(i));
  EXPECT_EQ(fileNames, L({u"Caf\u00E9", u".[]!", u"  Spaced  ", u"A.b[c]", u"\u0001Ctl\u001F", u"After", u"Nul"}));
  // The stored length is kept for kept names, the characters for made-up ones.
  if (gen == 3) {
    EXPECT_EQ(e->m_vecJet3Columns[0].m_name.m_nNameLength, 8);
    EXPECT_EQ(e->m_vecJet3Columns[2].m_name.m_nNameLength, 10);
  } else {
    EXPECT_EQ(e->m_vecJet4Columns[0].m_name.m_nNameLength, 8);
    EXPECT_EQ(e->m_vecJet4Columns[2].m_name.m_nNameLength, 20);
  }
}

TEST(TableDef, NameLengthsThatLeaveTheDefinitionGiveMadeUpNames) {
  // Skipped entries push the name entries to the end of the only page, so that
  // a long stored length runs past it.
  struct Case {
    int gen;
    int realIndexes;
    int length;  // stored length of the second name
    const char16_t* second;
  } cases[] = {
      {3, 215, 255, u"Column_2"}, {3, 215, -1, u"B"},       {4, 290, 500, u"Column_2"},
      {4, 290, -1, u"B"},         {4, 0, 511, u"Column_2"}, {4, 0, 0, u"Column_2"},
  };
  for (const Case& c : cases) {
    std::vector<ColumnShape> cols = {Fixed("A", 0, 0, 4), Fixed("B", 1, 4, 4)};
    cols[1].nameLength = c.length;
    auto e = EngineWith(c.gen, BuildDefinition(c.gen, cols, 0, c.realIndexes));
    ASSERT_TRUE(e->LoadTableDef(3)) << c.gen << " " << c.length;
    EXPECT_EQ(e->GetColumnName(0), CString(u"A"));
    EXPECT_EQ(e->GetColumnName(1), CString(c.second)) << c.gen << " " << c.length;
    // A name the file does not give readably: none is kept as its own.
    EXPECT_EQ(e->LoadedColumnFileName(1), CString(c.length < 0 ? u"B" : u"")) << c.gen << " " << c.length;
  }
}

TEST_P(BothGenerations, DescriptorsPastTheEndGiveZeroColumnsWithMadeUpNames) {
  const int gen = GetParam();
  auto def = BuildDefinition(gen, {Fixed("A", 0, 0, 4)});
  PutU16(def, gen == 3 ? 25 : 45, 400);  // claims 400 columns in one page
  auto e = EngineWith(gen, def, {3}, 2000);
  ASSERT_TRUE(e->LoadTableDef(3));
  auto names = Names(*e);
  ASSERT_EQ(names.size(), 400u);
  EXPECT_EQ(names[399], CString(u"Column_400"));  // 400 columns: stored order kept
}

TEST_P(BothGenerations, DefinitionOverContinuationPages) {
  const int gen = GetParam();
  std::vector<ColumnShape> cols;
  for (int i = 0; i < 300; ++i) {
    std::string name = "Field" + std::to_string(i);
    ColumnShape c = Fixed("", WORD(299 - i), WORD(i * 4), 4);  // keys descending
    c.name = name;
    cols.push_back(c);
  }
  auto def = BuildDefinition(gen, cols);
  // Chain 3 -> 6 -> 5 (-> 4 if needed).
  auto e = EngineWith(gen, def, {3, 6, 5, 4}, 10);
  ASSERT_TRUE(e->LoadTableDef(3));
  auto names = Names(*e);
  ASSERT_EQ(names.size(), 300u);
  // 300 columns: the stored order stays.
  EXPECT_EQ(names[0], CString(u"Field0"));
  EXPECT_EQ(names[299], CString(u"Field299"));
}

TEST_P(BothGenerations, ChainsThatLoopEnd) {
  const int gen = GetParam();
  const int S = gen == 3 ? 2048 : 4096;
  struct Case {
    const char* what;
    std::vector<std::pair<int, unsigned>> links;  // page -> next
  } cases[] = {
      {"first page points to itself", {{3, 3}}},
      {"two pages point to each other", {{3, 5}, {5, 3}}},
      {"continuation points to itself", {{3, 5}, {5, 5}}},
      {"next page beyond the file", {{3, 0xFFFFFFF0u}}},
      {"next page negative as int", {{3, 0x80000001u}}},
  };
  for (const Case& c : cases) {
    auto def = BuildDefinition(gen, {Fixed("A", 0, 0, 4), Variable("B", 1, 0)});
    std::vector<std::vector<BYTE>> pages(8);
    StoreDefinition(gen, pages, def, {3});
    for (auto& l : c.links) {
      pages[std::size_t(l.first)].resize(std::size_t(S));
      pages[std::size_t(l.first)][0] = 2;
      PutU32(pages[std::size_t(l.first)], 4, l.second);
    }
    auto e = MakeMemEngine(gen, pages);
    ASSERT_TRUE(e->LoadTableDef(3)) << c.what;
    EXPECT_EQ(Names(*e), L({u"A", u"B"})) << c.what;
  }
}

TEST(TableDef, SelfLinkedFirstPageIsAppendedOnce) {
  // The chain 3 -> 3 assembles page 3 and once more its bytes 8.. behind it:
  // names that continue past the first page are read from that copy.
  auto e = std::make_unique<MemJet4>();
  std::vector<std::vector<BYTE>> pages(6);
  auto def = BuildDefinition(4, {Fixed("A", 0, 0, 4)});
  StoreDefinition(4, pages, def, {3});
  PutU32(pages[3], 4, 3);
  e->SetPages(pages);
  ASSERT_TRUE(e->LoadTableDef(3));
  // First page; counting walk: page 3 counted, then page 3 again whose next
  // value is already seen; first page again; assembling walk: one page.
  EXPECT_EQ(e->m_nReads, 5);
  EXPECT_EQ(e->GetColumnName(0), CString(u"A"));
}

TEST_P(BothGenerations, LookupsLoadTheTableAndCompareCaseSensitively) {
  const int gen = GetParam();
  auto def = BuildDefinition(gen, {Fixed("Id", 0, 0, 4), Variable("Name", 1, 0), Fixed("Type", 2, 4, 2, 3),
                                   Fixed("Flags", 3, 6, 4), Variable("name", 4, 1)});
  auto e = EngineWith(gen, def);
  EXPECT_EQ(e->FindIdColumn(3), 0);
  EXPECT_EQ(e->FindNameColumn(3), 1);
  EXPECT_EQ(e->FindTypeColumn(3), 2);
  EXPECT_EQ(e->FindFlagsColumn(3), 3);
  EXPECT_EQ(e->FindColumnIndex(3, u"name"), 4);
  EXPECT_EQ(e->FindColumnIndex(3, u"NAME"), -1);
  EXPECT_EQ(e->FindColumnIndex(0, u"Id"), -1);  // the load fails
  EXPECT_EQ(e->FindIdColumn(7), -1);            // an empty page: no columns
}

TEST_P(BothGenerations, CatalogLayout) {
  const int gen = GetParam();
  auto e = MakeMemEngine(gen, {{}, {}});
  EXPECT_EQ(e->SetCatalogColumns(), 1);
  if (gen == 3) {
    EXPECT_EQ(Names(*e), L({u"Id", u"ParentId", u"Name", u"Type", u"DateCreate", u"DateUpdate", u"Owner", u"Flags"}));
    EXPECT_EQ(e->m_jet3Header.ColumnCount(), 8);
    EXPECT_EQ(e->m_vecJet3Columns[6].m_desc.m_nFlags, 0x32);
    EXPECT_EQ(int(e->m_vecJet3Columns[7].m_desc.m_nFixedOffset), 26);
  } else {
    EXPECT_EQ(Names(*e), L({u"Id", u"ParentId", u"Name", u"Type"}));
    EXPECT_EQ(e->m_jet4Header.ColumnCount(), 4);
    EXPECT_EQ(int(e->m_vecJet4Columns[3].m_desc.m_nLength), 2);
    EXPECT_EQ(e->m_vecJet4Columns[2].m_name.m_nNameLength, 4);
  }
}

TEST(TableDef, SanitizeAndAsciiNames) {
  Mdb_Info e;
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"Plain", u"Plain"},  {u"a.b!c[d]e`f", u"abcdef"}, {u"\u0001x\u001Fy\u0020", u"xy "},
      {u"", u""},            {u"\u00E9t\u00E9", u"\u00E9t\u00E9"},
  };
  for (auto& c : cases) EXPECT_EQ(e.SanitizeName(c.in), CString(c.out)) << CString(c.in).ToUtf8();
  EXPECT_EQ(e.AsciiNameOrEmpty(u"ab\u00E9", 3), CString());
  EXPECT_EQ(e.AsciiNameOrEmpty(u"ab\u00E9", 2), CString(u"ab\u00E9"));  // only the first n count
  EXPECT_EQ(e.AsciiNameOrEmpty(u"ab", 10), CString(u"ab"));
}

// ---- indexes ----

// An index record as one line: name, columns and the three flags.
std::string Describe(const IndexInfo& x) {
  return x.m_strName.ToUtf8() + " [" + x.m_strColumns.ToUtf8() + "] P" + std::to_string(x.m_bPrimary) + " F" +
         std::to_string(x.m_bForeignKey) + " U" + std::to_string(x.m_bUnique);
}


TEST_P(BothGenerations, IndexRecords) {
  const int gen = GetParam();
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0)};
  IndexShape s;
  s.realColumns = {{0, 1}, {1}};
  s.logical = {{0, 0x01}, {1, 0x02}};
  s.names = {"PrimaryKey", "ByName"};
  auto def = BuildDefinition(gen, cols, 0, 2, 2, IndexTail(gen, s));
  auto e = EngineWith(gen, def);
  e->m_bLoadIndexes = 1;
  ASSERT_TRUE(e->LoadTableDef(3));
  ASSERT_EQ(e->m_vecIndexes.size(), 2u);
  const IndexInfo& pk = e->m_vecIndexes[0];
  EXPECT_EQ(pk.m_strName, CString(u"PrimaryKey"));
  EXPECT_EQ(pk.m_strColumns, CString(u"ID , Name "));
  EXPECT_EQ(pk.m_nTablePage, 3);
  EXPECT_EQ(pk.m_bPrimary, 1);
  EXPECT_EQ(pk.m_bUnique, 1);
  const IndexInfo& fk = e->m_vecIndexes[1];
  EXPECT_EQ(fk.m_strName, CString(u"ByName"));
  EXPECT_EQ(fk.m_strColumns, CString(u"Name "));
  EXPECT_EQ(fk.m_bForeignKey, 1);
  EXPECT_EQ(fk.m_bPrimary, 0);
  EXPECT_EQ(fk.m_bUnique, 0);  // a variable-length column
  // A second load appends again; the frame alone clears the list.
  ASSERT_TRUE(e->LoadTableDef(3));
  EXPECT_EQ(e->m_vecIndexes.size(), 4u);
  // Without index reading nothing is added.
  e->m_bLoadIndexes = 0;
  ASSERT_TRUE(e->LoadTableDef(3));
  EXPECT_EQ(e->m_vecIndexes.size(), 4u);
}

TEST_P(BothGenerations, IndexColumnsByNumberAndUniqueFromTheIndexFlags) {
  const int gen = GetParam();
  // Stored out of column-number order, as Jet 4 system tables are.
  std::vector<ColumnShape> cols = {Variable("Name", 1, 0), Fixed("ID", 0, 0, 4), Fixed("Ref", 2, 4, 4)};
  IndexShape s;
  s.realColumns = {{0}, {2}, {2, 1}};
  s.realFlags = {0x00, 0x01, 0x80};
  s.logical = {{0, 0}, {1, 0}, {2, 0}};
  s.names = {" ById ", "ByRef", "Both"};
  auto e = EngineWith(gen, BuildDefinition(gen, cols, 0, 3, 3, IndexTail(gen, s)));
  e->m_bLoadIndexes = 1;
  ASSERT_TRUE(e->LoadTableDef(3));
  ASSERT_EQ(e->m_vecIndexes.size(), 3u);
  const IndexInfo& byId = e->m_vecIndexes[0];
  EXPECT_EQ(byId.m_strName, gen == 4 ? CString(u"ById") : CString(u" ById "));  // Jet 4 trims
  EXPECT_EQ(byId.m_strColumns, CString(u"ID "));
  EXPECT_EQ(byId.m_bUnique, 0);  // a fixed-length column alone makes no unique index
  EXPECT_EQ(e->m_vecIndexes[1].m_strColumns, CString(u"Ref "));
  EXPECT_EQ(e->m_vecIndexes[1].m_bUnique, 1);
  EXPECT_EQ(e->m_vecIndexes[2].m_strColumns, CString(u"Ref , Name "));
  EXPECT_EQ(e->m_vecIndexes[2].m_bUnique, 0);
}

// Each index column keeps its order and its column number: the order byte 0
// is a descending column, 1 an ascending one, and a value Access never writes
// reads as ascending. The shown text marks a descending column with DESC.
TEST_P(BothGenerations, IndexColumnsKeepTheirOrderAndNumber) {
  const int gen = GetParam();
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 3, 0), Fixed("Ref", 2, 4, 4)};
  IndexShape s;
  s.realColumns = {{0, 3}, {3, 2}, {2}};
  s.realOrders = {{1, 0}, {0, 0}, {0x37}};
  s.logical = {{0, 0x01}, {1, 0}, {2, 0}};
  s.names = {"PrimaryKey", "BothDown", "Odd"};
  auto e = EngineWith(gen, BuildDefinition(gen, cols, 0, 3, 3, IndexTail(gen, s)));
  e->m_bLoadIndexes = 1;
  ASSERT_TRUE(e->LoadTableDef(3));
  ASSERT_EQ(e->m_vecIndexes.size(), 3u);
  auto columns = [](const IndexInfo& x) {
    std::string out;
    for (const IndexColumn& c : x.m_vecColumns) out += std::to_string(c.m_nNumber) + (c.m_bDescending ? "-" : "+");
    return out;
  };
  EXPECT_EQ(e->m_vecIndexes[0].m_strColumns, CString(u"ID , Name DESC "));
  EXPECT_EQ(columns(e->m_vecIndexes[0]), "0+3-");
  EXPECT_EQ(e->m_vecIndexes[1].m_strColumns, CString(u"Name DESC , Ref DESC "));
  EXPECT_EQ(columns(e->m_vecIndexes[1]), "3-2-");
  EXPECT_EQ(e->m_vecIndexes[2].m_strColumns, CString(u"Ref "));
  EXPECT_EQ(columns(e->m_vecIndexes[2]), "2+");
}

// More logical indexes than real ones: the hidden foreign-key entry of a
// relationship, stored first, shares the table's key. R blocks are read, then
// N entries and N names; each entry keeps its own name and real index.
TEST_P(BothGenerations, ForeignKeyEntryFirstSharesTheKeysRealIndex) {
  const int gen = GetParam();
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4), Variable("Name", 1, 0), Fixed("Ref", 2, 4, 4)};
  IndexShape s;
  s.realColumns = {{1}, {0}, {2}};
  s.realFlags = {0x01, 0x09, 0x00};
  s.logical = {{1, 0x02}, {2, 0}, {1, 0x01}, {0, 0}};
  s.names = {".rC", "ByRef", "PrimaryKey", "ByName"};
  auto e = EngineWith(gen, BuildDefinition(gen, cols, 0, 3, 4, IndexTail(gen, s)));
  e->m_bLoadIndexes = 1;
  ASSERT_TRUE(e->LoadTableDef(3));
  std::vector<std::string> got;
  for (const IndexInfo& x : e->m_vecIndexes) {
    got.push_back(Describe(x));
    EXPECT_EQ(x.m_nTablePage, 3);
  }
  EXPECT_EQ(got, (std::vector<std::string>{".rC [ID ] P0 F1 U1", "ByRef [Ref ] P0 F0 U0", "PrimaryKey [ID ] P1 F0 U1",
                                           "ByName [Name ] P0 F0 U1"}));
}

TEST(TableDef, Jet4IndexBlockWithoutMarker) {
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4)};
  // No real-index blocks at all: logical entries and names follow the names.
  IndexShape s;
  s.logical = {{0, 0x01}};
  s.names = {"PK"};
  auto def = BuildDefinition(4, cols, 0, 1, 1, IndexTail(4, s));
  auto e = EngineWith(4, def);
  e->m_bLoadIndexes = 1;
  ASSERT_TRUE(e->LoadTableDef(3));
  EXPECT_TRUE(e->m_vecRealIndexes.empty());
  ASSERT_EQ(e->m_vecIndexes.size(), 1u);
  EXPECT_EQ(e->m_vecIndexes[0].m_strName, CString(u"PK"));
  EXPECT_EQ(e->m_vecIndexes[0].m_strColumns, CString());
  EXPECT_EQ(e->m_vecIndexes[0].m_nTablePage, 0);  // its real index was not found
}

TEST_P(BothGenerations, DamagedIndexSectionsNeverFailALoad) {
  const int gen = GetParam();
  std::vector<ColumnShape> cols = {Fixed("ID", 0, 0, 4)};
  struct Case {
    const char* what;
    int indexCount;
    int real;
    WORD column;
  } cases[] = {
      {"huge index count", 0x7FFFFFFF, 0, 0},
      {"negative index count", -5, 0, 0},
      {"real-index number out of range", 1, 99, 0},
      {"negative real-index number", 1, -1, 0},
      {"index column beyond the column list", 1, 0, 40},
  };
  for (const Case& c : cases) {
    IndexShape s;
    s.realColumns = {{c.column}};
    s.logical = {{c.real, 0x01}};
    s.names = {"Ix"};
    auto def = BuildDefinition(gen, cols, 0, 1, c.indexCount, IndexTail(gen, s));
    auto e = EngineWith(gen, def);
    e->m_bLoadIndexes = 1;
    EXPECT_TRUE(e->LoadTableDef(3)) << c.what;
    EXPECT_EQ(e->GetColumnName(0), CString(u"ID")) << c.what;
    if (c.column == 40) {
      ASSERT_EQ(e->m_vecIndexes.size(), 1u);
      EXPECT_EQ(e->m_vecIndexes[0].m_strColumns, CString());
    }
  }
}

}  // namespace

// ---- indexes of real files ----


namespace {

class NoStop : public EngineOwner {
public:
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return 4; }
  int GetShowDeleted() const override { return 0; }
};

TEST(TableDef, IndexesOfRealFilesInBothGenerations) {
  // The same tables saved by Access 97 and by Access 2000 give the same index
  // records; Jet 4 stores the catalog's columns by name, not by number.
  // Table2 and Table3 are referenced by Table1's relationships: a hidden
  // foreign-key entry, stored first, shares each one's key (3 indexes, 2 real).
  const std::vector<std::string> catalog = {"Id [Id ] P1 F0 U1", "ParentIdName [ParentId , Name ] P0 F0 U1"};
  const std::vector<std::string> table1 = {"id [id ] P0 F0 U0", "PrimaryKey [id ] P1 F0 U1",
                                           "Table2Table1 [otherfk1 ] P0 F1 U0", "Table3Table1 [otherfk2 ] P0 F1 U0"};
  const std::vector<std::string> referenced = {".rC [id ] P0 F1 U1", "id [id ] P0 F0 U0", "PrimaryKey [id ] P1 F0 U1"};
  for (const char* file : {"jet3/jackcess-indexTestV1997.mdb", "jet4/jackcess-indexTestV2000.mdb"}) {
    SCOPED_TRACE(file);
    NoStop owner;
    auto e = pagetest::OpenEngine(pagetest::Corpus(file));
    e->m_pFrame = &owner;
    int* list = e->ScanPages();
    ASSERT_NE(list, nullptr);
    e->m_bLoadIndexes = 1;
    ASSERT_TRUE(e->LoadTableDef(2));
    std::vector<std::string> got;
    for (auto& x : e->m_vecIndexes) got.push_back(Describe(x));
    EXPECT_EQ(got, catalog);
    int found = 0, foundReferenced = 0;
    for (int i = 0; i < e->m_nTdefCount; ++i) {
      e->m_vecIndexes.clear();
      if (!e->LoadTableDef(list[i])) continue;
      const bool first = e->GetColumnName(1) == CString(u"otherfk1");
      const bool other = e->LoadedColumnCount() == 2 && e->GetColumnName(0) == CString(u"id") &&
                         e->GetColumnName(1) == CString(u"data");
      if (!first && !other) continue;
      (first ? found : foundReferenced) += 1;
      got.clear();
      for (auto& x : e->m_vecIndexes) got.push_back(Describe(x));
      EXPECT_EQ(got, first ? table1 : referenced);
      for (auto& x : e->m_vecIndexes) EXPECT_EQ(x.m_nTablePage, list[i]);
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(foundReferenced, 2);
    e->FreeBuffer(list);
    e->m_pFrame = nullptr;
  }
}

// Descending columns of real files, a key among them: every index record of
// the file that has one, with its columns and their orders.
TEST(TableDef, DescendingColumnsOfRealFiles) {
  struct Case {
    const char* file;
    std::vector<std::string> descending;  // sorted
  } cases[] = {
      // Eleven tables with one descending column, three with two columns
      // (one, the other, both descending), the key of Table1_desc, and a
      // system table's index.
      {"jet3/jackcess-testIndexCodesV1997.mdb",
       {"DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0",
        "DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0",
        "DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0",
        "DataIndex [data DESC ] P0 F0 U0", "DataIndex [data DESC ] P0 F0 U0",
        "DataIndex [data1 , data2 DESC ] P0 F0 U0", "DataIndex [data1 DESC , data2 DESC ] P0 F0 U0",
        "DataIndex [data1 DESC , data2 ] P0 F0 U0", "Index1 [Name , Type , Version DESC ] P0 F0 U0",
        "PrimaryKey [name DESC ] P1 F0 U1", "dataDesc [data DESC ] P0 F0 U0"}},
      {"jet4/jackcess-compIndexTestV2000.mdb", {"CD_AGENTE [CD_AGENTE DESC ] P0 F0 U0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    NoStop owner;
    auto e = pagetest::OpenEngine(pagetest::Corpus(c.file));
    e->m_pFrame = &owner;
    int* list = e->ScanPages();
    ASSERT_NE(list, nullptr);
    e->m_bLoadIndexes = 1;
    std::vector<std::string> got;
    for (int i = 0; i < e->m_nTdefCount; ++i) {
      e->m_vecIndexes.clear();
      if (!e->LoadTableDef(list[i])) continue;
      for (const IndexInfo& x : e->m_vecIndexes) {
        bool any = false;
        for (const IndexColumn& column : x.m_vecColumns) any = any || column.m_bDescending;
        EXPECT_EQ(any, x.m_strColumns.Find(u" DESC ") >= 0) << Describe(x);
        if (any) got.push_back(Describe(x));
      }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.descending);
    e->FreeBuffer(list);
    e->m_pFrame = nullptr;
  }
}

}  // namespace
