// The engine operations of the output side: the table DDL text, the "R" path,
// the CSV/TSV text export, and the entry of the database writer (which lives
// in output/ and is registered through SetDatabaseWriter).
//
// Names read from the damaged file reach SQL text only through QuoteSqlName,
// and a file name only through ExportFileName, so no stored name can change a
// statement or make the export write outside its folder.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/mdb_parent.h"

namespace {
std::atomic<MdbParent::DatabaseWriter> g_databaseWriter{nullptr};
}  // namespace

void MdbParent::SetDatabaseWriter(DatabaseWriter writer) { g_databaseWriter.store(writer); }
MdbParent::DatabaseWriter MdbParent::GetDatabaseWriter() { return g_databaseWriter.load(); }

bool MdbParent::WriteDatabase(SaveJob job) {
  DatabaseWriter writer = g_databaseWriter.load();
  return writer ? writer(*this, std::move(job)) : false;
}

// ---- names and paths ----

CString MdbParent::QuoteSqlName(const CString& name) {
  CString q = name;
  q.Replace(u"]", u"]]");
  return u"[" + q + u"]";
}

// A NUL would end the name early in the database's statement text (and the
// table with it): it goes with the other characters a field name cannot hold.
CString MdbParent::FieldNameFor(const CString& storedName) {
  CString name = SanitizeName(storedName);
  name.Remove(u'\0');
  return name.Left(64);
}

CString MdbParent::LoadedColumnName(int column) const {
  if (column < 0) return CString();
  if (m_nGeneration == 3)
    return std::size_t(column) < m_vecJet3Columns.size() ? m_vecJet3Columns[std::size_t(column)].m_name.m_strName
                                                         : CString();
  return std::size_t(column) < m_vecJet4Columns.size() ? m_vecJet4Columns[std::size_t(column)].m_name.m_strName
                                                       : CString();
}

void MdbParent::SetLoadedColumnName(int column, const CString& name) {
  if (column < 0) return;
  if (m_nGeneration == 3) {
    if (std::size_t(column) < m_vecJet3Columns.size()) m_vecJet3Columns[std::size_t(column)].m_name.m_strName = name;
  } else if (std::size_t(column) < m_vecJet4Columns.size()) {
    m_vecJet4Columns[std::size_t(column)].m_name.m_strName = name;
  }
}

CString MdbParent::LoadedColumnFileName(int column) const {
  if (column < 0 || column >= ColumnListSize()) return CString();
  return m_nGeneration == 3 ? m_vecJet3Columns[std::size_t(column)].m_name.m_strFileName
                            : m_vecJet4Columns[std::size_t(column)].m_name.m_strFileName;
}

BYTE MdbParent::LoadedColumnType(int column) const {
  if (column < 0) return 0;
  // A calculated column's values are those of its result type.
  if (ColumnCalculated(column) && m_vecColumnTraits.size() == std::size_t(ColumnListSize()))
    return m_vecColumnTraits[std::size_t(column)].valueType;
  if (m_nGeneration == 3)
    return std::size_t(column) < m_vecJet3Columns.size() ? m_vecJet3Columns[std::size_t(column)].m_desc.m_nType : 0;
  return std::size_t(column) < m_vecJet4Columns.size() ? m_vecJet4Columns[std::size_t(column)].m_desc.m_nType : 0;
}

DWORD MdbParent::LoadedRowCount() const {
  return m_nGeneration == 3 ? m_jet3Header.RowCount() : m_jet4Header.RowCount();
}

