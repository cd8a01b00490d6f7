// The database writer: creation, tables and rows, then saved queries, keys
// and indexes, relationships.
//
// Every name read from the damaged file goes into SQL text quoted
// (MdbParent::QuoteSqlName); values are handed to the recordset, which binds
// them. Refusals of the database are results here: each DAO exception is
// caught where the step is taken and decides what follows (a rename, a
// placeholder, or nothing).
#include "output/database_writer.h"

#include <algorithm>
#include <map>

#include "platform/dao/dao.h"

namespace {

struct DaoOutcome {
  bool ok = true;
  long code = 0;  // the DAO error code; 0 when the error carries none
  CString error;  // the error's own text
};

template <class F>
DaoOutcome TryDao(F step) {
  DaoOutcome out;
  try {
    step();
  } catch (CDaoException* e) {
    out.ok = false;
    out.code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
    out.error = e->GetErrorMessage();
    e->Delete();
  } catch (CException* e) {
    out.ok = false;
    out.error = e->GetErrorMessage();
    e->Delete();
  }
  return out;
}

DaoOutcome Execute(CDaoDatabase& db, const CString& sql) {
  return TryDao([&] { db.Execute(sql, dbFailOnError); });
}

DaoOutcome SaveQuery(CDaoDatabase& db, const CString& name, const CString& sql, bool runnable) {
  return TryDao([&] {
    CDaoQueryDef q(&db);
    q.Create(name, sql);
    q.SetViewAllowed(runnable);
    q.Append();
    q.Close();
  });
}

const char16_t kStopped[] = u"the saving process was stopped";

// The Access column types the row stage treats apart.
enum AccessType : BYTE { kYesNo = 1, kText = 10, kOleObject = 11, kMemo = 12 };

// The relationship's name as its item gives it, or the whole item text.
CString RelationName(const CString& itemText) {
  RelationParts parts;
  if (ParseRelationText(itemText, &parts)) return parts.m_strName;
  CString text = itemText;
  return text.Trim();
}

CString PrimaryKeySql(const CString& table, const CString& fields) {
  return u"ALTER TABLE " + MdbParent::QuoteSqlName(table) + u" ADD PRIMARY KEY (" + fields + u")";
}

class Writer {
public:
  Writer(MdbParent& e, WriterHost& host, SaveJob job)
      : m_e(e), m_host(host), m_job(std::move(job)), m_jet3(e.Generation() == 3), m_rs(&m_db) {}

  bool Run() {
    AfxDaoInit();
    if (!CreateDatabase()) {
      AfxDaoTerm();
      m_host.SaveFinished(m_result);
      return false;
    }
    if (m_jet3) {
      Send(WM_SAVE_PROGRESS_SETRANGE, 0, m_job.m_nCount);
      Send(WM_SAVE_PROGRESS_SETPOS, 0, 0);
    }
    if (Stop()) {
      const bool closed = CloseDatabase();
      AfxDaoTerm();
      RefuseAll(0, kStopped);
      m_result.m_bStopped = true;
      m_host.SaveFinished(m_result);
      return closed;
    }
    m_host.EnableObjectTree(false);
    bool rowsStored = true;
    try {
      WriteTables();
    } catch (CException* ex) {
      // A recordset the database would not open, add to or update: the rest
      // of the tables cannot be trusted to go in either. The later stages and
      // the closing steps still run, and Save reports the failure.
      const CString error = ex->GetErrorMessage();
      ex->Delete();
      CString line = u"Saving the tables stopped: " + error;
      m_host.AppendLogLine(line);
      m_host.ShowWriterMessage(line);
      rowsStored = false;
      // The rows before the refused one are still written: closing the
      // recordset sends them, so that the count of the table holds them.
      try {
        if (m_rs.IsOpen()) m_rs.Close();
      } catch (CException* late) {
        late->Delete();
      }
      TablesEndedBy(error);
    }
    WriteQueries();
    WriteIndexes();
    WriteRelationships();
    const bool closed = Finish();
    m_result.m_bStopped = Stop();
    m_host.SaveFinished(m_result);
    return rowsStored && closed;
  }

private:
  bool Stop() const { return m_e.StopRequested(); }
  void Send(UINT msg, WPARAM w, LPARAM l) { SendMessage(m_e.m_hNotifyWnd, msg, w, l); }

  DaoOutcome Create(const CString& path, int version) {
    return TryDao([&] { m_db.Create(path, dbLangGeneral, version); });
  }

  bool CreateDatabase() {
    const int version = m_host.GetFileVersion() == 3 ? dbVersion30 : dbVersion40;
    CString path = m_job.m_strPath;
    DaoOutcome first = Create(path, version);
    if (first.ok) {
      m_result.m_strPath = path;
      return true;
    }
    DaoOutcome second;
    CString renamed = m_e.MakeRenamedPath(path);
    if (first.code == DaoErr::kDatabaseExists) {
      CString text;
      text.Format(u" \" %s \" database already exists. renaming it to \" %s \". ", (LPCTSTR)path,
                  (LPCTSTR)renamed);
      m_host.ShowWriterMessage(text);
    }
    if (m_jet3) {
      if (first.code == DaoErr::kDatabaseExists) path = renamed;
      second = Create(path, version);
    } else {
      path = renamed;
      second = Create(path, 0);
    }
    if (second.ok) {
      m_result.m_strPath = path;
      return true;
    }
    m_result.m_strError = second.error;
    if (second.code == DaoErr::kDatabaseExists) {
      CString text;
      text.Format(u" \" %s \" database already exists. ", (LPCTSTR)path);
      m_host.ShowWriterMessage(text);
    }
    return false;
  }

