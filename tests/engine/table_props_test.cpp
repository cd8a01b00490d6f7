// Column facts beyond the descriptors: the catalog's property blocks
// (required columns, the result type of calculated columns), the values of
// calculated columns behind their wrapper, 16-byte decimals and Date/Time
// Extended values; each on a small fixture and on the corpus files that hold
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/mdb_info.h"
#include "engine/value_codec.h"
#include "page_test_util.h"
#include "tests/engine/tdef_builder.h"

namespace {

std::string Utf8(const CString& s) { return s.ToUtf8(); }

// A property block as Access writes it, built from its parts.
class Block {
public:
  explicit Block(bool jet3) : m_jet3(jet3) {
    const char* mark = jet3 ? "KKD" : "MR2";
    m_bytes.assign(mark, mark + 3);
    m_bytes.push_back(0);
  }
  Block& Names(const std::vector<std::string>& names) {
    std::vector<BYTE> body;
    for (const std::string& n : names) AppendName(body, n);
    Chunk(0x80, body);
    return *this;
  }
  // One object: its name, then (name number, data type, data) entries.
  Block& Object(const std::string& name, const std::vector<std::tuple<int, BYTE, std::vector<BYTE>>>& props,
                WORD kind = 1) {
    std::vector<BYTE> body, nameBytes;
    AppendName(nameBytes, name);  // u16 length + text
    Put32(body, std::uint32_t(4 + nameBytes.size()));
    body.insert(body.end(), nameBytes.begin(), nameBytes.end());
    for (const auto& [number, type, data] : props) {
      Put16(body, WORD(8 + data.size()));
      body.push_back(0);
      body.push_back(type);
      Put16(body, WORD(number));
      Put16(body, WORD(data.size()));
      body.insert(body.end(), data.begin(), data.end());
    }
    Chunk(kind, body);
    return *this;
  }
  const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
  static void Put16(std::vector<BYTE>& b, WORD v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
  }
  static void Put32(std::vector<BYTE>& b, std::uint32_t v) {
    Put16(b, WORD(v));
    Put16(b, WORD(v >> 16));
  }
  void AppendName(std::vector<BYTE>& b, const std::string& n) const {
    Put16(b, WORD(m_jet3 ? n.size() : 2 * n.size()));
    for (char c : n) {
      b.push_back(BYTE(c));
      if (!m_jet3) b.push_back(0);
    }
  }
  void Chunk(WORD kind, const std::vector<BYTE>& body) {
    Put32(m_bytes, std::uint32_t(6 + body.size()));
    Put16(m_bytes, kind);
    m_bytes.insert(m_bytes.end(), body.begin(), body.end());
  }
  bool m_jet3;
  std::vector<BYTE> m_bytes;
};

std::vector<ObjectProperties> Parse(const std::vector<BYTE>& b, bool jet3, bool* ok = nullptr) {
  std::vector<ObjectProperties> out;
  const bool parsed = ParsePropertyBlock(b.data(), b.size(), jet3, &out);
  if (ok) *ok = parsed;
  return out;
}

std::string Describe(const std::vector<ObjectProperties>& objects) {
  std::string s;
  for (const ObjectProperties& o : objects)
    s += "[" + Utf8(o.m_strName) + " R" + std::to_string(o.m_bRequired) + " T" + std::to_string(o.m_nResultType) + "]";
  return s;
}

}  // namespace

TEST(PropertyBlock, RequiredAndResultTypeInBothGenerations) {
  for (bool jet3 : {false, true}) {
    SCOPED_TRACE(jet3 ? "KKD" : "MR2");
    Block b(jet3);
    b.Names({"ColumnWidth", "Required", "ResultType", "Expression"})
        .Object("", {{0, 3, {0xFF, 0xFF, 0xFF, 0xFF}}}, 0)
        .Object("a1", {{0, 3, {0xFF, 0xFF, 0xFF, 0xFF}}, {1, 1, {0x00}}})
        .Object("a2", {{1, 1, {0x01}}, {3, 10, {'x', 0}}})
        .Object("calc", {{2, 2, {12}}, {1, 1, {0xFF}}});
    bool ok = false;
    EXPECT_EQ(Describe(Parse(b.Bytes(), jet3, &ok)), "[ R0 T-1][a1 R0 T-1][a2 R1 T-1][calc R1 T12]");
    EXPECT_TRUE(ok);
    // The other generation's mark: not a block of this file.
    EXPECT_EQ(Describe(Parse(b.Bytes(), !jet3, &ok)), "");
    EXPECT_FALSE(ok);
  }
}