MdbParent::SlotContent MdbParent::ContentOf(int column, const FieldSlot* row) const {
  const int listed = int(m_nGeneration == 3 ? m_vecJet3Columns.size() : m_vecJet4Columns.size());
  if (!row || column < 0 || column >= listed || column >= LoadedColumnCount()) return SlotContent::kNull;
  const FieldSlot& slot = row[column];
  const BYTE type = LoadedColumnType(column);
  // Yes/No: the null flag is its value; a calculated result has its value
  // behind its wrapper, and the flag says Null as for other types.
  if (type == 1 && !ColumnCalculated(column)) return SlotContent::kValue;
  if (slot.m_bNull) return SlotContent::kNull;
  if (slot.m_bUnreadable) return SlotContent::kUnreadable;
  if (ColumnCalculated(column)) {
    // A calculated value is its wrapper, an empty text result too: no bytes
    // are none. A result of no bytes behind the wrapper is how Access stores
    // a Null result; only a Text result of no bytes is an empty text. (A
    // Memo result's wrapper lies in its long value.)
    if (!slot.m_pData) return SlotContent::kNull;
    int inner = 0;
    if (type != 10 && type != 12 && CalculatedValue(slot.m_pData, slot.m_nLength, &inner) && inner == 0)
      return SlotContent::kNull;
    return SlotContent::kValue;
  }
  if (slot.m_pData) return SlotContent::kValue;
  // Text and Memo values of no bytes are empty texts; a value whose bytes
  // could not be read (its length runs past the page) is none.
  if ((type == 10 || type == 12) && slot.m_nLength == 0) return SlotContent::kEmptyText;
  return SlotContent::kNull;
}

CString MdbParent::FormatValue(int column, FieldSlot* row, int mode, SlotContent* content) {
  *content = ContentOf(column, row);
  CString text = FormatFieldValue(column, row, m_nCurPage, mode);
  // The slot exists where ContentOf found one.
  if (*content == SlotContent::kValue && row[column].m_bUnreadable) *content = SlotContent::kUnreadable;
  return text;
}

CString MdbParent::DeletedRowsName(const CString& name, int number, bool fileName) {
  CString words = u" (deleted rows)";
  if (number > 1) words.Format(u" (deleted rows %d)", number);
  if (!fileName) return name + words;
  // The words stay whole: the table's part is cut until the export keeps
  // the name as it is (never inside a surrogate pair).
  CString base = ExportFileName(name);
  while (!base.IsEmpty() && ExportFileName(base + words) != base + words) {
    base = base.Left(base.GetLength() - 1);
    if (!base.IsEmpty() && base[base.GetLength() - 1] >= 0xD800 && base[base.GetLength() - 1] <= 0xDBFF)
      base = base.Left(base.GetLength() - 1);
  }
  return base + words;
}

CString MdbParent::CutShortValueLine(const CString& table, const CString& column, std::uint64_t row) {
  CString line;
  line.Format(u"Table \" %s \": the value of column \" %s \" in row %llu is cut short where its pages end "
              u"(the part read is kept)",
              (LPCTSTR)table, (LPCTSTR)column, (unsigned long long)row);
  return line;
}

CString MdbParent::CutShortMoreLine(const CString& table, std::uint64_t more) {
  CString line;
  line.Format(u"Table \" %s \": %llu more %s", (LPCTSTR)table, (unsigned long long)more,
              more == 1 ? u"long value cut short where its pages end" : u"long values cut short where their pages end");
  return line;
}

CString MdbParent::MakeRenamedPath(CString path) {
  int slash = path.ReverseFind(u'/');
  if (slash == path.GetLength() - 1) return path;  // no file name to rename
  CString renamed = path;
  renamed.Insert(slash + 1, u"R");
  return renamed;
}

CString MdbParent::ExportFolderPath(const CString& destination) {
  int slash = destination.ReverseFind(u'/');
  CString dir = destination.Left(slash + 1);
  CString file = destination.Mid(slash + 1);
  int dot = file.ReverseFind(u'.');
  CString name = dot >= 0 ? file.Left(dot) : CString();
  // Only the file name loses its dots: the folder is made beside the
  // destination, never in another directory.
  name.Remove(u'.');
  return dir + name;
}

CString MdbParent::ExportFileName(const CString& table) {
  CString name;
  for (int i = 0; i < table.GetLength(); ++i) {
    char16_t c = table[i];
    name += (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) ? u'_' : c;
  }
  // "", "." and ".." would name the folder or its parent.
  bool onlyDots = true;
  for (int i = 0; i < name.GetLength(); ++i) onlyDots = onlyDots && name[i] == u'.';
  if (onlyDots) {
    name.Replace(u'.', u'_');
    if (name.IsEmpty()) name += u'_';
  }
  // Keep the name within the usual 255-byte limit of a file name (with room
  // for the extension). Each character takes a byte at least: the cut to 240
  // characters first spares a long name one conversion per character.
  if (name.GetLength() > 240) name = name.Left(240);
  while (name.ToUtf8().size() > 240) name = name.Left(name.GetLength() - 1);
  return name;
}

