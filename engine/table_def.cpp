// Table definitions: the chain of definition pages, the column list, the index
// records and the built-in catalog layouts.
//
// A definition is assembled from its first page and its continuation pages into
// one zero-filled buffer of L bytes, then parsed from that buffer. Every field is
// tested against L before it is read; the chain walk remembers the next-page
// values it has seen, so a chain that loops ends, and every page it reads must
// lie inside the file, so the walk is bounded by the page count; it also ends
// after kMaxContinuationPages pages, far more than the largest definition the
// format allows (255 columns and their names, 32 indexes: some 50 KB). Without
// that bound a damaged file whose definition pages all chain into one long
// chain makes every load read the whole file, and the table listing, which
// loads up to thousands of definitions, read it thousands of times. Damaged
// names never fail a load: they are replaced by "Column_<position>", as are
// names beyond ASCII (whose text the column keeps as the name the file gives it).
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/mdb_parent.h"

namespace {

WORD GetU16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD GetU32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }
std::int32_t GetS32(const BYTE* p) { return std::int32_t(GetU32(p)); }

// Byte layout of a table definition of one generation.
struct TdefLayout {
  int headerEnd;       // first byte after the header copy (43 / 63)
  int skipEntry;       // bytes per skipped entry before the descriptors
  int descSize;        // column descriptor
  int nameLenSize;     // name length field
  int columnCountAt;
  int indexCountAt;
  int realIndexCountAt;
  int realBlockTail;   // bytes of a real-index block after its column entries
  int logicalSize;     // logical-index entry
  int logicalTypeAt;
  int logicalRealAt;
};
constexpr TdefLayout kJet3 = {43, 8, 18, 1, 25, 27, 31, 9, 20, 19, 4};
constexpr TdefLayout kJet4 = {63, 12, 25, 2, 45, 47, 51, 18, 28, 23, 8};

constexpr DWORD kRealIndexMarker = 1923;

// Continuation pages read for one definition at most (1 MB of Jet 4 pages).
constexpr std::int64_t kMaxContinuationPages = 256;

// The table type in the header of a definition's first page.
constexpr BYTE kUserTableType = 0x4E;    // 'N'
constexpr BYTE kSystemTableType = 0x53;  // 'S'

// True when [pos, pos + n) lies inside a buffer of len bytes.
bool Inside(std::int64_t pos, std::int64_t n, std::int64_t len) { return pos >= 0 && n >= 0 && pos + n <= len; }

// UTF-16LE text of n bytes (an odd last byte completed with a zero byte), up to
// the first NUL character.
CString Utf16UpToNul(const BYTE* p, std::int64_t n) {
  std::u16string s;
  for (std::int64_t i = 0; i < n; i += 2) {
    char16_t c = char16_t(p[i] | ((i + 1 < n ? p[i + 1] : 0) << 8));
    if (c == 0) break;
    s += c;
  }
  return CString(std::move(s));
}

// 8-bit text up to the first NUL byte, each byte becoming the character of the
// same code (a byte of 128 or more then fails the ASCII test of the cleaner).
CString Latin1UpToNul(const BYTE* p, std::int64_t n) {
  std::int64_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return CString::FromLatin1(p, std::size_t(len));
}

CString MadeUpName(int position) {
  CString s;
  s.Format(u"Column_%d", position);
  return s;
}

}  // namespace

// ---- column list access for both generations ----

int MdbParent::ColumnListSize() const {
  return m_nGeneration == 3 ? int(m_vecJet3Columns.size()) : int(m_vecJet4Columns.size());
}

MdbParent::ColumnFacts MdbParent::GetColumnFacts(int column) const {
  ColumnFacts f;
  if (column < 0 || column >= ColumnListSize()) return f;
  if (m_nGeneration == 3) {
    const Jet3ColumnDescriptor& d = m_vecJet3Columns[std::size_t(column)].m_desc;
    f = {d.m_nType, d.m_nColumnNumber, d.m_nVarColumnNumber, d.m_nFlags, d.m_nFixedOffset, d.m_nLength};
  } else {
    const Jet4ColumnDescriptor& d = m_vecJet4Columns[std::size_t(column)].m_desc;
    f = {d.m_nType, d.m_nColumnNumber, d.m_nVarColumnNumber, d.m_nFlags, d.m_nFixedOffset, d.m_nLength};
  }
  return f;
}

void MdbParent::ClearColumnList() {
  m_vecColumnTraits.clear();
  if (m_nGeneration == 3)
    m_vecJet3Columns.clear();
  else
    m_vecJet4Columns.clear();
}