  void WriteTables() {
    // Which columns Access requires is kept in the catalog's property blocks.
    m_e.ReadCatalogProperties();
    for (int i = 0; i <= m_job.m_nCount; ++i) {
      if (m_jet3) Send(WM_SAVE_PROGRESS_SETPOS, WPARAM(i), 0);
      if (i >= int(m_job.m_vecTables.size())) {
        if (m_jet3) continue;
        break;
      }
      const TableEntry& entry = m_job.m_vecTables[std::size_t(i)];
      m_nTableAt = std::size_t(i);
      m_bTableMade = false;
      CString name = entry.m_strName;
      if (name.Left(4) == u"MSys") name = u"ST_" + name;
      if (!m_e.LoadTableDef(entry.m_nId)) {
        Refuse(u"Table", entry.m_strName, u"its definition could not be read from the file");
        continue;
      }
      DaoOutcome made = Execute(m_db, m_e.BuildCreateTableSql(name));
      if (!made.ok) {
        ++m_e.m_nRenameCount;
        CString number;
        number.Format(u"%d", m_e.m_nRenameCount);
        if (made.code == DaoErr::kTableExists) {
          name = name + number + u"_";
        } else if (made.code == DaoErr::kDdlSyntax) {
          name = u"RECreatedtable" + number;
        } else {
          if (m_jet3) Send(WM_SAVE_PROGRESS_SETPOS, WPARAM(i), 0);
          Refuse(u"Table", entry.m_strName, made.error);
          continue;
        }
        DaoOutcome again = Execute(m_db, m_e.BuildCreateTableSql(name));
        if (!again.ok) {
          Refuse(u"Table", entry.m_strName, again.error);
          continue;
        }
      }
      RecordFieldOrigins(name);
      SaveResult::Table written;
      written.m_strName = entry.m_strName;
      written.m_strSavedAs = name;
      for (const MdbParent::UnreadPage& u : m_e.UnreadPages(entry.m_nId)) written.m_vecUnreadPages.push_back(u.page);
      m_result.m_vecTables.push_back(written);
      m_writtenPages.emplace(entry.m_nId, name);
      m_bTableMade = true;
      m_bRowsOpened = false;
      if (m_jet3 && Stop()) {
        TablesEndedBy(kStopped);
        break;
      }
      m_rs.Open(AFX_DAO_USE_DEFAULT_TYPE, u"SELECT * FROM " + MdbParent::QuoteSqlName(name), 0);
      m_bRowsOpened = true;
      const std::uint64_t rows = m_e.CountRows(entry.m_nId);
      Send(WM_PROGRESS_SETRANGE, 0, LPARAM(rows + 1));
      Send(WM_PROGRESS_SETPOS, 0, 0);
      if (!m_jet3 && Stop()) {  // the recordset is closed in the closing steps
        TablesEndedBy(kStopped);
        break;
      }
      CString line;
      line.Format(u"Inserting Data into  Table \" %s \" ", (LPCTSTR)name);
      m_host.AppendLogLine(line);
      m_strTableAt = name;
      PlanFields();
      CopyRows(entry.m_nId, rows, false);
      m_rs.Close();
      TableCopied();
      if (m_nDeletedSeen > 0 && !Stop()) WriteDeletedRows(entry.m_nId, name, rows);
      if (m_jet3) Send(WM_PROGRESS_SETRANGE, 0, LPARAM(rows + 1));
      else Send(WM_PROGRESS_SETPOS, WPARAM(rows + 1), 0);
    }
  }

  // What each field of the table just made was in the Access file: its type
  // there, whether Access required a value and, where the field is named
  // otherwise (a made-up name for one beyond ASCII, a cleaned or renamed
  // one), its name there, by which the table's relationships find it
  // (SavedField); its indexes find it by its column number (IndexFields). A
  // fact the database cannot record costs no row.
  void RecordFieldOrigins(const CString& table) {
    const int count = std::min(ColumnListSize(), m_e.LoadedColumnCount());
    std::vector<SavedColumn>& named = m_savedFields[Folded(table)];
    named.clear();
    for (int c = 0; c < count; ++c) {
      const CString field = m_e.FieldNameFor(m_e.LoadedColumnName(c));
      CString fileName = m_e.LoadedColumnFileName(c);
      if (fileName == field) fileName.Empty();
      const WORD number = m_jet3 ? m_e.m_vecJet3Columns[std::size_t(c)].m_desc.m_nColumnNumber
                                 : m_e.m_vecJet4Columns[std::size_t(c)].m_desc.m_nColumnNumber;
      named.push_back(SavedColumn{fileName.IsEmpty() ? field : fileName, field, number});
      TryDao([&] { m_db.SetFieldOrigin(table, field, m_e.AccessTypeName(c), m_e.ColumnRequired(c), fileName); });
    }
  }

