// FormatFieldValue: every type in the three modes, the null texts of the two
// engines, text columns (compressed Unicode, UTF-16LE, Windows-1252) and the
// release of value buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "engine/value_codec.h"

namespace {

std::string Utf8(const CString& s) { return s.ToUtf8(); }

// One column of the given type in the engine's column list.
void SetColumns(MdbParent& e, const std::vector<BYTE>& types, BYTE scale = 0) {
  e.m_vecJet3Columns.clear();
  e.m_vecJet4Columns.clear();
  for (BYTE t : types) {
    if (e.Generation() == 3) {
      Jet3ColumnRecord c;
      c.m_desc.m_nType = t;
      e.m_vecJet3Columns.push_back(c);
    } else {
      Jet4ColumnRecord c;
      c.m_desc.m_nType = t;
      c.m_desc.m_nScale = scale;
      e.m_vecJet4Columns.push_back(c);
    }
  }
  e.m_jet3Header.SetColumnCount(WORD(types.size()));
  e.m_jet4Header.SetColumnCount(WORD(types.size()));
}

// A one-slot row holding a copy of `bytes` (zero-filled, two spare bytes).
struct Row {
  FieldSlot slot{};
  explicit Row(const std::vector<BYTE>& bytes, bool null = false) {
    slot.m_pData = static_cast<BYTE*>(MdbAllocZeroed(bytes.size() + 2));
    if (!bytes.empty()) std::memcpy(slot.m_pData, bytes.data(), bytes.size());
    slot.m_nLength = int(bytes.size());
    slot.m_bNull = null ? 1 : 0;
  }
  Row() = default;
  ~Row() { std::free(slot.m_pData); }
};

template <class T>
std::vector<BYTE> Bytes(T v) {
  std::vector<BYTE> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

std::string Format(MdbParent& e, BYTE type, const std::vector<BYTE>& bytes, int mode = 0, bool null = false) {
  SetColumns(e, {type});
  Row row(bytes, null);
  return Utf8(e.FormatFieldValue(0, &row.slot, 1, mode));
}

}  // namespace

TEST(ValueText, TypesInBothEngines) {
  Mdb3_Info e3;
  Mdb_Info e4;
  std::vector<BYTE> guid(16);
  for (int i = 0; i < 16; ++i) guid[i] = BYTE(i);
  struct Case {
    BYTE type;
    std::vector<BYTE> bytes;
    const char* text;
  } cases[] = {
      {2, {200}, "200"},
      {3, Bytes<std::int16_t>(-12345), "-12345"},
      {4, Bytes<std::int32_t>(-2000000000), "-2000000000"},
      {5, Bytes<std::int64_t>(10000), "1.0000"},
      {6, Bytes<float>(1.5f), "1.500000"},
      {7, Bytes<double>(0.5), "0.500000"},
      {7, Bytes<double>(-1234567.25), "-1234567.250000"},
      {7, Bytes<double>(1e20), "100000000000000000000.000000"},
      {6, Bytes<float>(0.1f), "0.100000"},
      {8, Bytes<double>(36526.5), "01/01/2000 12:00:00"},
      {9, {0xAB, 0x05}, "0xAB05"},
      {9, {0x80}, "0x80"},
      {10, {'A', 0, 'B', 0}, "AB"},
      // Wrong lengths give the null text.
      {3, {1, 2, 3}, " "},
      {4, {1, 2}, " "},
      {5, {1, 2, 3, 4}, " "},
      {8, {1, 2, 3, 4}, " "},
      {9, std::vector<BYTE>(511, 1), " "},
  };
  for (MdbParent* e : {static_cast<MdbParent*>(&e3), static_cast<MdbParent*>(&e4)}) {
    for (const Case& c : cases) {
      if (e->Generation() == 3 && c.type == 10) continue;  // 8-bit text: own test
      for (int mode : {0, 1, 2}) EXPECT_EQ(Format(*e, c.type, c.bytes, mode), c.text) << int(c.type) << " " << mode;
    }
  }
  // Access 97 limits Binary and Text to 255 bytes.
  EXPECT_EQ(Format(e3, 9, std::vector<BYTE>(256, 1)), " ");
  EXPECT_EQ(Format(e4, 9, std::vector<BYTE>(256, 1)).size(), 2u + 512u);
  // GUID byte order, in both engines (Access 97 replication ids).
  EXPECT_EQ(Format(e4, 15, guid), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
  EXPECT_EQ(Format(e3, 15, guid), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
  EXPECT_EQ(Format(e4, 15, std::vector<BYTE>(15)), " ");
  // Attachment.
  EXPECT_EQ(Format(e4, 18, {1, 2, 3}), "Attachement");
}

// A value the row gives whose bytes no text can be made of is no value: Save
// keeps a Null and counts it, the export writes an empty field. A calculated
// result of no bytes is Access's Null of a result that is no text.
TEST(ValueText, ValuesTheBytesDoNotGiveAreUnreadable) {
  using C = MdbParent::SlotContent;
  auto wrapped = [](std::vector<BYTE> result, std::uint32_t length) {
    std::vector<BYTE> w(20, 0);
    for (int i = 0; i < 4; ++i) w[std::size_t(16 + i)] = BYTE(length >> (8 * i));
    w.insert(w.end(), result.begin(), result.end());
    return w;
  };
  struct Case {
    const char* what;
    int generation;
    int calculated;  // the result type; 0: a stored value
    BYTE type;
    std::vector<BYTE> bytes;
    C content;
    const char* text;
  } cases[] = {
      {"a Long", 4, 0, 4, Bytes<std::int32_t>(7), C::kValue, "7"},
      {"a Long of 3 bytes", 4, 0, 4, {1, 2, 3}, C::kUnreadable, " "},
      {"a date no calendar holds", 4, 0, 8, Bytes<double>(1e12), C::kUnreadable, ""},
      {"a Text of 510 bytes", 4, 0, 10, std::vector<BYTE>(510, 'a'), C::kValue, nullptr},
      {"a Text of 511 bytes", 4, 0, 10, std::vector<BYTE>(511, 'a'), C::kUnreadable, " "},
      {"an Access 97 Text of 256 bytes", 3, 0, 10, std::vector<BYTE>(256, 'a'), C::kUnreadable, " "},
      {"a Text of blanks", 4, 0, 10, {' ', 0}, C::kValue, " "},
      {"a calculated Long", 4, 4, 4, wrapped(Bytes<std::int32_t>(9), 4), C::kValue, "9"},
      {"a wrapper longer than its value", 4, 10, 10, wrapped({'a', 0}, 40), C::kUnreadable, " "},
      {"a calculated Currency of 3 bytes", 4, 5, 5, wrapped({1, 2, 3}, 3), C::kUnreadable, " "},
      {"a calculated Date/Time of no bytes", 4, 8, 8, wrapped({}, 0), C::kNull, " "},
      {"a calculated date no calendar holds", 4, 8, 8, wrapped(Bytes<double>(1e12), 8), C::kUnreadable, nullptr},
      {"a calculated Text of no bytes", 4, 10, 10, wrapped({}, 0), C::kValue, ""},
  };
  for (const Case& c : cases) {
    Mdb3_Info e3;
    Mdb_Info e4;
    MdbParent& e = c.generation == 3 ? static_cast<MdbParent&>(e3) : e4;
    SetColumns(e, {c.type});
    if (c.calculated) {
      MdbParent::ColumnTraits traits;
      traits.calculated = true;
      traits.valueType = BYTE(c.calculated);
      e.m_vecColumnTraits = {traits};
    }
    Row row(c.bytes);
    MdbParent::SlotContent content;
    const CString text = e.FormatValue(0, &row.slot, 1, &content);
    EXPECT_EQ(content, c.content) << c.what;
    if (c.text) {
      EXPECT_EQ(Utf8(text), c.text) << c.what;
    }
  }
}

// A Text value holds at most as many characters as its field's declared size
// (bytes in Access 97, two per character in Access 2000): more is not the
// field's value but a damaged offset that took the next value's bytes, and is
// unreadable. Characters are counted, not bytes.
TEST(ValueText, ATextLongerThanItsFieldIsUnreadable) {
  using C = MdbParent::SlotContent;
  auto utf16 = [](std::size_t n, std::vector<BYTE> tail = {}) {
    std::vector<BYTE> b;
    for (std::size_t i = 0; i < n; ++i) b.insert(b.end(), {BYTE('a' + i % 26), 0});
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  auto compressed = [](std::size_t n) {
    std::vector<BYTE> b = {0xFF, 0xFE};
    b.insert(b.end(), n, BYTE('x'));
    return b;
  };
  auto repeat = [](std::size_t n, std::vector<BYTE> unit) {
    std::vector<BYTE> b;
    for (std::size_t i = 0; i < n; ++i) b.insert(b.end(), unit.begin(), unit.end());
    return b;
  };
  struct Case {
    const char* what;
    int generation;
    int codePage;
    WORD declared;  // the descriptor's length
    std::vector<BYTE> bytes;
    C content;
  } cases[] = {
      {"32 characters in a field of 32", 4, 0, 64, utf16(32), C::kValue},
      {"33 characters in a field of 32", 4, 0, 64, utf16(33), C::kUnreadable},
      {"32 characters and what follows a 0x0000", 4, 0, 64, utf16(32, {0, 0, 'b', 0, 'c', 0}), C::kValue},
      {"32 compressed characters (34 bytes) in a field of 32", 4, 0, 64, compressed(32), C::kValue},
      {"33 compressed characters in a field of 32", 4, 0, 64, compressed(33), C::kUnreadable},
      {"a field without a declared size", 4, 0, 0, utf16(40), C::kValue},
      {"Access 97: 20 characters in a field of 20", 3, 1252, 20, repeat(20, {'a'}), C::kValue},
      {"Access 97: 21 characters in a field of 20", 3, 1252, 20, repeat(21, {'a'}), C::kUnreadable},
      {"Access 97: 20 double-byte characters (40 bytes) in a field of 20", 3, 932, 20, repeat(20, {0x82, 0xA0}),
       C::kValue},
      {"Access 97: 21 double-byte characters in a field of 20", 3, 932, 20, repeat(21, {0x82, 0xA0}), C::kUnreadable},
  };
  for (const Case& c : cases) {
    for (int mode : {1, 2}) {
      Mdb3_Info e3;
      Mdb_Info e4;
      MdbParent& e = c.generation == 3 ? static_cast<MdbParent&>(e3) : e4;
      SetColumns(e, {10});
      e3.m_nTextCodePage = c.codePage;
      if (c.generation == 3)
        e.m_vecJet3Columns[0].m_desc.m_nLength = c.declared;
      else
        e.m_vecJet4Columns[0].m_desc.m_nLength = c.declared;
      Row row(c.bytes);
      MdbParent::SlotContent content;
      const CString text = e.FormatValue(0, &row.slot, mode, &content);
      EXPECT_EQ(content, c.content) << c.what << ", mode " << mode;
      if (c.content == C::kUnreadable) {
        EXPECT_EQ(Utf8(text), " ") << c.what << ", mode " << mode;
      } else {
        EXPECT_GT(text.GetLength(), 1) << c.what << ", mode " << mode;
      }
    }
  }
}

TEST(ValueText, YesNoAndNullTexts) {
  Mdb3_Info e3;
  Mdb_Info e4;
  for (MdbParent* e : {static_cast<MdbParent*>(&e3), static_cast<MdbParent*>(&e4)}) {
    SetColumns(*e, {1});
    FieldSlot yes{};
    FieldSlot no{};
    no.m_bNull = 1;
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &yes, 1, 0)), "True");
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &yes, 1, 1)), "-1");
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &yes, 1, 2)), "True");
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &no, 1, 0)), "False");
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &no, 1, 1)), "0");
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &no, 1, 2)), "False");
    // Outside the column list or no row: the empty text.
    e->m_jet3Header.SetColumnCount(0);
    e->m_jet4Header.SetColumnCount(0);
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, &yes, 1, 0)), "");  // beyond the row's slots
    e->m_jet3Header.SetColumnCount(1);
    e->m_jet4Header.SetColumnCount(1);
    EXPECT_EQ(Utf8(e->FormatFieldValue(1, &yes, 1, 0)), "");
    EXPECT_EQ(Utf8(e->FormatFieldValue(-1, &yes, 1, 0)), "");
    EXPECT_EQ(Utf8(e->FormatFieldValue(0, nullptr, 1, 0)), "");
  }
  // No data: Access 2000-2010 gives the blank, Access 97 the empty text;
  // data flagged null gives the blank in both.
  SetColumns(e4, {4});
  SetColumns(e3, {4});
  FieldSlot empty{};
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &empty, 1, 0)), " ");
  EXPECT_EQ(Utf8(e3.FormatFieldValue(0, &empty, 1, 0)), "");
  EXPECT_EQ(Format(e4, 4, Bytes<std::int32_t>(7), 0, true), " ");
  EXPECT_EQ(Format(e3, 4, Bytes<std::int32_t>(7), 0, true), " ");
  // A null OLE value: "OLE" in Access 2000-2010, the null text in Access 97.
  SetColumns(e4, {11});
  SetColumns(e3, {11});
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &empty, 1, 0)), "OLE");
  EXPECT_EQ(Utf8(e3.FormatFieldValue(0, &empty, 1, 0)), "");
  EXPECT_EQ(Format(e3, 11, {1, 2}, 0, true), " ");
}

