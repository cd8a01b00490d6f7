// Memo and OLE long values on long-value pages built in memory: inline values,
// one long-value row, chains, loops, damaged pointers and row entries, and the
// size limit of OLE chains.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

namespace {

// An engine whose pages come from memory: explicit pages, or a generator.
template <class Engine>
class MemEngine : public Engine {
public:
  explicit MemEngine(int pageCount) {
    this->m_nPageCount = std::uint64_t(pageCount);
    this->m_nFileLength = std::uint64_t(pageCount) * std::uint64_t(this->PageSize());
  }
  std::vector<BYTE>& Page(int n) {
    auto& p = m_pages[n];
    p.resize(std::size_t(this->PageSize()));
    return p;
  }
  bool ReadPage(int page) override {
    ++m_reads;
    if (page < 1 || std::uint64_t(page) > this->m_nPageCount) return false;
    std::memset(this->m_pPageBuf, 0, std::size_t(this->PageSize()));
    auto it = m_pages.find(page);
    if (it != m_pages.end())
      std::memcpy(this->m_pPageBuf, it->second.data(), std::size_t(this->PageSize()));
    else if (m_generator)
      m_generator(page, this->m_pPageBuf);
    return true;
  }
  std::map<int, std::vector<BYTE>> m_pages;
  std::function<void(int, BYTE*)> m_generator;
  long m_reads = 0;
};

void Put16(BYTE* p, int v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}
void Put24(BYTE* p, int v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  p[2] = BYTE(v >> 16);
}

int RowTable(int ps) { return ps == 4096 ? 14 : 10; }

// Places rows on a long-value page from its end backwards; returns their starts.
std::vector<int> PutRows(BYTE* page, int ps, const std::vector<std::vector<BYTE>>& rows) {
  page[0] = 1;
  std::memcpy(page + 4, "LVAL", 4);
  Put16(page + (ps == 4096 ? 12 : 8), int(rows.size()));
  std::vector<int> starts;
  int end = ps;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int start = end - int(rows[i].size());
    if (!rows[i].empty()) std::memcpy(page + start, rows[i].data(), rows[i].size());
    Put16(page + RowTable(ps) + 2 * int(i), start);
    starts.push_back(start);
    end = start;
  }
  return starts;
}

// A chained page whose single row starts right after a one-entry row table
// (page offset 20 in Jet 4, 12 in Jet 3): pointer to `next`, then the data.
void PutChainPage(BYTE* page, int ps, int next, const std::vector<BYTE>& data, bool fill = false, int nextRow = 0) {
  page[0] = 1;
  std::memcpy(page + 4, "LVAL", 4);
  Put16(page + (ps == 4096 ? 12 : 8), 1);
  const int start = fill ? (ps == 4096 ? 20 : 12) : ps - 4 - int(data.size());
  Put16(page + RowTable(ps), start);
  page[start] = BYTE(nextRow);
  Put24(page + start + 1, next);
  if (!data.empty()) std::memcpy(page + start + 4, data.data(), data.size());
}

std::vector<BYTE> Utf16(const std::string& s) {
  std::vector<BYTE> b;
  for (char c : s) {
    b.push_back(BYTE(c));
    b.push_back(0);
  }
  return b;
}

// Row on data page 1: the 12-byte header at offset 100 (inline data after it).
template <class E>
void PutHeader(E& e, int length, int flags, int row, int page, const std::vector<BYTE>& inlineData = {}) {
  BYTE* p = e.Page(1).data();
  p[0] = 1;
  Put16(p + 100, length);
  Put16(p + 102, flags);
  p[104] = BYTE(row);
  Put24(p + 105, page);
  if (!inlineData.empty()) std::memcpy(p + 112, inlineData.data(), inlineData.size());
}

template <class E>
void SetColumn(E& e, BYTE type) {
  if (e.Generation() == 3) {
    Jet3ColumnRecord c;
    c.m_desc.m_nType = type;
    e.m_vecJet3Columns.assign(1, c);
  } else {
    Jet4ColumnRecord c;
    c.m_desc.m_nType = type;
    e.m_vecJet4Columns.assign(1, c);
  }
  e.m_jet3Header.SetColumnCount(1);
  e.m_jet4Header.SetColumnCount(1);
}

