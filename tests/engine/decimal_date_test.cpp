// Currency, Numeric and Date/Time texts: exact digits, calendar edges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "engine/value_codec.h"

namespace {

std::string Utf8(const CString& s) { return s.ToUtf8(); }

std::string Currency(std::int64_t v) {
  BYTE b[8];
  std::memcpy(b, &v, 8);
  return Utf8(FormatCurrencyBytes(b));
}

// Numeric bytes: sign byte, then the words most significant first, each
// little-endian.
std::string Numeric(bool negative, std::uint32_t w3, std::uint32_t w2, std::uint32_t w1, std::uint32_t w0,
                    int scale) {
  BYTE b[17] = {BYTE(negative ? 0x80 : 0)};
  const std::uint32_t words[4] = {w3, w2, w1, w0};
  for (int i = 0; i < 4; ++i) std::memcpy(b + 1 + 4 * i, &words[i], 4);
  return Utf8(FormatNumeric(b, scale));
}

}  // namespace

TEST(DecimalDigits, CurrencyCases) {
  struct Case {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0.0000"},
      {5, "0.0005"},
      {12345, "1.2345"},
      {10000, "1.0000"},
      {-10000, "-1.0000"},
      {-1, "-0.0001"},
      {1234567890123LL, "123456789.0123"},
      {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
      // Its negation wraps to itself: read unsigned it is 2^63.
      {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
  };
  for (const Case& c : cases) EXPECT_EQ(Currency(c.value), c.text) << c.value;
}

TEST(DecimalDigits, NumericCases) {
  EXPECT_EQ(Numeric(false, 0, 0, 0, 5, 2), "0.05");
  EXPECT_EQ(Numeric(false, 0, 0, 0, 0, 0), "0");
  EXPECT_EQ(Numeric(true, 0, 0, 0, 150, 1), "-15.0");
  EXPECT_EQ(Numeric(true, 0, 0, 0, 0, 0), "-0");  // negative zero keeps its sign
  EXPECT_EQ(Numeric(false, 0, 0, 0, 12345, 0), "12345");
  EXPECT_EQ(Numeric(false, 0, 0, 0, 12345, 4), "1.2345");
  EXPECT_EQ(Numeric(false, 0, 0, 0, 7, 6), "0.000007");
  // Scale 28: the text begins with the point.
  EXPECT_EQ(Numeric(false, 0, 0, 0, 1, 28), ".0000000000000000000000000001");
  // Word order: the most significant word comes first.
  EXPECT_EQ(Numeric(false, 1, 0, 0, 0, 0), "79228162514264337593543950336");
  EXPECT_EQ(Numeric(false, 0, 0, 1, 0, 0), "4294967296");
  EXPECT_EQ(Numeric(false, 0, 1, 0, 0, 0), "18446744073709551616");
  // 10^28 - 1, the largest value Access stores.
  EXPECT_EQ(Numeric(false, 0, 0x204FCE5E, 0x3E250261, 0x0FFFFFFF, 0), std::string(28, '9'));
  EXPECT_EQ(Numeric(true, 0, 0x204FCE5E, 0x3E250261, 0x0FFFFFFF, 28), "-." + std::string(28, '9'));
  // Mantissas of 10^28 and above show every digit.
  EXPECT_EQ(Numeric(false, 0, 0x204FCE5E, 0x3E250261, 0x10000000, 0), "1" + std::string(28, '0'));
  EXPECT_EQ(Numeric(false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0),
            "340282366920938463463374607431768211455");
  EXPECT_EQ(Numeric(true, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 10),
            "-34028236692093846346337460743.1768211455");
  // A scale above the window gives no point (a damaged definition).
  EXPECT_EQ(Numeric(false, 0, 0, 0, 1, 30), "0000000000000000000000000001");
}

TEST(DecimalDigits, DigitsToTextWindow) {
  BYTE d[kDigitArraySize] = {5, 4, 3, 2, 1};  // 12345
  EXPECT_EQ(DigitsToText(d, 4), "1.2345");
  EXPECT_EQ(DigitsToText(d, 0), "12345");
  EXPECT_EQ(DigitsToText(d, 5), "0.12345");
  EXPECT_EQ(DigitsToText28(d, 28), "." + std::string(23, '0') + "12345");
  BYTE zero[kDigitArraySize] = {};
  EXPECT_EQ(DigitsToText(zero, 4), "0.0000");
  EXPECT_EQ(DigitsToText(zero, 0), "0");
  BYTE acc[kDigitArraySize] = {9, 9, 9};
  BYTE one[kDigitArraySize] = {1};
  MultiplyAddDigits28(acc, 1, one);
  EXPECT_EQ(DigitsToText(acc, 0), "1000");
  BYTE copy[kDigitArraySize];
  std::memcpy(copy, acc, sizeof copy);
  MultiplyAddDigits28(acc, 999, copy);  // acc += acc x 999
  EXPECT_EQ(DigitsToText(acc, 0), "1000000");
}

// Currency and Numeric take their digits by integer division; the digits must
// be those of the byte-by-byte digit arithmetic (A += P x byte, P *= 256), for
// random values and at the edges of the 19-digit pieces.
TEST(DecimalDigits, IntegerDivisionGivesTheDigitArithmeticsDigits) {
  std::mt19937_64 rng(11);
  std::vector<std::array<BYTE, 17>> values;
  for (int i = 0; i < 3000; ++i) {
    std::array<BYTE, 17> b{};
    for (BYTE& x : b) x = BYTE(rng());
    const int keep = int(rng() % 17);  // short magnitudes too
    for (int k = keep + 1; k < 17; ++k) b[std::size_t(k)] = 0;
    values.push_back(b);
  }
  // 10^19 - 1, 10^19, 10^38 - 1, 10^38 and 2^128 - 1 as 128-bit mantissas
  // (bytes 1..16 of a Numeric value: words most significant first).
  using U128 = unsigned __int128;
  const U128 ten19 = U128(10000000000000000000ull);
  for (U128 m : {ten19 - 1, ten19, ten19 * ten19 - 1, ten19 * ten19, ~U128(0), U128(0), U128(1)}) {
    std::array<BYTE, 17> b{};
    static const int order[16] = {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
    for (int k = 0; k < 16; ++k) b[std::size_t(order[k])] = BYTE(m >> (8 * k));
    values.push_back(b);
  }
  for (const auto& b : values) {
    // Currency: the 8 bytes as an unsigned number, and its text.
    static const int plain[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    BYTE want[kDigitArraySize], got[kDigitArraySize];
    BytesToDigits(b.data(), plain, 8, want);
    std::uint64_t u = 0;
    std::memcpy(&u, b.data(), 8);
    UnsignedToDigits(u, got);
    ASSERT_EQ(std::memcmp(want, got, kDigitArraySize), 0) << u;
    BYTE v[8];
    std::memcpy(v, b.data(), 8);
    const bool negative = (v[7] & 0x80) != 0;
    if (negative) {
      std::uint64_t m = 0ull - u;
      std::memcpy(v, &m, 8);
    }
    BytesToDigits(v, plain, 8, want);
    EXPECT_EQ(Utf8(FormatCurrencyBytes(b.data())), (negative ? "-" : "") + DigitsToText(want, 4, 20));

    // Numeric: the 16 mantissa bytes in their order, every scale.
    static const int order[16] = {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
    BytesToDigits(b.data(), order, 16, want);
    std::uint64_t low = 0, high = 0;
    for (int k = 7; k >= 0; --k) low = low << 8 | b[std::size_t(order[k])];
    for (int k = 15; k >= 8; --k) high = high << 8 | b[std::size_t(order[k])];
    Unsigned128ToDigits(high, low, got);
    ASSERT_EQ(std::memcmp(want, got, kDigitArraySize), 0);
    const int scale = int(rng() % 31);
    EXPECT_EQ(Utf8(FormatNumeric(b.data(), scale)), ((b[0] & 0x80) ? "-" : "") + DigitsToText28(want, scale));
  }
}

TEST(DateTime, Cases) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "12/30/1899"},
      {0.5, "12:00:00"},
      {-0.5, "12:00:00"},
      {1.0, "12/31/1899"},
      {1.75, "12/31/1899 18:00:00"},
      {-1.25, "12/29/1899 06:00:00"},
      {2.0, "01/01/1900"},
      {60.0, "02/28/1900"},
      {61.0, "03/01/1900"},  // 1900 is not a leap year
      {366.0, "12/31/1900"},
      {36526.0, "01/01/2000"},
      {36585.0, "02/29/2000"},  // leap through the 400-year rule
      {36586.0, "03/01/2000"},
      {73109.0, "02/28/2100"},
      {73110.0, "03/01/2100"},  // 2100 is not a leap year
      {36526.0 + 13.0 / 24 + 5.0 / 1440 + 7.0 / 86400, "01/01/2000 13:05:07"},
      {2958465.0, "12/31/9999"},
      {2958465.5, "12/31/9999 12:00:00"},
      {2958466.0, ""},  // the year 10000
      {-693593.0, "01/01/0001"},
      {-693594.0, ""},
      // The last half second of a day carries into the next day.
      {0.9999999, "12/31/1899"},
      {1.99999999, "01/01/1900"},
      {-1.99999999, "12/30/1899"},
      {0.99998, "23:59:58"},
      {2958465.99999999, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {1e300, ""},
      {-1e300, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(FormatOleDate(c.value)), c.text) << c.value;
}

TEST(DateTime, ThroughTheEngines) {
  Mdb3_Info e3;
  Mdb_Info e4;
  for (MdbParent* e : {static_cast<MdbParent*>(&e3), static_cast<MdbParent*>(&e4)}) {
    FieldSlot slots[2] = {};
    double d = 1.75;
    BYTE bytes[10] = {};
    std::memcpy(bytes, &d, 8);
    slots[1].m_pData = bytes;
    slots[1].m_nLength = 8;
    EXPECT_EQ(Utf8(e->FormatDateTime(slots, 1)), "12/31/1899 18:00:00");
    std::int64_t c = -10000;
    std::memcpy(bytes, &c, 8);
    EXPECT_EQ(Utf8(e->FormatCurrency(slots, 1)), "-1.0000");
    slots[1].m_nLength = 7;
    EXPECT_EQ(Utf8(e->FormatCurrency(slots, 1)), "");
  }
}