  static std::u16string Folded(const CString& name) {
    CString folded = name;
    return folded.MakeLower().str();
  }

  // The field of saved table `table` for a column as the file names it (as
  // the relationships do): the field of the column of that name in the file,
  // else the name cleaned and cut as the table's fields were.
  CString SavedField(const CString& table, const CString& name) const {
    const auto saved = m_savedFields.find(Folded(table));
    if (saved != m_savedFields.end()) {
      CString wanted = name;
      wanted.Trim();
      for (const SavedColumn& column : saved->second) {
        CString own = column.m_strFileName;
        if (own.Trim().CompareNoCase(wanted) == 0) return column.m_strField;
      }
    }
    return m_e.FieldNameFor(name);
  }

  // The field list of an index of saved table `table`, each with its order
  // ("[a], [b] DESC"). An index names its columns by number, never by a name
  // that another column could hold as its own (a name made up for one beyond
  // ASCII is an ordinary name to the file); a number is the first saved
  // column's with it. False, with the number in `missing`, for a column no
  // saved field has.
  bool IndexFields(const CString& table, const IndexInfo& index, CString* list, CString* missing) const {
    list->Empty();
    const auto saved = m_savedFields.find(Folded(table));
    for (std::size_t i = 0; i < index.m_vecColumns.size(); ++i) {
      const IndexColumn& column = index.m_vecColumns[i];
      const SavedColumn* found = nullptr;
      if (saved != m_savedFields.end())
        for (const SavedColumn& c : saved->second)
          if (!found && c.m_nNumber == column.m_nNumber) found = &c;
      if (!found) {
        missing->Format(u"%u", unsigned(column.m_nNumber));
        return false;
      }
      if (i) *list += u", ";
      *list += MdbParent::QuoteSqlName(found->m_strField);
      if (column.m_bDescending) *list += u" DESC";
    }
    return true;
  }

  // ---- the result ----

  void Refuse(const char16_t* kind, const CString& name, const CString& reason, const CString& table = CString()) {
    m_result.m_vecRefused.push_back(SaveResult::Refused{kind, name, reason, table});
  }
  // The job's tables from this one on were not written.
  void RefuseAll(std::size_t from, const CString& reason) {
    for (std::size_t t = from; t < m_job.m_vecTables.size() && t < std::size_t(std::max(m_job.m_nCount, 0)); ++t)
      Refuse(u"Table", m_job.m_vecTables[t].m_strName, reason);
  }
  // The rows of the table last created have been copied, or Stop ended them.
  void TableCopied() {
    SaveResult::Table& t = m_result.m_vecTables.back();
    // Rows go to the database in groups: only what reached it counts.
    t.m_nRows = m_bRowsOpened ? m_rs.GetRecordsStored() : 0;
    CollectRefusedValues(t);
    if (Stop()) t.m_strUnfinished = kStopped;
  }
  // Adds the values refused since the last call to the table's result: those
  // the recordset refused to take and those the database refused to store
  // (kept as Null in rows it stored); the first is named. The values that
  // could not be read from the file are added too.
  void CollectRefusedValues(SaveResult::Table& t) {
    for (const DaoRefusedValue& v : m_db.TakeRefusedValues()) {
      if (m_nValuesRefused++ == 0) m_strValueError = RefusedValueText(v.m_strTable, v.m_strField, v.m_strReason);
    }
    if (m_nValuesRefused && t.m_nValuesRefused == 0) t.m_strValueError = m_strValueError;
    t.m_nValuesRefused += m_nValuesRefused;
    m_nValuesRefused = 0;
    m_strValueError.Empty();
    t.m_nValuesUnreadable += m_nValuesUnreadable;
    m_nValuesUnreadable = 0;
    t.m_nRowsUnreadable += m_nRowsUnreadable;
    m_nRowsUnreadable = 0;
    t.m_nLongValuesCutShort += m_nLongValuesCutShort;
    if (m_nLongValuesCutShort > MdbParent::kCutShortNamed)
      m_host.AppendLogLine(MdbParent::CutShortMoreLine(m_strTableAt, m_nLongValuesCutShort - MdbParent::kCutShortNamed));
    m_nLongValuesCutShort = 0;
  }
  // A long value whose chain broke after its first row is stored as the part
  // read, counted, and (the first few of a table) named in the log.
  void NoteCutShort(int column) {
    if (++m_nLongValuesCutShort > MdbParent::kCutShortNamed) return;
    m_host.AppendLogLine(
        MdbParent::CutShortValueLine(m_strTableAt, m_e.FieldNameFor(m_e.LoadedColumnName(column)), m_nRowNumber));
  }
  static CString RefusedValueText(const CString& table, const CString& field, const CString& reason) {
    CString text;
    text.Format(u"field \" %s \" of table \" %s \": %s", (LPCTSTR)field, (LPCTSTR)table, (LPCTSTR)reason);
    return text;
  }