// A present value of the column whose header lies at page offset 100.
struct LvRow {
  FieldSlot slot{};
  LvRow() {
    slot.m_pData = static_cast<BYTE*>(MdbAllocZeroed(14));
    slot.m_nLength = 12;
    slot.m_nOffset = 100;
  }
  ~LvRow() { std::free(slot.m_pData); }
};

template <class E>
std::string Memo(E& e) {
  SetColumn(e, 12);
  LvRow row;
  return e.FormatFieldValue(0, &row.slot, 1, 0).ToUtf8();
}

std::vector<BYTE> Text(MdbParent& e, const std::string& s) {
  return e.Generation() == 3 ? std::vector<BYTE>(s.begin(), s.end()) : Utf16(s);
}

}  // namespace

template <class T>
class LongValue : public ::testing::Test {};
using Engines = ::testing::Types<Mdb3_Info, Mdb_Info>;
TYPED_TEST_SUITE(LongValue, Engines);

TYPED_TEST(LongValue, MemoInlineOneRowAndChain) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  // Inline: the bytes after the header.
  std::vector<BYTE> inl = e.Generation() == 3 ? Text(e, "HelloWorld")
                                              : std::vector<BYTE>{0xFF, 0xFE, 'H', 'e', 'l', 'l', 'o',
                                                                  'W', 'o', 'r', 'l', 'd'};
  PutHeader(e, int(inl.size()), 0x8000, 0, 0, inl);
  EXPECT_EQ(Memo(e), "HelloWorld");
  // Inline running past the page: the empty text.
  PutHeader(e, ps, 0x8000, 0, 0);
  EXPECT_EQ(Memo(e), "");

  // One long-value row: row 1 of page 5 (its end is row 0's start).
  PutRows(e.Page(5).data(), ps, {Text(e, "first row"), Text(e, "second row")});
  PutHeader(e, 20, 0x4000, 1, 5);
  EXPECT_EQ(Memo(e), "second row");
  PutHeader(e, 20, 0x4000, 0, 5);
  EXPECT_EQ(Memo(e), "first row");
  // Row 0 an empty row flagged deleted at the very end of the page (its
  // offset is the page size): row 1 still ends at the page's end.
  BYTE* lv = e.Page(6).data();
  PutRows(lv, ps, {{}, Text(e, "after an empty row")});
  Put16(lv + RowTable(ps), 0xC000 | ps);
  PutHeader(e, 36, 0x4000, 1, 6);
  EXPECT_EQ(Memo(e), "after an empty row");

  // A chain 7 -> 9 -> 8: each piece's text after its 4-byte pointer. The last
  // piece is row 3 of a page that holds five rows (its offset 21 lies in the
  // row-offset table, and row 0 is another value): the walk follows each
  // row's own pointer.
  PutChainPage(e.Page(7).data(), ps, 9, Text(e, "alpha "));
  PutChainPage(e.Page(9).data(), ps, 8, Text(e, "beta "), false, 3);
  std::vector<BYTE> last = {0, 0, 0, 0};
  const std::vector<BYTE> gamma = Text(e, "gamma");
  last.insert(last.end(), gamma.begin(), gamma.end());
  PutRows(e.Page(8).data(), ps, {{0, 7, 0, 0, 'x'}, {1}, {2}, last, {4}});
  PutHeader(e, 100, 0x0000, 0, 7);
  EXPECT_EQ(Memo(e), "alpha beta gamma");
  // A page number with 24 bits is followed.
  MemEngine<TypeParam> big(70000);
  PutChainPage(big.Page(3).data(), ps, 65537, Text(big, "low "));
  PutChainPage(big.Page(65537).data(), ps, 0, Text(big, "high"));
  PutHeader(big, 100, 0x0000, 0, 3);
  EXPECT_EQ(Memo(big), "low high");
}

