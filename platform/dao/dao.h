// A stand-in for the framework's DAO classes (CDaoDatabase, CDaoRecordset,
// CDaoQueryDef, CDaoException) over a replaceable storage backend (SQLite by
// default, dao_backend.h). The writer of the recovered database is written
// against these names and contracts:
//  - every failure is thrown as a CDaoException* carrying the DAO error code
//    in m_pErrorInfo->m_lErrorCode; the catcher calls Delete();
//  - values are bound, never pasted into statement text;
//  - Jet data-definition text is parsed by the stand-in (jet_sql.h).
// Thread safety: a database and its recordsets and query definitions belong
// to one thread at a time. Different databases may be used from different
// threads.
#pragma once
#include <memory>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/dao/dao_backend.h"
#include "platform/dao/oleauto.h"

// Options and constants of the DAO interface the writer uses.
constexpr int dbFailOnError = 128;
constexpr int dbVersion30 = 32;
constexpr int dbVersion40 = 64;
constexpr int dbOpenTable = 1;
constexpr int dbOpenDynaset = 2;
constexpr int AFX_DAO_USE_DEFAULT_TYPE = -1;
constexpr long dbRelationUnique = 1;
constexpr long dbRelationDontEnforce = 2;
constexpr long dbRelationUpdateCascade = 256;
constexpr long dbRelationDeleteCascade = 4096;
#define dbLangGeneral u";LANGID=0x0409;CP=1252;COUNTRY=0"

void AfxDaoInit();
void AfxDaoTerm();

struct CDaoErrorInfo {
  long m_lErrorCode = 0;
  CString m_strSource;
  CString m_strDescription;
};

class CDaoException : public CException {
public:
  CDaoException();
  ~CDaoException() override;
  CString GetErrorMessage() const override;
  CDaoErrorInfo* m_pErrorInfo = nullptr;
  SCODE m_scode = 0;
  int m_nAfxDaoError = 0;
};

// Throws a CDaoException* with this DAO error code.
[[noreturn]] void AfxThrowDaoException(long errorCode, const CString& description = CString());
// The text the stand-in gives a DAO error code.
CString DaoErrorDescription(long errorCode);

class CDaoDatabase {
public:
  CDaoDatabase();
  virtual ~CDaoDatabase();
  CDaoDatabase(const CDaoDatabase&) = delete;
  CDaoDatabase& operator=(const CDaoDatabase&) = delete;

  // Creates and opens a new database file. Throws 3204 when it exists.
  virtual void Create(LPCTSTR path, LPCTSTR locale = dbLangGeneral, int options = 0);
  // Runs one Jet data-definition statement.
  virtual void Execute(LPCTSTR sql, int options = dbFailOnError);
  // Records that an index made before was a primary key or unique in the
  // Access file it comes from (a stand-in extension: no Jet DDL text says
  // that of an index which does not enforce it). Throws 3265 when the table
  // has no index of that name.
  virtual void SetIndexOrigin(LPCTSTR table, LPCTSTR index, bool primary, bool unique);
  virtual void CreateRelation(LPCTSTR name, LPCTSTR table, LPCTSTR foreignTable, long attributes,
                              LPCTSTR field, LPCTSTR foreignField);
  // Records a field's type in the Access file it comes from, whether Access
  // required a value and, where the field is named otherwise, the column's
  // name in that file (a stand-in extension: DAO keeps such facts as field
  // properties). Throws 3265 when the table has no such field.
  virtual void SetFieldOrigin(LPCTSTR table, LPCTSTR field, LPCTSTR accessType, bool required,
                              LPCTSTR accessName = nullptr);
  // Closes; throws (with the database closed all the same) when what was
  // written could not all be made durable: then nothing is left under the
  // path. The database gets its path only here (it is written under an
  // unfinished name till then); one that is never closed never gets it.
  virtual void Close();
  bool IsOpen() const { return m_pBackend && m_pBackend->IsOpen(); }
  CString GetName() const { return m_strPath; }