void MdbParent::AppendColumn(const BYTE* descriptor, const CString& name, WORD nameLength, const CString& fileName) {
  if (m_nGeneration == 3) {
    Jet3ColumnRecord r;
    if (descriptor) std::memcpy(&r.m_desc, descriptor, sizeof r.m_desc);
    r.m_name.m_nNameLength = nameLength;
    r.m_name.m_strName = name;
    r.m_name.m_strFileName = fileName;
    m_vecJet3Columns.push_back(std::move(r));
  } else {
    Jet4ColumnRecord r;
    if (descriptor) std::memcpy(&r.m_desc, descriptor, sizeof r.m_desc);
    r.m_name.m_nNameLength = nameLength;
    r.m_name.m_strName = name;
    r.m_name.m_strFileName = fileName;
    m_vecJet4Columns.push_back(std::move(r));
  }
}

// ---- names ----

CString MdbParent::SanitizeName(CString name) {
  std::u16string out;
  out.reserve(name.str().size());
  for (char16_t c : name.str()) {
    if (c >= 0x01 && c <= 0x1F) continue;
    if (c == u'.' || c == u'!' || c == u'[' || c == u']' || c == u'`') continue;
    out += c;
  }
  return CString(std::move(out));
}

CString MdbParent::AsciiNameOrEmpty(CString name, int n) {
  int limit = n < name.GetLength() ? n : name.GetLength();
  for (int i = 0; i < limit; ++i)
    if (name.GetAt(i) >= 128) return CString();
  return name;
}

CString MdbParent::GetColumnName(int column) {
  if (column < 0 || column >= ColumnListSize()) return CString();
  return m_nGeneration == 3 ? m_vecJet3Columns[std::size_t(column)].m_name.m_strName
                            : m_vecJet4Columns[std::size_t(column)].m_name.m_strName;
}

// ---- loading a definition ----

bool MdbParent::ReadTableDef(int tdefPage) {
  const TdefLayout& lay = m_nGeneration == 3 ? kJet3 : kJet4;
  const std::int64_t S = m_nPageSize;
  const int D = lay.descSize;
  const int H = lay.nameLenSize;

  ClearColumnList();
  if (tdefPage < 0 || std::uint64_t(tdefPage) > m_nPageCount) return false;
  if (!ReadPage(tdefPage)) return false;

  // Walks the continuation chain that starts at the next-page value of the page
  // in the page buffer; calls visit() for every page it counts, at most limit.
  // A page is counted when it can be read and its own next-page value has not
  // been seen before in this walk; the values seen are all pages inside the
  // file, so the walk ends after at most page count + 1 pages.
  auto walkChain = [&](std::int64_t limit, auto&& visit) -> std::int64_t {
    std::set<DWORD> seen;
    DWORD next = GetU32(m_pPageBuf + 4);
    std::int64_t counted = 0;
    while (next != 0 && counted < limit) {
      if (next > DWORD(INT32_MAX) || !ReadPage(int(next))) break;
      DWORD after = GetU32(m_pPageBuf + 4);
      if (!seen.insert(after).second) break;
      visit(counted);
      ++counted;
      next = after;
    }
    return counted;
  };

  const std::int64_t k = walkChain(kMaxContinuationPages, [](std::int64_t) {});
  const std::int64_t L = S + k * (S - 8);
  // Freed on every way out, an exception (no memory left for a name or a
  // column) among them.
  const std::unique_ptr<BYTE, decltype(&std::free)> owned(static_cast<BYTE*>(MdbAllocZeroed(std::size_t(L))),
                                                          &std::free);
  BYTE* const def = owned.get();
  if (!def) return false;

  if (!ReadPage(tdefPage)) {
    return false;
  }
  std::memcpy(def, m_pPageBuf, std::size_t(S));
  walkChain(k, [&](std::int64_t i) { std::memcpy(def + S + i * (S - 8), m_pPageBuf + 8, std::size_t(S - 8)); });

  if (m_nGeneration == 3)
    std::memcpy(m_jet3Header.m_bytes, def + 8, sizeof m_jet3Header.m_bytes);
  else
    std::memcpy(m_jet4Header.m_bytes, def + 8, sizeof m_jet4Header.m_bytes);

  const int C = GetU16(def + lay.columnCountAt);
  const std::int32_t N = GetS32(def + lay.indexCountAt);
  const std::int32_t R = GetS32(def + lay.realIndexCountAt);
  // The first descriptor's position, with the wrap-around of 32-bit arithmetic:
  // whatever R holds, a position outside 1..S refuses the definition.
  std::int64_t P = std::int32_t(std::uint32_t(lay.headerEnd) + std::uint32_t(R) * std::uint32_t(lay.skipEntry));
  if (C == 0 || P > S || P <= 0) {
    return false;
  }

  const std::int64_t fileLength = std::int64_t(m_nFileLength);
  std::int64_t NB = 0;  // bytes of the name entries passed so far
  std::int64_t E = P;   // end of the last name entry
  for (int i = 1; i <= C; ++i) {
    if (!Inside(P, D, L)) {
      // The descriptors run past the end of the definition: this column and all
      // later ones get zero descriptors and made-up names.
      for (int j = i; j <= C; ++j) {
        CString name = MadeUpName(j);
        AppendColumn(nullptr, name, WORD(name.GetLength()));
      }
      break;
    }
    const BYTE* desc = def + P;
    P += D;
    const std::int64_t A = P;
    if (A > fileLength || std::int64_t(C - i) * D + NB >= fileLength) {
      return false;
    }
    const std::int64_t Q = A + std::int64_t(C - i) * D + NB;

    std::int64_t n = 0;
    bool usable = false;
    if (Inside(Q, H, L)) {
      n = H == 1 ? def[Q] : GetU16(def + Q);
      bool lengthOk = m_nGeneration == 3 ? n >= 1 : (n >= 1 && n <= 510);
      usable = lengthOk && Inside(Q + H, n, L);
    }
    CString name, fileName;
    if (usable) {
      const BYTE* text = def + Q + H;
      name = m_nGeneration == 3 ? Latin1UpToNul(text, n) : Utf16UpToNul(text, n);
      // The name as the file holds it is kept beside the one the program
      // gives the column (made up for a name beyond ASCII); Access 97 text
      // beyond ASCII is in the file's code page.
      fileName = name;
      if (m_nGeneration == 3 && AsciiNameOrEmpty(name, name.GetLength()).IsEmpty())
        fileName = DecodeText8(text, int(n), TextCodePage());
      name = SanitizeName(name);
      name = AsciiNameOrEmpty(name, int(n));
      name.Trim();
    }
    WORD nameLength = WORD(n);
    if (name.IsEmpty()) {
      name = MadeUpName(i);
      nameLength = WORD(name.GetLength());
    }
    NB += H + n;
    E = Q + H + n;
    AppendColumn(desc, name, nameLength, fileName);
    P = A;
  }

  if (m_bLoadIndexes && (m_nGeneration != 3 || E < L)) ReadIndexSection(def, L, E, N, R, tdefPage);

  if (C < 255) SortColumns();
  m_nPageRows = WORD(m_nGeneration == 3 ? m_jet3Header.RowCount() : m_jet4Header.RowCount());
  return true;
}

