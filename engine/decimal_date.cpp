// Digit arithmetic for Currency and Numeric, and the Date/Time calendar.
//
// Currency and Numeric values are binary integers with a decimal scale. They are
// turned into text exactly, without floating point: the bytes are accumulated
// into an array of decimal digits (A += P x byte, P *= 256) and the digits are
// written with the scale's decimal point. Dates are whole days since 1899-12-30
// plus the time of day as the fraction; the calendar is computed here on the
// proleptic Gregorian calendar and the text is written in the C locale's forms
// (month/day/year, hours:minutes:seconds on a 24-hour clock) whatever the
// process locale is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "engine/mdb_parent.h"
#include "engine/value_codec.h"

// ---- digit arrays ----

void NormalizeDigits28(BYTE* digits) {
  for (int i = 0; i < kDigitArraySize - 1; ++i) {
    if (digits[i] > 9) {
      digits[i + 1] = BYTE(digits[i + 1] + digits[i] / 10);
      digits[i] = BYTE(digits[i] % 10);
    }
  }
  digits[kDigitArraySize - 1] = BYTE(digits[kDigitArraySize - 1] % 10);
}

void MultiplyAddDigits28(BYTE* acc, int factor, const BYTE* digits) {
  if (factor <= 0 || factor >= 1000) return;
  const int f[3] = {factor % 10, factor / 10 % 10, factor / 100 % 10};
  int h = -1;
  for (int i = kDigitPositions - 1; i >= 0; --i) {
    if (digits[i] != 0) { h = i; break; }
  }
  for (int i = 0; i <= h; ++i) {
    // Each position is at most 9 before the additions, so a byte holds the sum.
    for (int j = 0; j < 3; ++j) acc[i + j] = BYTE(acc[i + j] + digits[i] * f[j]);
    NormalizeDigits28(acc);
  }
}

void BytesToDigits(const BYTE* bytes, const int* order, int count, BYTE* acc) {
  BYTE power[kDigitArraySize] = {1};
  BYTE copy[kDigitArraySize];
  std::memset(acc, 0, kDigitArraySize);
  for (int k = 0; k < count; ++k) {
    MultiplyAddDigits28(acc, bytes[order[k]], power);
    std::memcpy(copy, power, sizeof copy);
    std::memset(power, 0, sizeof power);
    MultiplyAddDigits28(power, 256, copy);
  }
}

void UnsignedToDigits(std::uint64_t value, BYTE* acc) {
  std::memset(acc, 0, kDigitArraySize);
  for (int i = 0; value != 0; ++i) {  // at most 20 digits
    acc[i] = BYTE(value % 10);
    value /= 10;
  }
}

void Unsigned128ToDigits(std::uint64_t high, std::uint64_t low, BYTE* acc) {
  // Three pieces of at most 19 decimal digits each (10^19 < 2^64): the value
  // is q2 x 10^38 + r2 x 10^19 + r1.
  using U128 = unsigned __int128;
  constexpr std::uint64_t kTen19 = 10000000000000000000ull;
  const U128 value = U128(high) << 64 | low;
  const U128 q1 = value / kTen19;
  const std::uint64_t r1 = std::uint64_t(value % kTen19);
  const std::uint64_t q2 = std::uint64_t(q1 / kTen19);
  const std::uint64_t r2 = std::uint64_t(q1 % kTen19);
  std::memset(acc, 0, kDigitArraySize);
  const std::uint64_t pieces[3] = {r1, r2, q2};
  for (int p = 0; p < 3; ++p) {
    std::uint64_t v = pieces[p];
    for (int i = 0; v != 0; ++i) {
      acc[19 * p + i] = BYTE(v % 10);
      v /= 10;
    }
  }
}

std::string DigitsToText(const BYTE* digits, int scale, int window) {
  int h = -1;
  for (int i = kDigitPositions - 1; i >= 0; --i) {
    if (digits[i] != 0) { h = i; break; }
  }
  // A number wider than the window widens it: every digit is shown.
  if (h >= window) window = h + 1;
  int t = h > scale ? h : scale;
  if (t > window - 1) t = window - 1;
  std::string text;
  for (int i = t; i >= 0; --i) {
    if (scale >= 1 && scale <= t + 1 && i == scale - 1) text += '.';
    text += char('0' + digits[i]);
  }
  return text;
}

std::string DigitsToText28(const BYTE* digits, int scale) { return DigitsToText(digits, scale, 28); }

// ---- Currency and Numeric ----

