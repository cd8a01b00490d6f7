// Access 97 text in the code page that the file header names: Windows-1252 by
// default, another Windows code page where the header says so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/value_codec.h"
#include "page_test_util.h"

namespace {

std::u16string Decode(std::vector<BYTE> b, int codePage) { return DecodeText8(b.data(), int(b.size()), codePage).str(); }

// The header's RC4 keystream byte at file offset `at` (0x18 onward).
BYTE HeaderKeystream(int at) {
  BYTE s[256];
  for (int i = 0; i < 256; ++i) s[i] = BYTE(i);
  const BYTE key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  BYTE j = 0;
  for (int i = 0; i < 256; ++i) {
    j = BYTE(j + s[i] + key[i % 4]);
    std::swap(s[i], s[j]);
  }
  BYTE i = 0, out = 0;
  j = 0;
  for (int n = 0x18; n <= at; ++n) {
    i = BYTE(i + 1);
    j = BYTE(j + s[i]);
    std::swap(s[i], s[j]);
    out = s[BYTE(s[i] + s[j])];
  }
  return out;
}

}  // namespace

TEST(ValueCodePage, DecodeText8) {
  EXPECT_EQ(Decode({0x80, 0xE9}, 1252), u"\u20AC\u00E9");
  EXPECT_EQ(Decode({0xC0, 0xC1, 0}, 1251), u"\u0410\u0411");
  EXPECT_EQ(Decode({0xC1, 0xE1}, 1253), u"\u0391\u03B1");
  EXPECT_EQ(Decode({'a', 0x82, 0xA0, 'b'}, 932), u"a\u3042b");
  EXPECT_EQ(Decode({'a', 0xAA, 'b'}, 1253), u"a\uFFFDb");  // not in the code page
  EXPECT_EQ(Decode({'a', 0x82}, 932), u"a\uFFFD");         // a cut double-byte character
  EXPECT_EQ(Decode({0x80, 0xE9}, 437), u"\u20AC\u00E9");    // unknown: Windows-1252
  EXPECT_EQ(Decode({}, 1251), u"");
}

TEST(ValueCodePage, TakenFromTheFileHeader) {
  pagetest::Bytes file = pagetest::ReadAll(pagetest::Corpus("jet3/jackcess-testV1997.mdb"));
  ASSERT_GT(file.size(), 4096u);
  pagetest::TempDir dir;
  auto textOf = [&](const pagetest::Bytes& f) {
    pagetest::WriteAll(dir.File("copy.mdb"), f);
    auto e = pagetest::OpenEngine(dir.File("copy.mdb"), 3);
    Jet3ColumnRecord c;
    c.m_desc.m_nType = 10;
    e->m_vecJet3Columns.assign(1, c);
    e->m_jet3Header.SetColumnCount(1);
    FieldSlot slot{};
    slot.m_pData = static_cast<BYTE*>(MdbAllocZeroed(4));
    slot.m_pData[0] = 0xC0;
    slot.m_pData[1] = 0xE9;
    slot.m_nLength = 2;
    return e->FormatFieldValue(0, &slot, 1, 0).str();
  };
  EXPECT_EQ(textOf(file), u"\u00C0\u00E9");  // the file names 1252
  pagetest::Bytes cyrillic = file;
  cyrillic[0x3C] = BYTE(0xE3 ^ HeaderKeystream(0x3C));  // 1251 = 0x04E3
  cyrillic[0x3D] = BYTE(0x04 ^ HeaderKeystream(0x3D));
  EXPECT_EQ(textOf(cyrillic), u"\u0410\u0439");
  pagetest::Bytes garbled = file;
  garbled[0x3C] ^= 0x55;  // a number that is no code page: Windows-1252
  EXPECT_EQ(textOf(garbled), u"\u00C0\u00E9");
}
