// CString implementation, including the printf-style formatter.
#include "platform/core/cstring.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

namespace {

// Windows-1252 code points of the bytes 0x80..0x9F; the five undefined bytes map
// to the C1 control of the same value, as Windows' converter does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ASCII letters are mapped by arithmetic ('a' 0x61 minus 32 gives 'A' 0x41), so they fold the same
// in every locale; any other unit goes to towupper on its own, one UTF-16 unit at a time, so its
// result follows the current C locale.
char16_t FoldUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  return char16_t(std::towupper(wint_t(c)));
}
// Mirror of FoldUpper; CompareNoCase and MakeLower both fold through it, so case-blind comparison
// and lowering agree.
char16_t FoldLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return char16_t(std::towlower(wint_t(c)));
}
// Only space and the controls 9..13 (tab through carriage return) count; no other Unicode space
// and no locale is consulted.
bool IsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

// The length of the valid UTF-8 sequence at s[i], or 0 when the bytes there
// are none (a stray continuation byte, a lead byte without its continuation,
// an overlong form, an encoded surrogate, a code point beyond U+10FFFF).
std::size_t ValidUtf8At(std::string_view s, std::size_t i, char32_t* cp) {
  // Precondition: i < s.size(), since s[i] is read without a check.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t len;
  char32_t v, min;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, and
  // 0xF5..0xFF would pass U+10FFFF; min catches the other overlong forms, e.g. E0 80 80 decodes to
  // 0, which is below 0x800.
  if (c >= 0xC2 && c <= 0xDF) len = 2, v = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, v = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, v = c & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text is invalid, not read past the end.
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    v = (v << 6) | (cc & 0x3F);
  }
  // E.g. ED A0 80 decodes to 0xD800, a surrogate, and F4 90 80 80 to 0x110000; both give 0.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

// Appends the UTF-16 of the UTF-8 text s. Bytes that are no valid UTF-8 give
// U+FFFD each, or (bytes) U+DC00 plus the byte, which EncodeUtf8 gives back.
void DecodeUtf8(std::u16string& out, std::string_view s, bool bytes) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t len = ValidUtf8At(s, i, &cp);
    // Only bytes 0x80..0xFF can fail, since ASCII always gives length 1, so in bytes mode the
    // escapes land in U+DC80..U+DCFF, the range EncodeUtf8 turns back into bytes.
    if (len == 0) {
      // One byte at a time: the next one may start a valid sequence.
      out += bytes ? char16_t(0xDC00 + static_cast<unsigned char>(s[i])) : char16_t(0xFFFD);
      ++i;
      continue;
    }
    // Split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600; its high bits 0x3D give 0xD83D
    // and its low ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += len;
  }
}

void AppendUtf8(std::u16string& out, std::string_view s) { DecodeUtf8(out, s, false); }