CString FormatCurrencyBytes(const BYTE* eight) {
  BYTE v[8];
  std::memcpy(v, eight, 8);
  const bool negative = (v[7] & 0x80) != 0;
  if (negative) {
    for (BYTE& b : v) b = BYTE(~b);
    for (BYTE& b : v) {
      b = BYTE(b + 1);
      if (b != 0) break;
    }
  }
  std::uint64_t magnitude = 0;
  for (int k = 7; k >= 0; --k) magnitude = magnitude << 8 | v[k];
  BYTE acc[kDigitArraySize];
  UnsignedToDigits(magnitude, acc);
  std::string text = (negative ? "-" : "") + DigitsToText(acc, 4, 20);
  return CString::FromLatin1(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

CString FormatNumeric(const BYTE* data, int scale) {
  const bool negative = (data[0] & 0x80) != 0;
  // The mantissa's bytes, least significant first.
  static const int order[16] = {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
  std::uint64_t low = 0, high = 0;
  for (int k = 7; k >= 0; --k) low = low << 8 | data[order[k]];
  for (int k = 15; k >= 8; --k) high = high << 8 | data[order[k]];
  BYTE acc[kDigitArraySize];
  Unsigned128ToDigits(high, low, acc);
  std::string text = (negative ? "-" : "") + DigitsToText28(acc, scale);
  return CString::FromLatin1(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

CString MdbParent::FormatCurrency(FieldSlot* row, int column) {
  if (!row || column < 0) return CString();
  const FieldSlot& slot = row[column];
  if (!slot.m_pData || slot.m_nLength < 8) return CString();
  return FormatCurrencyBytes(slot.m_pData);
}

// ---- Date/Time ----

namespace {

const int kMonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

}  // namespace

CString FormatOleDate(double x) {
  // Far outside the years 1 .. 9999 (and NaN): no date. The bound also keeps
  // the conversion to an integer defined.
  if (!(x > -1.0e7 && x < 1.0e7)) return CString();
  long long days = static_cast<long long>(x);  // toward zero
  long long secs = static_cast<long long>(std::fabs(x - double(days)) * 86400.0 + 0.5);
  // The last half second of a day rounds to midnight of the next day.
  if (secs >= 86400) {
    secs -= 86400;
    days += 1;
  }
  const int hour = int(secs / 3600);
  const int minute = int(secs / 60 % 60);
  const int second = int(secs % 60);

  long long a = days + 693593;  // days since 0001-01-01
  const long long weekday = (a + 1) % 7;
  long long y = -1899;
  long long q = a / 146097;
  y += 400 * q;
  a %= 146097;
  q = a / 36524;
  if (q > 3) q = 3;
  y += 100 * q;
  a -= 36524 * q;
  q = a / 1461;
  y += 4 * q;
  a %= 1461;
  q = a / 365;
  if (q > 3) q = 3;
  y += q;
  a -= 365 * q;
  const long long yday = a;
  const long long year = y + 1900;

  if (year < 0 || year > 9999 || weekday < 0 || weekday > 6 || yday < 0 || yday > 365) return CString();
  const bool leap = year % 4 == 0 && !(year % 100 == 0 && year % 400 != 0);
  const int* starts = kMonthStarts[leap ? 1 : 0];
  int month = 0;
  for (int m = 1; m <= 12; ++m) {
    if (starts[m] <= yday) month = m;
  }
  if (month > 11) return CString();  // day 365 of a common year
  const int mday = int(yday - starts[month] + 1);
  if (mday < 0 || mday > 31) return CString();

  // "%m/%d/%Y", "%X" (hours:minutes:seconds) or both: every field zero-padded
  // to its width, all of them within it here.
  char16_t buf[20];
  int n = 0;
  auto put = [&](int value, int width) {
    for (int w = width - 1; w >= 0; --w) {
      buf[n + w] = char16_t(u'0' + value % 10);
      value /= 10;
    }
    n += width;
  };
  const bool midnight = hour == 0 && minute == 0 && second == 0;
  const bool timeOnly = !midnight && year == 1899 && month == 11 && mday == 30;
  if (!timeOnly) {
    put(month + 1, 2);
    buf[n++] = u'/';
    put(mday, 2);
    buf[n++] = u'/';
    put(int(year), 4);
    if (midnight) return CString(buf, n);
    buf[n++] = u' ';
  }
  put(hour, 2);
  buf[n++] = u':';
  put(minute, 2);
  buf[n++] = u':';
  put(second, 2);
  return CString(buf, n);
}

CString MdbParent::FormatDateTime(FieldSlot* row, int column) {
  if (!row || column < 0) return CString();
  const FieldSlot& slot = row[column];
  if (!slot.m_pData || slot.m_nLength < 8) return CString();
  double x;
  std::memcpy(&x, slot.m_pData, 8);
  return FormatOleDate(x);
}

// ---- calculated values, 16-byte decimals, extended dates ----

const BYTE* CalculatedValue(const BYTE* data, int size, int* length) {
  *length = 0;
  if (!data || size < 20) return nullptr;
  const std::uint32_t n = std::uint32_t(data[16]) | (std::uint32_t(data[17]) << 8) |
                          (std::uint32_t(data[18]) << 16) | (std::uint32_t(data[19]) << 24);
  if (n > std::uint32_t(size - 20)) return nullptr;
  *length = int(n);
  return data + 20;
}

CString FormatDecimal16(const BYTE* data) {
  const int scale = data[2];
  if (scale > 28) return CString();
  const bool negative = (data[3] & 0x80) != 0;
  std::uint64_t high = 0, low = 0;
  for (int k = 7; k >= 4; --k) high = high << 8 | data[k];
  for (int k = 15; k >= 8; --k) low = low << 8 | data[k];
  BYTE acc[kDigitArraySize];
  Unsigned128ToDigits(high, low, acc);
  std::string digits = DigitsToText28(acc, scale);
  if (!digits.empty() && digits[0] == '.') digits.insert(0, 1, '0');  // scale 28: 0.xxx
  std::string text = (negative ? "-" : "") + digits;
  return CString::FromLatin1(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

CString FormatExtendedDate(const BYTE* data, int size, bool iso) {
  // 19 digits, ":", 19 digits, ":", one or more digits (the precision).
  if (!data || size < 41) return CString();
  auto number = [&](int at, int digits, std::uint64_t* out) {
    std::uint64_t v = 0;
    for (int i = at; i < at + digits; ++i) {
      if (data[i] < '0' || data[i] > '9') return false;
      v = v * 10 + std::uint64_t(data[i] - '0');
    }
    *out = v;
    return true;
  };
  std::uint64_t days = 0, ticks = 0, precision = 0;
  int end = 41;
  while (end < size && data[end] >= '0' && data[end] <= '9' && end < 43) ++end;
  if (!number(0, 19, &days) || data[19] != ':' || !number(20, 19, &ticks) || data[39] != ':' ||
      !number(40, end - 40, &precision))
    return CString();
  // Days of 0001-01-01 .. 9999-12-31, less than a day of ticks.
  if (days > 3652058 || ticks >= 864000000000ull) return CString();
  if (precision > 7) precision = 7;
  // The civil date of the day number (days since 0001-01-01 of the proleptic
  // Gregorian calendar), by whole cycles of 400, 100, 4 and 1 years.
  long long a = (long long)days;
  long long year = 1 + 400 * (a / 146097);
  a %= 146097;
  long long q = std::min(a / 36524, 3LL);
  year += 100 * q;
  a -= 36524 * q;
  year += 4 * (a / 1461);
  a %= 1461;
  q = std::min(a / 365, 3LL);
  year += q;
  a -= 365 * q;
  const bool leap = year % 4 == 0 && !(year % 100 == 0 && year % 400 != 0);
  const int* starts = kMonthStarts[leap ? 1 : 0];
  int month = 0;
  for (int m = 1; m <= 11; ++m)
    if (starts[m] <= a) month = m;
  const int mday = int(a - starts[month] + 1);
  const std::uint64_t secs = ticks / 10000000, fraction = ticks % 10000000;
  char buf[64];
  int n;
  // As Date/Time: a time on 1899-12-30 (day 693593) is shown alone.
  const bool timeOnly = !iso && ticks != 0 && days == 693593;
  if (timeOnly)
    n = 0;
  else if (iso)
    n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", year, month + 1, mday);
  else
    n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04lld", month + 1, mday, year);
  if (ticks != 0) {
    n += std::snprintf(buf + n, sizeof buf - std::size_t(n), timeOnly ? "%02d:%02d:%02d" : " %02d:%02d:%02d", int(secs / 3600), int(secs / 60 % 60),
                       int(secs % 60));
    // The fraction with the column's digits, and never fewer than it needs.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%07llu", (unsigned long long)fraction);
    int keep = int(precision);
    for (int i = 6; i >= keep; --i)
      if (digits[i] != '0') keep = i + 1;
    if (fraction != 0 && keep > 0) n += std::snprintf(buf + n, sizeof buf - std::size_t(n), ".%.*s", keep, digits);
  }
  return CString::FromLatin1(reinterpret_cast<const BYTE*>(buf), std::size_t(n));
}