// Every length in a block comes from the file: a cut block, a chunk or entry
// that claims more than there is, and name numbers outside the list end the
// parse or are passed over, never read outside the bytes.
TEST(PropertyBlock, DamagedBlocksEndTheParseInsideTheBytes) {
  Block b(false);
  b.Names({"Required"}).Object("a", {{0, 1, {1}}}).Object("b", {{7, 1, {1}}, {0, 1, {1}}});
  const std::vector<BYTE> whole = b.Bytes();
  EXPECT_EQ(Describe(Parse(whole, false)), "[a R1 T-1][b R1 T-1]");
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    // A copy of exactly n bytes on the heap, so that a read past it is caught.
    std::vector<BYTE> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    std::vector<ObjectProperties> out;
    ParsePropertyBlock(cut.data(), cut.size(), false, &out);
    EXPECT_LE(out.size(), 2u);
  }
  // A chunk length past the end, a zero entry length, a name longer than its part.
  for (std::size_t at : {std::size_t(4), std::size_t(4 + 0x20)}) {
    std::vector<BYTE> bad = whole;
    if (at + 4 > bad.size()) continue;
    bad[at] = 0xFF;
    bad[at + 1] = 0xFF;
    bad[at + 3] = 0x7F;
    std::vector<ObjectProperties> out;
    EXPECT_TRUE(ParsePropertyBlock(bad.data(), bad.size(), false, &out));
  }
  std::vector<ObjectProperties> out;
  EXPECT_FALSE(ParsePropertyBlock(nullptr, 0, false, &out));
  EXPECT_FALSE(ParsePropertyBlock(whole.data(), 3, false, &out));
}