// A chain is read as far as its declared length: pieces past it are not read
// (a damaged chain may run through the whole file).
TYPED_TEST(LongValue, MemoChainEndsAtItsDeclaredLength) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  PutChainPage(e.Page(7).data(), ps, 9, Text(e, "alpha "));
  PutChainPage(e.Page(9).data(), ps, 8, Text(e, "beta "));
  PutChainPage(e.Page(8).data(), ps, 0, Text(e, "gamma"));
  const int unit = e.Generation() == 3 ? 1 : 2;  // bytes per character
  struct Case {
    int declared;
    const char* text;
  };
  for (const Case c : {Case{11 * unit, "alpha beta "}, Case{11 * unit + 1, "alpha beta gamma"},
                       Case{6 * unit, "alpha "}, Case{1, "alpha "}, Case{100, "alpha beta gamma"}}) {
    PutHeader(e, c.declared, 0x0000, 0, 7);
    EXPECT_EQ(Memo(e), c.text) << c.declared;
  }
}

// The header's flags carry bits 16..29 of a chain's length: a value of more
// than 16 MiB keeps all of its bytes.
TYPED_TEST(LongValue, OleChainLongerThan16MiB) {
  const int ps = TypeParam().PageSize();
  const int room = ps - (ps == 4096 ? 24 : 16);  // data bytes of a filled chain page
  const int declared = (1 << 24) + 5;
  const int pages = declared / room + 2;
  MemEngine<TypeParam> e(pages + 10);
  e.m_generator = [&](int page, BYTE* buf) {
    if (page < 2 || page > pages + 1) return;
    PutChainPage(buf, ps, page == pages + 1 ? 0 : page + 1, std::vector<BYTE>(std::size_t(room), BYTE(page)), true);
  };
  PutHeader(e, declared & 0xFFFF, declared >> 16, 0, 2);  // flags 0x0100
  SetColumn(e, 11);
  LvRow row;
  EXPECT_EQ(e.FormatFieldValue(0, &row.slot, 1, 1).ToUtf8(), "OLE");
  ASSERT_NE(row.slot.m_pData, nullptr);
  EXPECT_EQ(row.slot.m_nLength - row.slot.m_nOffset, declared);
  EXPECT_EQ(row.slot.m_pData[row.slot.m_nOffset], 2);
  EXPECT_EQ(row.slot.m_pData[row.slot.m_nLength - 1], BYTE(2 + (declared - 1) / room));
}

TYPED_TEST(LongValue, MemoChainsThatLoopEnd) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  // A page that points to itself: its text once.
  PutChainPage(e.Page(4).data(), ps, 4, Text(e, "self"));
  PutHeader(e, 100, 0, 0, 4);
  EXPECT_EQ(Memo(e), "self");
  // A -> B -> A: the text of A only (B would be two steps ahead of A again).
  PutChainPage(e.Page(10).data(), ps, 11, Text(e, "A"));
  PutChainPage(e.Page(11).data(), ps, 10, Text(e, "B"));
  PutHeader(e, 100, 0, 0, 10);
  EXPECT_EQ(Memo(e), "A");
  // A longer loop 12 -> 13 -> 14 -> 15 -> 12 ends at the first page read again.
  for (int p = 12; p <= 15; ++p) PutChainPage(e.Page(p).data(), ps, p == 15 ? 12 : p + 1, Text(e, std::to_string(p)));
  PutHeader(e, 100, 0, 0, 12);
  const std::string text = Memo(e);
  EXPECT_LE(text.size(), 8u);
  EXPECT_EQ(text.substr(0, 2), "12");
  EXPECT_LT(e.m_reads, 200);
}

