#include "platform/dao/dao.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<int> g_daoUsers{0};
constexpr std::size_t kKeepValueBytes = std::size_t(1) << 20;
std::mutex g_factoryLock;
DaoBackendFactory g_factory;
}  // namespace

void SetDaoBackendFactory(DaoBackendFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryLock);
  g_factory = std::move(factory);
}

std::unique_ptr<DaoBackend> MakeDaoBackend() {
  DaoBackendFactory f;
  {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    f = g_factory;
  }
  return f ? f() : MakeSqliteDaoBackend();
}

// The engine needs no start-up of its own; the count only mirrors the
// framework's pairing of the two calls.
void AfxDaoInit() { ++g_daoUsers; }
void AfxDaoTerm() {
  if (g_daoUsers > 0) --g_daoUsers;
}

CString DaoErrorDescription(long code) {
  switch (code) {
    case DaoErr::kTableExists: return u"Table already exists.";
    case DaoErr::kObjectExists: return u"Object already exists.";
    case DaoErr::kUpdateWithoutAddNew: return u"Update or CancelUpdate without AddNew or Edit.";
    case DaoErr::kDuplicateKey: return u"The changes would create duplicate values in the index or primary key.";
    case DaoErr::kResourcesExceeded: return u"System resource exceeded.";
    case DaoErr::kDiskOrNetwork: return u"Disk or network error.";
    case DaoErr::kInvalidPath: return u"The path is not a valid path.";
    case DaoErr::kCannotOpenFile: return u"The database file cannot be opened or created.";
    case DaoErr::kNullInKey: return u"Index or primary key cannot contain a Null value.";
    case DaoErr::kCannotExecuteSelect: return u"Cannot execute a select query.";
    case DaoErr::kSyntaxMissingOperator: return u"Syntax error (missing operator) in query expression.";
    case DaoErr::kNoSuchTable: return u"The database engine cannot find the input table or query.";
    case DaoErr::kInvalidName: return u"The name is not a valid name.";
    case DaoErr::kInvalidSql:
      return u"Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";
    case DaoErr::kTextAfterEnd: return u"Characters found after end of SQL statement.";
    case DaoErr::kFieldTooSmall: return u"The field is too small to accept the amount of data.";
    case DaoErr::kNoUniqueIndex: return u"No unique index found for the referenced field of the primary table.";
    case DaoErr::kTooManyFields: return u"Too many fields defined.";
    case DaoErr::kFieldDefinedTwice: return u"Cannot define field more than once.";
    case DaoErr::kDatabaseExists: return u"Database already exists.";
    case DaoErr::kItemNotFound: return u"Item not found in this collection.";
    case DaoErr::kPrimaryKeyExists: return u"Primary key already exists.";
    case DaoErr::kIndexExists: return u"Index already exists.";
    case DaoErr::kDdlSyntax: return u"Syntax error in the data-definition statement.";
    case DaoErr::kNotNull: return u"The field cannot contain a Null value.";
    case DaoErr::kNumericOverflow: return u"Numeric field overflow.";
    case DaoErr::kNoTableOrConstraint: return u"Cannot find table or constraint.";
    case DaoErr::kNotOpen: return u"Object invalid or no longer set.";
    case DaoErr::kConversion: return u"Data type conversion error.";
    default: return u"Reserved error.";
  }
}

CDaoException::CDaoException() = default;
CDaoException::~CDaoException() { delete m_pErrorInfo; }
CString CDaoException::GetErrorMessage() const {
  return m_pErrorInfo ? m_pErrorInfo->m_strDescription : CString(u"DAO error");
}

void AfxThrowDaoException(long code, const CString& description) {
  CDaoException* e = new CDaoException;
  e->m_pErrorInfo = new CDaoErrorInfo;
  e->m_pErrorInfo->m_lErrorCode = code;
  e->m_pErrorInfo->m_strSource = u"DAO.Database";
  e->m_pErrorInfo->m_strDescription = description.IsEmpty() ? DaoErrorDescription(code) : description;
  e->m_scode = HRESULT(0x800A0000u | (unsigned(code) & 0xFFFF));
  throw e;
}

static void ThrowIf(long code) {
  if (code) AfxThrowDaoException(code);
}

// ---- CDaoDatabase ----

CDaoDatabase::CDaoDatabase() = default;
// A database never closed (an error ended its writer) is not complete: its
// backend goes without Close, and leaves nothing under the path.
CDaoDatabase::~CDaoDatabase() = default;