// ---- table DDL ----

CString MdbParent::GetSqlTypeName(BYTE columnType) {
  switch (columnType) {
    case 1: return u"YesNO";
    case 2: return u"Byte";
    case 3: return u"Integer";
    case 4: return u"Long";
    case 5: return u"Currency";
    case 6: return u"float";
    case 7: return u"double";
    case 8: return u"date";
    case 9: return u"binary";
    case 10: return u"text";
    case 11: return u"OleObject";
    case 12: return u"Memo";
    // Numeric (Access 2000-2010): a decimal of up to 28 digits, exact; a
    // double would keep 15 of them. BuildCreateTableSql adds its size.
    // GUIDs and attachments are written as their texts; a Date/Time Extended
    // value as its exact text (YYYY-MM-DD HH:MM:SS.fffffff), which no Date/Time
    // field holds.
    case 15:
    case 18: return u"text";
    case 16:
      if (m_nGeneration == 4) return u"Decimal";
      break;
    case 20:
      if (m_nGeneration == 4) return u"text";
      break;
    default: break;
  }
  // A type this program does not decode: its bytes, as they are.
  return u"OleObject";
}

CString MdbParent::AccessTypeName(int column) const {
  auto name = [this](BYTE type) -> CString {
    switch (type) {
      case 1: return u"Yes/No";
      case 2: return u"Byte";
      case 3: return u"Integer";
      case 4: return u"Long Integer";
      case 5: return u"Currency";
      case 6: return u"Single";
      case 7: return u"Double";
      case 8: return u"Date/Time";
      case 9: return u"Binary";
      case 10: return u"Text";
      case 11: return u"OLE Object";
      case 12: return u"Memo";
      case 15: return u"Replication ID";
      case 16:
        if (m_nGeneration == 4) return u"Decimal";
        break;
      case 18:
        return u"Attachment";
      case 20:
        if (m_nGeneration == 4) return u"Date/Time Extended";
        break;
      default: break;
    }
    CString unknown;
    unknown.Format(u"type %d (not decoded: its bytes are kept)", int(type));
    return unknown;
  };
  if (ColumnCalculated(column)) return u"Calculated (" + name(LoadedColumnType(column)) + u")";
  if (column < 0 || column >= ColumnListSize()) return CString();
  return name(ColumnType(column));
}

