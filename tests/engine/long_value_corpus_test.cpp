// Long values of a real Access 97 file, intact and damaged on copies: a page
// pointer past the end of the file, a chain that loops, a row entry outside its
// page. Nothing may crash or hang; the texts and bytes are those of the rules.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "page_test_util.h"

using pagetest::Bytes;

namespace {

// jet3/jackcess-test2V1997.mdb: data page 50 holds at offset 2001 the header of
// a 22,970-byte OLE value chained over pages 37 .. 48; data page 28 holds at
// offset 2025 the header of a 524-byte value in a one-page chain (page 27).
const char* kFile = "jet3/jackcess-test2V1997.mdb";
constexpr int kPs = 2048;

struct Loaded {
  std::vector<BYTE> bytes;
  bool hasData = false;
  std::size_t allocated = 0;  // what the allocator holds for the buffer
};

// Formats the long value whose header lies at `offset` of data page `page` as a
// column of type `type` in `mode`; for OLE in mode 1 also returns the bytes.
std::string FormatAt(MdbParent& e, int page, int offset, BYTE type, int mode, Loaded* out = nullptr) {
  if (e.Generation() == 3) {
    Jet3ColumnRecord c;
    c.m_desc.m_nType = type;
    e.m_vecJet3Columns.assign(1, c);
    e.m_jet3Header.SetColumnCount(1);
  } else {
    Jet4ColumnRecord c;
    c.m_desc.m_nType = type;
    e.m_vecJet4Columns.assign(1, c);
    e.m_jet4Header.SetColumnCount(1);
  }
  FieldSlot slot{};
  slot.m_pData = static_cast<BYTE*>(MdbAllocZeroed(14));
  slot.m_nLength = 12;
  slot.m_nOffset = offset;
  std::string text = e.FormatFieldValue(0, &slot, page, mode).ToUtf8();
  if (out) {
    out->hasData = slot.m_pData != nullptr;
    out->allocated = slot.m_pData ? malloc_usable_size(slot.m_pData) : 0;
    out->bytes.clear();
    if (slot.m_pData) out->bytes.assign(slot.m_pData + slot.m_nOffset, slot.m_pData + slot.m_nLength);
  }
  e.FreeBuffer(slot.m_pData);
  return text;
}

void Put24(Bytes& f, std::size_t at, std::size_t v) {
  f[at] = BYTE(v);
  f[at + 1] = BYTE(v >> 8);
  f[at + 2] = BYTE(v >> 16);
}

class LongValueCorpus : public ::testing::Test {
protected:
  void SetUp() override {
    original_ = pagetest::ReadAll(pagetest::Corpus(kFile));
    ASSERT_GT(original_.size(), std::size_t(60 * kPs));
  }
  std::unique_ptr<MdbParent> Open(const Bytes& file) {
    const std::string path = dir_.File("copy.mdb");
    pagetest::WriteAll(path, file);
    return pagetest::OpenEngine(path, 3);
  }
  Bytes original_;
  pagetest::TempDir dir_;
};

}  // namespace

TEST_F(LongValueCorpus, IntactChainLoadsItsDeclaredBytes) {
  auto e = Open(original_);
  Loaded ole;
  EXPECT_EQ(FormatAt(*e, 50, 2001, 11, 1, &ole), "OLE");
  ASSERT_TRUE(ole.hasData);
  ASSERT_EQ(ole.bytes.size(), 22970u);
  // Starts as the peer reader shows it: 15 1C 2D 00 02 00 00 00.
  const BYTE head[] = {0x15, 0x1C, 0x2D, 0x00, 0x02, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(ole.bytes.data(), head, sizeof head), 0);
  // Page 38's data follows page 37's 2032 bytes.
  EXPECT_EQ(std::memcmp(ole.bytes.data() + 2032, original_.data() + 38 * kPs + 16, 2032), 0);
  Loaded one;
  FormatAt(*e, 28, 2025, 11, 1, &one);
  ASSERT_EQ(one.bytes.size(), 524u);
  EXPECT_EQ(std::memcmp(one.bytes.data(), original_.data() + 27 * kPs + 0x5F0 + 4, 524), 0);
}

