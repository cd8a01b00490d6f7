// Small byte helpers of the tests: a whole file as bytes, UTF-16LE bytes of a
// text, hexadecimal of bytes.
#pragma once
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

// The bytes of a file; "<missing>" when it cannot be opened.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The UTF-16LE bytes of a text, without a byte-order mark.
inline std::string Utf16Le(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

// Upper-case hexadecimal digits of n bytes.
inline std::string Hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