  // Whether a name is that of a table listed by the scan or checked for this
  // Save (as it would be written: "MSys" names get "ST_"), compared as the
  // database compares names: a table for deleted rows never takes it.
  bool NameOfListedTable(const CString& name) {
    if (!m_bListedKnown) {
      m_listedNames.clear();
      for (const std::vector<TableEntry>& list : {m_host.GetListedTables(), m_job.m_vecTables})
        for (const TableEntry& t : list) {
          m_listedNames.push_back(t.m_strName);
          if (t.m_strName.Left(4) == u"MSys") m_listedNames.push_back(u"ST_" + t.m_strName);
        }
      m_bListedKnown = true;
    }
    for (const CString& listed : m_listedNames)
      if (listed.CompareNoCase(name) == 0) return true;
    return false;
  }

  // The rows flagged deleted of the table just written (saved as `savedAs`)
  // go to a table of their own, "<savedAs> (deleted rows)", with the same
  // fields and no key or index, so that the table keeps its live rows alone
  // and its keys hold. A name another table has or is listed with is passed
  // over ("(deleted rows 2)", ...). A refusal here ends these rows only: the
  // Save goes on with the next table.
  void WriteDeletedRows(int tdefPage, const CString& savedAs, std::uint64_t rows) {
    const std::size_t at = m_result.m_vecTables.size() - 1;
    constexpr int kNames = 100;
    CString name;
    DaoOutcome made;
    made.ok = false;
    made.error = u"every name tried for them is taken";
    for (int n = 1; n <= kNames; ++n) {
      name = MdbParent::DeletedRowsName(savedAs, n, false);
      if (NameOfListedTable(name)) continue;
      made = Execute(m_db, m_e.BuildCreateTableSql(name));
      if (made.ok || made.code != DaoErr::kTableExists) break;
    }
    if (!made.ok) {
      m_result.m_vecTables[at].m_strDeletedUnfinished = made.error;
      return;
    }
    m_result.m_vecTables[at].m_strDeletedAs = name;
    RecordFieldOrigins(name);
    CString line;
    line.Format(u"Inserting deleted rows of Table \" %s \" into \" %s \" ", (LPCTSTR)savedAs, (LPCTSTR)name);
    m_host.AppendLogLine(line);
    m_strTableAt = name;
    bool opened = false;
    CString unfinished;
    try {
      m_rs.Open(AFX_DAO_USE_DEFAULT_TYPE, u"SELECT * FROM " + MdbParent::QuoteSqlName(name), 0);
      opened = true;
      PlanFields();
      CopyRows(tdefPage, rows, true);
      m_rs.Close();
    } catch (CException* ex) {
      unfinished = ex->GetErrorMessage();
      ex->Delete();
      try {
        if (m_rs.IsOpen()) m_rs.Close();  // the rows before the refused one are stored
      } catch (CException* late) {
        late->Delete();
      }
    }
    SaveResult::Table& t = m_result.m_vecTables[at];
    t.m_nDeletedRows = opened ? m_rs.GetRecordsStored() : 0;
    CollectRefusedValues(t);
    if (unfinished.IsEmpty() && Stop()) unfinished = kStopped;
    t.m_strDeletedUnfinished = unfinished;
  }
  // The table stage ended early at entry m_nTableAt: on Stop (the table loop's
  // own test) or on an error of the table's recordset.
  void TablesEndedBy(const CString& reason) {
    const std::size_t at = m_nTableAt;
    if (at >= m_job.m_vecTables.size()) return;
    if (m_bTableMade) {
      TableCopied();
      m_result.m_vecTables.back().m_strUnfinished = reason;
    } else {
      Refuse(u"Table", m_job.m_vecTables[at].m_strName, reason);
    }
    CString after;
    after.Format(u"saving the tables ended at \" %s \": %s", (LPCTSTR)m_job.m_vecTables[at].m_strName,
                 (LPCTSTR)reason);
    RefuseAll(at + 1, reason == kStopped ? reason : after);
  }

  int ColumnListSize() const {
    return int(m_jet3 ? m_e.m_vecJet3Columns.size() : m_e.m_vecJet4Columns.size());
  }

  // Hands back every value buffer still held by the row, then the row. A split
  // row has a slot per column of the header's count, which a damaged
  // definition may give fewer than its list.
  void FreeRow(FieldSlot* slots) {
    const int n = std::min(ColumnListSize(), m_e.LoadedColumnCount());
    for (int c = 0; c < n; ++c) {
      if (slots[c].m_pData) {
        m_e.FreeBuffer(slots[c].m_pData);
        slots[c].m_pData = nullptr;
      }
    }
    m_e.FreeBuffer(slots);
  }