CString MdbParent::BuildCreateTableSql(CString table) {
  if (LoadedColumnCount() > 255) {
    if (m_nGeneration == 3) m_jet3Header.SetColumnCount(0);
    else m_jet4Header.SetColumnCount(0);
  }
  int listSize = int(m_nGeneration == 3 ? m_vecJet3Columns.size() : m_vecJet4Columns.size());
  int count = LoadedColumnCount() < listSize ? LoadedColumnCount() : listSize;
  CString sql = u"Create TABLE  " + QuoteSqlName(table) + u"(";
  // Every column gets a field name the new table has once: a repeated name
  // (without regard to case, after cleaning and the cut to 64, as the database
  // compares them) or a name that cleaning empties gets "_" suffixes or a
  // made-up name. The stored name is replaced by the field name then, so
  // the writer, which forms field names from the stored names, finds it.
  std::vector<CString> used;
  for (int i = 0; i < count; ++i) {
    CString stored = LoadedColumnName(i);
    CString base = FieldNameFor(stored);
    if (base.IsEmpty()) base.Format(u"Field%d", i + 1);
    CString name = base;
    for (int k = 1;; ++k) {
      bool clash = false;
      for (const CString& u : used) clash = clash || u.CompareNoCase(name) == 0;
      if (!clash) break;
      // "_" suffixes while they fit in 64 characters; past that (a table of
      // dozens of columns named alike) a number keeps the names apart.
      if (k < 32) name = base.Left(base.GetLength() + k > 64 ? 64 - k : base.GetLength()) + CString(u'_', k);
      else name.Format(u"%s_%d", base.Left(54).GetString(), k);
    }
    if (name != FieldNameFor(stored)) SetLoadedColumnName(i, name);
    used.push_back(name);
    const BYTE type = LoadedColumnType(i);
    // A calculated Decimal result carries a scale of its own in every value:
    // its exact text is kept. A calculated Yes/No result may be Null, which a
    // Yes/No field never is: it is kept as a number (-1 Yes, 0 No).
    const bool calculatedDecimal = type == 16 && ColumnCalculated(i);
    const bool calculatedYesNo = type == 1 && ColumnCalculated(i);
    sql += QuoteSqlName(name) + u" " +
           (calculatedDecimal ? CString(u"text") : calculatedYesNo ? CString(u"Short") : GetSqlTypeName(type));
    if ((type == 9 || type == 10) && type == ColumnType(i)) {
      // The declared size: characters of Text (two bytes each in Access
      // 2000-2010 files), bytes of Binary.
      const int stored = m_nGeneration == 3 ? m_vecJet3Columns[std::size_t(i)].m_desc.m_nLength
                                            : m_vecJet4Columns[std::size_t(i)].m_desc.m_nLength;
      const int size = type == 10 && m_nGeneration == 4 ? stored / 2 : stored;
      if (size >= 1 && size <= (type == 10 ? 255 : m_nGeneration == 3 ? 255 : 510)) {
        CString text;
        text.Format(u"(%d)", size);
        sql += text;
      }
    }
    if (type == 16 && m_nGeneration == 4 && !calculatedDecimal) {
      // The column's precision and scale as its values are written with that
      // scale; a definition that cannot be sound (no precision, more than 28
      // digits, a scale above the precision) gets all 28 digits.
      const Jet4ColumnDescriptor& d = m_vecJet4Columns[std::size_t(i)].m_desc;
      int precision = d.m_nPrecision, scale = d.m_nScale;
      if (precision < 1 || precision > 28 || scale > precision) precision = 28;
      if (scale > precision) scale = precision;
      CString size;
      size.Format(u"(%d,%d)", precision, scale);
      sql += size;
    }
    sql += u",";
  }
  sql.TrimRight(u',');
  sql += u")";
  return sql;
}

// ---- text export ----

void MdbParent::WriteUtf16(CFile* file, const CString& text) {
  const std::u16string& s = text.str();
  if (s.empty()) return;
  std::string bytes;
  bytes.reserve(s.size() * 2);
  for (char16_t c : s) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  file->Write(bytes.data(), UINT(bytes.size()));
}

// Hands back the value buffers a row still holds (the formatting has released
// those it formatted), then the row. A split row has a slot per column of the
// header's count, which a damaged definition may give fewer than its list.
void MdbParent::FreeSlots(FieldSlot* slots) {
  if (!slots) return;
  const std::size_t listed = m_nGeneration == 3 ? m_vecJet3Columns.size() : m_vecJet4Columns.size();
  const int counted = LoadedColumnCount();
  const std::size_t n = counted < 0 ? 0 : std::min(listed, std::size_t(counted));
  for (std::size_t c = 0; c < n; ++c) {
    if (slots[c].m_pData) {
      FreeBuffer(slots[c].m_pData);
      slots[c].m_pData = nullptr;
    }
  }
  FreeBuffer(slots);
}

void MdbParent::OpenOutputFile(CString path, CFile* file, int, int) {
  if (!file) return;
  CFileException error;
  if (!file->Open(path, CFile::modeCreate | CFile::modeWrite, &error)) m_strExportError = error.GetErrorMessage();
}

namespace {

// The export collects its bytes and writes them in pieces of about this size.
constexpr std::size_t kExportChunk = 1 << 20;

// Appends the UTF-16LE code units of s[0..n) to `out`, leaving out the
// separator and line breaks (a bare carriage return ends a line for many
// readers too); then the separator itself.
void AppendValueLe(std::string& out, const char16_t* s, std::size_t n, char16_t drop) {
  const std::size_t at = out.size();
  out.resize(at + 2 * n + 2);
  char* p = &out[at];
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (c == drop || c == u'\n' || c == u'\r') continue;
    *p++ = char(c & 0xFF);
    *p++ = char(c >> 8);
  }
  *p++ = char(drop & 0xFF);
  *p++ = char(drop >> 8);
  out.resize(std::size_t(p - out.data()));
}

}  // namespace

