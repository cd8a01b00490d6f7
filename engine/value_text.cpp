// Value formatting: the type switch, text columns, compressed Unicode.
//
// FormatFieldValue turns one column of a split row into text, by the column's
// type byte, in one of three modes: 0 display, 1 database writer, 2 text
// export. It releases the slot's data buffer once the text is made, except for
// an OLE value loaded for the writer (mode 1), whose long-value buffer stays
// with the slot. The export (mode 2) loads an OLE value too, and lets it go,
// to learn whether its bytes can be read and are whole (the slot's flags). A
// value whose length does not fit its type gives the null text: one blank
// (the Access 97 engine gives the empty text for a slot with no data).
#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <vector>

#include "engine/mdb_parent.h"
#include "engine/value_codec.h"
#include "platform/core/exceptions.h"

namespace {

enum ColumnTypeByte : BYTE {
  kYesNo = 1,
  kByte = 2,
  kInteger = 3,
  kLong = 4,
  kCurrency = 5,
  kSingle = 6,
  kDouble = 7,
  kDateTime = 8,
  kBinary = 9,
  kText = 10,
  kOle = 11,
  kMemo = 12,
  kGuid = 15,
  kNumeric = 16,
  kAttachment = 18,
  kExtendedDate = 20,
};

const char16_t kHexDigits[] = u"0123456789ABCDEF";

// The text of a Single or Double value that reads back as the same number:
// the six-decimal text of "%f" where it does, else the shortest text that does
// (a Single to float precision, a Double bit for bit). 1.5 stays 1.500000,
// while -0.00035134 and 1.234e-07 keep their digits. Written without printf,
// so that a process locale (set by the window toolkit) cannot turn the point
// into a comma.
template <class T>
CString FloatText(T v) {
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, 6);
  if (res.ec == std::errc() && std::isfinite(v)) {
    T back{};
    const auto parsed = std::from_chars(buf, res.ptr, back);
    if (parsed.ec == std::errc() && parsed.ptr == res.ptr && back == v && std::signbit(back) == std::signbit(v))
      return CString::FromLatin1(reinterpret_cast<const BYTE*>(buf), std::size_t(res.ptr - buf));
  }
  res = std::to_chars(buf, buf + sizeof buf, v);
  if (res.ec != std::errc()) return CString();
  return CString::FromLatin1(reinterpret_cast<const BYTE*>(buf), std::size_t(res.ptr - buf));
}

void AppendHexByte(CString& text, BYTE b) {
  text += kHexDigits[b >> 4];
  text += kHexDigits[b & 0x0F];
}

// "%d" / "%ld" of the C library: an optional minus and the decimal digits,
// without padding.
CString DecimalText(long long v) {
  char16_t buf[24];
  char16_t* end = buf + 24;
  char16_t* p = end;
  unsigned long long m = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    *--p = char16_t(u'0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (v < 0) *--p = u'-';
  return CString(p, int(end - p));
}

}  // namespace

CString DecompressText(const BYTE* bytes, int count) {
  if (!bytes || count <= 0) return CString();
  // Every byte gives at most one character: write into a buffer of that size.
  char16_t small[64];
  std::u16string text;
  char16_t* out = small;
  if (count > 64) {
    text.resize(std::size_t(count));
    out = text.data();
  }
  std::size_t n = 0;
  int p = 0;
  while (p < count) {
    const BYTE b = bytes[p];
    if (b != 0) {
      out[n++] = char16_t(b);
    } else {
      // A 0 byte switches to two-byte characters up to the next 0 byte (or the
      // end of the value).
      int r = 0;
      while (p + 1 + r < count && bytes[p + 1 + r] != 0) ++r;
      for (int k = 0; k < r / 2; ++k) {
        out[n++] = char16_t(bytes[p + 1] | (bytes[p + 2] << 8));
        p += 2;
      }
      p += 1;
    }
    p += 1;
  }
  if (out == small) return CString(small, int(n));
  text.resize(n);
  return CString(std::move(text));
}