  // Writes the table's live rows, or (deletedRows) its rows flagged deleted;
  // the live walk counts the deleted rows Save is to write (m_nDeletedSeen).
  void CopyRows(int tdefPage, std::uint64_t rows, bool deletedRows) {
    std::uint64_t visited = 0;
    const bool showDeleted = m_host.GetShowDeleted() != 0;
    if (!deletedRows) m_nDeletedSeen = 0;
    m_nRowNumber = 0;
    // SeekDataPage ends after the table's last page (and once Stop is set); the
    // page count bounds the walk as a second guard.
    for (std::int64_t n = 1;; ++n) {
      if (n > std::int64_t(m_e.m_nPageCount) + 1 || Stop() || !m_e.SeekDataPage(tdefPage, n)) {
        Send(WM_PROGRESS_SETPOS, WPARAM(rows + 1), 0);
        return;
      }
      if (visited % 100 == 0) Send(WM_PROGRESS_SETPOS, WPARAM(visited + 1), 0);
      for (int k = 0; k < int(m_e.m_nPageRows) && !Stop(); ++k) {
        ++visited;
        FieldSlot* slots = m_e.CrackRowAt(k);
        if (!slots) {
          // A moved copy or a slot without bytes is no row; a row that holds
          // bytes no split can take apart is counted once, by the live walk
          // (a deleted one only where deleted rows are written).
          if (!deletedRows && m_e.MetUnreadableRow(showDeleted)) ++m_nRowsUnreadable;
          continue;
        }
        const bool deleted = slots[0].m_bDeleted != 0;
        if (deleted != deletedRows) {
          if (deleted && showDeleted) ++m_nDeletedSeen;
          FreeRow(slots);
          continue;
        }
        ++m_nRowNumber;
        try {
          WriteRow(slots);
        } catch (...) {
          FreeRow(slots);
          throw;
        }
        FreeRow(slots);
      }
    }
  }

  // The recordset field of each column of the loaded table, found once per
  // table by the name the column's values are set under (the stored name,
  // cleaned and cut as in the table's DDL text); -1 where the table has no
  // field of that name, whose values the database would refuse.
  void PlanFields() {
    const int count = std::max(0, m_e.LoadedColumnCount());
    m_fieldOf.assign(std::size_t(count), -1);
    for (int c = 0; c < count; ++c) {
      const CString name = m_e.FieldNameFor(m_e.LoadedColumnName(c));
      for (int f = 0; f < m_rs.GetFieldCount(); ++f) {
        if (m_rs.GetFieldName(f).CompareNoCase(name) == 0) {
          m_fieldOf[std::size_t(c)] = f;
          break;
        }
      }
    }
  }

  // Whether a value leaves its field as it is, the one rule of the row stage:
  // a Yes/No value is its flag, none when No (the field's default); a Null
  // and a value whose bytes could not be read are none; an empty text is a
  // value; a value of a type other than Text and Memo whose bytes gave no
  // text is none. Whether a value is Null is told by its slot, not by its
  // text: a Null formats as a blank or as nothing, as a text of one blank or
  // none does, and those texts are stored as they are.
  bool ValueIsNone(int column, MdbParent::SlotContent content, const CString& text) const {
    const BYTE type = m_e.LoadedColumnType(column);
    if (type == kYesNo && !m_e.ColumnCalculated(column)) return text == u"0";
    if (content == MdbParent::SlotContent::kNull || content == MdbParent::SlotContent::kUnreadable) return true;
    if (content == MdbParent::SlotContent::kEmptyText || type == kText || type == kMemo) return false;
    return text.IsEmpty() || text == u" ";
  }

  // Sets field `field` to the value of column `column`: an OLE value's bytes
  // (the long value the formatting loaded), any other value's text.
  void SetFieldValue(int field, int column, FieldSlot* slots, const CString& text) {
    if (m_e.LoadedColumnType(column) != kOleObject) {
      m_value = text;
      m_rs.SetFieldValue(field, m_value);
      return;
    }
    if (column >= ColumnListSize()) return;
    FieldSlot& slot = slots[column];
    if (slot.m_nLength <= 0 || !slot.m_pData) return;
    COleVariant value;
    if (slot.m_nOffset >= 0 && slot.m_nOffset <= slot.m_nLength) {
      SAFEARRAYBOUND bound;
      bound.cElements = ULONG(slot.m_nLength - slot.m_nOffset);
      SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
      for (LONG b = 0; array && b < LONG(bound.cElements); ++b)
        SafeArrayPutElement(array, &b, slot.m_pData + slot.m_nOffset + b);
      if (array) value = COleVariant(array);
    }
    m_e.FreeBuffer(slot.m_pData);
    slot.m_pData = nullptr;
    if (value.vt != VT_EMPTY) m_rs.SetFieldValue(field, value);
  }