TEST(ValueText, NumericUsesTheColumnScale) {
  Mdb_Info e4;
  std::vector<BYTE> v(17);
  v[0] = 0x80;
  v[13] = 150;
  SetColumns(e4, {16}, 1);
  Row row(v);
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &row.slot, 1, 0)), "-15.0");
  // Shorter than 17 bytes: not a Numeric value.
  SetColumns(e4, {16}, 1);
  Row shortRow(std::vector<BYTE>(8, 1));
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &shortRow.slot, 1, 0)), " ");
  // Access 97 does not know Numeric: its bytes are kept.
  Mdb3_Info e3;
  EXPECT_EQ(Format(e3, 16, v), "0x8000000000000000000000000096000000");
  EXPECT_EQ(e3.m_vecJet3Columns[0].m_desc.m_nType, 16);
}

// A type this program does not decode is never read as text of another type
// (a text of UTF-16 code units made of its bytes): its bytes are shown and
// saved as a Binary value's are, in every mode, and the column keeps its type.
TEST(ValueText, UndecodedTypesKeepTheirBytes) {
  Mdb_Info e4;
  Mdb3_Info e3;
  for (BYTE t : {0, 13, 14, 17, 19, 21, 200}) {
    for (int mode : {0, 1, 2}) EXPECT_EQ(Format(e4, t, {0x41, 0x00, 0x42, 0x00}, mode), "0x41004200") << int(t);
    EXPECT_EQ(e4.m_vecJet4Columns[0].m_desc.m_nType, t);
    SetColumns(e4, {t});
    FieldSlot empty{};
    EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &empty, 1, 0)), " ");
    EXPECT_EQ(Format(e4, t, {0x01}, 0, true), " ");  // flagged null
  }
  // Access 97 files know neither Date/Time Extended nor Numeric.
  EXPECT_EQ(Format(e3, 20, {'1', '2'}), "0x3132");
  SetColumns(e3, {17});
  FieldSlot empty{};
  EXPECT_EQ(Utf8(e3.FormatFieldValue(0, &empty, 1, 0)), "");
}