// Literal units are copied; each conversion is parsed into a narrow spec, numbers go through
// snprintf and come back through UTF-8 decoding, while characters and strings are padded here in
// UTF-16 units. Arguments are taken from args in order, so each va_arg type must match what the
// caller passed.
void AppendFormatted(std::u16string& out, const char16_t* fmt, va_list args) {
  if (!fmt) return;
  for (const char16_t* p = fmt; *p; ++p) {
    if (*p != u'%') { out += *p; continue; }
    // A lone '%' at the end leaves p on the terminator; every parse step below stops there and the
    // conv check ends the loop, so nothing is written for it.
    ++p;
    if (*p == u'%') { out += u'%'; continue; }
    // Collect the conversion into a narrow spec for snprintf.
    std::string spec = "%";
    bool left = false;
    // Flags are copied into spec for snprintf; '-' is also noted for pad.
    while (*p == u'-' || *p == u'+' || *p == u'0' || *p == u' ' || *p == u'#') {
      if (*p == u'-') left = true;
      spec += char(*p++);
    }
    int width = -1;
    if (*p == u'*') {
      // A '*' width is read before any precision argument, as printf does; a negative value means
      // left-justified, so -8 gives the spec "%-8" and width 8.
      width = va_arg(args, int);
      if (width < 0) { left = true; width = -width; spec += '-'; }
      spec += std::to_string(width);
      ++p;
    } else {
      // Digits accumulate, "12" giving 1 then 12; width stays -1 when absent, so pad adds nothing.
      while (*p >= u'0' && *p <= u'9') { spec += char(*p); width = (width < 0 ? 0 : width) * 10 + (*p - u'0'); ++p; }
    }
    int precision = -1;
    if (*p == u'.') {
      spec += '.';
      ++p;
      precision = 0;
      if (*p == u'*') {
        // A negative value is written as 0 into spec, while precision keeps the negative value,
        // which pad reads as no limit.
        precision = va_arg(args, int);
        spec += std::to_string(precision < 0 ? 0 : precision);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') { spec += char(*p); precision = precision * 10 + (*p - u'0'); ++p; }
      }
    }
    // 'h' also marks %s as narrow and 'l' marks %S as wide; a second 'l' turns kLong into
    // kLongLong, and I64 and z both select long long.
    enum { kInt, kShort, kLong, kLongLong } size = kInt;
    bool longDouble = false;
    bool narrowStr = false, wideStr = false;
    for (;;) {
      if (*p == u'h') { size = kShort; narrowStr = true; ++p; }
      else if (*p == u'l') { size = (size == kLong) ? kLongLong : kLong; wideStr = true; ++p; }
      else if (*p == u'L') { longDouble = true; ++p; }
      else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') { size = kLongLong; p += 3; }
      else if (*p == u'z') { size = kLongLong; ++p; }
      else break;
    }
    char16_t conv = *p;
    // A format ending inside a conversion stops here, writing nothing of it.
    if (!conv) break;
    char buf[512];
    // Precision limits only s and S, in UTF-16 units; the fill is always spaces, so the '0' flag
    // has no effect here. E.g. "%-5.2s" with u"abcd" gives "ab   ".
    auto pad = [&](std::u16string text) {
      if (precision >= 0 && (conv == u's' || conv == u'S') && int(text.size()) > precision) text.resize(std::size_t(precision));
      if (width > int(text.size())) {
        std::u16string fill(std::size_t(width) - text.size(), u' ');
        text = left ? text + fill : fill + text;
      }
      out += text;
    };
    switch (conv) {
      case u'd': case u'i': {
        // A short argument arrives promoted to int and is narrowed afterwards: 70000 becomes 4464
        // (70000 minus 65536).
        long long v = size == kLongLong ? va_arg(args, long long) : size == kLong ? va_arg(args, long) : va_arg(args, int);
        if (size == kShort) v = short(v);
        // Whatever the size, the value is printed as long long, so spec always ends in "lld".
        std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), v);
        AppendUtf8(out, buf);
        break;
      }
      case u'u': case u'x': case u'X': case u'o': {
        unsigned long long v = size == kLongLong ? va_arg(args, unsigned long long)
                             : size == kLong ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
        if (size == kShort) v = static_cast<unsigned short>(v);
        // The conversion letter follows "ll", e.g. "%08" becomes "%08llx".
        std::snprintf(buf, sizeof buf, (spec + "ll" + char(conv)).c_str(), v);
        AppendUtf8(out, buf);
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': {
        // A %f of a large double can need over 300 digits before the point, so the buffer grows
        // with precision and width: "%.20f" gets 532 bytes.
        std::vector<char> big(512 + std::size_t(std::max(precision, 0)) + std::size_t(std::max(width, 0)));
        if (longDouble) {
          long double v = va_arg(args, long double);
          // Only L changes the argument type; an 'l' before a float conversion is read but unused
          // here.
          std::snprintf(big.data(), big.size(), (spec + "L" + char(conv)).c_str(), v);
        } else {
          double v = va_arg(args, double);
          std::snprintf(big.data(), big.size(), (spec + char(conv)).c_str(), v);
        }
        AppendUtf8(out, big.data());
        break;
      }
      case u'c': case u'C': {
        int v = va_arg(args, int);
        // The int's low 16 bits are kept as one UTF-16 unit, then padded to the width.
        pad(std::u16string(1, char16_t(v)));
        break;
      }
      case u's': {
        // Plain %s takes UTF-16 and %hs a narrow string decoded as UTF-8; a null pointer prints
        // "(null)".
        if (narrowStr) {
          const char* s = va_arg(args, const char*);
          pad(CString::FromUtf8(s ? s : "(null)").str());
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          pad(s ? std::u16string(s) : std::u16string(u"(null)"));
        }
        break;
      }
      case u'S': {
        // %S is the reverse: narrow by default, UTF-16 only with 'l'.
        if (wideStr) {
          const char16_t* s = va_arg(args, const char16_t*);
          pad(s ? std::u16string(s) : std::u16string(u"(null)"));
        } else {
          const char* s = va_arg(args, const char*);
          pad(CString::FromUtf8(s ? s : "(null)").str());
        }
        break;
      }
      case u'p': {
        void* v = va_arg(args, void*);
        // Flags, width and precision of %p are not applied; plain "%p" is used.
        std::snprintf(buf, sizeof buf, "%p", v);
        AppendUtf8(out, buf);
        break;
      }
      default:
        // Unknown conversion: keep it as written.
        out += u'%';
        out += conv;
        break;
    }
  }
}

}  // namespace