TEST_F(LongValueCorpus, PagePointerPastTheEnd) {
  const int pages = int(original_.size() / kPs);
  for (int bad : {pages + 1, 0x7FFFFF, 0xFFFFFF}) {
    Bytes f = original_;
    Put24(f, 50 * kPs + 2001 + 5, bad);
    Put24(f, 28 * kPs + 2025 + 5, bad);
    auto e = Open(f);
    Loaded ole;
    EXPECT_EQ(FormatAt(*e, 50, 2001, 11, 1, &ole), "OLE");
    EXPECT_FALSE(ole.hasData);
    EXPECT_EQ(FormatAt(*e, 28, 2025, 12, 0), "");
    EXPECT_EQ(FormatAt(*e, 50, 2001, 12, 2), "");
  }
}

TEST_F(LongValueCorpus, ChainThatLoops) {
  // The last page (48) points back to the first (37), and page 40 to itself.
  Bytes f = original_;
  const std::size_t row48 = 48 * kPs + 0x592;
  Put24(f, row48 + 1, 37);
  auto e = Open(f);
  Loaded ole;
  FormatAt(*e, 50, 2001, 11, 1, &ole);
  ASSERT_TRUE(ole.hasData);
  EXPECT_EQ(ole.bytes.size(), 22970u);  // every page once, cut at the declared length
  FormatAt(*e, 50, 2001, 12, 0);        // read as a memo: ends too

  Bytes g = original_;
  Put24(g, 40 * kPs + 12 + 1, 40);
  auto e2 = Open(g);
  FormatAt(*e2, 50, 2001, 11, 1, &ole);
  ASSERT_TRUE(ole.hasData);
  EXPECT_EQ(ole.bytes.size(), 4u * 2032u);  // pages 37 .. 40
  FormatAt(*e2, 50, 2001, 12, 0);
}

TEST_F(LongValueCorpus, RowEntryOutsideItsPage) {
  for (int entry : {0x0FFF, 0x07FF, 0x0800, 0x4FFF, 0xFFFF, 2046}) {
    Bytes f = original_;
    // Row 0 of page 27 (the one-page chain) and of page 39 (inside the long chain).
    f[27 * kPs + 10] = BYTE(entry);
    f[27 * kPs + 11] = BYTE(entry >> 8);
    f[39 * kPs + 10] = BYTE(entry);
    f[39 * kPs + 11] = BYTE(entry >> 8);
    auto e = Open(f);
    Loaded one;
    FormatAt(*e, 28, 2025, 11, 1, &one);
    EXPECT_LE(one.bytes.size(), std::size_t(kPs)) << entry;
    FormatAt(*e, 28, 2025, 12, 0);
    Loaded ole;
    FormatAt(*e, 50, 2001, 11, 1, &ole);
    // The chain ends at page 39 at the latest: pages 37 and 38 stay.
    ASSERT_TRUE(ole.hasData) << entry;
    EXPECT_GE(ole.bytes.size(), 2u * 2032u) << entry;
    EXPECT_LE(ole.bytes.size(), 22970u) << entry;
    FormatAt(*e, 50, 2001, 12, 0);
  }
}

// jet4/jackcess-test2V2000.mdb: data page 60 holds at offset 3906 the header of
// a 696-byte memo in one long-value row (row 0 of page 59).
TEST(LongValueCorpusJet4, OneRowMemoIntactAndDamaged) {
  const Bytes original = pagetest::ReadAll(pagetest::Corpus("jet4/jackcess-test2V2000.mdb"));
  ASSERT_GT(original.size(), std::size_t(61 * 4096));
  pagetest::TempDir dir;
  auto open = [&](const Bytes& f) {
    pagetest::WriteAll(dir.File("copy.mdb"), f);
    return pagetest::OpenEngine(dir.File("copy.mdb"), 4);
  };
  auto memo = [](MdbParent& e) {
    Jet4ColumnRecord c;
    c.m_desc.m_nType = 12;
    e.m_vecJet4Columns.assign(1, c);
    e.m_jet4Header.SetColumnCount(1);
    FieldSlot slot{};
    slot.m_pData = static_cast<BYTE*>(MdbAllocZeroed(14));
    slot.m_nLength = 12;
    slot.m_nOffset = 3906;
    std::string text = e.FormatFieldValue(0, &slot, 60, 0).ToUtf8();
    EXPECT_EQ(slot.m_pData, nullptr);
    return text;
  };
  {
    auto e = open(original);
    const std::string text = memo(*e);
    EXPECT_EQ(text.size(), 348u);  // 696 bytes of UTF-16
    EXPECT_EQ(text.rfind("Jon Iles this is a a vawesrasoih", 0), 0u);
  }
  {
    Bytes f = original;
    Put24(f, 60 * 4096 + 3906 + 5, int(original.size() / 4096) + 1);  // past the end
    auto e = open(f);
    EXPECT_EQ(memo(*e), "");
  }
  for (int entry : {0, 4095, 0x4FF0, 4094}) {
    Bytes f = original;
    f[59 * 4096 + 14] = BYTE(entry);
    f[59 * 4096 + 15] = BYTE(entry >> 8);
    auto e = open(f);
    EXPECT_LE(memo(*e).size(), 8u) << entry;  // at most the 16 bytes after 4080
  }
  {
    // The file cut inside the long-value page: the row would lie past its end.
    Bytes f(original.begin(), original.begin() + 59 * 4096 + 100);
    auto e = open(f);
    EXPECT_EQ(e->GetLvalNextPage(59), 0);
    EXPECT_EQ(memo(*e), "");
  }
}

