// Damaged files whose counts are at the limits of their fields: the work they
// cause must stay proportional to the file, and the results must be those of
// the ordinary rules.
#include <gtest/gtest.h>

#include "tests/engine/tdef_builder.h"

namespace {

class HostileSizes : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Jet, HostileSizes, ::testing::Values(3, 4));

// Index blocks for `real` real indexes that all list the same column
// numbers, then logical entries and names for `count` indexes over them.
std::vector<BYTE> SameIndexes(int gen, int count, int real, const std::vector<WORD>& numbers) {
  std::vector<BYTE> t;
  for (int b = 0; b < real; ++b) {
    if (gen == 4) PutU32(t, t.size(), 1923);
    for (int i = 0; i < 10; ++i) {
      PutU16(t, t.size(), i < int(numbers.size()) ? numbers[std::size_t(i)] : 0xFFFF);
      t.push_back(1);  // ascending
    }
    t.resize(t.size() + (gen == 4 ? 18 : 9), 0);
  }
  for (int b = 0; b < count; ++b) {
    const std::size_t at = t.size();
    t.resize(at + (gen == 4 ? 28 : 20), 0);
    PutU32(t, at + (gen == 4 ? 8 : 4), unsigned(b % real));
  }
  for (int b = 0; b < count; ++b) {
    if (gen == 3) {
      t.push_back(1);
      t.push_back('i');
    } else {
      PutU16(t, t.size(), 2);
      t.push_back('i');
      t.push_back(0);
    }
  }
  return t;
}

}  // namespace

// A definition of 20,000 columns and 1,000 indexes over 250 real indexes (as
// many as the first page has room to count) of ten entries each, most naming
// a column number no column has. Finding each entry's column by a
// search of the column list took seconds per load (minutes for a file of some
// tens of megabytes, with no way to stop it); the columns found stay those of
// the ordinary rule: the first column with the number, absent numbers left out.
TEST_P(HostileSizes, ManyColumnsAndIndexesLoadWithTheirColumnTexts) {
  const int gen = GetParam();
  const int kColumns = 20000;
  const int kIndexes = 1000;
  const int kReal = 250;
  std::vector<ColumnShape> cols;
  cols.push_back(Fixed("Id", 1, 0, 4));
  cols.push_back(Fixed("First", 7, 4, 4));
  cols.push_back(Fixed("Second", 7, 8, 4));  // the same number: never named by an index
  for (int i = 3; i < kColumns; ++i) cols.push_back(Fixed("c", WORD(100 + i), 0, 4));
  const std::vector<WORD> numbers = {7, 0xFFFE, 1, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE};
  const std::vector<BYTE> def = BuildDefinition(gen, cols, 0, kReal, kIndexes, SameIndexes(gen, kIndexes, kReal, numbers));

  const std::size_t S = gen == 3 ? 2048 : 4096;
  const int chainPages = int((def.size() - S) / (S - 8)) + 2;
  std::vector<int> chain;
  for (int i = 1; i <= chainPages; ++i) chain.push_back(i);
  std::vector<std::vector<BYTE>> pages(std::size_t(chainPages) + 1);
  StoreDefinition(gen, pages, def, chain);
  auto e = MakeMemEngine(gen, pages);
  e->m_bLoadIndexes = 1;

  ASSERT_TRUE(e->LoadTableDef(1));
  EXPECT_EQ(e->LoadedColumnCount(), kColumns);
  ASSERT_EQ(e->m_vecIndexes.size(), std::size_t(kIndexes));
  for (const IndexInfo& info : e->m_vecIndexes) {
    ASSERT_EQ(info.m_strColumns, CString(u"First , Id "));
    ASSERT_EQ(info.m_nTablePage, 1);
  }
}

// A definition whose continuation chain runs through 300 pages (the largest
// definition the format allows fills some 25 pages): the load reads at most
// 256 continuation pages, twice (count and copy), however long the chain. It
// used to read the whole chain, so that a file whose definition pages all join
// one chain had the table listing read the whole file once per table.
TEST_P(HostileSizes, LongDefinitionChainIsReadOnlyToItsBound) {
  const int gen = GetParam();
  const std::vector<BYTE> def = BuildDefinition(gen, {Fixed("Id", 0, 0, 4), Variable("Name", 1, 0)});
  std::vector<int> chain = {1};
  for (int i = 2; i <= 301; ++i) chain.push_back(i);
  std::vector<std::vector<BYTE>> pages(302);
  StoreDefinition(gen, pages, def, chain);
  auto count = [&](auto& e) {
    e.SetPages(pages);
    EXPECT_TRUE(e.LoadTableDef(1));
    EXPECT_EQ(e.GetColumnName(0), CString(u"Id"));
    EXPECT_EQ(e.GetColumnName(1), CString(u"Name"));
    return e.m_nReads;
  };
  int reads = 0;
  if (gen == 3) {
    MemJet3 e;
    reads = count(e);
  } else {
    MemJet4 e;
    reads = count(e);
  }
  EXPECT_LE(reads, 2 * (1 + 256));
}
