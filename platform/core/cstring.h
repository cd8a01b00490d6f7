// CString: a UTF-16 text value with the interface the program is written against.
//
// The text is held as std::u16string. Characters are UTF-16 code units, as on
// Windows. Conversions: FromUtf8/ToUtf8 for the outside world (file names,
// terminal), FromLatin/FromCodePage1252 for single-byte texts of Access 97 files.
//
// Format/AppendFormat implement the printf forms the program uses with the
// meaning they have in a Unicode build: %s and %ls take a UTF-16 string
// (const char16_t*, e.g. (LPCTSTR)str), %S and %hs a narrow UTF-8 string, %c a
// UTF-16 code unit; %d %i %u %x %X %o with h, l, ll, I64 sizes; %f %e %g with
// l and L; %p; %%. Width, precision, '*' and the flags - + 0 space # work.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/core/wintypes.h"

class CString {
public:
  CString() = default;
  CString(const char16_t* s) : m_str(s ? s : u"") {}
  CString(const char16_t* s, int n) : m_str(s ? std::u16string(s, n > 0 ? std::size_t(n) : 0) : std::u16string()) {}
  CString(char16_t ch, int repeat = 1) : m_str(repeat > 0 ? std::size_t(repeat) : 0, ch) {}
  CString(const std::u16string& s) : m_str(s) {}
  CString(std::u16string&& s) : m_str(std::move(s)) {}
  // Narrow text is taken as UTF-8.
  CString(const char* s) : m_str(FromUtf8(s ? s : "").m_str) {}
  CString(const std::string& s) : m_str(FromUtf8(s).m_str) {}

  static CString FromUtf8(std::string_view s);
  static CString FromLatin1(const BYTE* p, std::size_t n);
  static CString FromCodePage1252(const BYTE* p, std::size_t n);
  std::string ToUtf8() const;
  // File names and paths as the system gives them: bytes, UTF-8 where they
  // are. A byte that is not part of valid UTF-8 (a Latin-1 0xE9, say) becomes
  // the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), which valid text never
  // holds, and ToSystemPath gives that very byte back: every name the system
  // allows makes the round trip unchanged. Other lone surrogates (none come
  // from FromSystemPath) are written as U+FFFD.
  static CString FromSystemPath(std::string_view bytes);
  std::string ToSystemPath() const;
  const std::u16string& str() const { return m_str; }
  std::u16string& str() { return m_str; }

  int GetLength() const { return int(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  char16_t GetAt(int i) const { return m_str.at(std::size_t(i)); }
  void SetAt(int i, char16_t c) { m_str.at(std::size_t(i)) = c; }
  char16_t operator[](int i) const { return GetAt(i); }
  operator LPCTSTR() const { return m_str.c_str(); }
  LPCTSTR GetString() const { return m_str.c_str(); }

  CString& operator=(const char16_t* s) { m_str = s ? s : u""; return *this; }
  CString& operator=(char16_t c) { m_str.assign(1, c); return *this; }
  CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
  CString& operator+=(const char16_t* s) { if (s) m_str += s; return *this; }
  CString& operator+=(char16_t c) { m_str += c; return *this; }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
  friend CString operator+(const CString& a, const char16_t* b) { return CString(a.m_str + (b ? b : u"")); }
  friend CString operator+(const char16_t* a, const CString& b) { return CString((a ? a : u"") + b.m_str); }
  friend CString operator+(const CString& a, char16_t b) { return CString(a.m_str + b); }
  friend CString operator+(char16_t a, const CString& b) { return CString(std::u16string(1, a) + b.m_str); }
  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, const char16_t* b) { return a.m_str == (b ? b : u""); }
  friend bool operator==(const char16_t* a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char16_t* b) { return !(a == b); }
  friend bool operator!=(const char16_t* a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

  int Compare(const char16_t* s) const;
  int CompareNoCase(const char16_t* s) const;

  CString Left(int n) const;
  CString Right(int n) const;
  CString Mid(int first) const;
  CString Mid(int first, int n) const;
  int Find(char16_t c, int start = 0) const;
  int Find(const char16_t* s, int start = 0) const;
  int ReverseFind(char16_t c) const;
  int Replace(char16_t from, char16_t to);
  int Replace(const char16_t* from, const char16_t* to);
  int Remove(char16_t c);
  int Insert(int index, const char16_t* s);
  int Insert(int index, char16_t c);
  int Delete(int index, int count = 1);
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim(char16_t c);
  CString& TrimLeft(char16_t c);
  CString& TrimRight(char16_t c);
  CString& MakeUpper();
  CString& MakeLower();
  CString SpanExcluding(const char16_t* set) const;

  void Format(const char16_t* fmt, ...);
  void AppendFormat(const char16_t* fmt, ...);
  void FormatV(const char16_t* fmt, va_list args);
  void AppendFormatV(const char16_t* fmt, va_list args);

private:
  std::u16string m_str;
};

// Length of a zero-terminated UTF-16 string.
std::size_t u16len(const char16_t* s);
// _wtoi: leading blanks, optional sign, decimal digits; 0 when there are none.
// Overflow saturates instead of being undefined.
int _wtoi(const char16_t* s);