// A definition longer than a page goes on in continuation pages of the same
// page type; their first bytes after the 8-byte page header are the middle of
// the definition, not a table header. A page counts as a continuation when a
// chain reaches it and its header does not read as a definition's start (the
// table type of a user or system table and at least one column): a damaged
// next-page value that names the first page of another table must not hide
// that table.
std::vector<int> MdbParent::FindContinuationPages(const int* tdefPages, int count) {
  std::vector<int> out;
  if (!tdefPages || count <= 0) return out;
  const std::unordered_set<int> listed(tdefPages, tdefPages + count);
  std::unordered_set<std::int64_t> followed;  // pages whose next-page value was read
  std::unordered_set<int> reached;            // listed pages some chain names
  for (int i = 0; i < count && !StopRequested(); ++i) {
    std::int64_t page = tdefPages[i];
    // A chain ends where it meets a page followed before, from this start or
    // an earlier one: each page's next-page value is read once.
    for (std::int64_t steps = 0; steps <= kMaxContinuationPages && followed.insert(page).second; ++steps) {
      if (page < 0 || page > INT32_MAX || !ReadPage(int(page))) break;
      const DWORD next = GetU32(m_pPageBuf + 4);
      if (next == 0 || next > DWORD(INT32_MAX) || std::uint64_t(next) >= m_nPageCount) break;
      if (listed.count(int(next))) reached.insert(int(next));
      page = next;
    }
  }
  const bool jet3 = m_nGeneration == 3;
  const int tableTypeAt = jet3 ? 20 : 40;
  const TdefLayout& lay = jet3 ? kJet3 : kJet4;
  for (int i = 0; i < count; ++i) {
    const int page = tdefPages[i];
    if (!reached.count(page) || !ReadPage(page)) continue;
    const BYTE tableType = m_pPageBuf[tableTypeAt];
    const bool startsDefinition =
        (tableType == kUserTableType || tableType == kSystemTableType) && GetU16(m_pPageBuf + lay.columnCountAt) > 0;
    if (!startsDefinition) out.push_back(page);
  }
  return out;
}

