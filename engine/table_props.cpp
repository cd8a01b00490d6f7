// Column facts that the column descriptors do not hold: whether a column is
// required, and the result type of a calculated column. Access keeps them in
// the property block of the table's catalog row (the LvProp long value of
// MSysObjects); the descriptor holds the size, the flags and, for a calculated
// column (Access 2010 and later), the extended flags 0xC0.
//
// The catalog is read once per engine, the first time a table with a
// calculated column is loaded or the writer asks for the required flags. A
// catalog that cannot be read leaves every column not required, and the
// result type of a calculated column is then told from its stored values.
#include <cstring>

#include "engine/mdb_parent.h"
#include "engine/value_codec.h"

namespace {

WORD U16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD U32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }

CString PropertyName(const BYTE* p, std::size_t n, bool jet3, int codePage) {
  if (jet3) return DecodeText8(p, int(n), codePage);
  std::u16string s;
  for (std::size_t i = 0; i + 1 < n; i += 2) s += char16_t(p[i] | (p[i + 1] << 8));
  return CString(std::move(s));
}

}  // namespace

// Layout, all integers little-endian: "MR2\0" (Access 2000-2010) or "KKD\0"
// (Access 97), then chunks of {u32 length (with its 6-byte head), u16 kind,
// body}. Kind 0x80 is the list of property names ({u16 length, name}, UTF-16LE
// or 8-bit). Any other kind is the properties of one object: {u32 length of
// the name part, u16 length, the object's name} ("" for the table itself, else
// a column's name), then the properties, each {u16 length, u8 flags, u8 data
// type, u16 name number, u16 data length, data}.
//
// A table holds at most 255 columns and Access knows a few dozen property
// names: a block that lists more (its bytes come from the file, and a long
// value may be as long as the file) is read no further than kMaxObjects
// objects, and names past kMaxNames are not kept (their entries are passed
// over), so that what is kept stays small whatever the block's length.
bool ParsePropertyBlock(const BYTE* data, std::size_t size, bool jet3, std::vector<ObjectProperties>* out,
                        int codePage) {
  constexpr std::size_t kMaxObjects = 1024;
  constexpr std::size_t kMaxNames = 4096;
  out->clear();
  if (!data || size < 4) return false;
  if (std::memcmp(data, jet3 ? "KKD\0" : "MR2\0", 4) != 0) return false;
  std::vector<CString> names;
  std::size_t pos = 4;
  while (pos + 6 <= size && out->size() < kMaxObjects) {
    const std::size_t length = U32(data + pos);
    const WORD kind = U16(data + pos + 4);
    if (length < 6 || length > size - pos) break;
    const std::size_t end = pos + length;
    std::size_t p = pos + 6;
    if (kind == 0x80) {
      while (p + 2 <= end) {
        const std::size_t n = U16(data + p);
        p += 2;
        if (n > end - p) break;
        if (names.size() < kMaxNames) names.push_back(PropertyName(data + p, n, jet3, codePage));
        p += n;
      }
    } else if (p + 6 <= end) {
      const std::size_t namePart = U32(data + p);
      const std::size_t nameLength = U16(data + p + 4);
      if (namePart >= 6 && namePart <= end - p && nameLength <= namePart - 6) {
        ObjectProperties object;
        object.m_strName = PropertyName(data + p + 6, nameLength, jet3, codePage);
        p += namePart;
        while (p + 8 <= end) {
          const std::size_t entry = U16(data + p);
          if (entry < 8 || entry > end - p) break;
          const std::size_t number = U16(data + p + 4);
          std::size_t dataLength = U16(data + p + 6);
          if (dataLength > entry - 8) dataLength = entry - 8;
          const BYTE* value = data + p + 8;
          if (number < names.size() && dataLength >= 1) {
            DWORD v = value[0];
            if (dataLength >= 2) v |= DWORD(value[1]) << 8;
            if (dataLength >= 4) v |= (DWORD(value[2]) << 16) | (DWORD(value[3]) << 24);
            if (names[number].CompareNoCase(u"Required") == 0) object.m_bRequired = v != 0;
            if (names[number].CompareNoCase(u"ResultType") == 0) object.m_nResultType = int(value[0]);
          }
          p += entry;
        }
        out->push_back(std::move(object));
      }
    }
    pos = end;
  }
  return true;
}

