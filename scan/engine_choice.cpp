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
  PageSampler(CFile& file, const PageShape& shape, std::uint64_t base, std::uint64_t length)
      : m_file(file), m_shape(shape), m_base(base), m_buf(std::size_t(shape.pageSize)) {
    m_count = length > base ? (length - base) / std::uint64_t(shape.pageSize) : 0;
  }

  std::uint64_t Reads() const { return m_reads; }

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
      if (p[0] == kTdefPage) {
        const int columns = DefinitionColumns();
        m_definitions.emplace(n, columns);
        if (columns > 0) ++definitions;
        continue;
      }
      if (p[0] != kDataPage || p[1] != 1 || GetU16(p + 2) > m_shape.pageSize) continue;
      const DWORD owner = GetU32(p + 4);
      const int rowColumns = FirstLiveRowColumns();
      if (owner < 1 || owner >= m_count || rowColumns < 0) continue;
      ++named;
      if (ColumnsOfDefinition(owner) == rowColumns) ++agreeing;
    }
    if (definitions < 1 || agreeing < 2 || std::int64_t(agreeing) * 5 < std::int64_t(named) * 2) return 0;
    return definitions + agreeing;
  }

private:
  // Page n (1 <= n < the page count) into the buffer; false when it cannot be
  // read whole.
  bool Read(std::uint64_t n) {
    if (n == 0 || n >= m_count) return false;
    ++m_reads;
    const std::size_t size = m_buf.size();
    return ReadBytesAt(m_file, m_base + n * std::uint64_t(size), m_buf.data(), size) == size;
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
  std::uint64_t m_count = 0;
  std::uint64_t m_reads = 0;
  std::vector<BYTE> m_buf;
  std::unordered_map<std::uint64_t, int> m_definitions;  // page -> DefinitionColumns
};

}  // namespace

bool HeaderSignatureIntact(CFile& file) {
  BYTE bytes[16];
  if (ReadBytesAt(file, 4, bytes, sizeof bytes) != sizeof bytes) return false;
  return std::memcmp(bytes, "Standard Jet DB", 16) == 0 || std::memcmp(bytes, "Standard ACE DB", 16) == 0;
}

PageEvidence GenerationFromPages(CFile& file) {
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
  PageSampler jet3(file, kShape3, 0, length);
  PageSampler jet4(file, kShape4, base4, length);
  out.score3 = jet3.Score();
  out.score4 = jet4.Score();
  out.pagesRead = jet3.Reads() + jet4.Reads();
  auto wins = [](int score, int other) {
    return score >= kPageEvidenceMinimum && std::int64_t(score) >= std::int64_t(kPageEvidenceMargin) * other;
  };
  if (wins(out.score3, out.score4)) out.generation = 3;
  else if (wins(out.score4, out.score3)) out.generation = 4;
  return out;
}

GenerationChoice DetectGeneration(CFile& file, int versionChoice) {
  GenerationChoice out;
  if (versionChoice == 0 && !HeaderSignatureIntact(file)) {
    out.fromPages = true;
    out.evidence = GenerationFromPages(file);
    out.generation = out.evidence.generation;
    // Pages that show nothing before they are decoded: the header page, when
    // it still starts as one, keeps the fields that choose (a zeroed page
    // does not).
    BYTE start[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static const BYTE kHeaderStart[4] = {0x00, 0x01, 0x00, 0x00};
    if (out.generation == 0 && ReadBytesAt(file, 0, start, sizeof start) == sizeof start &&
        std::memcmp(start, kHeaderStart, sizeof start) == 0) {
      BYTE testByte = 0xFF, versionByte = 0xFF;
      ReadHeaderBytes(file, testByte, versionByte);
      out.generation = ChooseGeneration(0, testByte, versionByte);
      out.fromHeaderFields = out.generation != 0;
      out.fromPages = !out.fromHeaderFields;
    }
  } else {
    BYTE testByte = 0xFF, versionByte = 0xFF;
    ReadHeaderBytes(file, testByte, versionByte);
    out.generation = ChooseGeneration(versionChoice, testByte, versionByte);
  }
  try {
    file.Seek(0, CFile::begin);
  } catch (CException* e) {
    e->Delete();
  }
  return out;
}

FileContent ExamineFileContent(CFile& file) {
  std::uint64_t length = 0;
  try {
    length = file.GetLength();
  } catch (CException* e) {
    e->Delete();
    return FileContent::kPages;
  }
  if (length == 0) return FileContent::kEmpty;
  if (HeaderSignatureIntact(file)) return FileContent::kPages;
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
  return FileContent::kNoPages;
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