TEST(CalculatedValues, WrapperDecimalAndExtendedDateTexts) {
  // The wrapper: 16 bytes, the u32 length, the value, padding.
  std::vector<BYTE> w(16, 0);
  for (BYTE b : {4, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0}) w.push_back(b);
  int length = -1;
  const BYTE* v = CalculatedValue(w.data(), int(w.size()), &length);
  ASSERT_EQ(v, w.data() + 20);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(CalculatedValue(w.data(), 19, &length), nullptr);
  EXPECT_EQ(CalculatedValue(w.data(), 23, &length), nullptr);  // the length passes the value's end
  w[19] = 0x80;  // a length read as negative would pass every test
  EXPECT_EQ(CalculatedValue(w.data(), int(w.size()), &length), nullptr);

  struct Dec {
    BYTE scale, sign;
    std::uint32_t high;
    std::uint64_t low;
    const char* text;
  } decimals[] = {
      {10, 0, 0, 192307692307692ull, "19230.7692307692"},
      {16, 0x80, 0, 192307692307692ull, "-0.0192307692307692"},
      {0, 0, 0, 0, "0"},
      {0, 0, 1, 0, "18446744073709551616"},
      {28, 0, 0, 2787019289824216980ull, "0.0000000002787019289824216980"},
      {6, 0, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, "79228162514264337593543.950335"},
      {29, 0, 0, 1, ""},
  };
  for (const Dec& d : decimals) {
    BYTE b[16] = {0x0E, 0, d.scale, d.sign};
    std::memcpy(b + 4, &d.high, 4);
    std::memcpy(b + 8, &d.low, 8);
    EXPECT_EQ(Utf8(FormatDecimal16(b)), d.text);
  }

  struct Ext {
    const char* bytes;
    const char* shown;
    const char* saved;
  } dates[] = {
      {"0000000000000737592:0000000000000000000:7", "06/17/2020", "2020-06-17"},
      {"0000000000000737954:0000000459000000000:7", "06/14/2021 12:45:00", "2021-06-14 12:45:00"},
      {"0000000000000737954:0000000819123456789:7", "06/14/2021 22:45:12.3456789", "2021-06-14 22:45:12.3456789"},
      {"0000000000000737954:0000000819120000000:3", "06/14/2021 22:45:12", "2021-06-14 22:45:12"},
      {"0000000000000737954:0000000819123000000:3", "06/14/2021 22:45:12.300", "2021-06-14 22:45:12.300"},
      // More digits than the column keeps: none of them is dropped.
      {"0000000000000737954:0000000819123456789:2", "06/14/2021 22:45:12.3456789", "2021-06-14 22:45:12.3456789"},
      {"0000000000000036524:0000000459000000000:7", "01/01/0101 12:45:00", "0101-01-01 12:45:00"},
      {"0000000000000000000:0000000000000000000:7", "01/01/0001", "0001-01-01"},
      {"0000000000003652058:0000000863999999999:7", "12/31/9999 23:59:59.9999999", "9999-12-31 23:59:59.9999999"},
      {"0000000000000693593:0000000459000000000:7", "12:45:00", "1899-12-30 12:45:00"},  // a time alone
      {"0000000000003652059:0000000000000000000:7", "", ""},  // after 9999-12-31
      {"0000000000000737954:0000864000000000000:7", "", ""},  // a day or more of time
      {"000000000000073795x:0000000000000000000:7", "", ""},
      {"0000000000000737954-0000000000000000000:7", "", ""},
      {"0000000000000737954:000000000000000000", "", ""},  // cut short
  };
  for (const Ext& d : dates) {
    const int n = int(std::strlen(d.bytes));
    std::vector<BYTE> b(d.bytes, d.bytes + n);
    EXPECT_EQ(Utf8(FormatExtendedDate(b.data(), n, false)), d.shown) << d.bytes;
    EXPECT_EQ(Utf8(FormatExtendedDate(b.data(), n, true)), d.saved) << d.bytes;
  }
}

namespace {

struct NoStop : EngineOwner {
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return 4; }
  int GetShowDeleted() const override { return 0; }
};

// The engine of a corpus file with its pages scanned, and the definition page
// of the table that has a column of that name.
struct CorpusTable {
  std::unique_ptr<MdbParent> e;
  NoStop owner;
  int page = -1;
  CorpusTable(const std::string& file, const CString& column) {
    e = pagetest::OpenEngine(pagetest::Corpus(file));
    e->m_pFrame = &owner;
    int* list = e->ScanPages();
    for (int i = 0; list && i < e->m_nTdefCount && page < 0; ++i) {
      if (!e->LoadTableDef(list[i])) continue;
      for (int c = 0; c < e->LoadedColumnCount(); ++c)
        if (e->GetColumnName(c) == column) page = list[i];
    }
    e->FreeBuffer(list);
    EXPECT_GE(page, 0) << file;
    if (page >= 0) {
      EXPECT_TRUE(e->LoadTableDef(page));
    }
  }
  ~CorpusTable() { e->m_pFrame = nullptr; }
  int Column(const CString& name) const {
    for (int c = 0; c < e->LoadedColumnCount(); ++c)
      if (e->GetColumnName(c) == name) return c;
    return -1;
  }
  // The texts of the columns named, row by row, in one mode.
  std::vector<std::string> Rows(const std::vector<CString>& names, int mode) {
    std::vector<std::string> rows;
    for (std::int64_t n = 1; e->SeekDataPage(page, n); ++n) {
      for (int r = 0; r < int(e->m_nPageRows); ++r) {
        FieldSlot* slots = e->CrackRowAt(r);
        if (!slots) continue;
        std::string row;
        for (const CString& name : names) row += (row.empty() ? "" : "|") + Utf8(e->FormatFieldValue(Column(name), slots, e->m_nCurPage, mode));
        for (int c = 0; c < e->LoadedColumnCount(); ++c) e->FreeBuffer(slots[c].m_pData);
        e->FreeBuffer(slots);
        rows.push_back(row);
      }
    }
    return rows;
  }
};

}  // namespace