  void WriteRow(FieldSlot* slots) {
    m_rs.AddNew();
    const int count = m_e.LoadedColumnCount();
    int c = 0;
    for (; c < count && !Stop(); ++c) {
      MdbParent::SlotContent content;
      CString text = m_e.FormatValue(c, slots, 1, &content);
      if (content == MdbParent::SlotContent::kValue && slots[c].m_bCutShort) NoteCutShort(c);
      if (ValueIsNone(c, content, text)) {
        // A value the file gives but whose bytes cannot be read is Null, and
        // counted.
        if (content == MdbParent::SlotContent::kUnreadable) ++m_nValuesUnreadable;
        continue;
      }
      if (content == MdbParent::SlotContent::kEmptyText) text.Empty();
      DaoOutcome set = TryDao([&] {
        const int field = std::size_t(c) < m_fieldOf.size() ? m_fieldOf[std::size_t(c)] : -1;
        if (field < 0) AfxThrowDaoException(DaoErr::kItemNotFound);
        SetFieldValue(field, c, slots, text);
      });
      if (!set.ok && m_nValuesRefused++ == 0)
        m_strValueError = RefusedValueText(m_strTableAt, m_e.FieldNameFor(m_e.LoadedColumnName(c)), set.error);
    }
    // Every row the split gives is stored, one whose values are all none too:
    // the file holds it, the grid lists it and the export writes it. Only a
    // Stop before its first value leaves it out.
    if (c == 0 && count > 0) {
      m_rs.CancelUpdate();
    } else {
      m_rs.Update();
    }
  }

  void WriteQueries() {
    const std::vector<QueryDefEntry> queries = m_host.GetSaveQueries();
    for (std::size_t i = 0; i < queries.size(); ++i) {
      const QueryDefEntry& q = queries[i];
      if (Stop()) {
        for (; i < queries.size(); ++i) Refuse(u"Query", queries[i].m_strName, kStopped);
        return;
      }
      // A text that lacks some of the query's rows is kept, never run.
      DaoOutcome own = SaveQuery(m_db, q.m_strName, q.m_strSql, q.m_bComplete);
      if (own.ok) {
        ++m_result.m_nQueries;
        continue;
      }
      DaoOutcome placeholder = SaveQuery(m_db, q.m_strName, MakePlaceholderQuery(q.m_strSql), false);
      if (placeholder.ok) {
        m_result.m_vecPlaceholders.push_back(SaveResult::Refused{u"Query", q.m_strName, own.error, CString()});
        continue;
      }
      m_host.ShowWriterMessage(q.m_strName + u" QUERY CAN NOT BE CREATED ");
      Refuse(u"Query", q.m_strName,
             placeholder.error == own.error ? own.error : own.error + u" " + placeholder.error);
    }
  }

  // The name this Save wrote the table of that listed name under ("MSys"
  // tables get "ST_"), compared as the database compares names; "" when it
  // wrote no such table.
  CString SavedNameOf(const CString& listed) const {
    for (const SaveResult::Table& t : m_result.m_vecTables)
      if (t.m_strName.CompareNoCase(listed) == 0) return t.m_strSavedAs;
    return CString();
  }

  void WriteRelationships() {
    const std::vector<RelationItemText> items = m_host.GetRelationItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const RelationItemText& item = items[i];
      if (Stop()) {
        for (; i < items.size(); ++i) Refuse(u"Relationship", RelationName(items[i].m_strText), kStopped);
        return;
      }
      RelationParts parts;
      const bool parsed = !item.m_strText.IsEmpty() && ParseRelationText(item.m_strText, &parts);
      const CString name = RelationName(item.m_strText);
      if (!parsed || !parts.m_bTables || !parts.m_bFields) {
        Refuse(u"Relationship", name, u"its item names no pair of tables and fields");
        continue;
      }
      // The relationship names its tables and fields as the file does; the
      // new database holds them under the names they were written with.
      const CString firstSaved = SavedNameOf(parts.m_strFirstTable), secondSaved = SavedNameOf(parts.m_strSecondTable);
      const CString& first = firstSaved.IsEmpty() ? parts.m_strFirstTable : firstSaved;
      const CString& second = secondSaved.IsEmpty() ? parts.m_strSecondTable : secondSaved;
      const CString field = SavedField(second, parts.m_strSecondField);
      const CString foreignField = SavedField(first, parts.m_strFirstField);
      const auto relate = [&] {
        return TryDao([&] { m_db.CreateRelation(parts.m_strName, second, first, item.m_nGrbit, field, foreignField); });
      };
      DaoOutcome made = relate();
      // The referenced field has no key or unique index in the new database
      // (the file's could not be read): the relationship gets the key it needs.
      if (!made.ok && made.code == DaoErr::kNoUniqueIndex &&
          Execute(m_db, PrimaryKeySql(second, MdbParent::QuoteSqlName(field))).ok) {
        ++m_result.m_nPrimaryKeys;
        made = relate();
      }
      if (made.ok) {
        ++m_result.m_nRelationships;
        m_madeRelations.push_back(parts.m_strName);
        continue;
      }
      // The plainest reason first: a table the user did not save.
      CString reason = made.error;
      for (const CString& earlier : m_madeRelations) {
        if (made.code != DaoErr::kObjectExists || earlier.CompareNoCase(parts.m_strName) != 0) continue;
        // A relationship of several fields: one item per pair of fields.
        reason.Format(u"the relationship was saved with the fields of an earlier item, without %s -> %s",
                      (LPCTSTR)parts.m_strFirstField, (LPCTSTR)parts.m_strSecondField);
      }
      const bool firstOut = firstSaved.IsEmpty(), secondOut = secondSaved.IsEmpty();
      if (firstOut && secondOut)
        reason.Format(u"its tables \" %s \" and \" %s \" were not saved", (LPCTSTR)parts.m_strFirstTable,
                      (LPCTSTR)parts.m_strSecondTable);
      else if (firstOut || secondOut)
        reason.Format(u"its table \" %s \" was not saved",
                      (LPCTSTR)(firstOut ? parts.m_strFirstTable : parts.m_strSecondTable));
      Refuse(u"Relationship", name, reason);
      m_result.m_vecRefused.back().m_bTableLeftOut = firstOut || secondOut;
    }
  }