void MdbParent::ReadCatalogProperties() {
  if (m_bCatalogPropsRead || m_bReadingCatalogProps) return;
  // What the read changes of the engine, put back however it ends (Stop, no
  // memory left, a failure of the file): the caller's walk, which may be in
  // progress (a listing loads a definition between two of its pages) and goes
  // on from its own page afterwards; the index records and their switch; the
  // loaded column list, which is the catalog's then. The read counts as done
  // only once it has gone through the whole catalog: one cut short is made
  // again next time, so no later Save goes without the required columns.
  class ReadState {
  public:
    explicit ReadState(MdbParent& e)
        : m_e(e),
          m_walkTable(e.m_nCurTable),
          m_walkPage(e.m_nCurPage),
          m_walkRows(e.m_nPageRows),
          m_loadIndexes(e.m_bLoadIndexes),
          m_indexes(e.m_vecIndexes.size()) {
      m_e.m_bReadingCatalogProps = true;
      m_e.m_bLoadIndexes = 0;
    }
    ~ReadState() {
      m_e.ClearColumnList();
      if (m_e.m_vecIndexes.size() > m_indexes) m_e.m_vecIndexes.resize(m_indexes);
      m_e.m_bLoadIndexes = m_loadIndexes;
      m_e.m_nCurTable = m_walkTable;
      m_e.m_nCurPage = m_walkPage;
      m_e.m_nPageRows = m_walkRows;
      m_e.m_bReadingCatalogProps = false;
      m_e.m_bCatalogPropsRead = m_whole;
    }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    // The walk went through the whole catalog.
    void Whole() { m_whole = true; }

  private:
    MdbParent& m_e;
    const std::int64_t m_walkTable;
    const int m_walkPage;
    const WORD m_walkRows;
    const BYTE m_loadIndexes;
    const std::size_t m_indexes;
    bool m_whole = false;
  } state(*this);
  const bool jet3 = m_nGeneration == 3;
  const int codePage = jet3 ? TextCodePage() : 1252;
  // Many catalog rows may name one long block (their bytes come from the
  // file): what is kept of all of them together stays bounded. A real
  // catalog keeps far fewer (at most 255 columns of each table).
  constexpr std::size_t kMaxKept = std::size_t(1) << 18;
  std::size_t kept = 0;
  if (ReadTableDef(2)) {
    int idCol = -1, typeCol = -1, propCol = -1;
    const int listed = ColumnListSize();
    for (int i = 0; i < listed; ++i) {
      const CString name = GetColumnName(i);
      if (name == u"Id" && ColumnType(i) == 4) idCol = i;
      if (name == u"Type" && ColumnType(i) == 3) typeCol = i;
      if (name == u"LvProp" && ColumnType(i) == 11) propCol = i;
    }
    const int slotCount = LoadedColumnCount();
    if (idCol >= 0 && typeCol >= 0 && propCol >= 0 && idCol < slotCount && typeCol < slotCount &&
        propCol < slotCount) {
      for (std::int64_t n = 1; n <= std::int64_t(m_nPageCount) + 1 && SeekDataPage(2, n); ++n) {
        const int page = m_nCurPage;
        for (int r = 0; r < int(m_nPageRows); ++r) {
          if (IsMovedRowCopy(r)) continue;
          FieldSlot* slots = CrackRowAt(r);
          if (!slots) continue;
          // The row goes back however its reading ends (no memory left for a block).
          struct RowBack {
            MdbParent& e;
            FieldSlot* slots;
            ~RowBack() { e.FreeSlots(slots); }
          } back{*this, slots};
          const FieldSlot& id = slots[idCol];
          const FieldSlot& type = slots[typeCol];
          FieldSlot& prop = slots[propCol];
          if (!slots[0].m_bDeleted && id.m_pData && !id.m_bNull && id.m_nLength == 4 && type.m_pData &&
              !type.m_bNull && type.m_nLength == 2 && U16(type.m_pData) == 1 && prop.m_pData && !prop.m_bNull &&
              prop.m_nLength > 0) {
            const int table = int(U32(id.m_pData) & 0x00FFFFFF);
            // Only a page of the file can be a table's definition.
            if (table < 1 || std::uint64_t(table) >= m_nPageCount || kept >= kMaxKept) continue;
            LoadLongBinary(propCol, slots, slots[0].m_nPage > 0 ? slots[0].m_nPage : page);
            std::vector<ObjectProperties> objects;
            if (prop.m_pData && prop.m_nOffset >= 0 && prop.m_nOffset < prop.m_nLength &&
                ParsePropertyBlock(prop.m_pData + prop.m_nOffset, std::size_t(prop.m_nLength - prop.m_nOffset), jet3,
                                   &objects, codePage)) {
              auto& columns = m_mapTableProps[table];
              for (const ObjectProperties& o : objects) {
                // A column of neither fact is read as one the block does not name.
                if (o.m_strName.IsEmpty() || (!o.m_bRequired && o.m_nResultType < 0)) continue;
                CString key = SanitizeName(o.m_strName);
                key.Trim();
                columns[key.MakeLower().str()] = o;
                ++kept;
              }
            }
          }
        }
      }
    }
  }
  // A walk that Stop cut short is read again next time.
  if (!StopRequested()) state.Whole();
}