// A null pointer counts as an empty string.
std::size_t u16len(const char16_t* s) {
  if (!s) return 0;
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The sum stops growing at INT_MAX + 1, so a long digit run cannot overflow long long; keeping
// INT_MAX + 1 lets "-2147483648" give INT_MIN exactly, while "2147483648" is clamped to INT_MAX.
int _wtoi(const char16_t* s) {
  if (!s) return 0;
  while (IsSpace(*s)) ++s;
  bool neg = false;
  // Only one sign is taken; "+-5" gives 0.
  if (*s == u'-' || *s == u'+') neg = (*s++ == u'-');
  long long v = 0;
  while (*s >= u'0' && *s <= u'9') {
    v = v * 10 + (*s++ - u'0');
    if (v > (long long)INT_MAX + 1) { v = (long long)INT_MAX + 1; }
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return int(v);
}

CString CString::FromUtf8(std::string_view s) {
  CString r;
  AppendUtf8(r.m_str, s);
  return r;
}

// Each byte becomes the code point of the same value, n units in all; p is read only when n > 0.
CString CString::FromLatin1(const BYTE* p, std::size_t n) {
  CString r;
  r.m_str.resize(n);
  char16_t* out = r.m_str.data();
  for (std::size_t i = 0; i < n; ++i) out[i] = char16_t(p[i]);
  return r;
}

// As FromLatin1, except bytes 0x80..0x9F, which go through kCp1252High; byte 0x41 stays U+0041.
CString CString::FromCodePage1252(const BYTE* p, std::size_t n) {
  CString r;
  r.m_str.resize(n);  // short texts stay inside the string object
  char16_t* out = &r.m_str[0];
  for (std::size_t i = 0; i < n; ++i) {
    const BYTE b = p[i];
    out[i] = (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
  }
  return r;
}

namespace {

// Callers pass scalar values up to U+10FFFF; EncodeUtf8 has already joined pairs and replaced lone
// surrogates. E.g. U+00E9 gives C3 A9.
void AppendUtf8Bytes(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD, except (bytes)
// U+DC80..U+DCFF, which give back the byte a system name held that was no
// UTF-8 (FromSystemPath).
std::string EncodeUtf8(const std::u16string& text, bool bytes) {
  std::string out;
  // One byte per unit is a lower bound; longer output just grows the string.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The pair test runs first, so a low surrogate right after a high one is joined (D83D DE00
    // gives 0x1F600) and only unpaired low units reach the bytes test.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (bytes && c >= 0xDC80 && c <= 0xDCFF) {
      // U+DCE9 gives back the byte 0xE9.
      out += char(c - 0xDC00);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8Bytes(out, c);
  }
  return out;
}

}  // namespace

// Not in bytes mode, so escaped bytes from FromSystemPath come out as U+FFFD here and only
// ToSystemPath restores them.
std::string CString::ToUtf8() const { return EncodeUtf8(m_str, false); }

CString CString::FromSystemPath(std::string_view s) {
  CString r;
  r.m_str.reserve(s.size());
  DecodeUtf8(r.m_str, s, true);
  return r;
}

std::string CString::ToSystemPath() const { return EncodeUtf8(m_str, true); }

// Ordering is by code unit value, not locale; null compares as empty and the result is reduced to
// -1, 0 or 1.
int CString::Compare(const char16_t* s) const {
  int c = m_str.compare(s ? s : u"");
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Units are compared after lowering; when one text is a prefix of the other the shorter sorts
// first, so "ab" against "ABC" gives -1.
int CString::CompareNoCase(const char16_t* s) const {
  if (!s) s = u"";
  std::size_t n = u16len(s);
  for (std::size_t i = 0;; ++i) {
    bool endA = i >= m_str.size(), endB = i >= n;
    if (endA || endB) return endA && endB ? 0 : endA ? -1 : 1;
    char16_t a = FoldLower(m_str[i]), b = FoldLower(s[i]);
    if (a != b) return a < b ? -1 : 1;
  }
}

// substr clamps a count past the end, so Left(100) of "abc" is "abc".
CString CString::Left(int n) const {
  if (n <= 0) return CString();
  return CString(m_str.substr(0, std::size_t(n)));
}

CString CString::Right(int n) const {
  if (n <= 0) return CString();
  if (std::size_t(n) >= m_str.size()) return *this;
  return CString(m_str.substr(m_str.size() - std::size_t(n)));
}

// The whole length is passed as count; substr clamps it to what is left after first.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int n) const {
  if (first < 0) first = 0;
  // A start at or past the end gives an empty result instead of the out_of_range that substr
  // throws beyond the end.
  if (n <= 0 || std::size_t(first) >= m_str.size()) return CString();
  return CString(m_str.substr(std::size_t(first), std::size_t(n)));
}

int CString::Find(char16_t c, int start) const {
  // start equal to the length is accepted and simply finds nothing.
  if (start < 0 || std::size_t(start) > m_str.size()) return -1;
  auto pos = m_str.find(c, std::size_t(start));
  return pos == std::u16string::npos ? -1 : int(pos);
}

int CString::Find(const char16_t* s, int start) const {
  if (!s || start < 0 || std::size_t(start) > m_str.size()) return -1;
  auto pos = m_str.find(s, std::size_t(start));
  return pos == std::u16string::npos ? -1 : int(pos);
}

int CString::ReverseFind(char16_t c) const {
  auto pos = m_str.rfind(c);
  return pos == std::u16string::npos ? -1 : int(pos);
}

int CString::Replace(char16_t from, char16_t to) {
  int n = 0;
  for (auto& c : m_str)
    if (c == from) { c = to; ++n; }
  return n;
}

// Matches are replaced left to right without overlap and the search resumes after each match, so
// replaced text is never rescanned: "aaa" with "aa" to "b" becomes "ba" and returns 1. With no
// match the text is left untouched.
int CString::Replace(const char16_t* from, const char16_t* to) {
  std::u16string f = from ? from : u"";
  std::u16string t = to ? to : u"";
  if (f.empty()) return 0;
  int n = 0;
  std::u16string out;
  std::size_t i = 0;
  for (;;) {
    auto pos = m_str.find(f, i);
    if (pos == std::u16string::npos) break;
    out.append(m_str, i, pos - i);
    out += t;
    i = pos + f.size();
    ++n;
  }
  if (n) {
    out.append(m_str, i, std::u16string::npos);
    m_str.swap(out);
  }
  return n;
}

int CString::Remove(char16_t c) {
  auto old = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), c), m_str.end());
  return int(old - m_str.size());
}