TYPED_TEST(LongValue, DamagedMemoPointersAndRows) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  // Page pointer past the end of the file.
  PutHeader(e, 100, 0x4000, 0, 21);
  EXPECT_EQ(Memo(e), "");
  PutHeader(e, 100, 0, 0, 0xFFFFFF);
  EXPECT_EQ(Memo(e), "");
  // A chain whose next page lies past the end: what was read so far.
  PutChainPage(e.Page(6).data(), ps, 500, Text(e, "kept"));
  PutHeader(e, 100, 0, 0, 6);
  EXPECT_EQ(Memo(e), "kept");
  // Row entries outside the page: the end entry of row 1 is row 0's start.
  BYTE* p = e.Page(5).data();
  PutRows(p, ps, {Text(e, "x"), Text(e, "y")});
  Put16(p + RowTable(ps), 3000);  // row 1 would end at 3000: past a 2048-byte page
  Put16(p + RowTable(ps) + 2, 1500);
  PutHeader(e, 20, 0x4000, 1, 5);
  const std::string t = Memo(e);  // no read outside the page, whatever text results
  EXPECT_LE(t.size(), 1500u);
  // A missing row: entries 0.
  PutHeader(e, 20, 0x4000, 7, 5);
  EXPECT_EQ(Memo(e), "");
  // The header itself outside the page.
  SetColumn(e, 12);
  LvRow row;
  row.slot.m_nOffset = ps - 4;
  EXPECT_EQ(e.FormatFieldValue(0, &row.slot, 1, 0).ToUtf8(), "");
  row.slot.m_nOffset = -7;
  row.slot.m_pData = static_cast<BYTE*>(MdbAllocZeroed(4));
  EXPECT_EQ(e.FormatFieldValue(0, &row.slot, 1, 0).ToUtf8(), "");
}

TYPED_TEST(LongValue, OleInlineOneRowAndChain) {
  MemEngine<TypeParam> e(30);
  const int ps = e.PageSize();
  SetColumn(e, 11);
  auto Load = [&](std::vector<BYTE>& out) {
    LvRow row;
    EXPECT_EQ(e.FormatFieldValue(0, &row.slot, 1, 1).ToUtf8(), "OLE");
    out.clear();
    if (row.slot.m_pData)
      out.assign(row.slot.m_pData + row.slot.m_nOffset, row.slot.m_pData + row.slot.m_nLength);
    return row.slot.m_pData != nullptr;
  };
  std::vector<BYTE> got;
  // Inline.
  PutHeader(e, 5, 0x8000, 0, 0, {1, 2, 3, 4, 5});
  ASSERT_TRUE(Load(got));
  EXPECT_EQ(got, (std::vector<BYTE>{1, 2, 3, 4, 5}));
  // Length 0: no data.
  PutHeader(e, 0, 0x8000, 0, 0);
  EXPECT_FALSE(Load(got));
  // One row: row 1 of page 5.
  PutRows(e.Page(5).data(), ps, {{9, 9, 9}, {7, 8, 9, 10}});
  PutHeader(e, 4, 0x4000, 1, 5);
  ASSERT_TRUE(Load(got));
  EXPECT_EQ(got, (std::vector<BYTE>{7, 8, 9, 10}));
  // A chain of three pages, cut at the header's length.
  std::vector<BYTE> a(ps - (ps == 4096 ? 24 : 16)), b(a.size()), c(100);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = BYTE(i), b[i] = BYTE(i * 7);
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = BYTE(200 + i);
  PutChainPage(e.Page(10).data(), ps, 12, a, true);
  PutChainPage(e.Page(12).data(), ps, 11, b, true);
  PutChainPage(e.Page(11).data(), ps, 0, c);
  std::vector<BYTE> all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  PutHeader(e, int(all.size() & 0xFFFF), int(all.size() >> 16), 0, 10);
  ASSERT_TRUE(Load(got));
  EXPECT_EQ(got, all);
  // A chain that loops back: each page once, no hang.
  PutChainPage(e.Page(11).data(), ps, 10, c);
  PutHeader(e, 0xFFFF, 0x00FF, 0, 10);
  ASSERT_TRUE(Load(got));
  EXPECT_EQ(got.size(), all.size());
  // First page past the end: no data.
  PutHeader(e, 10, 0, 0, 31);
  EXPECT_FALSE(Load(got));
}

