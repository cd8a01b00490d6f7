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
