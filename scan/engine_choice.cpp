#include "scan/engine_choice.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "platform/core/exceptions.h"

int ChooseGeneration(int versionChoice, BYTE testByte, BYTE versionByte) {
  switch (versionChoice) {
    case 1: return 3;
    case 2: return 4;
    case 0:
      if (testByte != 0) return 0;
      switch (versionByte) {
        case 0: return 3;
        case 1: case 2: case 3: case 5: case 6: return 4;
        default: return 0;
      }
    default: return 0;
  }
}

namespace {

// One byte at an offset, or false when the file cannot give it.
bool ReadByteAt(CFile& file, LONGLONG offset, BYTE& out) {
  try {
    if (file.GetLength() <= ULONGLONG(offset)) return false;
    file.Seek(offset, CFile::begin);
    BYTE b = 0;
    if (file.Read(&b, 1) != 1) return false;
    out = b;
    return true;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
}

// Up to `count` bytes at `offset` into `out`; the number read (0 on any failure).
std::size_t ReadBytesAt(CFile& file, std::uint64_t offset, BYTE* out, std::size_t count) {
  try {
    const std::uint64_t length = file.GetLength();
    if (offset >= length) return 0;
    count = std::size_t(std::min<std::uint64_t>(count, length - offset));
    file.Seek(LONGLONG(offset), CFile::begin);
    return std::min<std::size_t>(file.Read(out, UINT(count)), count);
  } catch (CException* e) {
    e->Delete();
    return 0;
  }
}

WORD GetU16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD GetU32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }

// Page types (the byte after the type is 1 on every page of both generations).
constexpr BYTE kDataPage = 0x01;
constexpr BYTE kTdefPage = 0x02;

// What the first page of a table definition and a data page hold, per
// generation.
struct PageShape {
  int pageSize;
  int tableTypeAt;       // 'N' user table, 'S' system table
  int columnCountAt;
  int realIndexCountAt;
  int headerEnd;         // where the real-index entries start
  int realIndexEntry;    // bytes per real-index entry before the descriptors
  int descriptorSize;
  int rowCountAt;        // data page: row count, then the row offsets
  int rowColumnsSize;    // a row starts with its column count of this many bytes
};
constexpr PageShape kShape3 = {2048, 20, 25, 31, 43, 8, 18, 8, 1};
constexpr PageShape kShape4 = {4096, 40, 45, 51, 63, 12, 25, 12, 2};

// The largest column type either generation stores (0x12: complex columns).
constexpr BYTE kLastColumnType = 0x12;
// Row offset flags: deleted row, overflow pointer.
constexpr WORD kRowFlags = 0xC000;

// The database key as a number.
DWORD StoredKey(const BYTE* key) { return key ? GetU32(key) : 0; }

// Undoes the page encoding of page `n` in `page` (`size` bytes) as the
// engines' page read does with the stored key `stored`: a page that starts as
// a data or definition page is plain; otherwise the first key, and where that
// gives no such type, the second key over the bytes as stored. True when the
// page was decoded.
bool DecodePage(BYTE* page, int size, DWORD stored, std::uint64_t n, std::vector<BYTE>& scratch) {
  if ((page[0] == kDataPage || page[0] == kTdefPage) && page[1] == 1) return false;
  auto decode = [&](DWORD pageKey) {
    const DWORD k = pageKey ^ DWORD(n);
    const BYTE key[4] = {BYTE(k), BYTE(k >> 8), BYTE(k >> 16), BYTE(k >> 24)};
    MdbParent::Rc4State state;
    MdbParent::Rc4SetKey(state, 4, key);
    MdbParent::Rc4Crypt(state, size, page);
  };
  scratch.assign(page, page + size);
  const DWORD first = stored ^ MdbParent::kPageKeyMask1;
  decode(first);
  if (page[0] == kDataPage || page[0] == kTdefPage) return true;
  std::memcpy(page, scratch.data(), std::size_t(size));
  decode(first ^ MdbParent::kPageKeyMask2);
  return true;
}

// The header test the page scan of the engines makes to decide where page 0
// starts: an intact header is read at offset 0, any other file of a length
// that is no whole number of pages after the bytes its first page lacks.
bool EngineReadsHeaderAsIntact(const BYTE* h) {
  if (h[0] == 0 && h[20] == 0) return true;
  return h[17] == 0x44 && h[18] == 0x42 && h[24] == 0xB5 && h[25] == 0x6E;
}

// The pages of a file as one engine reads them, and what they show of its
// generation.
class PageSampler {
public:
  // `key`: the stored database key the engine decodes with (0: none).
  PageSampler(CFile& file, const PageShape& shape, std::uint64_t base, std::uint64_t length, DWORD key)
      : m_file(file), m_shape(shape), m_base(base), m_key(key), m_buf(std::size_t(shape.pageSize)) {
    m_count = length > base ? (length - base) / std::uint64_t(shape.pageSize) : 0;
  }