// A damaged chain that runs on through the rest of the file: the last row of a
// real OLE chain is linked to a run of long-value pages appended to the copy,
// each pointing to the next. The value keeps its declared bytes, the buffer
// the engine allocates stays within the declared length and two pages (it was
// as long as the whole run, about the file's size), and the value read as a
// memo ends at its declared length too.
TEST(LongValueCorpusBounds, ChainThroughTheFileCostsTheDeclaredLength) {
  struct Case {
    const char* file;
    int gen, page, offset;  // where the OLE header lies
  };
  for (const Case c : {Case{"jet3/jackcess-test2V1997.mdb", 3, 50, 2001}, Case{"jet4/jackcess-test2V2000.mdb", 4, 60, 4026}}) {
    SCOPED_TRACE(c.file);
    const std::size_t S = c.gen == 3 ? 2048 : 4096;
    const std::size_t rowTable = c.gen == 3 ? 10 : 14;
    const Bytes original = pagetest::ReadAll(pagetest::Corpus(c.file));
    ASSERT_EQ(original.size() % S, 0u);
    const std::size_t at = std::size_t(c.page) * S + std::size_t(c.offset);
    const std::uint64_t declared = original[at] | original[at + 1] << 8 | std::uint64_t(original[at + 2] & 0xFF) << 16;
    ASSERT_EQ(declared, 22970u);
    // The last row of the chain: follow the 4-byte pointers from the header's row and page.
    std::size_t page = original[at + 5] | original[at + 6] << 8 | original[at + 7] << 16, row = original[at + 4];
    std::size_t link = 0;
    for (int steps = 0; page != 0 && steps < 64; ++steps) {
      const std::size_t entry = original[page * S + rowTable + 2 * row] | original[page * S + rowTable + 2 * row + 1] << 8;
      link = page * S + (entry & (S - 1));
      row = original[link];
      page = original[link + 1] | original[link + 2] << 8 | original[link + 3] << 16;
    }
    ASSERT_EQ(page, 0u);

    Bytes f = original;
    const int first = int(original.size() / S), run = 1000;
    Put24(f, link + 1, first);
    f[link] = 0;
    for (int i = 0; i < run; ++i) {
      Bytes p(S, BYTE(0x40 + i % 26));
      p[0] = 1;
      std::memcpy(p.data() + 4, "LVAL", 4);
      p[c.gen == 3 ? 8 : 12] = 1;  // one row, from offset 32 to the page end
      p[rowTable] = 32;
      p[rowTable + 1] = 0;
      p[32] = 0;
      Put24(p, 33, i + 1 < run ? first + i + 1 : 0);
      f.insert(f.end(), p.begin(), p.end());
    }
    pagetest::TempDir dir;
    const std::string intactPath = dir.File("intact.mdb"), damagedPath = dir.File("damaged.mdb");
    pagetest::WriteAll(intactPath, original);
    pagetest::WriteAll(damagedPath, f);
    auto intact = pagetest::OpenEngine(intactPath, c.gen);
    auto damaged = pagetest::OpenEngine(damagedPath, c.gen);

    Loaded want, got;
    ASSERT_EQ(FormatAt(*intact, c.page, c.offset, 11, 1, &want), "OLE");
    ASSERT_EQ(FormatAt(*damaged, c.page, c.offset, 11, 1, &got), "OLE");
    ASSERT_TRUE(got.hasData);
    EXPECT_EQ(want.bytes.size(), declared);
    EXPECT_EQ(got.bytes, want.bytes);
    EXPECT_LE(got.allocated, declared + 2 * S + 64);  // 64: the allocator's rounding
    EXPECT_EQ(FormatAt(*damaged, c.page, c.offset, 12, 0), FormatAt(*intact, c.page, c.offset, 12, 0));
  }
}