// Reads the real-index blocks, logical-index entries and index names that
// follow the column names, and appends one IndexInfo per named index. Each
// step ends as soon as its next field would leave the definition.
//
// A table holds R real indexes (the stored ones, with their columns and
// flags) and N logical ones (what Access names an index); several logical
// entries can share one real index: the hidden foreign-key entry of a
// relationship shares the referenced table's key. So R blocks are read, then
// N entries and N names; name j belongs to entry j, which names its real
// index by number, whatever order the entries are stored in.
void MdbParent::ReadIndexSection(const BYTE* def, std::int64_t L, std::int64_t P, int N, int R, int tdefPage) {
  const TdefLayout& lay = m_nGeneration == 3 ? kJet3 : kJet4;
  const bool jet3 = m_nGeneration == 3;
  m_vecRealIndexes.clear();
  m_vecRealIndexFlags.clear();
  m_vecLogicalIdx3.clear();
  m_vecLogicalIdx4.clear();
  m_vecIndexNames.clear();

  // Real-index blocks.
  for (int b = 0; b < R; ++b) {
    if (!jet3) {
      if (!Inside(P, 4, L) || GetU32(def + P) != kRealIndexMarker) break;
      P += 4;
    }
    IndexColumnList list;
    bool complete = true;
    for (int e = 0; e < 10; ++e) {
      if (!Inside(P, 3, L)) {
        complete = false;
        break;
      }
      list.m_entries[e].m_nColumn = GetU16(def + P);
      list.m_entries[e].m_nOrder = def[P + 2];
      P += 3;
    }
    if (!complete) break;
    // The index's flags (bit 0: unique) sit 8 bytes (Jet 3) or 12 bytes
    // (Jet 4) behind the column entries.
    const std::int64_t flagsAt = P + (jet3 ? 8 : 12);
    m_vecRealIndexFlags.push_back(Inside(flagsAt, 1, L) ? def[flagsAt] : 0);
    P += lay.realBlockTail;
    m_vecRealIndexes.push_back(list);
  }

  // Logical-index entries.
  for (int j = 0; j < N; ++j) {
    if (!Inside(P, lay.logicalSize, L)) break;
    if (jet3) {
      std::array<BYTE, 20> a;
      std::memcpy(a.data(), def + P, a.size());
      m_vecLogicalIdx3.push_back(a);
    } else {
      std::array<BYTE, 28> a;
      std::memcpy(a.data(), def + P, a.size());
      m_vecLogicalIdx4.push_back(a);
    }
    P += lay.logicalSize;
  }

  // Index names, one per entry in entry order (an empty one stays in its
  // place, so that the names after it keep their entries).
  for (int j = 0; j < N; ++j) {
    if (jet3) {
      if (!Inside(P, 1, L)) break;
      std::int64_t n = def[P];
      P += 1;
      if (!Inside(P, n, L)) break;
      CString text = n ? CString::FromCodePage1252(def + P, std::size_t(n)) : CString();
      P += n;
      m_vecIndexNames.push_back(text);
    } else {
      if (!Inside(P, 2, L)) break;
      std::int64_t n = std::int16_t(GetU16(def + P));
      if (n <= 0 || n >= 512) break;
      P += 2;
      if (!Inside(P, n, L)) break;
      CString text = Utf16UpToNul(def + P, n);
      P += n;
      text.Trim();
      m_vecIndexNames.push_back(text);
    }
  }

  // Index records. Their columns are found by column number through a table
  // of the first column with each number, made once: a damaged definition can
  // hold tens of thousands of columns and of index entries, and a search of
  // the column list per entry would make one load take minutes.
  std::unordered_map<WORD, int> firstWithNumber;
  if (!m_vecRealIndexes.empty()) {
    const int columnCount = ColumnListSize();
    firstWithNumber.reserve(std::size_t(columnCount));
    for (int i = 0; i < columnCount; ++i) firstWithNumber.emplace(GetColumnFacts(i).number, i);
  }
  const std::size_t logicalCount = jet3 ? m_vecLogicalIdx3.size() : m_vecLogicalIdx4.size();
  const std::size_t count = logicalCount < m_vecIndexNames.size() ? logicalCount : m_vecIndexNames.size();
  for (std::size_t j = 0; j < count; ++j) {
    const BYTE* entry = jet3 ? m_vecLogicalIdx3[j].data() : m_vecLogicalIdx4[j].data();
    const BYTE b = entry[lay.logicalTypeAt];
    const std::int32_t r = GetS32(entry + lay.logicalRealAt);
    // An entry naming a real index beyond every entry of the table is damaged.
    if (r < 0 || std::size_t(r) >= logicalCount) continue;
    IndexInfo info;
    info.m_strName = m_vecIndexNames[j];
    if (b & 0x01) {
      info.m_bPrimary = 1;
      info.m_bUnique = 1;
    }
    if (b & 0x02) info.m_bForeignKey = 1;
    if (std::size_t(r) < m_vecRealIndexes.size()) {
      // An index names its columns by their column numbers; the list is in
      // stored order here, which need not be column-number order (Jet 4 system
      // tables store their columns by name). Each column has its order: the
      // order byte is 0 for a descending column and 1 for an ascending one
      // (ascending, Access's default, is taken for any other value).
      CString columns;
      for (const IndexColumnEntry& ce : m_vecRealIndexes[std::size_t(r)].m_entries) {
        if (ce.m_nColumn == 0xFFFF) break;
        const auto found = firstWithNumber.find(ce.m_nColumn);
        if (found == firstWithNumber.end()) continue;
        const int c = found->second;
        const bool descending = ce.m_nOrder == 0;
        info.m_vecColumns.push_back(IndexColumn{ce.m_nColumn, descending});
        columns += GetColumnName(c);
        columns += descending ? u" DESC " : u" ";
        columns += u", ";
      }
      if (m_vecRealIndexFlags[std::size_t(r)] & 0x01) info.m_bUnique = 1;
      info.m_strColumns = columns.GetLength() >= 2 ? columns.Left(columns.GetLength() - 2) : CString();
      info.m_nTablePage = tdefPage;
    }
    if (!info.m_strName.IsEmpty()) m_vecIndexes.push_back(info);
  }
}