  // Runs in full also after Stop, before the relationships: a relationship
  // needs the key or unique index that the file holds on the fields it
  // references. An index goes to the table of its page as this Save wrote it
  // (under the name it was written with): the new database holds no other
  // table, and a listed name that the database takes for another table's
  // (other case, or a table renamed on writing) would put the index on the
  // wrong table.
  //
  // Each index of the file is carried by one index of the new database, under
  // its own name: a primary key by a key where the rows allow one, every other
  // index (and a key whose rows hold duplicates or Nulls in a damaged file) by
  // an ordinary index, so that no row is refused for it. What the file says of
  // a key or a unique index is recorded for the ordinary index beside it.
  void WriteIndexes() {
    for (const IndexInfo& index : m_e.m_vecIndexes) {
      auto own = m_writtenPages.equal_range(index.m_nTablePage);
      if (own.first == own.second) continue;
      DaoOutcome made, key;
      for (auto written = own.first; written != own.second; ++written) {
        const CString& table = written->second;
        CString fields, missing;
        if (!IndexFields(table, index, &fields, &missing)) {
          made.ok = false;
          made.error = u"the table was saved without its column number " + missing;
          continue;
        }
        const CString sql = u"CREATE INDEX " + MdbParent::QuoteSqlName(index.m_strName) + u" ON " +
                            MdbParent::QuoteSqlName(table) + u" (" + fields + u")";
        if (index.m_bPrimary) {
          key = Execute(m_db, sql + u" WITH PRIMARY");
          if (key.ok) {
            made = key;
            ++m_result.m_nPrimaryKeys;
            break;
          }
        }
        made = Execute(m_db, sql);
        if (!made.ok) continue;  // try the next table of that page
        ++m_result.m_nIndexes;
        if (index.m_bPrimary || index.m_bUnique)
          TryDao([&] { m_db.SetIndexOrigin(table, index.m_strName, index.m_bPrimary, index.m_bUnique); });
        if (index.m_bPrimary)
          Refuse(u"Primary key", index.m_strName, key.error + u" An ordinary index of its fields is saved instead",
                 table);
        break;
      }
      if (!made.ok) Refuse(u"Index", index.m_strName, made.error, own.first->second);
    }
  }

  // Closes the recordset (still open after Stop: the rows it holds are
  // written now) and the new database: false when what was written could not
  // all reach the file (a full disk at the last commit, a failed sync), which
  // Save must report. Such a database never gets its name, so the result then
  // claims nothing as written.
  bool CloseDatabase() {
    CString rowsError, error;
    const bool rowsOpen = m_rs.IsOpen();
    try {
      m_rs.Close();
    } catch (CException* ex) {
      rowsError = ex->GetErrorMessage();
      ex->Delete();
    }
    // Values refused in the rows that closing sent belong to the table last written.
    if (!m_result.m_vecTables.empty()) CollectRefusedValues(m_result.m_vecTables.back());
    // What the table last written holds, read while the database still counts it.
    const std::uint64_t lastRows = rowsOpen && m_bRowsOpened ? m_rs.GetRecordsStored() : 0;
    try {
      m_db.Close();
    } catch (CException* ex) {
      error = ex->GetErrorMessage();
      ex->Delete();
    }
    if (error.IsEmpty()) {
      if (rowsError.IsEmpty()) return true;
      // A row of the table last written was refused when it was sent: the
      // table holds the rows stored around it.
      if (rowsOpen && m_bRowsOpened && !m_result.m_vecTables.empty()) {
        SaveResult::Table& t = m_result.m_vecTables.back();
        t.m_nRows = lastRows;
        if (t.m_strUnfinished.IsEmpty()) t.m_strUnfinished = rowsError;
      }
      const CString line = u"Saving the tables stopped: " + rowsError;
      m_host.AppendLogLine(line);
      m_host.ShowWriterMessage(line);
      return false;
    }
    if (m_result.m_strNotCompleted.IsEmpty()) m_result.m_strNotCompleted = error;
    NothingWritten();
    const CString line = u"The new database could not be completed: " + error;
    m_host.AppendLogLine(line);
    m_host.ShowWriterMessage(line);
    return false;
  }