TEST(LongValueLimits, OleChainOverFiftyMillionBytes) {
  // Pages 2 .. n+1 form one chain; the buffer counted is 8 + 4096 per page.
  for (int pages : {12207, 12208}) {
    MemEngine<Mdb_Info> e(pages + 10);
    e.m_generator = [pages](int page, BYTE* buf) {
      if (page < 2 || page > pages + 1) return;
      PutChainPage(buf, 4096, page == pages + 1 ? 0 : page + 1, std::vector<BYTE>(4072, BYTE(page)), true);
    };
    PutHeader(e, 0xFFFF, 0x00FF, 0, 2);
    SetColumn(e, 11);
    LvRow row;
    EXPECT_EQ(e.FormatFieldValue(0, &row.slot, 1, 1).ToUtf8(), "OLE");
    if (pages == 12207) {
      ASSERT_NE(row.slot.m_pData, nullptr);
      EXPECT_EQ(row.slot.m_nOffset, 24);
      EXPECT_EQ(row.slot.m_pData[24], 2);
    } else {
      EXPECT_EQ(row.slot.m_pData, nullptr);
      EXPECT_EQ(row.slot.m_nLength, 0);
    }
  }
}

TEST(LongValueLimits, OneRowOleOfMoreThan4082BytesIsAChain) {
  MemEngine<Mdb_Info> e(20);
  SetColumn(e, 11);
  PutRows(e.Page(5).data(), 4096, {std::vector<BYTE>(4076, 3)});
  PutHeader(e, 4076, 0x4000, 0, 5);
  LvRow row;
  e.FormatFieldValue(0, &row.slot, 1, 1);
  ASSERT_NE(row.slot.m_pData, nullptr);
  EXPECT_EQ(row.slot.m_nOffset, 20);
  EXPECT_EQ(row.slot.m_nLength, 20 + 4076);
  LvRow chain;
  PutHeader(e, 4083, 0x4000, 0, 5);
  e.FormatFieldValue(0, &chain.slot, 1, 1);
  ASSERT_NE(chain.slot.m_pData, nullptr);
  EXPECT_EQ(chain.slot.m_nOffset, 20);  // no pointer: the row's own start
  EXPECT_EQ(chain.slot.m_nLength, 4096);  // cut after the last copied byte
}

// A header that gives a value none of whose bytes can be read marks the value
// unreadable (Save and the export take it for Null); a value read, or one the
// header gives as empty, does not.
TYPED_TEST(LongValue, AValueNoneOfWhoseBytesCanBeReadIsUnreadable) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  PutRows(e.Page(5).data(), ps, {Text(e, "first row"), Text(e, "second row")});
  PutChainPage(e.Page(7).data(), ps, 0, Text(e, "chained"));
  PutChainPage(e.Page(8).data(), ps, 500, {});
  struct Case {
    const char* what;
    int length, flags, row, page;
    bool unreadable;
  };
  const Case cases[] = {
      {"one row, read", 20, 0x4000, 1, 5, false},
      {"a chain, read", 100, 0, 0, 7, false},
      {"inline past the page", ps, 0x8000, 0, 0, true},
      {"one row past the file", 20, 0x4000, 0, 21, true},
      {"one row on page 0", 20, 0x4000, 0, 0, true},
      {"one row that is missing", 20, 0x4000, 7, 5, true},
      {"a chain that starts on page 0", 100, 0, 0, 0, true},
      {"a chain whose first row is missing", 100, 0, 7, 5, true},
      {"a chain whose first row holds only its pointer, which leaves the file", 100, 0, 0, 8, true},
  };
  for (BYTE type : {BYTE(12), BYTE(11)}) {
    SetColumn(e, type);
    for (const Case& c : cases) {
      PutHeader(e, c.length, c.flags, c.row, c.page);
      LvRow row;
      e.FormatFieldValue(0, &row.slot, 1, 1);
      EXPECT_EQ(row.slot.m_bUnreadable, c.unreadable ? 1 : 0) << c.what << ", type " << int(type);
      if (c.unreadable && type == 11) {
        EXPECT_EQ(row.slot.m_pData, nullptr) << c.what;
      }
    }
  }
}