// Access 2010 calculated columns: each value is its result, decoded as the
// result type the table's properties give (a Currency result in a column
// whose descriptor says Double, a Single in one that says Decimal, a Memo
// result as a long value); before, the grid showed the wrapper's bytes.
TEST(CalculatedValues, CorpusTableShowsEveryResult) {
  CorpusTable t("jet4/jackcess-calcFieldTestV2010.accdb", u"AllNames");
  const std::vector<CString> names = {u"LastFirst",    u"LastFirstLen", u"MonthlySalary", u"IsRich",
                                      u"AllNames",     u"WeeklySalary", u"DecimalTest",   u"FloatTest",
                                      u"BigNumTest"};
  EXPECT_EQ(t.Rows(names, 0),
            (std::vector<std::string>{
                "Wayne, Bruce|12|83333.3333|True|Wayne, Bruce=Wayne, Bruce|19230.7692307692|50.325000|2583.209229|"
                "56505085819.424791296572280180",
                "Simpson, Bart|13|-0.0833|False|Simpson, Bart=Simpson, Bart|-0.0192307692307692|-36.222200|"
                "0.0035889593|-0.0784734499180612994241100748",
                "Doe, John|9|0.0000|False|Doe, John=Doe, John|0|0.012300|0.000000|0.00000000",
                "User, Test|10|8.3333|False|User, Test=User, Test|1.92307692307692|102030405060.654321|1.27413e-10|"
                "0.0000002787019289824216980830",
            }));
  EXPECT_EQ(t.Rows({u"IsRich", u"BoolTest"}, 1), (std::vector<std::string>{"-1|-1", "0|-1", "0|-1", "0|-1"}));
  // The writer declares each column as its result type.
  struct Expect {
    const char16_t* column;
    BYTE type;
    const char* words;
  } types[] = {{u"LastFirst", 10, "Calculated (Text)"},      {u"MonthlySalary", 5, "Calculated (Currency)"},
               {u"IsRich", 1, "Calculated (Yes/No)"},       {u"AllNames", 12, "Calculated (Memo)"},
               {u"FloatTest", 6, "Calculated (Single)"},    {u"BigNumTest", 16, "Calculated (Decimal)"},
               {u"Popularity", 16, "Decimal"},              {u"Salary", 5, "Currency"}};
  for (const Expect& x : types) {
    const int c = t.Column(x.column);
    EXPECT_EQ(t.e->LoadedColumnType(c), x.type) << Utf8(x.column);
    EXPECT_EQ(Utf8(t.e->AccessTypeName(c)), x.words);
  }
  const std::string sql = Utf8(t.e->BuildCreateTableSql(u"T"));
  EXPECT_NE(sql.find("[MonthlySalary] Currency,"), std::string::npos) << sql;
  EXPECT_NE(sql.find("[AllNames] Memo,"), std::string::npos) << sql;
  EXPECT_NE(sql.find("[LastFirst] text(254),"), std::string::npos) << sql;
  // Decimal results carry a scale per value: their exact text is kept.
  EXPECT_NE(sql.find("[BigNumTest] text)"), std::string::npos) << sql;
  EXPECT_NE(sql.find("[Popularity] Decimal(18,6),"), std::string::npos) << sql;
}

// Date/Time Extended (Access 2019): the ASCII text of the date and time,
// shown as Date/Time values are and saved in the ISO form, its fraction kept.
TEST(CalculatedValues, ExtendedDatesShowTheirDateAndTime) {
  CorpusTable t("jet4/jackcess-extDateTestV2019.accdb", u"DateExt");
  EXPECT_EQ(t.Rows({u"DateExt"}, 0),
            (std::vector<std::string>{"06/17/2020", "06/14/2021", "06/14/2021 12:45:00", "06/14/2021 01:45:00", " ",
                                      "06/14/2021 22:45:12.3456789", "06/14/1765 12:45:00",
                                      "06/14/0100 12:45:00.1234567", "06/14/1265 12:45:00"}));
  const std::vector<std::string> saved = t.Rows({u"DateExt"}, 1);
  ASSERT_EQ(saved.size(), 9u);
  EXPECT_EQ(saved[5], "2021-06-14 22:45:12.3456789");
  EXPECT_EQ(Utf8(t.e->AccessTypeName(t.Column(u"DateExt"))), "Date/Time Extended");
}