// index is clamped to 0..length; the new length is returned.
int CString::Insert(int index, const char16_t* s) {
  if (index < 0) index = 0;
  if (std::size_t(index) > m_str.size()) index = GetLength();
  m_str.insert(std::size_t(index), s ? s : u"");
  return GetLength();
}

int CString::Insert(int index, char16_t c) {
  char16_t s[2] = {c, 0};
  return Insert(index, s);
}

// erase clamps the count: "hello" with Delete(3, 10) becomes "hel" and returns 3.
int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && std::size_t(index) < m_str.size()) m_str.erase(std::size_t(index), std::size_t(count));
  return GetLength();
}

CString& CString::TrimLeft() {
  std::size_t i = 0;
  while (i < m_str.size() && IsSpace(m_str[i])) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back();
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft(char16_t c) {
  std::size_t i = 0;
  while (i < m_str.size() && m_str[i] == c) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimRight(char16_t c) {
  while (!m_str.empty() && m_str.back() == c) m_str.pop_back();
  return *this;
}

CString& CString::Trim(char16_t c) { return TrimRight(c).TrimLeft(c); }

CString& CString::MakeUpper() {
  for (auto& c : m_str) c = FoldUpper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (auto& c : m_str) c = FoldLower(c);
  return *this;
}

// The prefix before the first unit found in set; a null or empty set finds nothing and returns the
// whole text.
CString CString::SpanExcluding(const char16_t* set) const {
  std::u16string s = set ? set : u"";
  auto pos = m_str.find_first_of(s);
  return pos == std::u16string::npos ? *this : CString(m_str.substr(0, pos));
}

// Clearing first makes Format replace the text; a null fmt leaves it empty.
void CString::FormatV(const char16_t* fmt, va_list args) {
  m_str.clear();
  AppendFormatted(m_str, fmt, args);
}

void CString::AppendFormatV(const char16_t* fmt, va_list args) { AppendFormatted(m_str, fmt, args); }

// args is consumed once by AppendFormatted and ended here.
void CString::Format(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AppendFormatV(fmt, args);
  va_end(args);
}