// A chain whose next pointer cannot be followed (it leaves the file, names a
// row its page does not have, or leads to a page that holds no long-value
// row) keeps the part read so far, marked as cut short, and never takes bytes
// of another row. A break after the first, second and third row (the last
// puts the break two steps ahead of the first row); Memo and OLE alike.
TYPED_TEST(LongValue, AChainThatBreaksKeepsThePartReadAndIsMarkedCutShort) {
  const int ps = TypeParam().PageSize();
  // Page 12: a full chain page whose bytes past its one-entry row table read
  // as plausible row offsets (0x0120): an entry read past the table's count
  // would give a row of them. Page 13 is all zeros. Page 14 is laid out as a
  // long-value page but is a table definition (type 2). Page 15 counts two
  // rows, the second with an entry of flag bits alone, which masks to offset
  // 0 (the first row's entry would end it at offset 8: the page's bytes 4..7).
  // Page 16: row 1 a chain piece whose end (row 0's entry) lies inside its
  // pointer; past that end lie row 0's bytes.
  struct Case {
    const char* what;
    int page;
    int row;
  };
  const Case cases[] = {
      {"next page past the file", 500, 0},
      {"next page past the file, 24 bits", 0x7FFF, 0},
      {"a row its page does not have (entry 0)", 8, 1},
      {"a row its page does not have (entry in the row's bytes)", 12, 6},
      {"a zeroed page", 13, 0},
      {"a page that is no data page", 14, 0},
      {"a row whose entry holds flag bits alone", 15, 1},
      {"a row that ends inside its pointer", 16, 1},
  };
  for (BYTE type : {BYTE(11), BYTE(12)}) {
    for (const int breakAfter : {1, 2, 3}) {
      for (const Case& c : cases) {
        MemEngine<TypeParam> e(20);
        const bool memo = type == 12;
        // Memo: texts; OLE: a byte pattern per page.
        auto piece = [&](int n, std::size_t size) {
          if (memo) return Text(e, std::string(size / (e.Generation() == 3 ? 1 : 2), char('a' + n)));
          std::vector<BYTE> b(size);
          for (std::size_t i = 0; i < size; ++i) b[i] = BYTE(n * 50 + i % 47);
          return b;
        };
        const std::vector<BYTE> a = piece(0, 600), b = piece(1, 500), last = piece(2, 300);
        PutChainPage(e.Page(7).data(), ps, breakAfter == 1 ? c.page : 9, a, false, breakAfter == 1 ? c.row : 0);
        PutChainPage(e.Page(9).data(), ps, breakAfter == 2 ? c.page : 8, b, false, breakAfter == 2 ? c.row : 0);
        PutChainPage(e.Page(8).data(), ps, breakAfter == 3 ? c.page : 0, last, false, breakAfter == 3 ? c.row : 0);
        std::vector<BYTE> filler(std::size_t(ps - (ps == 4096 ? 24 : 16)));
        for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = i % 2 ? 0x01 : 0x20;
        PutChainPage(e.Page(12).data(), ps, 0, filler, true, 0x20);
        PutChainPage(e.Page(14).data(), ps, 0, piece(3, 200));
        e.Page(14)[0] = 2;
        PutRows(e.Page(15).data(), ps, {{}, {}});
        Put16(e.Page(15).data() + RowTable(ps), 8);
        Put16(e.Page(15).data() + RowTable(ps) + 2, 0x4000);
        std::vector<BYTE> beta = {0, 0, 0, 0};
        for (BYTE x : piece(5, 40)) beta.push_back(x);
        const std::vector<int> starts = PutRows(e.Page(16).data(), ps, {piece(4, 40), beta});
        Put16(e.Page(16).data() + RowTable(ps), starts[1] + 1);
        std::vector<BYTE> part = a;
        if (breakAfter >= 2) part.insert(part.end(), b.begin(), b.end());
        if (breakAfter == 3) part.insert(part.end(), last.begin(), last.end());
        // The value has a fourth piece the chain never reaches.
        const std::size_t whole = a.size() + b.size() + last.size() + 100;
        PutHeader(e, int(whole & 0xFFFF), int(whole >> 16), 0, 7);
        SetColumn(e, type);
        LvRow row;
        const std::string text = e.FormatFieldValue(0, &row.slot, 1, 1).ToUtf8();
        SCOPED_TRACE(std::string(c.what) + (memo ? ", Memo" : ", OLE") + ", break after row " +
                     std::to_string(breakAfter));
        EXPECT_EQ(row.slot.m_bCutShort, 1);
        EXPECT_EQ(row.slot.m_bUnreadable, 0);
        if (memo) {
          const std::size_t unit = e.Generation() == 3 ? 1 : 2;
          EXPECT_EQ(text, std::string(a.size() / unit, 'a') + std::string(breakAfter >= 2 ? b.size() / unit : 0, 'b') +
                              std::string(breakAfter == 3 ? last.size() / unit : 0, 'c'));
        } else {
          ASSERT_NE(row.slot.m_pData, nullptr);
          EXPECT_EQ(std::vector<BYTE>(row.slot.m_pData + row.slot.m_nOffset, row.slot.m_pData + row.slot.m_nLength),
                    part);
        }
      }
    }
  }
}