// Required columns and real sizes, as the peer's schema shows them: users of
// the fixed-text file has Text(32) NOT NULL c_user_login; t_like1 and t_like2
// mix required and optional Text(50) columns whose descriptors are alike.
TEST(ColumnFacts, RequiredFlagsAndSizesOfCorpusTables) {
  {
    CorpusTable t("jet4/jackcess-fixedTextTestV2000.mdb", u"c_user_login");
    t.e->ReadCatalogProperties();
    ASSERT_TRUE(t.e->LoadTableDef(t.page));
    for (int c = 0; c < t.e->LoadedColumnCount(); ++c) EXPECT_TRUE(t.e->ColumnRequired(c)) << c;
    const std::string sql = Utf8(t.e->BuildCreateTableSql(u"users"));
    EXPECT_NE(sql.find("[c_user_login] text(32),"), std::string::npos) << sql;
    EXPECT_NE(sql.find("[c_user_name] text(200),"), std::string::npos) << sql;
    EXPECT_NE(sql.find("[c_flag_] text(1),"), std::string::npos) << sql;
  }
  CorpusTable t("jet4/ucanaccess-accessLike.mdb", u"Campo2");
  t.e->ReadCatalogProperties();
  ASSERT_TRUE(t.e->LoadTableDef(t.page));
  EXPECT_FALSE(t.e->ColumnRequired(t.Column(u"ID")));
  EXPECT_FALSE(t.e->ColumnRequired(t.Column(u"Campo1")));
  EXPECT_TRUE(t.e->ColumnRequired(t.Column(u"Campo2")));
  EXPECT_FALSE(t.e->ColumnRequired(t.Column(u"Campo3")));
  EXPECT_NE(Utf8(t.e->BuildCreateTableSql(u"t")).find("[Campo2] text(50),"), std::string::npos);
  // The catalog walk leaves no index records of its own behind.
  t.e->m_vecIndexes.clear();
  t.e->m_bLoadIndexes = 1;
  ASSERT_TRUE(t.e->LoadTableDef(t.page));
  for (const IndexInfo& x : t.e->m_vecIndexes) EXPECT_EQ(x.m_nTablePage, t.page);
}

// A column whose name holds characters beyond ASCII is named Column_N here,
// while the catalog's property blocks name it as the file does: its required
// flag and a calculated column's result type are found all the same.
TEST(ColumnFacts, PropertiesFindAColumnNamedBeyondAscii) {
  auto def = BuildDefinition(4, {Fixed("ID", 0, 0, 4), Fixed("Anv\xE4ndare", 1, 4, 4), Fixed("\xC5lder", 2, 8, 4)});
  def[63 + 2 * 25 + 16] = 0xC0;  // the third column is calculated
  std::vector<std::vector<BYTE>> pages(8);
  StoreDefinition(4, pages, def, {3});
  auto e = MakeMemEngine(4, pages);
  ObjectProperties user, age;
  user.m_strName = u"Anv\u00E4ndare";
  user.m_bRequired = true;
  age.m_strName = u" \u00C5lder";  // read as the catalog reads names: cleaned, without outer blanks
  age.m_nResultType = 5;
  for (const ObjectProperties& o : {user, age}) {
    CString key = o.m_strName;
    e->m_mapTableProps[3][key.Trim().MakeLower().str()] = o;
  }
  ASSERT_TRUE(e->LoadTableDef(3));
  EXPECT_EQ(e->GetColumnName(1), CString(u"Column_2"));
  EXPECT_EQ(e->GetColumnName(2), CString(u"Column_3"));
  EXPECT_FALSE(e->ColumnRequired(0));
  EXPECT_TRUE(e->ColumnRequired(1));
  EXPECT_EQ(e->LoadedColumnType(2), 5);
  EXPECT_EQ(Utf8(e->AccessTypeName(2)), "Calculated (Currency)");
}