// Single and Double values read back as the same number: the six-decimal text
// where it does, else the shortest text that does.
TEST(ValueText, FloatingPointTextsKeepEveryDigit) {
  Mdb_Info e4;
  Mdb3_Info e3;
  struct Case {
    BYTE type;
    std::vector<BYTE> bytes;
    const char* text;
  } cases[] = {
      {7, Bytes<double>(-0.00035134), "-0.00035134"},
      {7, Bytes<double>(0.000345134), "0.000345134"},
      {7, Bytes<double>(1.234e-07), "1.234e-07"},
      {7, Bytes<double>(2.0000005), "2.0000005"},
      {7, Bytes<double>(-0.0000004), "-4e-07"},
      {7, Bytes<double>(0.1), "0.100000"},
      {7, Bytes<double>(0.1234567), "0.1234567"},
      {7, Bytes<double>(-1.5e-300), "-1.5e-300"},
      {7, Bytes<double>(-0.0), "-0.000000"},
      {7, Bytes<double>(0.25), "0.250000"},
      {6, Bytes<float>(1.234e-07f), "1.234e-07"},
      {6, Bytes<float>(-0.00035134f), "-0.00035134"},
      {6, Bytes<float>(2583.2092f), "2583.209229"},  // the six decimals give the same Single
      {6, Bytes<float>(3.4028235e38f), "340282346638528859811704183484516925440.000000"},
  };
  for (MdbParent* e : {static_cast<MdbParent*>(&e3), static_cast<MdbParent*>(&e4)}) {
    for (const Case& c : cases) {
      for (int mode : {0, 1, 2}) {
        const std::string text = Format(*e, c.type, c.bytes, mode);
        EXPECT_EQ(text, c.text) << int(c.type) << " " << mode;
        // And the text reads back as the stored value.
        if (c.type == 7) {
          double stored;
          std::memcpy(&stored, c.bytes.data(), 8);
          EXPECT_EQ(std::strtod(text.c_str(), nullptr), stored) << text;
        } else {
          float stored;
          std::memcpy(&stored, c.bytes.data(), 4);
          EXPECT_EQ(std::strtof(text.c_str(), nullptr), stored) << text;
        }
      }
    }
  }
}