  // The database did not get its name: none of what was counted is there.
  void NothingWritten() {
    m_result.m_vecTables.clear();
    m_result.m_nQueries = 0;
    m_result.m_vecPlaceholders.clear();
    m_result.m_nRelationships = 0;
    m_result.m_nIndexes = 0;
    m_result.m_nPrimaryKeys = 0;
  }

  bool Finish() {
    if (m_jet3) m_host.EnableObjectTree(true);
    const bool closed = CloseDatabase();
    AfxDaoTerm();
    // The database is complete: what follows only tells the window, and a
    // lack of memory there must not make a finished Save a failed one.
    try {
      if (!m_jet3) m_host.EnableObjectTree(true);
      Send(WM_SAVE_PROGRESS_SETPOS, WPARAM(m_jet3 ? m_job.m_nCount : m_job.m_nCount + 1), 0);
    } catch (...) {
    }
    return closed;
  }

  MdbParent& m_e;
  WriterHost& m_host;
  SaveJob m_job;
  const bool m_jet3;
  CDaoDatabase m_db;
  CDaoRecordset m_rs;

  SaveResult m_result;
  std::multimap<int, CString> m_writtenPages;  // table page -> its name in the new database, in job order
  std::size_t m_nTableAt = 0;                 // the job entry the table stage is at
  bool m_bTableMade = false;                  // that entry's table has been created
  bool m_bRowsOpened = false;                 // its recordset has been opened
  std::uint64_t m_nValuesRefused = 0;
  CString m_strValueError;
  std::uint64_t m_nValuesUnreadable = 0;  // since the last CollectRefusedValues
  std::uint64_t m_nRowsUnreadable = 0;    // since the last CollectRefusedValues
  std::uint64_t m_nLongValuesCutShort = 0;  // since the last CollectRefusedValues
  std::uint64_t m_nRowNumber = 0;           // of the row WriteRow writes, among those of its walk
  CString m_strTableAt;             // the table the rows go to, as the database names it
  std::uint64_t m_nDeletedSeen = 0;  // rows flagged deleted the live walk passed over, to be written apart
  bool m_bListedKnown = false;       // NameOfListedTable
  std::vector<CString> m_listedNames;
  std::vector<CString> m_madeRelations;  // names of the relationships made
  // Each saved table's fields (by its folded name): the column's name in the
  // file, the field it is saved as and its column number, in column order
  // (RecordFieldOrigins).
  struct SavedColumn {
    CString m_strFileName;
    CString m_strField;
    WORD m_nNumber = 0;
  };
  std::map<std::u16string, std::vector<SavedColumn>> m_savedFields;
  std::vector<int> m_fieldOf;  // PlanFields
  COleVariant m_value;         // each text value on its way to the recordset
};

}  // namespace

bool ParseRelationText(const CString& text, RelationParts* out) {
  *out = RelationParts();
  std::vector<CString> parts;
  CString cur;
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i == text.GetLength() || text[i] == u'|') {
      if (!cur.IsEmpty()) {
        cur.Replace(u"RELATION : ", u"");
        cur.Replace(u"TABLES : ", u"");
        cur.Replace(u"FIELDS : ", u"");
        cur.Trim();
        parts.push_back(cur);
      }
      cur.Empty();
    } else {
      cur += text[i];
    }
  }
  if (parts.size() < 3) return false;
  out->m_strName = parts[0];
  auto pair = [](const CString& part, CString* first, CString* second) {
    int arrow = part.Find(u"->");
    if (arrow <= 0) return false;
    *first = part.Left(arrow);
    *second = part.Mid(arrow + 2);
    return true;
  };
  out->m_bTables = pair(parts[1], &out->m_strFirstTable, &out->m_strSecondTable);
  out->m_bFields = pair(parts[2], &out->m_strFirstField, &out->m_strSecondField);
  return true;
}

CString MakePlaceholderQuery(const CString& refusedSql) {
  CString text = refusedSql;
  text.Remove(u'\'');
  return u"SELECT * FROM [correct it] WHERE ((('Original SQL')='" + text + u" ' ));";
}

CString DefaultSaveDestination(const CString& damagedPath) {
  int slash = damagedPath.ReverseFind(u'/');
  CString dir = damagedPath.Left(slash + 1);
  CString file = damagedPath.Mid(slash + 1);
  int dot = file.ReverseFind(u'.');
  if (dot > 0) file = file.Left(dot);
  return dir + file + u"_recovered.sqlite";
}

int ExportTables(MdbParent& engine, const std::vector<TableEntry>& tables, bool tsv, const CString& destination) {
  int written = 0;
  for (const TableEntry& t : tables) {
    if (engine.StopRequested()) break;
    if (engine.ExportTable(t.m_nId, t.m_strName, tsv, destination)) ++written;
  }
  return written;
}

bool WriteRecoveredDatabase(MdbParent& engine, SaveJob job) {
  WriterHost* host = dynamic_cast<WriterHost*>(engine.m_pFrame);
  if (!host) return false;
  Writer writer(engine, *host, std::move(job));
  return writer.Run();
}

void InstallDatabaseWriter() { MdbParent::SetDatabaseWriter(&WriteRecoveredDatabase); }
