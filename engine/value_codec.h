// Pure value conversions of the engines: exact decimal digit arithmetic for
// Currency and Numeric, the Date/Time calendar, compressed Unicode and the
// 8-bit text of Access 97 files. None of them touches a file or an engine; the
// engine operations of decimal_date.cpp and value_text.cpp wrap them.
//
// Digit arrays hold decimal digits as bytes, least significant first. They are
// kDigitArraySize long: kDigitPositions normalised positions (enough for every
// unsigned 128-bit number, 39 digits) plus room above them for carries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

constexpr int kDigitPositions = 44;
constexpr int kDigitArraySize = kDigitPositions + 4;

// acc += digits x factor, for 0 <= factor < 1000; acc stays normalised.
void MultiplyAddDigits28(BYTE* acc, int factor, const BYTE* digits);
// Carry normalisation: every position keeps its remainder by 10 and passes its
// tens upward. Carries out of the top position are dropped.
void NormalizeDigits28(BYTE* digits);
// acc = the unsigned little-endian number made of `count` bytes taken in the
// order of `order` (indexes into `bytes`, least significant first).
void BytesToDigits(const BYTE* bytes, const int* order, int count, BYTE* acc);
// acc = the digits of an unsigned 64-bit number, and of the unsigned 128-bit
// number high x 2^64 + low: the same digits BytesToDigits gives for its bytes,
// by integer division.
void UnsignedToDigits(std::uint64_t value, BYTE* acc);
void Unsigned128ToDigits(std::uint64_t high, std::uint64_t low, BYTE* acc);
// The digits as text with `scale` decimals and a window of `window` digits
// (20 or 28). A number with more digits than the window widens it, so every
// digit is shown; a scale above the window gives no decimal point.
std::string DigitsToText(const BYTE* digits, int scale, int window = 20);
std::string DigitsToText28(const BYTE* digits, int scale);

// Currency: 8 bytes, little-endian two's complement, ten-thousandths.
CString FormatCurrencyBytes(const BYTE* eight);
// Numeric: 17 bytes (sign byte, then the 128-bit mantissa as four little-endian
// 32-bit words, most significant word first) with `scale` decimals.
CString FormatNumeric(const BYTE* data, int scale);
// Date/Time: days since 1899-12-30 with the time of day as the fraction. The
// empty text for a value outside the years 1 .. 9999 or not a number.
CString FormatOleDate(double value);

// The properties of one object (the table: name "", or one of its columns) in
// a table's property block, as far as this program uses them.
struct ObjectProperties {
  CString m_strName;
  bool m_bRequired = false;
  int m_nResultType = -1;  // a calculated column's result type; -1: none given
};
// Parses a property block (the LvProp value of a table's catalog row); false
// when it does not start with the generation's mark. Stops at the first chunk
// or entry that does not fit inside the block. Access 97 names are read in
// the file's code page.
bool ParsePropertyBlock(const BYTE* data, std::size_t size, bool jet3, std::vector<ObjectProperties>* out,
                        int codePage = 1252);

// A calculated column's value (Access 2010 and later): the result as
// `resultType` holds it, behind a 20-byte wrapper whose u32 at 16 is its
// length. Null when the bytes are no such wrapper; *length gets the result's
// length.
const BYTE* CalculatedValue(const BYTE* data, int size, int* length);
// The 16-byte decimal of a calculated Decimal result (u16 not used, u8 scale,
// u8 sign 0x80, u32 high, u64 low of a 96-bit mantissa) as exact text; empty
// for a scale above 28.
CString FormatDecimal16(const BYTE* data);
// A Date/Time Extended value: the 42 ASCII bytes "DDDDDDDDDDDDDDDDDDD:
// TTTTTTTTTTTTTTTTTTT:P" (days since 0001-01-01, the time of day in units of
// 100 ns, the digits of the fraction kept). iso false: the Date/Time form
// (MM/DD/YYYY HH:MM:SS); true: YYYY-MM-DD HH:MM:SS. The fraction follows the
// seconds when it is not 0. Empty when the bytes are not such a text.
CString FormatExtendedDate(const BYTE* data, int size, bool iso);

// Compressed Unicode: the bytes after the 0xFF 0xFE marker.
CString DecompressText(const BYTE* bytes, int count);
// Access 97 text: single bytes in the Windows-1252 code page, up to the first
// 0 byte and at most `count` bytes.
CString DecodeText8(const BYTE* bytes, int count);
// The same in another Windows code page (874, 932, 936, 949, 950, 1250-1258);
// Windows-1252 for any other number or where the conversion fails.
CString DecodeText8(const BYTE* bytes, int count, int codePage);
// Whether DecodeText8 knows the code page.
bool KnownCodePage(int codePage);