// The wrapper of a calculated value on small fixtures: the value decoded as
// the column's result type; a result whose length does not fit that type (a
// table whose properties could not be read leaves the descriptor's type) by
// its length; bytes that are no wrapper give the null text.
TEST(CalculatedValues, WrappedValuesByResultTypeAndLength) {
  auto wrapped = [](std::vector<BYTE> value) {
    std::vector<BYTE> w(16, 0);
    const std::uint32_t n = std::uint32_t(value.size());
    for (int i = 0; i < 4; ++i) w.push_back(BYTE(n >> (8 * i)));
    w.insert(w.end(), value.begin(), value.end());
    w.insert(w.end(), 3, 0);
    return w;
  };
  auto bytes = [](auto v) {
    std::vector<BYTE> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  std::vector<BYTE> decimal(16, 0);
  decimal[2] = 2;  // scale
  decimal[3] = 0x80;
  decimal[8] = 0x39;  // 12345
  decimal[9] = 0x30;
  struct Case {
    BYTE resultType;
    std::vector<BYTE> stored;
    int mode;
    const char* text;
  } cases[] = {
      {5, wrapped(bytes(std::int64_t(833333333))), 0, "83333.3333"},
      {7, wrapped(bytes(0.25)), 0, "0.250000"},
      {6, wrapped(bytes(1.234e-07f)), 2, "1.234e-07"},
      {4, wrapped(bytes(std::int32_t(-12))), 0, "-12"},
      {1, wrapped({0xFF}), 0, "True"},
      {1, wrapped({0x00}), 1, "0"},
      {1, wrapped({0xFF}), 1, "-1"},
      {8, wrapped(bytes(36526.5)), 0, "01/01/2000 12:00:00"},
      {10, wrapped({0xFF, 0xFE, 'h', 'i'}), 0, "hi"},
      {10, wrapped({'o', 0, 'k', 0}), 0, "ok"},
      {16, wrapped(decimal), 0, "-123.45"},
      // By length where the type does not fit.
      {7, wrapped(decimal), 0, "-123.45"},
      {3, wrapped({0x01}), 0, "True"},
      {16, wrapped(bytes(1.5f)), 0, "1.500000"},
      // No wrapper: too short, or a length past the bytes.
      {4, {1, 2, 3, 4}, 0, " "},
      {4, std::vector<BYTE>(19, 0), 0, " "},
      {4, [] { std::vector<BYTE> b(24, 0); b[16] = 5; return b; }(), 0, " "},
      {4, wrapped({1, 2, 3}), 0, " "},  // three bytes fit no type
  };
  for (const Case& c : cases) {
    Mdb_Info e;
    Jet4ColumnRecord col;
    col.m_desc.m_nType = c.resultType;
    e.m_vecJet4Columns = {col};
    e.m_jet4Header.SetColumnCount(1);
    MdbParent::ColumnTraits traits;
    traits.calculated = true;
    traits.valueType = c.resultType;
    e.m_vecColumnTraits = {traits};
    FieldSlot slot{};
    slot.m_pData = static_cast<BYTE*>(MdbAlloc(c.stored.size()));
    std::memcpy(slot.m_pData, c.stored.data(), c.stored.size());
    slot.m_nLength = int(c.stored.size());
    EXPECT_EQ(Utf8(e.FormatFieldValue(0, &slot, 1, c.mode)), c.text) << int(c.resultType) << " " << c.text;
    EXPECT_EQ(slot.m_pData, nullptr);  // released
  }
}

// The catalog is read the first time a table with a calculated column is
// loaded, which a listing may do between two pages of its walk (its column
// look-ups load the definition again): that walk goes on from its own page,
// through its own table's pages.
TEST(ColumnFacts, CatalogReadInsideAWalkLeavesTheWalkWhereItWas) {
  CorpusTable ref("jet4/jackcess-calcFieldTestV2010.accdb", u"AllNames");
  ASSERT_GE(ref.page, 0);
  std::vector<int> pages;
  for (std::int64_t n = 1; ref.e->SeekDataPage(ref.page, n); ++n) pages.push_back(ref.e->m_nCurPage);
  ASSERT_FALSE(pages.empty());

  std::unique_ptr<MdbParent> e = pagetest::OpenEngine(pagetest::Corpus("jet4/jackcess-calcFieldTestV2010.accdb"));
  NoStop owner;
  e->m_pFrame = &owner;
  e->FreeBuffer(e->ScanPages());
  std::vector<int> walked;
  for (std::int64_t n = 1; n <= std::int64_t(e->m_nPageCount) + 1 && e->SeekDataPage(ref.page, n); ++n) {
    const int page = e->m_nCurPage;
    ASSERT_TRUE(e->LoadTableDef(ref.page));
    EXPECT_EQ(e->m_nCurPage, page);
    EXPECT_EQ(e->m_nCurTable, ref.page);
    walked.push_back(e->m_nCurPage);
  }
  EXPECT_EQ(walked, pages);
  // The catalog was read: the result type comes from the properties.
  int salary = -1;
  for (int c = 0; c < e->LoadedColumnCount(); ++c)
    if (e->GetColumnName(c) == u"MonthlySalary") salary = c;
  ASSERT_GE(salary, 0);
  EXPECT_EQ(e->LoadedColumnType(salary), 5);
  e->m_pFrame = nullptr;
}

// A block is as long as its long value, which the file decides: one that
// lists more objects than a table has columns, or more property names than
// Access knows, keeps no more than a table could need.
TEST(PropertyBlock, ObjectsAndNamesPastWhatATableHoldsAreNotKept) {
  Block b(false);
  std::vector<std::string> names(5000, "x");
  names.push_back("Required");
  b.Names(names).Names({"Required"});
  for (int i = 0; i < 3000; ++i) b.Object("c" + std::to_string(i), {{5000, 1, {1}}, {0, 1, {1}}});
  const std::vector<ObjectProperties> out = Parse(b.Bytes(), false);
  EXPECT_EQ(out.size(), 1024u);
  // Name 5000 was not kept; name 0 is "x", not Required.
  for (const ObjectProperties& o : out) EXPECT_FALSE(o.m_bRequired) << Utf8(o.m_strName);
}

// A Yes/No column keeps its value in the row's null flag, while a calculated
// Yes/No result is a value behind its wrapper, and the flag says Null: an
// expression of a Null field gives Null.
TEST(CalculatedValues, ANullResultIsNull) {
  struct Case {
    bool calculated;
    bool null;
    BYTE valueType;
    MdbParent::SlotContent content;
  } cases[] = {
      {false, true, 1, MdbParent::SlotContent::kValue},
      {false, false, 1, MdbParent::SlotContent::kValue},
      {true, true, 1, MdbParent::SlotContent::kNull},
      // A Text value of no bytes is an empty text; a calculated one has not
      // even its wrapper (an empty result has one).
      {false, false, 10, MdbParent::SlotContent::kEmptyText},
      {true, false, 10, MdbParent::SlotContent::kNull},
  };
  for (const Case& c : cases) {
    Mdb_Info e;
    Jet4ColumnRecord col;
    col.m_desc.m_nType = c.calculated ? 3 : c.valueType;
    e.m_vecJet4Columns = {col};
    e.m_jet4Header.SetColumnCount(1);
    MdbParent::ColumnTraits traits;
    traits.calculated = c.calculated;
    traits.valueType = c.valueType;
    e.m_vecColumnTraits = {traits};
    FieldSlot slot{};
    slot.m_bNull = c.null;
    EXPECT_EQ(e.ContentOf(0, &slot), c.content) << c.calculated << c.null << int(c.valueType);
  }
}