TEST(ValueText, TextColumns) {
  Mdb_Info e4;
  Mdb3_Info e3;
  struct Case {
    std::vector<BYTE> bytes;
    std::u16string text;
  } jet4[] = {
      {{0xFF, 0xFE, 0x41, 0x42, 0x00, 0x10, 0x04, 0x11, 0x04}, u"AB\u0410\u0411"},
      {{0x41, 0x00, 0x42, 0x00}, u"AB"},
      {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A"},  // ends at the first 0x0000
      {{0x41, 0x00, 0x42}, u"AB"},                    // odd last byte
      {{0xFF, 0xFE, 'h', 0xE9}, u"h\u00E9"},
      // Even run: its ending 0 byte is skipped; back to single bytes after.
      {{0xFF, 0xFE, 0x00, 0x10, 0x04, 0x00, 'x'}, u"\u0410x"},
      // Odd run: its last byte is dropped and the ending 0 starts the next run.
      {{0xFF, 0xFE, 0x00, 0x10, 0x04, 0x99, 0x00, 0x11, 0x04}, u"\u0410\u0411"},
      {{0xFF, 0xFE}, u""},
      {{0xFF, 0xFE, 0x00}, u""},
  };
  for (const Case& c : jet4) {
    SetColumns(e4, {10});
    Row row(c.bytes);
    EXPECT_EQ(e4.FormatFieldValue(0, &row.slot, 1, 0).str(), c.text);
  }
  // Access 97: single bytes in Windows-1252, to the first 0 byte.
  Case jet3[] = {
      {{'a', 'b', 'c'}, u"abc"},
      {{'a', 0, 'c'}, u"a"},
      {{0x80, 0xE9, 0x9C}, u"\u20AC\u00E9\u0153"},
      {{0xFF, 0xFE, 'x'}, u"x"},
  };
  for (const Case& c : jet3) {
    SetColumns(e3, {10});
    Row row(c.bytes);
    EXPECT_EQ(e3.FormatFieldValue(0, &row.slot, 1, 0).str(), c.text);
  }
  EXPECT_EQ(Format(e3, 10, std::vector<BYTE>(256, 'a')), " ");
  EXPECT_EQ(Format(e3, 10, std::vector<BYTE>(255, 'a')), std::string(255, 'a'));
  EXPECT_EQ(Format(e4, 10, std::vector<BYTE>(512, 'a')), " ");
  // A negative length: the blank.
  FieldSlot odd{};
  odd.m_nLength = -3;
  EXPECT_EQ(Utf8(e4.FormatText(&odd, 0, 0, 0)), " ");
}

TEST(ValueText, BuffersAreReleasedOnce) {
  Mdb_Info e4;
  SetColumns(e4, {10});
  Row row({'A', 0});
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &row.slot, 1, 0)), "A");
  EXPECT_EQ(row.slot.m_pData, nullptr);
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &row.slot, 1, 0)), " ");
  // OLE in the display mode: the text only, the buffer released.
  SetColumns(e4, {11});
  Row ole({1, 2, 3});
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &ole.slot, 1, 0)), "OLE");
  EXPECT_EQ(ole.slot.m_pData, nullptr);
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &ole.slot, 1, 2)), "OLE");
  // OLE flagged null in the writer's mode: nothing loaded, nothing handed on.
  Row nullOle({1, 2, 3}, true);
  nullOle.slot.m_nOffset = 300;
  EXPECT_EQ(Utf8(e4.FormatFieldValue(0, &nullOle.slot, 1, 1)), "OLE");
  EXPECT_EQ(nullOle.slot.m_nLength, 0);
  EXPECT_EQ(nullOle.slot.m_nOffset, 0);
  EXPECT_EQ(nullOle.slot.m_pData, nullptr);
}