// jet4/ucanaccess-blobOleLazyLoading.accdb: OleTable (definition page 89) holds
// one row whose Ole value, 33,245 bytes, is chained over pages 91 .. 99; page
// 92's row points at page 93 from file bytes 376852-376855. A pointer that
// leaves the file there breaks the chain after its second row: the value is
// the first 8,144 bytes of the intact one (two rows of 4,072), marked cut short
// and not unreadable, with no byte of any other row.
TEST(LongValueCorpusJet4, AChainCutShortKeepsTheIntactValuesFirstBytes) {
  const Bytes original = pagetest::ReadAll(pagetest::Corpus("jet4/ucanaccess-blobOleLazyLoading.accdb"));
  ASSERT_GT(original.size(), std::size_t(100 * 4096));
  pagetest::TempDir dir;
  struct Loaded {
    std::vector<BYTE> bytes;
    bool cutShort = false, unreadable = false;
  };
  auto load = [&](const Bytes& file, const char* name) {
    pagetest::WriteAll(dir.File(name), file);
    pagetest::FakeOwner owner;
    auto e = pagetest::OpenEngine(dir.File(name), 4);
    e->m_pFrame = &owner;
    e->FreeBuffer(e->ScanPages());
    Loaded out;
    EXPECT_TRUE(e->LoadTableDef(89));
    EXPECT_EQ(e->GetColumnName(1), u"Ole");
    int rows = 0;
    for (std::int64_t k = 1; e->SeekDataPage(89, k); ++k) {
      for (int r = 0; r < e->m_nPageRows; ++r) {
        FieldSlot* s = e->CrackRowAt(r);
        if (!s) continue;
        ++rows;
        EXPECT_EQ(e->FormatFieldValue(1, s, e->m_nCurPage, 1), u"OLE");
        if (s[1].m_pData) out.bytes.assign(s[1].m_pData + s[1].m_nOffset, s[1].m_pData + s[1].m_nLength);
        out.cutShort = s[1].m_bCutShort != 0;
        out.unreadable = s[1].m_bUnreadable != 0;
        for (int c = 0; c < e->LoadedColumnCount(); ++c) e->FreeBuffer(s[c].m_pData);
        e->FreeBuffer(s);
      }
    }
    EXPECT_EQ(rows, 1);
    return out;
  };
  const Loaded intact = load(original, "intact.accdb");
  ASSERT_EQ(intact.bytes.size(), 33245u);
  EXPECT_FALSE(intact.cutShort);
  const std::vector<BYTE> first(intact.bytes.begin(), intact.bytes.begin() + 8144);

  Bytes f = original;
  const BYTE pointer[] = {0x00, 0xFF, 0x7F, 0x00};
  std::memcpy(f.data() + 376852, pointer, sizeof pointer);
  const Loaded cut = load(f, "cut.accdb");
  EXPECT_EQ(cut.bytes, first);
  EXPECT_TRUE(cut.cutShort);
  EXPECT_FALSE(cut.unreadable);

  // The pointer names rows page 93 does not have, or rows of a page that is
  // no long-value page (2, a table definition; 6, a table's data page): the
  // same part, never a byte of those rows.
  for (const auto& [row, page] : std::vector<std::pair<int, int>>{{1, 93}, {3, 93}, {9, 93}, {0, 2}, {0, 6}}) {
    Bytes g = original;
    g[376852] = BYTE(row);
    Put24(g, 376853, std::size_t(page));
    const Loaded other = load(g, "other.accdb");
    EXPECT_EQ(other.bytes, first) << row << " " << page;
    EXPECT_TRUE(other.cutShort) << row << " " << page;
  }
}