void MdbParent::FlushTextExport(bool tsv) {
  std::string& pending = tsv ? m_strTsvPending : m_strCsvPending;
  CFile& file = tsv ? m_fileTsv : m_fileCsv;
  if (pending.empty()) return;
  std::string bytes;
  bytes.swap(pending);  // gone from the buffer also when the write fails
  if (file.IsOpen()) file.Write(bytes.data(), UINT(bytes.size()));
  bytes.clear();
  if (pending.capacity() < bytes.capacity()) pending.swap(bytes);  // keeps the buffer for the next rows
}

void MdbParent::DropTextExport() {
  m_strCsvPending.clear();
  m_strTsvPending.clear();
}

bool MdbParent::WriteHeaderRow(CString separator, CFile* file) {
  if (!file || !file->IsOpen()) return false;
  // What the value writers collected for this file goes first.
  if (file == &m_fileCsv) FlushTextExport(false);
  if (file == &m_fileTsv) FlushTextExport(true);
  CString line;
  int count = LoadedColumnCount();
  for (int c = 0; c < count; ++c) {
    // A name loses the separator and line breaks as a value does: every line
    // has as many fields as the header.
    CString name = GetColumnName(c);
    for (int i = 0; i < separator.GetLength(); ++i) name.Remove(separator[i]);
    name.Remove(u'\r');
    name.Remove(u'\n');
    line += name + separator;
  }
  line += u"\r\n";
  WriteUtf16(file, line);
  return true;
}

bool MdbParent::BeginTextExport(bool tsv, CString table, CString databasePath) {
  m_strExportUnfinished.Empty();
  m_strExportPath.Empty();
  CString folder = ExportFolderPath(databasePath);
  int folderError = 0;
  // An existing folder is used as it is; a folder that cannot be made is
  // named with the system's reason (a read-only file system, a refused
  // permission), which the open inside it could only call a missing folder.
  if (!folder.IsEmpty() && !CreateDirectory(folder, &folderError) && folderError != EEXIST) {
    m_strExportError.Format(u"%s (%s)", (LPCTSTR)CString::FromUtf8(std::strerror(folderError)), (LPCTSTR)folder);
    return false;
  }
  CString path = folder;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/') path += u'/';
  path += ExportFileName(table) + (tsv ? u".tsv" : u".csv");
  CFile* file = tsv ? &m_fileTsv : &m_fileCsv;
  (tsv ? m_strTsvPending : m_strCsvPending).clear();  // nothing of an earlier file
  // The rows go to a file of an unfinished name; ExportTable gives it the
  // table's file name once all of it is on the disk.
  if (const int err = CreateUnfinishedFile(path, &m_strExportUnfinished)) {
    m_strExportError.Format(u"%s (%s)", (LPCTSTR)CString::FromUtf8(std::strerror(err)), (LPCTSTR)path);
    return false;
  }
  m_strExportPath = path;
  OpenOutputFile(m_strExportUnfinished, file, 2, 0);
  return WriteHeaderRow(tsv ? u"\t" : u",", file);
}

// Closes the export's file and gives it the table's file name (an earlier
// file of that name is replaced in one step); false, with the reason, when
// it could not all reach the disk: then no file is left of it. A folder that
// could not be synced after the rename leaves the whole file under its name:
// true, and *unsynced says so.
bool MdbParent::FinishTextExport(CFile* file, CString* unsynced) {
  file->Close();
  FinishStep step = FinishStep::syncFile;
  const int err = FinishUnfinishedFile(m_strExportUnfinished, m_strExportPath, true, &step);
  m_strExportUnfinished.Empty();
  unsynced->Empty();
  if (!err) return true;
  if (step == FinishStep::syncFolder) {
    unsynced->Format(u"the folder could not be synced: %s (%s)", (LPCTSTR)CString::FromUtf8(std::strerror(err)),
                     (LPCTSTR)m_strExportPath.Left(std::max(m_strExportPath.ReverseFind(u'/'), 0)));
    return true;
  }
  m_strExportError.Format(u"%s (%s)", (LPCTSTR)FinishFailureText(step, err), (LPCTSTR)m_strExportPath);
  return false;
}