CString DecodeText8(const BYTE* bytes, int count) {
  if (!bytes || count <= 0) return CString();
  int n = 0;
  while (n < count && bytes[n] != 0) ++n;
  return CString::FromCodePage1252(bytes, std::size_t(n));
}

namespace {

const char* IconvName(int codePage) {
  switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "UHC";
    case 950: return "BIG5";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
  }
}

}  // namespace

bool KnownCodePage(int codePage) { return IconvName(codePage) != nullptr; }

CString DecodeText8(const BYTE* bytes, int count, int codePage) {
  if (codePage == 1252 || !KnownCodePage(codePage)) return DecodeText8(bytes, count);
  if (!bytes || count <= 0) return CString();
  int n = 0;
  while (n < count && bytes[n] != 0) ++n;
  if (n == 0) return CString();
  // One converter per thread and code page, kept: opening one costs more than
  // converting a cell. Each value starts from the converter's initial state.
  struct Converter {
    int codePage = 0;
    iconv_t cd = iconv_t(-1);
    ~Converter() {
      if (cd != iconv_t(-1)) iconv_close(cd);
    }
  };
  thread_local Converter converter;
  if (converter.codePage != codePage) {
    if (converter.cd != iconv_t(-1)) iconv_close(converter.cd);
    converter.cd = iconv_open("UTF-16LE", IconvName(codePage));
    converter.codePage = codePage;
  } else if (converter.cd != iconv_t(-1)) {
    iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_t cd = converter.cd;
  if (cd == iconv_t(-1)) return DecodeText8(bytes, count);
  std::vector<char> in(bytes, bytes + n);
  std::vector<char> out(std::size_t(n) * 4 + 8);
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char* outp = out.data();
  std::size_t outLeft = out.size();
  std::u16string text;
  while (inLeft > 0) {
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != std::size_t(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: four bytes per input byte
    // A byte the code page does not map (or a cut double-byte character):
    // flush what was converted, show U+FFFD and go on after it.
    for (char* p = out.data(); p + 1 < outp; p += 2) text += char16_t(BYTE(p[0]) | (BYTE(p[1]) << 8));
    outp = out.data();
    outLeft = out.size();
    text += u'\uFFFD';
    ++inp;
    --inLeft;
  }
  for (char* p = out.data(); p + 1 < outp; p += 2) text += char16_t(BYTE(p[0]) | (BYTE(p[1]) << 8));
  return CString(std::move(text));
}

int MdbParent::TextCodePage() {
  if (m_nTextCodePage != 0) return m_nTextCodePage;
  m_nTextCodePage = 1252;
  // The header's bytes from 0x18 on are RC4-encoded with a fixed key; the code
  // page is the u16 at 0x3C.
  BYTE head[0x3E] = {};
  try {
    m_dbFile.Seek(0, CFile::begin);
    if (m_dbFile.Read(head, UINT(sizeof head)) < sizeof head) return m_nTextCodePage;
  } catch (CException* ex) {
    ex->Delete();
    return m_nTextCodePage;
  }
  DecodeHeaderBlock(head + 0x18, int(sizeof head) - 0x18);
  const int codePage = head[0x3C] | (head[0x3D] << 8);
  if (KnownCodePage(codePage)) m_nTextCodePage = codePage;
  return m_nTextCodePage;
}

namespace {

// Access 2000-2010 text bytes: compressed Unicode after 0xFF 0xFE, else
// UTF-16LE up to the first 0x0000 character.
CString Jet4Text(const BYTE* data, int length) {
  if (!data || length <= 0) return CString();
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) return DecompressText(data + 2, length - 2);
  std::u16string s;
  for (int i = 0; i < length; i += 2) {
    const char16_t c = char16_t(data[i] | (i + 1 < length ? data[i + 1] << 8 : 0));
    if (c == 0) break;
    s += c;
  }
  return CString(std::move(s));
}

template <class T>
T Read(const BYTE* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// The type a calculated result of `length` bytes has when it does not fit the
// column's result type (a table whose properties could not be read: the
// descriptor's type then stands for a result of about its kind).
BYTE TypeOfLength(BYTE type, int length) {
  switch (length) {
    case 1: return type == kYesNo || type == kInteger ? kYesNo : kByte;
    case 2: return kInteger;
    case 4: return type == kSingle || type == kDouble || type == kNumeric ? kSingle : kLong;
    case 8: return type == kCurrency || type == kDateTime ? type : BYTE(kDouble);
    case 16: return kNumeric;
    default: return type;
  }
}

// The result of a calculated column, `length` bytes at `data`, as the text of
// its result type; the null text when the length fits no type (*decoded false).
CString CalculatedText(BYTE type, const BYTE* data, int length, int mode, bool* decoded) {
  *decoded = true;
  int fixed = 0;  // the length of a value of the type; 0: any
  switch (type) {
    case kYesNo:
    case kByte: fixed = 1; break;
    case kInteger: fixed = 2; break;
    case kLong:
    case kSingle: fixed = 4; break;
    case kCurrency:
    case kDouble:
    case kDateTime: fixed = 8; break;
    case kNumeric: fixed = 16; break;
    default: break;
  }
  if (fixed != 0 && fixed != length) type = TypeOfLength(type, length);
  switch (type) {
    case kYesNo:
      if (length != 1) break;
      if (mode == 1) return data[0] ? u"-1" : u"0";
      return data[0] ? u"True" : u"False";
    case kByte:
      if (length == 1) return DecimalText(data[0]);
      break;
    case kInteger:
      if (length == 2) return DecimalText(Read<std::int16_t>(data));
      break;
    case kLong:
      if (length == 4) return DecimalText(Read<std::int32_t>(data));
      break;
    case kCurrency:
      if (length == 8) return FormatCurrencyBytes(data);
      break;
    case kSingle:
      if (length == 4) return FloatText(Read<float>(data));
      break;
    case kDouble:
      if (length == 8) return FloatText(Read<double>(data));
      break;
    case kDateTime:
      if (length == 8) {
        CString date = FormatOleDate(Read<double>(data));
        if (!date.IsEmpty()) return date;  // else a date no calendar holds
      }
      break;
    case kText:
    case kMemo:
      return Jet4Text(data, length);
    case kNumeric:
      if (length == 16) return FormatDecimal16(data);
      break;
    default:
      break;
  }
  *decoded = false;
  return CString(u" ");
}

}  // namespace

// ---- column list access ----

BYTE MdbParent::ColumnType(int column) const {
  return m_nGeneration == 3 ? m_vecJet3Columns[std::size_t(column)].m_desc.m_nType
                            : m_vecJet4Columns[std::size_t(column)].m_desc.m_nType;
}

void MdbParent::SetColumnType(int column, BYTE type) {
  if (m_nGeneration == 3)
    m_vecJet3Columns[std::size_t(column)].m_desc.m_nType = type;
  else
    m_vecJet4Columns[std::size_t(column)].m_desc.m_nType = type;
}

int MdbParent::ColumnScale(int column) const {
  return m_nGeneration == 3 ? 0 : m_vecJet4Columns[std::size_t(column)].m_desc.m_nScale;
}

void MdbParent::ReleaseSlotData(FieldSlot& slot) {
  if (slot.m_pData) {
    FreeBuffer(slot.m_pData);
    slot.m_pData = nullptr;
  }
}

// ---- text columns ----

CString MdbParent::FormatText(FieldSlot* row, int column, int /*page*/, int /*unused*/) {
  if (!row || column < 0) return CString();
  const FieldSlot& slot = row[column];
  const int length = slot.m_nLength;
  if (length < 0) return CString(u" ");
  const BYTE* data = slot.m_pData;
  if (!data || length == 0) return CString();
  const bool compressed = length >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  if (m_nGeneration == 3) {
    const int codePage = TextCodePage();
    return compressed ? DecodeText8(data + 2, length - 2, codePage) : DecodeText8(data, length, codePage);
  }
  if (compressed) return DecompressText(data + 2, length - 2);
  // UTF-16LE up to the first 0x0000 character; an odd last byte is completed
  // by a zero byte.
  char16_t small[64];
  std::u16string big;
  const std::size_t most = std::size_t(length / 2 + 1);
  char16_t* out = small;
  if (most > 64) {
    big.resize(most);
    out = big.data();
  }
  std::size_t n = 0;
  for (int i = 0; i < length; i += 2) {
    const char16_t c = char16_t(data[i] | (i + 1 < length ? data[i + 1] << 8 : 0));
    if (c == 0) break;
    out[n++] = c;
  }
  if (out == small) return CString(small, int(n));
  big.resize(n);
  return CString(std::move(big));
}

// ---- the type switch ----

CString MdbParent::FormatFieldValue(int column, FieldSlot* row, int page, int mode) {
  // A split row holds one slot per column of the table header's count: a column
  // list longer than that (a damaged definition) must not reach past the array.
  const bool jet3 = m_nGeneration == 3;
  const int listed = jet3 ? int(m_vecJet3Columns.size()) : int(m_vecJet4Columns.size());
  const int slotCount = jet3 ? m_jet3Header.ColumnCount() : m_jet4Header.ColumnCount();
  if (!row || column < 0 || column >= listed || column >= slotCount) return CString();
  // A moved row's long values are found through the page it was read from.
  if (row[0].m_nPage > 0) page = row[0].m_nPage;
  FieldSlot& slot = row[column];
  BYTE type = jet3 ? m_vecJet3Columns[std::size_t(column)].m_desc.m_nType
                  : m_vecJet4Columns[std::size_t(column)].m_desc.m_nType;
  if (jet3 && !slot.m_pData && type != kYesNo) return CString();

  const bool present = slot.m_pData && !slot.m_bNull;
  const int length = slot.m_nLength;
  const BYTE* data = slot.m_pData;
  const int maxShort = m_nGeneration == 3 ? 255 : 510;

  // A calculated column (Access 2010 and later) stores its result behind a
  // wrapper, a Memo result as a long value that holds the wrapper.
  if (!jet3 && m_vecColumnTraits.size() == std::size_t(listed) && m_vecColumnTraits[std::size_t(column)].calculated) {
    const BYTE result = m_vecColumnTraits[std::size_t(column)].valueType;
    CString text(u" ");
    // A wrapper whose length runs past the value, or a result no type
    // decodes, gives no value; a result of no bytes is Access's Null of a
    // result that is no text (ContentOf).
    bool decoded = !present;  // nothing to decode for a Null
    if (present && result == kMemo) {
      LoadLongBinary(column, row, page);
      if (slot.m_pData && slot.m_nOffset >= 0 && slot.m_nOffset < slot.m_nLength) {
        int inner = 0;
        const BYTE* value = CalculatedValue(slot.m_pData + slot.m_nOffset, slot.m_nLength - slot.m_nOffset, &inner);
        if (value) text = Jet4Text(value, inner);
        decoded = value != nullptr;
      }
    } else if (present) {
      int inner = 0;
      const BYTE* value = CalculatedValue(data, length, &inner);
      if (value) text = CalculatedText(result, value, inner, mode, &decoded);
      if (value && inner == 0) decoded = true;  // Null or an empty text
    }
    if (!decoded) slot.m_bUnreadable = 1;
    ReleaseSlotData(slot);
    return text;
  }

  // A Text value holds at most as many characters as its field's declared
  // size (bytes in Access 97, two per character in Access 2000-2010); more is
  // a damaged offset that took bytes of the next value, and is no value.
  // Characters are counted, not bytes: compressed Unicode and the code page's
  // double-byte characters give fewer characters than bytes.
  auto fieldText = [&]() {
    CString text = FormatText(row, column, page, 0);
    const int declared = jet3 ? m_vecJet3Columns[std::size_t(column)].m_desc.m_nLength
                              : m_vecJet4Columns[std::size_t(column)].m_desc.m_nLength / 2;
    if (declared > 0 && text.GetLength() > declared) {
      slot.m_bUnreadable = 1;
      text = u" ";
    }
    return text;
  };

  // The commonest values (text and whole numbers) return their text at once;
  // the same texts as in the switch below.
  if (present) {
    if (type == kText && length <= maxShort) {
      CString text = fieldText();
      ReleaseSlotData(slot);
      return text;
    }
    if (type == kLong && length == 4) {
      std::int32_t v;
      std::memcpy(&v, data, 4);
      ReleaseSlotData(slot);
      return DecimalText(long(v));
    }
  }

  CString text(u" ");
  bool keepBuffer = false;

  switch (type) {
    case kYesNo:
      if (mode == 1)
        text = slot.m_bNull ? u"0" : u"-1";
      else
        text = slot.m_bNull ? u"False" : u"True";
      break;
    case kByte:
      if (present && length >= 1) text = DecimalText(int(data[0]));
      break;
    case kInteger:
      if (present && length == 2) {
        std::int16_t v;
        std::memcpy(&v, data, 2);
        text = DecimalText(long(v));
      }
      break;
    case kLong:
      if (present && length == 4) {
        std::int32_t v;
        std::memcpy(&v, data, 4);
        text = DecimalText(long(v));
      }
      break;
    case kCurrency:
      if (present && length == 8) text = FormatCurrency(row, column);
      break;
    case kSingle:
      if (present && length == 4) {
        float v;
        std::memcpy(&v, data, 4);
        text = FloatText(v);
      }
      break;
    case kDouble:
      if (present && length == 8) {
        double v;
        std::memcpy(&v, data, 8);
        text = FloatText(v);
      }
      break;
    case kDateTime:
      if (present && length == 8) text = FormatDateTime(row, column);
      break;
    case kBinary:
      if (present && length >= 0 && length <= maxShort) {
        text = u"0x";
        text.str().reserve(2 + 2 * std::size_t(length));
        for (int i = 0; i < length; ++i) AppendHexByte(text, data[i]);
      }
      break;
    case kText:
      if (present && length <= maxShort) text = fieldText();
      break;
    case kOle:
      if (m_nGeneration == 3 && !(present && length >= 0)) break;
      text = u"OLE";
      if (mode == 1 || mode == 2) {
        if (present) {
          // Save stores the bytes; the export, which writes "OLE", learns
          // whether they can be read and whether they are whole.
          LoadLongBinary(column, row, page);
          keepBuffer = mode == 1;
        } else {
          // Nothing was loaded: the writer must not take the row's header
          // bytes for the value.
          slot.m_nLength = 0;
          slot.m_nOffset = 0;
        }
      }
      break;
    case kMemo:
      if (present && length >= 0) text = ReadMemo(column, row, page);
      break;
    case kGuid:
      // Access 97 files hold GUIDs too (replication ids): the same text.
      {
        if (present && length == 16) {
          static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
          text = u"{";
          for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
            AppendHexByte(text, data[order[i]]);
          }
          text += u'}';
        }
        break;
      }
    case kNumeric:
      if (m_nGeneration == 4 && type == kNumeric) {
        // The value is 17 bytes; a shorter one is not a Numeric value.
        if (present && length >= 17) text = FormatNumeric(data, ColumnScale(column));
        break;
      }
      [[fallthrough]];
    default:
      if (type == kAttachment) {
        if (present) text = u"Attachement";
        break;
      }
      if (type == kExtendedDate && !jet3) {
        if (present) {
          text = FormatExtendedDate(data, length, mode == 1);
          if (text.IsEmpty()) text = u" ";
        }
        break;
      }
      // A type this program does not decode: its bytes as they are, in the
      // form of a Binary value, so that nothing is lost and nothing is taken
      // for text.
      if (present && length >= 0) {
        text = u"0x";
        text.str().reserve(2 + 2 * std::size_t(length));
        for (int i = 0; i < length; ++i) AppendHexByte(text, data[i]);
      }
      break;
  }

  // A value the row gives whose bytes its type cannot take (a length the type
  // never has, a Text or Binary value longer than a field holds, a date no
  // calendar holds) is no value. The Memo and OLE readers tell of their own.
  if (present && type != kYesNo && type != kOle && type != kMemo &&
      (type == kText ? length > maxShort : text.IsEmpty() || text == u" "))
    slot.m_bUnreadable = 1;
  if (!keepBuffer) ReleaseSlotData(slot);
  return text;
}