void CDaoDatabase::Create(LPCTSTR path, LPCTSTR locale, int options) {
  if (IsOpen()) AfxThrowDaoException(DaoErr::kObjectExists, u"The database object is already open.");
  CString p(path);
  if (p.IsEmpty()) AfxThrowDaoException(DaoErr::kInvalidPath);
  std::unique_ptr<DaoBackend> backend = MakeDaoBackend();
  if (long code = backend->Create(p, CString(locale), options)) {
    // DAO's words, and the system's or the store's own when it gives them.
    CString why = backend->LastErrorText();
    AfxThrowDaoException(code, why.IsEmpty() ? CString() : DaoErrorDescription(code) + u" (" + why + u")");
  }
  m_pBackend = std::move(backend);
  m_strPath = p;
}

void CDaoDatabase::Execute(LPCTSTR sql, int) {
  // Every refusal is raised, as with dbFailOnError: the stand-in runs one
  // statement at a time, so there is nothing to leave half done.
  if (!IsOpen()) AfxThrowDaoException(DaoErr::kNotOpen);
  JetStatement st;
  ThrowIf(ParseJetDdl(CString(sql), &st));
  ThrowIf(m_pBackend->Execute(st));
}

void CDaoDatabase::SetIndexOrigin(LPCTSTR table, LPCTSTR index, bool primary, bool unique) {
  if (!IsOpen()) AfxThrowDaoException(DaoErr::kNotOpen);
  ThrowIf(m_pBackend->SetIndexOrigin(CString(table), CString(index), primary, unique));
}

void CDaoDatabase::CreateRelation(LPCTSTR name, LPCTSTR table, LPCTSTR foreignTable, long attributes, LPCTSTR field,
                                  LPCTSTR foreignField) {
  if (!IsOpen()) AfxThrowDaoException(DaoErr::kNotOpen);
  DaoRelationDef rel;
  rel.m_strName = CString(name);
  rel.m_strTable = CString(table);
  rel.m_strForeignTable = CString(foreignTable);
  rel.m_lAttributes = attributes;
  rel.m_strField = CString(field);
  rel.m_strForeignField = CString(foreignField);
  if (rel.m_strName.IsEmpty()) AfxThrowDaoException(DaoErr::kInvalidName);
  ThrowIf(m_pBackend->CreateRelation(rel));
}

void CDaoDatabase::SetFieldOrigin(LPCTSTR table, LPCTSTR field, LPCTSTR accessType, bool required,
                                  LPCTSTR accessName) {
  if (!IsOpen()) AfxThrowDaoException(DaoErr::kNotOpen);
  ThrowIf(m_pBackend->SetFieldOrigin(CString(table), CString(field), CString(accessType), required,
                                     CString(accessName)));
}

void CDaoDatabase::Close() {
  if (!m_pBackend) return;
  const long code = m_pBackend->Close();
  // The store's or the system's own words for a database it could not
  // complete (a full disk, a failed sync).
  const CString why = code ? m_pBackend->LastErrorText() : CString();
  m_pBackend.reset();
  if (code) AfxThrowDaoException(code, why);
}

// ---- CDaoRecordset ----

CDaoRecordset::CDaoRecordset(CDaoDatabase* database) : m_pDatabase(database) {}
// Rows the storage still holds are written by its next operation; an error
// among them that no record reports makes the database's Close fail.
CDaoRecordset::~CDaoRecordset() { Discard(); }

DaoBackend* CDaoRecordset::Storage() const {
  DaoBackend* b = m_pDatabase ? m_pDatabase->Backend() : nullptr;
  if (!b || !m_bOpen) AfxThrowDaoException(DaoErr::kNotOpen);
  return b;
}

void CDaoRecordset::Open(int, LPCTSTR sql, int) {
  if (m_bOpen) AfxThrowDaoException(DaoErr::kObjectExists, u"The recordset is already open.");
  DaoBackend* b = m_pDatabase ? m_pDatabase->Backend() : nullptr;
  if (!b) AfxThrowDaoException(DaoErr::kNotOpen);
  CString table;
  if (!sql || !ParseRecordsetSource(CString(sql), &table)) AfxThrowDaoException(DaoErr::kInvalidSql);
  std::vector<JetColumnDef> fields;
  ThrowIf(b->GetFields(table, &fields));
  m_strTable = table;
  m_nStoredAtOpen = b->RowsStored();
  m_vecFields = std::move(fields);
  m_values.assign(m_vecFields.size(), DaoValue());
  m_isSet.assign(m_vecFields.size(), 0);
  m_named.clear();
  m_nLastField = 0;
  m_bAdding = false;
  m_bOpen = true;
}

std::uint64_t CDaoRecordset::GetRecordsStored() const {
  DaoBackend* b = m_pDatabase ? m_pDatabase->Backend() : nullptr;
  const std::uint64_t now = b ? b->RowsStored() : 0;
  return now > m_nStoredAtOpen ? now - m_nStoredAtOpen : 0;
}