// An export that failed: its unfinished file goes, nothing has the table's name.
void MdbParent::AbandonTextExport(CFile* file) {
  file->Abort();
  DropTextExport();
  RemoveUnfinishedFile(m_strExportUnfinished);
  m_strExportUnfinished.Empty();
}

// The value writers collect the bytes of the export (FlushTextExport writes
// them); a value loses its separator characters and line breaks.
void MdbParent::WriteCsvValue(CString value, bool endOfRow) {
  if (!m_fileCsv.IsOpen()) return;
  if (endOfRow) {
    m_strCsvPending.append("\r\0\n\0", 4);
    if (m_strCsvPending.size() >= kExportChunk) FlushTextExport(false);
    return;
  }
  const std::u16string& s = value.str();
  AppendValueLe(m_strCsvPending, s.data(), s.size(), u',');
}

void MdbParent::WriteTsvValue(bool endOfRow, CString value) {
  if (!m_fileTsv.IsOpen()) return;
  if (endOfRow) {
    m_strTsvPending.append("\r\0\n\0", 4);
    if (m_strTsvPending.size() >= kExportChunk) FlushTextExport(true);
    return;
  }
  const std::u16string& s = value.str();
  AppendValueLe(m_strTsvPending, s.data(), s.size(), u'\t');
}

// ---- one table's export ----

// Where a table's export stands across its files: the rows written so far
// (both files count, as the bar shows them), what the file could not give of
// the rows of the file being written, the deleted rows the live walk passed
// over, and the bar's steps.
struct MdbParent::ExportWalk {
  int tdefPage = 0;
  bool tsv = false;
  DWORD rowCount = 0;      // the header's count: the bar's range
  std::int64_t step = 1;   // the bar moves in steps of about 1/512 of it
  std::int64_t shown = 0;  // where the bar stands
  std::int64_t rows = 0;
  std::uint64_t valuesUnreadable = 0;  // of the file being written
  std::uint64_t rowsUnreadable = 0;    // met by the live walk
  std::uint64_t deletedSeen = 0;
  bool withDeleted = false;  // the deleted rows are written (to a file of their own)
  // Of the file being written: its name, the row being written (from 1), and
  // the long values written cut short where their pages end (the part read),
  // with the log lines that name the first few.
  CString fileName;
  std::uint64_t fileRow = 0;
  std::uint64_t cutShort = 0;
  std::vector<CString> cutShortLines;
};

// One line of the export: a Null, a value that cannot be read and an empty
// text are empty fields; a text of blanks keeps them. Counts the values that
// could not be read, and counts and names the long values cut short.
void MdbParent::ExportRow(FieldSlot* slots, ExportWalk& walk) {
  const bool tsv = walk.tsv;
  const int columns = LoadedColumnCount();
  ++walk.fileRow;
  for (int c = 0; c < columns; ++c) {
    SlotContent content;
    CString value = FormatValue(c, slots, 2, &content);
    if (content == SlotContent::kUnreadable) ++walk.valuesUnreadable;
    if (content != SlotContent::kValue) value.Empty();
    if (content == SlotContent::kValue && slots[c].m_bCutShort && ++walk.cutShort <= kCutShortNamed)
      walk.cutShortLines.push_back(CutShortValueLine(walk.fileName, GetColumnName(c), walk.fileRow));
    if (tsv) WriteTsvValue(false, std::move(value));
    else WriteCsvValue(std::move(value), false);
  }
  if (tsv) WriteTsvValue(true, u" ");
  else WriteCsvValue(u" ", true);
}