void MdbParent::SortColumns() {
  auto sortBy = [](auto& list, auto key) {
    const std::size_t c = list.size();
    for (std::size_t i = 0; i + 1 < c; ++i) {
      std::size_t best = i;
      for (std::size_t j = i + 1; j < c; ++j)
        if (key(list[j]) < key(list[best])) best = j;
      if (best != i) std::swap(list[i], list[best]);
    }
  };
  if (m_nGeneration == 3)
    sortBy(m_vecJet3Columns, [](const Jet3ColumnRecord& r) { return r.m_desc.m_nColumnNumber; });
  else
    sortBy(m_vecJet4Columns, [](const Jet4ColumnRecord& r) { return r.m_desc.m_nRowColumnNumber; });
}

// ---- the built-in catalog layout ----

int MdbParent::SetCatalogColumns() {
  static const ColumnLayout kRows[8] = {
      {u"Id", 4, 0, 0, 0x13, 0, 4},          {u"ParentId", 4, 1, 0, 0x13, 4, 4},
      {u"Name", 10, 2, 0, 0x12, 0, 255},     {u"Type", 3, 3, 0, 0x13, 8, 2},
      {u"DateCreate", 8, 4, 0, 0x13, 10, 8}, {u"DateUpdate", 8, 5, 0, 0x13, 18, 8},
      {u"Owner", 9, 6, 1, 0x32, 0, 255},     {u"Flags", 4, 7, 0, 0x13, 26, 4},
  };
  const int count = m_nGeneration == 3 ? 8 : 4;
  ClearColumnList();
  for (int i = 0; i < count; ++i) {
    const WORD nameLength = WORD(u16len(kRows[i].name));
    if (m_nGeneration == 3)
      m_vecJet3Columns.push_back(MakeColumnRecord<Jet3ColumnRecord>(kRows[i], nameLength));
    else
      m_vecJet4Columns.push_back(MakeColumnRecord<Jet4ColumnRecord>(kRows[i], nameLength));
  }
  if (m_nGeneration == 3)
    m_jet3Header.SetColumnCount(WORD(count));
  else
    m_jet4Header.SetColumnCount(WORD(count));
  return 1;
}

// ---- column lookups ----

int MdbParent::FindColumnIndex(int tdefPage, CString name) {
  if (!LoadTableDef(tdefPage)) return -1;
  const int n = ColumnListSize();
  for (int i = 0; i < n; ++i)
    if (GetColumnName(i) == name) return i;
  return -1;
}

int MdbParent::FindNameColumn(int tdefPage) { return FindColumnIndex(tdefPage, u"Name"); }
int MdbParent::FindIdColumn(int tdefPage) { return FindColumnIndex(tdefPage, u"Id"); }
int MdbParent::FindFlagsColumn(int tdefPage) { return FindColumnIndex(tdefPage, u"Flags"); }
int MdbParent::FindTypeColumn(int tdefPage) { return FindColumnIndex(tdefPage, u"Type"); }