void CDaoRecordset::AddNew() {
  Storage();
  // A record begun and never updated is dropped, as DAO drops it.
  for (int f : m_named) m_isSet[std::size_t(f)] = 0;
  m_named.clear();
  m_bAdding = true;
}

CString CDaoRecordset::GetFieldName(int index) const {
  return index >= 0 && index < int(m_vecFields.size()) ? m_vecFields[std::size_t(index)].m_strName : CString();
}

void CDaoRecordset::SetFieldValue(LPCTSTR name, const COleVariant& value) {
  Storage();
  // Field names differ without regard to case, so the first match is the
  // only one; the search starts after the field found last, since values
  // usually come in field order.
  const std::size_t n = m_vecFields.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (m_nLastField + 1 + k) % n;
    if (m_vecFields[i].m_strName.CompareNoCase(name) == 0) {
      m_nLastField = i;
      SetFieldValue(int(i), value);
      return;
    }
  }
  AfxThrowDaoException(DaoErr::kItemNotFound);
}

void CDaoRecordset::SetFieldValue(int index, const COleVariant& value) {
  Storage();
  if (index < 0 || index >= int(m_vecFields.size())) AfxThrowDaoException(DaoErr::kItemNotFound);
  if (!m_bAdding) AfxThrowDaoException(DaoErr::kUpdateWithoutAddNew);
  const std::size_t i = std::size_t(index);
  if (!m_isSet[i]) {
    // Converted in place: a refused value leaves the field unset.
    ThrowIf(ConvertJetValue(m_vecFields[i], value, &m_values[i]));
    m_isSet[i] = 1;
    m_named.push_back(index);
    return;
  }
  // A value set again: a refused one leaves the field as it was.
  ThrowIf(ConvertJetValue(m_vecFields[i], value, &m_scratch));
  DaoValue& v = m_values[i];
  std::swap(v.m_kind, m_scratch.m_kind);
  std::swap(v.m_nInt, m_scratch.m_nInt);
  std::swap(v.m_dReal, m_scratch.m_dReal);
  v.m_strText.swap(m_scratch.m_strText);
  v.m_bytes.swap(m_scratch.m_bytes);
}

void CDaoRecordset::Update() {
  DaoBackend* b = Storage();
  if (!m_bAdding) AfxThrowDaoException(DaoErr::kUpdateWithoutAddNew);
  m_bAdding = false;
  const long code = b->InsertRow(m_strTable, m_vecFields, m_named, m_values);
  for (int f : m_named) {
    m_isSet[std::size_t(f)] = 0;
    // A large value's buffer is not kept for the next record.
    DaoValue& v = m_values[std::size_t(f)];
    if (v.m_strText.capacity() > kKeepValueBytes) std::string().swap(v.m_strText);
    if (v.m_bytes.capacity() > kKeepValueBytes) std::vector<BYTE>().swap(v.m_bytes);
  }
  m_named.clear();
  ThrowIf(code);
}

void CDaoRecordset::CancelUpdate() {
  for (int f : m_named) m_isSet[std::size_t(f)] = 0;
  m_named.clear();
  m_bAdding = false;
}

void CDaoRecordset::Close() {
  // The rows the storage still holds are written now, so that an error of
  // this table's rows is this recordset's.
  DaoBackend* b = m_bOpen && m_pDatabase ? m_pDatabase->Backend() : nullptr;
  const long code = b ? b->FlushRows() : 0;
  Discard();
  ThrowIf(code);
}

void CDaoRecordset::Discard() {
  m_named.clear();
  m_isSet.clear();
  m_values.clear();
  m_bAdding = false;
  m_bOpen = false;
  m_vecFields.clear();
}

// ---- CDaoQueryDef ----

CDaoQueryDef::CDaoQueryDef(CDaoDatabase* database) : m_pDatabase(database) {}
CDaoQueryDef::~CDaoQueryDef() { Close(); }

void CDaoQueryDef::Create(LPCTSTR name, LPCTSTR sql) { Create(name, CString(sql)); }

void CDaoQueryDef::Create(LPCTSTR name, const CString& sql) {
  if (!m_pDatabase || !m_pDatabase->IsOpen()) AfxThrowDaoException(DaoErr::kNotOpen);
  ThrowIf(CheckJetQuerySql(sql));
  m_strName = CString(name);
  m_strSql = sql;
  m_bOpen = true;
}

void CDaoQueryDef::Append() {
  DaoBackend* b = m_pDatabase ? m_pDatabase->Backend() : nullptr;
  if (!b || !m_bOpen) AfxThrowDaoException(DaoErr::kNotOpen);
  if (m_strName.IsEmpty()) AfxThrowDaoException(DaoErr::kInvalidName);
  ThrowIf(b->SaveQuery(m_strName, m_strSql, m_bViewAllowed));
}

void CDaoQueryDef::Close() { m_bOpen = false; }