// Writes the table's live rows (deletedRows false) or its deleted ones to the
// open export file, walking its data pages in file order. Every row the split
// gives is a line, a row of Nulls too, as Save stores it and the grid lists
// it; a row that holds bytes but cannot be split is no line: the live walk
// counts it as a row that could not be read (whether it was deleted cannot be
// told then).
void MdbParent::ExportRows(ExportWalk& walk, bool deletedRows) {
  // SeekDataPage ends after the table's last page; the bound is a second
  // guard against a walk that would not end.
  for (std::int64_t n = 1; n <= std::int64_t(m_nPageCount) + 1 && SeekDataPage(walk.tdefPage, n); ++n) {
    for (int r = 0; r < int(m_nPageRows); ++r) {
      FieldSlot* slots = CrackRowAt(r);
      // A moved row is written at its pointer row's place; a slot without
      // bytes is no row.
      if (!slots) {
        if (!deletedRows && MetUnreadableRow(walk.withDeleted)) ++walk.rowsUnreadable;
        continue;
      }
      const bool deleted = slots[0].m_bDeleted;
      if (deleted != deletedRows) {
        if (deleted) ++walk.deletedSeen;
        FreeSlots(slots);
        continue;
      }
      ++walk.rows;
      try {
        ExportRow(slots, walk);
      } catch (...) {
        FreeSlots(slots);
        throw;
      }
      FreeSlots(slots);
    }
    // The bar moves after a page, and not past the header's count: a message
    // per row, or per page of a big table, would make the window (which each
    // message waits for) the export's pace.
    if (walk.rows - walk.shown >= walk.step && walk.rows <= std::int64_t(walk.rowCount)) {
      SendMessage(m_hNotifyWnd, WM_PROGRESS_SETPOS, WPARAM(walk.rows), 0);
      walk.shown = walk.rows;
    }
  }
}

// One file of the export, from its opening to its name: true once the file
// is whole under `name` (*unsynced says when its folder could not be synced
// after that); false, with the reason in m_strExportError, when a write
// failed (a full disk): nothing is left of the file then. Any other failure
// (no memory left) also takes the unfinished file away, and goes on to the
// caller.
bool MdbParent::ExportFile(ExportWalk& walk, const CString& name, bool deletedRows, const CString& databasePath,
                           CString* unsynced) {
  CFile* file = walk.tsv ? &m_fileTsv : &m_fileCsv;
  walk.valuesUnreadable = 0;
  walk.fileName = name;
  walk.fileRow = 0;
  walk.cutShort = 0;
  walk.cutShortLines.clear();
  try {
    if (!BeginTextExport(walk.tsv, name, databasePath)) {
      if (m_strExportError.IsEmpty()) m_strExportError = u"the file could not be opened";
      AbandonTextExport(file);
      return false;
    }
    ExportRows(walk, deletedRows);
    if (walk.cutShort > kCutShortNamed)
      walk.cutShortLines.push_back(CutShortMoreLine(name, walk.cutShort - kCutShortNamed));
    FlushTextExport(walk.tsv);
    return FinishTextExport(file, unsynced);
  } catch (CException* e) {
    m_strExportError = e->GetErrorMessage();
    e->Delete();
    // The file layer names the unfinished file, which goes now: the user
    // knows the file by the table's name.
    if (!m_strExportUnfinished.IsEmpty() && !m_strExportPath.IsEmpty())
      m_strExportError.Replace(m_strExportUnfinished, m_strExportPath);
    AbandonTextExport(file);
    return false;
  } catch (...) {
    AbandonTextExport(file);
    throw;
  }
}

// The long values of a file that has its name, written cut short: counted,
// and their log lines kept for the caller.
void MdbParent::TakeExportCutShort(ExportWalk& walk) {
  m_nExportCutShort += walk.cutShort;
  for (CString& line : walk.cutShortLines) m_vecExportCutShortLines.push_back(std::move(line));
  walk.cutShort = 0;
  walk.cutShortLines.clear();
}

void MdbParent::NoteExport(const CString& text) {
  if (!m_strExportNote.IsEmpty()) m_strExportNote += u"; ";
  m_strExportNote += text;
}