// A value in one row ends where its row ends, whatever its header declares:
// the bytes after it belong to the row stored before it. A row shorter than
// the declared length gives its bytes, cut short.
TYPED_TEST(LongValue, AOneRowValueTakesNoBytesOfTheRowStoredBeforeIt) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  PutRows(e.Page(5).data(), ps, {Text(e, "OTHERVALUE"), Text(e, "mine")});
  const int unit = e.Generation() == 3 ? 1 : 2;
  struct Case {
    const char* what;
    int declared;
    bool cutShort;
  };
  const Case cases[] = {
      {"the row's length", 4 * unit, false},
      {"more than the row holds", 14 * unit, true},
      {"more than the page holds", 0x0FF0, true},
  };
  for (BYTE type : {BYTE(11), BYTE(12)}) {
    SetColumn(e, type);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
      PutHeader(e, c.declared, 0x4000, 1, 5);
      LvRow row;
      const std::string text = e.FormatFieldValue(0, &row.slot, 1, 1).ToUtf8();
      EXPECT_EQ(row.slot.m_bUnreadable, 0);
      if (type == 12) {
        EXPECT_EQ(text, "mine");
        continue;
      }
      EXPECT_EQ(row.slot.m_bCutShort, c.cutShort ? 1 : 0);
      ASSERT_NE(row.slot.m_pData, nullptr);
      EXPECT_EQ(std::vector<BYTE>(row.slot.m_pData + row.slot.m_nOffset, row.slot.m_pData + row.slot.m_nLength),
                Text(e, "mine"));
    }
  }
}

// A whole chain, a value in one row and an inline one are not cut short; a
// chain whose first row is missing is unreadable, not cut short.
TYPED_TEST(LongValue, OnlyABrokenChainIsCutShort) {
  MemEngine<TypeParam> e(20);
  const int ps = e.PageSize();
  PutRows(e.Page(5).data(), ps, {Text(e, "first row"), Text(e, "second row")});
  PutChainPage(e.Page(7).data(), ps, 9, Text(e, "alpha "));
  PutChainPage(e.Page(9).data(), ps, 0, Text(e, "beta"));
  const int unit = e.Generation() == 3 ? 1 : 2;
  struct Case {
    const char* what;
    int length, flags, row, page;
    bool cutShort, unreadable;
  };
  const Case cases[] = {
      {"a whole chain", 10 * unit, 0, 0, 7, false, false},
      {"a chain read to its declared length", 3 * unit, 0, 0, 7, false, false},
      {"a chain shorter than its header says", 11 * unit, 0, 0, 7, true, false},
      {"one row", 10 * unit, 0x4000, 1, 5, false, false},
      {"a chain whose first row is missing", 100, 0, 7, 5, false, true},
      {"a chain whose first page is zeros", 100, 0, 0, 13, false, true},
  };
  for (BYTE type : {BYTE(11), BYTE(12)}) {
    SetColumn(e, type);
    for (const Case& c : cases) {
      PutHeader(e, c.length, c.flags, c.row, c.page);
      LvRow row;
      e.FormatFieldValue(0, &row.slot, 1, 1);
      EXPECT_EQ(row.slot.m_bCutShort, c.cutShort ? 1 : 0) << c.what << ", type " << int(type);
      EXPECT_EQ(row.slot.m_bUnreadable, c.unreadable ? 1 : 0) << c.what << ", type " << int(type);
    }
  }
}