  std::uint64_t Reads() const { return m_reads; }
  // Whether any page the score counted read as it did only once decoded.
  bool CountedDecoded() const { return m_countedDecoded; }

  // The generation's score, 0 when its pages do not show it: of pages 1 to
  // the sample, the first pages of definitions, plus the data pages whose
  // table is such a definition with as many columns as the page's first live
  // row. Read at the wrong offsets (another page size, or a first page cut
  // short) a data page names a page that is no definition, or one of another
  // table; so most data pages with a live row must agree.
  int Score() {
    int definitions = 0, named = 0, agreeing = 0;
    const std::uint64_t last = std::min<std::uint64_t>(m_count, kPageSample + 1);
    for (std::uint64_t n = 1; n < last; ++n) {
      if (!Read(n)) break;
      const BYTE* p = m_buf.data();
      const bool decoded = m_lastDecoded;
      if (p[0] == kTdefPage) {
        const int columns = DefinitionColumns();
        m_definitions.emplace(n, columns);
        if (columns > 0) {
          ++definitions;
          m_countedDecoded |= decoded;
        }
        continue;
      }
      if (p[0] != kDataPage || p[1] != 1 || GetU16(p + 2) > m_shape.pageSize) continue;
      const DWORD owner = GetU32(p + 4);
      const int rowColumns = FirstLiveRowColumns();
      if (owner < 1 || owner >= m_count || rowColumns < 0) continue;
      ++named;
      if (ColumnsOfDefinition(owner) == rowColumns) {
        ++agreeing;
        m_countedDecoded |= decoded;
      }
    }
    if (definitions < 1 || agreeing < 2 || std::int64_t(agreeing) * 5 < std::int64_t(named) * 2) return 0;
    return definitions + agreeing;
  }

private:
  // Page n (1 <= n < the page count) into the buffer; false when it cannot be
  // read whole.
  // Decoded as the engine decodes it, where it has a key (the Access 2000-2010
  // engine never decodes the pages of a shifted file).
  bool Read(std::uint64_t n) {
    m_lastDecoded = false;
    if (n == 0 || n >= m_count) return false;
    ++m_reads;
    const std::size_t size = m_buf.size();
    if (ReadBytesAt(m_file, m_base + n * std::uint64_t(size), m_buf.data(), size) != size) return false;
    if (MdbParent::KeyDecodesPages(m_key) && m_base == 0) m_lastDecoded = DecodePage(m_buf.data(), int(size), m_key, n, m_scratch);
    return true;
  }

  // The column count of the definition whose first page is in the buffer, or
  // 0 when it is none of this generation: its type, its table type, a column
  // count Access allows, real-index entries that leave room for the
  // descriptors, and descriptors of known column types as far as the page
  // holds them.
  int DefinitionColumns() const {
    const BYTE* p = m_buf.data();
    const int S = m_shape.pageSize;
    if (p[0] != kTdefPage || p[1] != 1) return 0;
    if (S == 2048 && (p[2] != 'V' || p[3] != 'C')) return 0;
    if (S == 4096 && GetU16(p + 2) > S) return 0;  // free space
    const BYTE tableType = p[m_shape.tableTypeAt];
    if (tableType != 'N' && tableType != 'S') return 0;
    const int columns = GetU16(p + m_shape.columnCountAt);
    if (columns < 1 || columns > 255) return 0;
    const DWORD realIndexes = GetU32(p + m_shape.realIndexCountAt);
    if (realIndexes > 64) return 0;
    std::int64_t pos = m_shape.headerEnd + std::int64_t(realIndexes) * m_shape.realIndexEntry;
    if (pos >= S) return 0;
    for (int i = 0; i < columns && pos + m_shape.descriptorSize <= S; ++i, pos += m_shape.descriptorSize) {
      const BYTE type = p[pos];
      if (type < 1 || type > kLastColumnType) return 0;
    }
    return columns;
  }

  // DefinitionColumns of page n (each page is read once).
  int ColumnsOfDefinition(std::uint64_t n) {
    auto found = m_definitions.find(n);
    if (found != m_definitions.end()) return found->second;
    const int columns = Read(n) ? DefinitionColumns() : 0;
    m_definitions.emplace(n, columns);
    return columns;
  }

  // The column count stored at the start of the first row of the data page in
  // the buffer that is neither deleted nor an overflow pointer; -1 when there
  // is none inside the page.
  int FirstLiveRowColumns() const {
    const BYTE* p = m_buf.data();
    const int S = m_shape.pageSize;
    const int table = m_shape.rowCountAt + 2;
    const int rows = std::min<int>(GetU16(p + m_shape.rowCountAt), (S - table) / 2);
    for (int i = 0; i < rows; ++i) {
      const WORD entry = GetU16(p + table + 2 * i);
      if (entry & kRowFlags) continue;
      const int at = entry & 0x1FFF;
      if (at < table || at + m_shape.rowColumnsSize > S) return -1;
      return m_shape.rowColumnsSize == 1 ? p[at] : GetU16(p + at);
    }
    return -1;
  }

