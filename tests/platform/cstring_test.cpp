#include <gtest/gtest.h>

#include "platform/core/cstring.h"

TEST(CStringFormat, FormsTheProgramUses) {
  struct Case { CString got; const char16_t* want; };
  CString a, b, c, d, e, f, g, h;
  a.Format(u"%d|%ld|%5d|%-4d|", 42, -7L, 3, 9);
  b.Format(u"%02X %02X %x", 0x0A, 0xFF, 255u);
  c.Format(u"%s[%d]%s", u"Orders", 17, u" records found.");
  d.Format(u"%S and %s", "narrow", u"wide");
  e.Format(u"%f %.2lf", 1.5, 2.345);
  f.Format(u"%I64d %lld", (long long)-9000000000LL, 123LL);
  g.Format(u"100%% %c", u'x');
  h.Format(u"%s", (const char16_t*)nullptr);
  Case cases[] = {
      {a, u"42|-7|    3|9   |"},
      {b, u"0A FF ff"},
      {c, u"Orders[17] records found."},
      {d, u"narrow and wide"},
      {e, u"1.500000 2.35"},
      {f, u"-9000000000 123"},
      {g, u"100% x"},
      {h, u"(null)"},
  };
  for (auto& cs : cases) EXPECT_EQ(cs.got, CString(cs.want)) << cs.got.ToUtf8();
}

TEST(CString, EditingAndSearch) {
  CString s(u"  Table One  ");
  s.Trim();
  EXPECT_EQ(s, u"Table One");
  EXPECT_EQ(s.Find(u'O'), 6);
  EXPECT_EQ(s.Find(u"One"), 6);
  EXPECT_EQ(s.Find(u'z'), -1);
  EXPECT_EQ(s.Left(5), u"Table");
  EXPECT_EQ(s.Right(3), u"One");
  EXPECT_EQ(s.Mid(6), u"One");
  EXPECT_EQ(s.Mid(100), u"");
  EXPECT_EQ(s.Left(-1), u"");
  EXPECT_EQ(s.Right(100), u"Table One");
  EXPECT_EQ(s.ReverseFind(u'e'), 8);
  CString r = s;
  EXPECT_EQ(r.Replace(u"e", u"EE"), 2);
  EXPECT_EQ(r, u"TablEE OnEE");
  EXPECT_EQ(r.Remove(u'E'), 4);
  EXPECT_EQ(r, u"Tabl On");
  EXPECT_EQ(CString(u"MSysObjects").CompareNoCase(u"msysOBJECTS"), 0);
  EXPECT_LT(CString(u"abc").CompareNoCase(u"abd"), 0);
  EXPECT_GT(CString(u"abcd").CompareNoCase(u"abc"), 0);
}

TEST(CString, Conversions) {
  const BYTE cp[] = {'A', 0x80, 0xE9, 0x9F};
  EXPECT_EQ(CString::FromCodePage1252(cp, 4), CString(u"A\u20AC\u00E9\u0178"));
  CString emoji = CString::FromUtf8("x\xF0\x9F\x98\x80y");
  EXPECT_EQ(emoji.GetLength(), 4);
  EXPECT_EQ(emoji.ToUtf8(), "x\xF0\x9F\x98\x80y");
  EXPECT_EQ(CString::FromUtf8("\xFF").GetAt(0), 0xFFFD);
  struct { const char16_t* in; int want; } ints[] = {
      {u"12", 12}, {u"  -3x", -3}, {u"", 0}, {u"abc", 0}, {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1}};
  for (auto& c : ints) EXPECT_EQ(_wtoi(c.in), c.want);
}

// A file name is bytes: every one the system allows comes back as it was,
// also where it is no UTF-8 (a Latin-1 name), and valid UTF-8 reads as text.
TEST(CString, SystemPathsMakeTheRoundTripForEveryByte) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string alone(1, char(b));
    const CString name = CString::FromSystemPath(alone);
    ASSERT_EQ(name.GetLength(), 1) << b;
    EXPECT_EQ(name.GetAt(0), char16_t(0xDC00 + b)) << b;
    EXPECT_EQ(name.ToSystemPath(), alone) << b;
    // Beside every other such byte, and between plain letters.
    for (int c = 0x80; c <= 0xFF; ++c) {
      const std::string two = std::string("/d") + char(b) + char(c) + "/x.mdb";
      ASSERT_EQ(CString::FromSystemPath(two).ToSystemPath(), two) << b << " " << c;
    }
  }
  struct Case {
    std::string bytes;
    std::u16string read;  // how the name reads
  };
  const Case cases[] = {
      {"caf\xC3\xA9.mdb", u"caf\u00E9.mdb"},                        // valid UTF-8 is text
      {"x\xF0\x9F\x98\x80y", u"x\U0001F600y"},                      // four bytes, a surrogate pair
      {"caf\xE9.mdb", u"caf\xDCE9.mdb"},                            // Latin-1
      {"\xC0\x80", u"\xDCC0\xDC80"},                                // an overlong NUL
      {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},                      // an overlong '/'
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},                      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},            // beyond U+10FFFF
      {"\xE2\x82" "a", u"\xDCE2\xDC82" "a"},                        // a cut sequence
      {"\xE9\xC3\xA9", u"\xDCE9\u00E9"},                            // a stray byte, then valid text
      {"\xEF\xBF\xBD", u"\uFFFD"},                                  // U+FFFD itself is a valid name
  };
  for (const Case& c : cases) {
    const CString name = CString::FromSystemPath(c.bytes);
    EXPECT_EQ(name.str(), c.read) << c.bytes;
    EXPECT_EQ(name.ToSystemPath(), c.bytes) << c.bytes;
  }
  // Text that is valid UTF-16 gives the same bytes as ToUtf8; a lone
  // surrogate that no name gives is written as U+FFFD.
  const CString text(u"T\u00E4bel \u20AC \U0001F600");
  EXPECT_EQ(text.ToSystemPath(), text.ToUtf8());
  EXPECT_EQ(CString(u"a\xD800" "b\xDC10").ToSystemPath(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}