  // The stand-in's own: the values the database refused in rows it stored
  // (kept as Null there) since the last call, with the table, the field and
  // the database's reason. Rows a recordset still holds are not written yet:
  // close it first.
  std::vector<DaoRefusedValue> TakeRefusedValues() {
    return IsOpen() ? m_pBackend->TakeRefusedValues() : std::vector<DaoRefusedValue>();
  }

  // The storage of an open database (for the recordsets and query definitions).
  DaoBackend* Backend() const { return IsOpen() ? m_pBackend.get() : nullptr; }

private:
  std::unique_ptr<DaoBackend> m_pBackend;
  CString m_strPath;
};

class CDaoRecordset {
public:
  explicit CDaoRecordset(CDaoDatabase* database = nullptr);
  virtual ~CDaoRecordset();
  CDaoRecordset(const CDaoRecordset&) = delete;
  CDaoRecordset& operator=(const CDaoRecordset&) = delete;

  // Opens on "SELECT * FROM table" (or a table name). The recordset only adds
  // rows: reading them back is not part of the stand-in.
  virtual void Open(int openType = AFX_DAO_USE_DEFAULT_TYPE, LPCTSTR sql = nullptr, int options = 0);
  virtual void AddNew();
  virtual void SetFieldValue(LPCTSTR name, const COleVariant& value);
  virtual void SetFieldValue(int index, const COleVariant& value);
  // Stores the record. The storage may write records in groups: a refusal can
  // then come from the Update of a later record or from Close (the records
  // before the refused one are stored, the refused one and those after it not).
  virtual void Update();
  virtual void CancelUpdate();
  // Closes; throws the refusal of a record not yet reported.
  virtual void Close();
  bool IsOpen() const { return m_bOpen; }
  // The records added since Open that are in the database now (records still
  // held back for a group, or refused, are not); stays valid after Close.
  std::uint64_t GetRecordsStored() const;
  int GetFieldCount() const { return int(m_vecFields.size()); }
  CString GetFieldName(int index) const;

private:
  DaoBackend* Storage() const;
  void Discard();  // forgets the record and the fields: closed

  CDaoDatabase* m_pDatabase;
  bool m_bOpen = false;
  bool m_bAdding = false;
  CString m_strTable;
  std::vector<JetColumnDef> m_vecFields;
  // The record being added: a value per field (kept from record to record so
  // that their buffers are reused), which of them are set, and the set ones in
  // the order they were first set.
  std::vector<DaoValue> m_values;
  std::vector<BYTE> m_isSet;
  std::vector<int> m_named;
  DaoValue m_scratch;
  std::size_t m_nLastField = 0;  // where a search by name starts
  std::uint64_t m_nStoredAtOpen = 0;  // the storage's row count at Open
};

class CDaoQueryDef {
public:
  explicit CDaoQueryDef(CDaoDatabase* database);
  virtual ~CDaoQueryDef();
  CDaoQueryDef(const CDaoQueryDef&) = delete;
  CDaoQueryDef& operator=(const CDaoQueryDef&) = delete;

  // Checks the SQL text (DAO parses it when it is set).
  virtual void Create(LPCTSTR name = nullptr, LPCTSTR sql = nullptr);
  // The same with the whole text, also past a NUL a damaged name may hold
  // (as an LPCTSTR it would end there and keep only a part of the query).
  void Create(LPCTSTR name, const CString& sql);
  // The stand-in's own: whether Append may also make a view of the query
  // (on by default); off keeps a text that is not the whole query as text.
  void SetViewAllowed(bool allowed) { m_bViewAllowed = allowed; }
  // Saves the query in the database (3012 when the name is taken).
  virtual void Append();
  virtual void Close();
  bool IsOpen() const { return m_bOpen; }

private:
  CDaoDatabase* m_pDatabase;
  bool m_bOpen = false;
  bool m_bViewAllowed = true;
  CString m_strName;
  CString m_strSql;
};