  CFile& m_file;
  const PageShape& m_shape;
  std::uint64_t m_base;
  DWORD m_key;
  std::uint64_t m_count = 0;
  std::uint64_t m_reads = 0;
  bool m_lastDecoded = false;
  bool m_countedDecoded = false;
  std::vector<BYTE> m_buf;
  std::vector<BYTE> m_scratch;
  std::unordered_map<std::uint64_t, int> m_definitions;  // page -> DefinitionColumns
};

}  // namespace

bool HeaderSignatureIntact(CFile& file) {
  BYTE bytes[16];
  if (ReadBytesAt(file, 4, bytes, sizeof bytes) != sizeof bytes) return false;
  return std::memcmp(bytes, "Standard Jet DB", 16) == 0 || std::memcmp(bytes, "Standard ACE DB", 16) == 0;
}

bool HeaderBlockReads(CFile& file) {
  // What the block holds from offset 24 on, once decoded, in every header of
  // both generations.
  static const BYTE kBlockStart[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
  constexpr int kMatchesNeeded = 20;
  BYTE block[sizeof kBlockStart];
  if (ReadBytesAt(file, 24, block, sizeof block) != sizeof block) return false;
  MdbParent::DecodeHeaderBlock(block, int(sizeof block));
  int matches = 0;
  for (std::size_t i = 0; i < sizeof block; ++i) matches += block[i] == kBlockStart[i];
  return matches >= kMatchesNeeded;
}

PageEvidence GenerationFromPages(CFile& file, const BYTE* key) {
  PageEvidence out;
  std::uint64_t length = 0;
  try {
    length = file.GetLength();
  } catch (CException* e) {
    e->Delete();
    return out;
  }
  BYTE header[1024];
  std::memset(header, 0, sizeof header);
  ReadBytesAt(file, 0, header, sizeof header);
  // The Access 97 engine reads every page at page x 2048; the Access 2000-2010
  // engine reads a file whose header it does not take as intact after the bytes
  // its first page lacks.
  const std::uint64_t base4 = EngineReadsHeaderAsIntact(header) ? 0 : length % 4096;
  PageSampler jet3(file, kShape3, 0, length, StoredKey(key));
  PageSampler jet4(file, kShape4, base4, length, StoredKey(key));
  out.score3 = jet3.Score();
  out.score4 = jet4.Score();
  out.pagesRead = jet3.Reads() + jet4.Reads();
  auto wins = [](int score, int other) {
    return score >= kPageEvidenceMinimum && std::int64_t(score) >= std::int64_t(kPageEvidenceMargin) * other;
  };
  if (wins(out.score3, out.score4)) {
    out.generation = 3;
    out.decoded = jet3.CountedDecoded();
  } else if (wins(out.score4, out.score3)) {
    out.generation = 4;
    out.decoded = jet4.CountedDecoded();
  }
  return out;
}

HeaderFacts ReadHeaderFacts(CFile& file) {
  HeaderFacts out;
  out.signature = HeaderSignatureIntact(file);
  out.blockReads = HeaderBlockReads(file);
  BYTE start[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static const BYTE kHeaderStart[4] = {0x00, 0x01, 0x00, 0x00};
  out.startsAsHeader = ReadBytesAt(file, 0, start, sizeof start) == sizeof start &&
                       std::memcmp(start, kHeaderStart, sizeof start) == 0;
  ReadHeaderBytes(file, out.testByte, out.versionByte);
  for (int i = 0; i < 4; ++i) ReadByteAt(file, 62 + i, out.key[i]);
  return out;
}

GenerationChoice DetectGeneration(CFile& file, int versionChoice) {
  GenerationChoice out;
  if (versionChoice != 0) {
    out.generation = ChooseGeneration(versionChoice, 0xFF, 0xFF);
  } else {
    const HeaderFacts header = ReadHeaderFacts(file);
    out.versionByte = header.versionByte;
    if (header.signature && header.testByte != 0) {
      // An intact header that fails its own test: as always, the user chooses.
      out.generation = 0;
    } else {
      // The header's version byte, where its fields still count; the pages
      // read with its key, where it has one that counts.
      const int named = header.FieldsCount() ? ChooseGeneration(0, header.testByte, header.versionByte) : 0;
      out.keyFromHeader = header.FieldsCount();
      out.evidence = GenerationFromPages(file, out.keyFromHeader ? header.key : nullptr);
      const int shown = out.evidence.generation;
      if (shown == 0) {
        // The pages do not tell: the header decides, where it counts.
        out.generation = named;
        out.fromHeaderFields = !header.signature && named != 0;
        out.fromPages = !header.signature && named == 0;
      } else if (shown == named && (header.signature || out.evidence.decoded)) {
        // They agree; a damaged signature's version byte chose when its pages
        // read only with the header's key.
        out.generation = named;
        out.fromHeaderFields = !header.signature;
      } else {
        out.generation = shown;
        out.fromPages = true;
        // The version byte is overruled only where it was asked: a test byte
        // that is off leaves the header named nothing, whatever its version.
        out.headerOverruled = (header.signature || header.blockReads) && shown != named &&
                              (named != 0 || header.testByte == 0);
        out.headerGeneration = out.headerOverruled ? named : 0;
      }
    }
  }
  try {
    file.Seek(0, CFile::begin);
  } catch (CException* e) {
    e->Delete();
  }
  return out;
}

namespace {

// Whether the key stored at offset 62 turns pages of either size into data or
// definition pages as the engines decode them: at least kKeyEvidencePages of
// the first kKeySample pages at one size. A foreign file's bytes there give
// such a page about once in 16000.
constexpr std::uint64_t kKeySample = 256;
constexpr int kKeyEvidencePages = 2;
bool KeyDecodesPages(CFile& file, std::uint64_t length) {
  BYTE key[4] = {0, 0, 0, 0};
  if (ReadBytesAt(file, 62, key, sizeof key) != sizeof key || !MdbParent::KeyDecodesPages(StoredKey(key))) return false;
  std::vector<BYTE> page, scratch;
  for (const std::uint64_t size : {std::uint64_t(2048), std::uint64_t(4096)}) {
    page.resize(std::size_t(size));
    const std::uint64_t last = std::min<std::uint64_t>(length / size, kKeySample + 1);
    int pages = 0;
    for (std::uint64_t n = 1; n < last; ++n) {
      if (ReadBytesAt(file, n * size, page.data(), page.size()) != page.size()) break;
      if (!DecodePage(page.data(), int(size), StoredKey(key), n, scratch)) continue;  // stored plain
      if ((page[0] == kDataPage || page[0] == kTdefPage) && page[1] == 1 && ++pages >= kKeyEvidencePages) return true;
    }
  }
  return false;
}

}  // namespace

FileContent ExamineFileContent(CFile& file) {
  std::uint64_t length = 0;
  try {
    length = file.GetLength();
  } catch (CException* e) {
    e->Delete();
    return FileContent::kPages;
  }
  if (length == 0) return FileContent::kEmpty;
  if (HeaderSignatureIntact(file) || HeaderBlockReads(file)) return FileContent::kPages;
  constexpr std::uint64_t kStep = 2048;
  const std::uint64_t residues[2] = {0, length % kStep};
  const std::uint64_t chunks = (length + kContentChunkBytes - 1) / kContentChunkBytes;
  const std::uint64_t read = std::min(chunks, kContentChunks);
  // One byte more than a chunk: a page start at its last byte has its second byte.
  std::vector<BYTE> buf(std::size_t(kContentChunkBytes + 1));
  for (std::uint64_t i = 0; i < read; ++i) {
    // Chunks spread evenly from the first to the last; whole chunks are
    // multiples of kStep, so the residues keep their place in each.
    const std::uint64_t chunk = read < 2 ? 0 : i * (chunks - 1) / (read - 1);
    const std::uint64_t offset = chunk * kContentChunkBytes;
    const std::size_t got = ReadBytesAt(file, offset, buf.data(), buf.size());
    if (got == 0) return FileContent::kPages;  // unreadable: nothing to say about it
    for (std::uint64_t residue : residues)
      for (std::uint64_t at = residue; at + 1 < got; at += kStep)
        if (buf[std::size_t(at)] < 0x10 && buf[std::size_t(at) + 1] == 1) return FileContent::kPages;
  }
  return KeyDecodesPages(file, length) ? FileContent::kPages : FileContent::kNoPages;
}

void ReadHeaderBytes(CFile& file, BYTE& testByte, BYTE& versionByte) {
  testByte = 0xFF;
  versionByte = 0xFF;
  ReadByteAt(file, 1024, testByte);
  ReadByteAt(file, 20, versionByte);
}

MdbParent* CreateEngine(int generation) {
  if (generation == 3) return new Mdb3_Info();
  if (generation == 4) return new Mdb_Info();
  return nullptr;
}

void ReadDatabaseKey(CFile& file, MdbParent* engine) {
  if (!engine) return;
  for (int i = 0; i < 4; ++i) {
    BYTE b = 0;
    ReadByteAt(file, 62 + i, b);
    engine->m_dbKey[i] = b;
  }
}