bool MdbParent::LoadTableDef(int tdefPage) {
  const std::size_t indexes = m_vecIndexes.size();
  bool ok = ReadTableDef(tdefPage);
  bool calculated = false;
  for (std::size_t i = 0; m_nGeneration == 4 && i < m_vecJet4Columns.size(); ++i)
    calculated = calculated || (m_vecJet4Columns[i].m_desc.m_reserved16 & 0xC0) == 0xC0;
  if (ok && calculated && !m_bCatalogPropsRead && !m_bReadingCatalogProps) {
    ReadCatalogProperties();
    m_vecIndexes.resize(indexes);  // the second load reads them again
    ok = ReadTableDef(tdefPage);
  }
  NoteColumnTraits(tdefPage);
  return ok;
}

void MdbParent::NoteColumnTraits(int tdefPage) {
  const int listed = ColumnListSize();
  m_vecColumnTraits.assign(std::size_t(listed), ColumnTraits());
  const auto table = m_mapTableProps.find(tdefPage);
  for (int i = 0; i < listed; ++i) {
    ColumnTraits& f = m_vecColumnTraits[std::size_t(i)];
    f.valueType = ColumnType(i);
    if (table != m_mapTableProps.end()) {
      // The blocks name a column as the file does (its name here may be made up).
      const CString fileName = LoadedColumnFileName(i);
      CString key = fileName.IsEmpty() ? GetColumnName(i) : SanitizeName(fileName);
      key.Trim();
      const auto col = table->second.find(key.MakeLower().str());
      if (col != table->second.end()) {
        f.required = col->second.m_bRequired;
        f.resultType = col->second.m_nResultType;
      }
    }
    if (m_nGeneration == 4 && (m_vecJet4Columns[std::size_t(i)].m_desc.m_reserved16 & 0xC0) == 0xC0) {
      f.calculated = true;
      // The result type of the properties where they give one this program
      // decodes; else the descriptor's type, which Access sets to a type that
      // holds the result (Text of length 0 for a Memo result).
      static const BYTE kResults[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16};
      bool known = false;
      for (BYTE t : kResults) known = known || f.resultType == t;
      if (known) f.valueType = BYTE(f.resultType);
      else if (f.valueType == 10 && m_vecJet4Columns[std::size_t(i)].m_desc.m_nLength == 0) f.valueType = 12;
    }
  }
}

bool MdbParent::ColumnRequired(int column) const {
  return column >= 0 && std::size_t(column) < m_vecColumnTraits.size() && m_vecColumnTraits[std::size_t(column)].required;
}

bool MdbParent::ColumnCalculated(int column) const {
  return column >= 0 && std::size_t(column) < m_vecColumnTraits.size() &&
         m_vecColumnTraits[std::size_t(column)].calculated;
}