// The deleted rows' file, once the table's file is whole: whatever fails it
// (a write, the memory) is that file's alone, and is noted; the table counts
// as exported.
void MdbParent::ExportDeletedRows(ExportWalk& walk, const CString& name, const CString& databasePath) {
  const CString fileName = name + (walk.tsv ? u".tsv" : u".csv");
  const std::int64_t live = walk.rows;
  CString unsynced;
  bool whole = false;
  try {
    whole = ExportFile(walk, name, true, databasePath, &unsynced);
  } catch (const std::bad_alloc&) {
    m_strExportError = u"the memory ran out";
  }
  if (!whole) {
    CString text;
    text.Format(u"its deleted rows could not be written to \" %s \": %s", (LPCTSTR)fileName,
                (LPCTSTR)m_strExportError);
    m_strExportError.Empty();
    NoteExport(text);
    return;
  }
  // Counted only once their file has its name.
  m_nExportDeletedRows = std::uint64_t(walk.rows - live);
  m_nExportValuesUnreadable += walk.valuesUnreadable;
  TakeExportCutShort(walk);
  if (!unsynced.IsEmpty()) NoteExport(u"its deleted rows' file \" " + fileName + u" \" is complete, but " + unsynced);
}

bool MdbParent::ExportTable(int tdefPage, CString table, bool tsv, CString databasePath) {
  m_strExportError.Empty();
  m_strExportNote.Empty();
  m_nExportDeletedRows = 0;
  m_nExportRows = 0;
  m_nExportValuesUnreadable = 0;
  m_nExportRowsUnreadable = 0;
  m_nExportCutShort = 0;
  m_vecExportCutShortLines.clear();
  m_bExportMemoryRanOut = false;
  if (!LoadTableDef(tdefPage)) {
    m_strExportError = u"its definition could not be read from the file";
    return false;
  }
  ExportWalk walk;
  walk.tdefPage = tdefPage;
  walk.tsv = tsv;
  walk.rowCount = LoadedRowCount();
  walk.step = std::max<std::int64_t>(1, std::int64_t(walk.rowCount) / 512);
  SendMessage(m_hNotifyWnd, WM_PROGRESS_SETRANGE, 0, LPARAM(walk.rowCount));
  SendMessage(m_hNotifyWnd, WM_PROGRESS_SETPOS, 0, 0);
  const CString deletedName =
      m_strExportDeletedName.IsEmpty() ? DeletedRowsName(table, 1, true) : m_strExportDeletedName;
  m_strExportDeletedName.Empty();  // for this export only
  // Rows flagged deleted (a leftover page's rows among them) go out only with
  // "Show Deleted Records", as in the grid and in Save, and into a file of
  // their own: the table's file holds its live rows alone.
  const bool withDeleted = m_pFrame && m_pFrame->GetShowDeleted() != 0;
  walk.withDeleted = withDeleted;

  CString unsynced;
  if (!ExportFile(walk, table, false, databasePath, &unsynced)) return false;
  m_nExportRows = std::uint64_t(walk.rows);
  m_nExportValuesUnreadable = walk.valuesUnreadable;
  m_nExportRowsUnreadable = walk.rowsUnreadable;

  // The table is exported from here on: no memory left costs at most a note
  // or the deleted rows' file.
  const bool deletedRowsToWrite = withDeleted && walk.deletedSeen > 0 && !StopRequested();
  try {
    TakeExportCutShort(walk);
    if (!unsynced.IsEmpty()) NoteExport(u"its file is complete, but " + unsynced);
  } catch (const std::bad_alloc&) {
    // The deleted rows' file would be lost without a word: the caller says
    // that the memory ran out after the table's file was written.
    m_bExportMemoryRanOut = deletedRowsToWrite;
    return true;
  }
  // Its own failures are noted; one that leaves no memory even for the note
  // is told by the caller in the same way.
  if (deletedRowsToWrite) {
    try {
      ExportDeletedRows(walk, deletedName, databasePath);
    } catch (const std::bad_alloc&) {
      m_bExportMemoryRanOut = true;
      return true;
    }
  }
  // The files are complete: the bar's last step only tells the window.
  try {
    if (m_nGeneration == 3) SendMessage(m_hNotifyWnd, WM_PROGRESS_SETRANGE, 0, LPARAM(walk.rowCount));
    else SendMessage(m_hNotifyWnd, WM_PROGRESS_SETPOS, WPARAM(walk.rowCount), 0);
  } catch (const std::bad_alloc&) {
  }
  return true;
}
