// The SQLite store of the data-access stand-in.
//
// A new database is one SQLite file. The Jet facts SQLite has no place for are
// kept in tables of their own, named so that a user of the file sees what they
// are:
//   msaccess_properties     name, value: format, version option, locale
//   msaccess_columns        the Jet type, size and scale of every column, and
//                           what it was in the Access file (type, required,
//                           its name there where the column's differs)
//   msaccess_indexes        every index and primary key by its Jet name, with
//                           its fields and their orders (ASC or DESC)
//   msaccess_querydefs      saved queries: name, Jet SQL text, whether a view
//                           of the same name could be made of it
//   msaccess_relationships  relationships: name, tables, fields, attributes
// Tables are made with quoted identifiers; values are always bound. Jet's
// Currency and Decimal values are numbers where a number gives back their
// exact value and exact decimal text where it would lose digits
// (ConvertJetValue); their columns are declared without a type (a comment
// names it), so that SQLite stores each value as it comes (a declared
// numeric type would round such text to 15 digits) and compares and sorts
// the numbers as numbers. Index names are per table in Jet but per database in
// SQLite, so each index gets a database-wide name of its own and its Jet name
// is kept in msaccess_indexes. A key (or an index WITH DISALLOW NULL) refuses
// Nulls through two triggers made with it ("<index>_no_null_insert" and
// "_update").
//
// Writes are grouped into transactions of up to kRowsPerCommit rows; each
// operation runs inside a savepoint, so a refused operation leaves nothing.
//
// The database is written under an unfinished name beside the chosen one
// ("<name>.unfinished-XXXXXX", platform/core/file.h) and gets the chosen name
// only at Close, after its last commit succeeded and the file is synced: the
// chosen name holds nothing or the complete database, whatever stops the
// program or the machine on the way. So the file is nobody else's until then
// and is written without a rollback journal on disk (the journal is kept in
// memory: savepoints and a refused statement still undo their part) and
// without a sync per transaction. When what was written cannot all reach the
// file (a commit that fails, a full disk), Close reports it with the reason
// and removes the unfinished file; so does a backend destroyed without Close.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/file.h"
#include "platform/dao/dao_backend.h"
#include "platform/dao/sqlite_view.h"

namespace {

constexpr int kRowsPerCommit = 50000;
// The page cache while an index is built: 8 MiB (a negative size is KiB).
// The sort of each worker thread keeps up to that many keys in memory before
// it merges; with four threads about 50 MB at most, whatever the table.
constexpr char kIndexCachePragma[] = "PRAGMA cache_size=-8192";
// A group of rows is written once it holds this many bytes of text and
// binary values, whatever its row count (memo and OLE values can be large),
// and a value buffer above kKeepBytes is given back once written.
constexpr std::size_t kGroupBytes = std::size_t(4) << 20;
constexpr std::size_t kKeepBytes = std::size_t(1) << 20;

std::string Quote(const CString& name) {
  std::string s = name.ToUtf8();
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// What a column's declaration adds after its type. A Yes/No field is never
// Null in Jet and is No until set: NOT NULL with the default 0.
std::string ColumnConstraints(const JetColumnDef& c) {
  if (c.m_type == JetType::Boolean) return " NOT NULL DEFAULT 0";
  return c.m_bNotNull ? " NOT NULL" : "";
}

// Jet compares text without regard to case: in criteria and joins, in
// DISTINCT, GROUP BY and UNION, and in its unique indexes and keys. Text and
// Memo columns carry SQLite's NOCASE collation, which does the same for the
// letters of ASCII (a collation of the program's own would make the file
// unreadable to other SQLite programs).
std::string Collation(const JetColumnDef& c) {
  return c.m_type == JetType::Text || c.m_type == JetType::Memo ? " COLLATE NOCASE" : "";
}

std::string DeclaredType(const JetColumnDef& c) {
  switch (c.m_type) {
    case JetType::Boolean: return "BOOLEAN";
    case JetType::Byte: return "TINYINT";
    case JetType::Integer: return "SMALLINT";
    case JetType::Long: return "INTEGER";
    case JetType::Counter: return "INTEGER";
    case JetType::Currency: return "/* CURRENCY */";
    case JetType::Single: return "REAL";
    case JetType::Double: return "DOUBLE";
    case JetType::DateTime: return "DATETIME";
    case JetType::Binary: return "VARBINARY(" + std::to_string(c.m_nSize) + ")";
    case JetType::Text: return "VARCHAR(" + std::to_string(c.m_nSize) + ")";
    case JetType::LongBinary: return "BLOB";
    case JetType::Memo: return "TEXT";
    case JetType::Guid: return "GUID";
    case JetType::Decimal:
      return "/* DECIMAL(" + std::to_string(c.m_nSize) + "," + std::to_string(c.m_nScale) + ") */";
  }
  return "TEXT";
}

CString JoinFields(const std::vector<CString>& fields) {
  CString s;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) s += u", ";
    s += fields[i];
  }
  return s;
}

// A prepared statement that finalizes itself.
class Stmt {
public:
  Stmt(sqlite3* db, const std::string& sql) { m_rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_st, nullptr); }
  ~Stmt() { sqlite3_finalize(m_st); }
  bool ok() const { return m_rc == SQLITE_OK && m_st; }
  Stmt& Bind(int i, const CString& s) {
    std::string u = s.ToUtf8();
    sqlite3_bind_text(m_st, i, u.c_str(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, long long v) {
    sqlite3_bind_int64(m_st, i, v);
    return *this;
  }
  int Step() { return m_st ? sqlite3_step(m_st) : SQLITE_ERROR; }
  CString Text(int col) const {
    const unsigned char* t = sqlite3_column_text(m_st, col);
    return t ? CString::FromUtf8(reinterpret_cast<const char*>(t)) : CString();
  }
  long long Int(int col) const { return sqlite3_column_int64(m_st, col); }
  int ColumnCount() const { return m_st ? sqlite3_column_count(m_st) : 0; }
  CString ColumnName(int col) const {
    const char* n = sqlite3_column_name(m_st, col);
    return n ? CString::FromUtf8(n) : CString();
  }

private:
  sqlite3_stmt* m_st = nullptr;
  int m_rc = SQLITE_ERROR;
};

long CodeOfFailure(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_NOTNULL) return DaoErr::kNotNull;
      // The only triggers are those that keep Nulls out of a key.
      return rc == SQLITE_CONSTRAINT_TRIGGER ? DaoErr::kNullInKey : DaoErr::kDuplicateKey;
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG: return DaoErr::kResourcesExceeded;
    default: return DaoErr::kReserved;
  }
}

class SqliteDaoBackend : public DaoBackend {
public:
  SqliteDaoBackend() = default;
  explicit SqliteDaoBackend(std::function<void(sqlite3*)> onOpen) : m_onOpen(std::move(onOpen)) {}
  // Without Close the database is not complete: it never gets its name.
  ~SqliteDaoBackend() override { Abandon(); }

  long Create(const CString& path, const CString& locale, int versionOption) override {
    if (m_db) return DaoErr::kObjectExists;
    m_strLastError.Empty();
    std::string p = path.ToSystemPath();
    auto refuse = [&](int err) -> long {
      m_strLastError = CString::FromUtf8(std::error_code(err, std::generic_category()).message().c_str());
      if (err == EEXIST) return DaoErr::kDatabaseExists;
      if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == EISDIR) return DaoErr::kInvalidPath;
      return DaoErr::kCannotOpenFile;
    };
    // An existing file is never opened or changed; the name is taken only
    // when the database is complete (Close), and not from a file that came
    // there since.
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) return refuse(EEXIST);
    if (errno != ENOENT) return refuse(errno);
    CString unfinished;
    if (const int err = CreateUnfinishedFile(path, &unfinished)) return refuse(err);
    std::string u;
    try {
      u = unfinished.ToSystemPath();
    } catch (...) {
      RemoveUnfinishedFile(unfinished);  // no memory: the file is not left behind
      throw;
    }
    // One thread at a time uses a backend (dao_backend.h): SQLite need not
    // lock the connection for each call.
    if (sqlite3_open_v2(u.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      m_strLastError = CString::FromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
      sqlite3_close(m_db);
      m_db = nullptr;
      ::unlink(u.c_str());
      return DaoErr::kCannotOpenFile;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // "..." is a name only, as in the sqlite3 shell: the views made here run there too.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    try {
      m_path = u;
      m_finalPath = path;
    } catch (...) {
      sqlite3_close(m_db);  // no memory: nothing is left of the database
      m_db = nullptr;
      ::unlink(u.c_str());
      throw;
    }
    m_lost = false;
    m_strLostError.Empty();
    sqlite3_exec(m_db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // An index of a big table is most of a Save's wait after its rows:
    // SQLite sorts its keys on worker threads (PRAGMA threads; the sort is
    // the only user of them).
    const unsigned cores = std::thread::hardware_concurrency();
    const std::string threads = "PRAGMA threads=" + std::to_string(cores > 1 ? std::min(4u, cores) : 0u);
    sqlite3_exec(m_db, threads.c_str(), nullptr, nullptr, nullptr);
    const char* schema =
        "CREATE TABLE msaccess_properties(name TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE msaccess_columns(table_name TEXT NOT NULL, ordinal INTEGER NOT NULL,"
        " column_name TEXT NOT NULL, jet_type TEXT NOT NULL, size INTEGER, scale INTEGER, required INTEGER,"
        " access_type TEXT, access_name TEXT, PRIMARY KEY(table_name, ordinal));"
        "CREATE TABLE msaccess_indexes(table_name TEXT NOT NULL, index_name TEXT NOT NULL,"
        " sqlite_index TEXT NOT NULL, fields TEXT NOT NULL, is_primary INTEGER, is_unique INTEGER,"
        " field_orders TEXT NOT NULL);"
        "CREATE TABLE msaccess_querydefs(name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT NOT NULL,"
        " view_created INTEGER);"
        "CREATE TABLE msaccess_relationships(name TEXT PRIMARY KEY COLLATE NOCASE, table_name TEXT,"
        " foreign_table_name TEXT, attributes INTEGER, field_name TEXT, foreign_field_name TEXT);";
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      m_strLastError = CString::FromUtf8(sqlite3_errmsg(m_db));
      sqlite3_close(m_db);
      m_db = nullptr;
      ::unlink(u.c_str());
      return DaoErr::kCannotOpenFile;
    }
    const char16_t* format = versionOption == 32 ? u"Jet 3.0 (Access 97)" : u"Jet 4.0 (Access 2000-2010)";
    CString option;
    option.Format(u"%d", versionOption);
    SetProperty(u"Format", format);
    SetProperty(u"VersionOption", option);
    SetProperty(u"Locale", locale);
    if (m_onOpen) m_onOpen(m_db);
    return 0;
  }

  bool IsOpen() const override { return m_db != nullptr; }
  std::uint64_t RowsStored() const override {
    return m_rowsCommitted + (m_inTxn ? std::uint64_t(m_rowsInBatch) : 0);
  }
  CString LastErrorText() const override { return m_strLastError; }

  long Close() override {
    if (!m_db) return 0;
    m_strLastError.Empty();
    SettleRows();
    // A row refused in the last group: the rows before it are stored, and
    // the database is complete all the same.
    const long rowCode = TakeRowError();
    DropInsertStatements();
    long code = EndBatch();
    if (sqlite3_close(m_db) != SQLITE_OK) {
      code = code ? code : DaoErr::kReserved;
      sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
    if (m_lost && !code) code = DaoErr::kReserved;
    if (code) {
      // Not all of it reached the file: it never gets the chosen name.
      ::unlink(m_path.c_str());
      m_strLastError = m_strLostError.IsEmpty() ? CString(u"not all of the database reached the file") : m_strLostError;
      return code;
    }
    // Written without syncs: the file reaches the disk here, then gets its
    // name, and the name reaches the disk, before Save may say it is written.
    FinishStep step = FinishStep::syncFile;
    int err = 0;
    try {
      err = FinishUnfinishedFile(CString::FromSystemPath(m_path), m_finalPath, false, &step);
    } catch (...) {
      ::unlink(m_path.c_str());  // no memory before the rename: the database never gets its name
      throw;
    }
    if (err) {
      m_strLastError = FinishFailureText(step, err);
      return err == EEXIST ? DaoErr::kDatabaseExists : DaoErr::kDiskOrNetwork;
    }
    return rowCode;
  }

  // Closes without finishing: the unfinished file is removed.
  void Abandon() {
    if (!m_db) return;
    DropInsertStatements();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_pending = PendingRows();
    ::unlink(m_path.c_str());
  }

  long Execute(const JetStatement& st) override {
    if (!m_db) return DaoErr::kNotOpen;
    SettleRows();
    m_pending.table.Empty();  // the statement may change the fields of a table
    m_pending.names.clear();
    m_plainValues.Forget();
    return InSavepoint([&] { return ExecuteOne(st); });
  }

  long GetFields(const CString& table, std::vector<JetColumnDef>* fields) override {
    if (!m_db) return DaoErr::kNotOpen;
    SettleRows();
    fields->clear();
    Stmt s(m_db,
           "SELECT column_name, jet_type, size, scale, required FROM msaccess_columns"
           " WHERE table_name = ?1 COLLATE NOCASE ORDER BY ordinal");
    s.Bind(1, table);
    while (s.Step() == SQLITE_ROW) {
      JetColumnDef c;
      c.m_strName = s.Text(0);
      if (!JetTypeFromWord(s.Text(1), &c.m_type)) c.m_type = JetType::Memo;
      c.m_nSize = int(s.Int(2));
      c.m_nScale = int(s.Int(3));
      c.m_bNotNull = s.Int(4) != 0;
      fields->push_back(c);
    }
    return fields->empty() ? DaoErr::kNoSuchTable : 0;
  }

  // Rows go in groups: a row joins the waiting group of its table and the
  // group is written as one multi-row INSERT when it is full (or when anything
  // else is asked of the database). A row names every field: those it does
  // not set get their default, which is what the table would give them (No
  // for Yes/No, else Null; a required field refuses it just the same). The
  // error of a row in a group comes back from a later call; the rows before
  // it are stored, that row and those after it in the group are not, as if
  // each had been written alone.
  long InsertRow(const CString& table, const std::vector<JetColumnDef>& fields, const std::vector<int>& named,
                 const std::vector<DaoValue>& values) override {
    if (!m_db) return DaoErr::kNotOpen;
    m_plainValues.Forget();
    for (int f : named)
      if (f < 0 || f >= int(fields.size()) || f >= int(values.size())) return DaoErr::kItemNotFound;
    long code = TakeRowError();
    if (code) return code;
    PendingRows& g = m_pending;
    // The fields of a table change only by a statement, and every statement
    // ends the group (Execute): the name and the count tell the group.
    if (g.rows > 0 && (g.names.size() != fields.size() || g.table != table)) {
      code = FlushRows();
      if (code) return code;
    }
    if (g.rows == 0 && (g.names.size() != fields.size() || g.table != table)) {
      g.table = table;
      g.names.clear();
      g.boolean.clear();
      for (const JetColumnDef& f : fields) {
        g.names.push_back(f.m_strName);
        g.boolean.push_back(f.m_type == JetType::Boolean);
      }
      // Up to 64 rows and about 1000 values a statement; a table without
      // fields takes its rows alone (DEFAULT VALUES).
      g.perStatement = fields.empty() ? 1 : std::max<std::size_t>(1, std::min<std::size_t>(64, 1000 / fields.size()));
      g.values.resize(g.perStatement * fields.size());
      g.multi = g.single = nullptr;
    }
    const std::size_t n = fields.size();
    DaoValue* row = g.values.data() + g.rows * n;
    for (std::size_t i = 0; i < n; ++i) {
      row[i].m_kind = g.boolean[i] ? DaoValue::Integer : DaoValue::Null;
      row[i].m_nInt = 0;
    }
    for (int f : named) {
      row[f] = values[std::size_t(f)];
      g.bytes += row[f].m_strText.size() + row[f].m_bytes.size();
    }
    if (++g.rows == g.perStatement || g.bytes >= kGroupBytes) {
      // This row's own refusal is reported now; that of a row before it by
      // the next call, since this row is stored.
      bool lastRefused = false;
      code = WritePending(&lastRefused);
      if (code && !lastRefused) {
        m_rowError = code;
        return 0;
      }
      return code;
    }
    return 0;
  }

  long FlushRows() override {
    bool lastRefused = false;
    return WritePending(&lastRefused);
  }

  std::vector<DaoRefusedValue> TakeRefusedValues() override {
    std::vector<DaoRefusedValue> out;
    out.swap(m_refused);
    return out;
  }

private:
  // Writes the waiting rows; *lastRefused: the last of them was refused.
  long WritePending(bool* lastRefused) {
    if (!m_db) return TakeRowError();
    PendingRows& g = m_pending;
    if (g.rows == 0) return TakeRowError();
    const std::size_t rows = g.rows;
    g.rows = 0;
    const long code = WriteGroup(rows, lastRefused);
    if (g.bytes >= kKeepBytes) {
      // The buffers of large values go back once written: the group's memory
      // does not grow with the largest memo or OLE value of a table.
      for (DaoValue& v : g.values) {
        if (v.m_strText.capacity() > kKeepBytes) std::string().swap(v.m_strText);
        if (v.m_bytes.capacity() > kKeepBytes) std::vector<BYTE>().swap(v.m_bytes);
      }
    }
    g.bytes = 0;
    return code;
  }

  // Writes the first `rows` rows of the group: in one statement when the
  // group is full, else (or when that statement is refused) row by row. A row
  // refused alone leaves the others to be stored: the error of the first one
  // refused is returned, *lastRefused tells whether the last row is not
  // stored (refused, or lost with the transaction).
  long WriteGroup(std::size_t rows, bool* lastRefused) {
    *lastRefused = true;  // until it is stored
    PendingRows& g = m_pending;
    long code = BeginBatch();
    if (code) {
      m_lost = true;  // nothing of the group can be written
      return code;
    }
    if (rows > 1 && rows == g.perStatement) {
      if (!g.multi) g.multi = InsertStatement(g.table, g.names, rows);
      if (g.multi) {
        if (Insert(g.multi, 0, rows) == 0) {
          code = Inserted(rows);
          *lastRefused = code != 0;
          return code;
        }
        // The group is refused as a whole: its rows are tried one by one
        // below, unless SQLite ended the transaction (and the rows with it).
        code = CodeOfFailure(sqlite3_extended_errcode(m_db));
        if (sqlite3_get_autocommit(m_db)) {
          NoteLostTransaction();
          return code;
        }
      }
    }
    if (!g.single) g.single = InsertStatement(g.table, g.names, 1);
    if (!g.single) return DaoErr::kReserved;
    long refused = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      if (Insert(g.single, r, 1) != 0) {
        code = CodeOfFailure(sqlite3_extended_errcode(m_db));
        NoteLostTransaction();
        if (!m_inTxn) return code;  // SQLite ended the transaction: the rows went with it
        if (!refused) refused = code;
        continue;
      }
      ++m_rowsInBatch;
      if (r + 1 == rows) *lastRefused = false;
    }
    const long committed = m_rowsInBatch >= kRowsPerCommit ? EndBatch() : 0;
    if (committed) *lastRefused = true;
    return committed ? committed : refused;
  }

public:
  long SaveQuery(const CString& name, const CString& sql, bool makeView) override {
    if (!m_db) return DaoErr::kNotOpen;
    SettleRows();
    return InSavepoint([&]() -> long {
      if (ObjectExists(name) || QueryExists(name)) return DaoErr::kObjectExists;
      std::vector<ViewColumn> columns;
      bool view = makeView && MakeView(name, sql, &columns);
      Stmt s(m_db, "INSERT INTO msaccess_querydefs(name, sql, view_created) VALUES (?1, ?2, ?3)");
      s.Bind(1, name).Bind(2, sql).Bind(3, view ? 1 : 0);
      if (s.Step() != SQLITE_DONE) return DaoErr::kReserved;
      if (view) m_views[name.str()] = std::move(columns);
      return 0;
    });
  }

  // The flags of an index as the Access file held them; the SQLite index
  // that carries it stays as it was made.
  long SetIndexOrigin(const CString& table, const CString& index, bool primary, bool unique) override {
    if (!m_db) return DaoErr::kNotOpen;
    SettleRows();
    return InSavepoint([&]() -> long {
      Stmt s(m_db,
             "UPDATE msaccess_indexes SET is_primary = ?3, is_unique = ?4"
             " WHERE table_name = ?1 COLLATE NOCASE AND index_name = ?2 COLLATE NOCASE");
      s.Bind(1, table).Bind(2, index).Bind(3, primary ? 1 : 0).Bind(4, unique || primary ? 1 : 0);
      if (s.Step() != SQLITE_DONE) return DaoErr::kReserved;
      return sqlite3_changes(m_db) > 0 ? 0 : DaoErr::kItemNotFound;
    });
  }

  long CreateRelation(const DaoRelationDef& r) override {
    if (!m_db) return DaoErr::kNotOpen;
    SettleRows();
    return InSavepoint([&] {
      return RecordRelation(r.m_strName, r.m_strTable, r.m_strForeignTable, r.m_lAttributes, {r.m_strField},
                            {r.m_strForeignField});
    });
  }

  // A required field is recorded as such; SQLite is not asked to refuse a
  // Null there, so that a row the damaged file holds without that value is
  // still saved.
  long SetFieldOrigin(const CString& table, const CString& field, const CString& accessType, bool required,
                      const CString& accessName) override {
    if (!m_db) return DaoErr::kNotOpen;
    SettleRows();
    return InSavepoint([&]() -> long {
      Stmt s(m_db,
             "UPDATE msaccess_columns SET access_type = ?3, required = MAX(IFNULL(required, 0), ?4),"
             " access_name = NULLIF(?5, '')"
             " WHERE table_name = ?1 COLLATE NOCASE AND column_name = ?2 COLLATE NOCASE");
      s.Bind(1, table).Bind(2, field).Bind(3, accessType).Bind(4, required ? 1 : 0).Bind(5, accessName);
      if (s.Step() != SQLITE_DONE) return DaoErr::kReserved;
      return sqlite3_changes(m_db) > 0 ? 0 : DaoErr::kItemNotFound;
    });
  }

private:
  template <class F>
  long InSavepoint(F body) {
    long code = BeginBatch();
    if (code) return code;
    if (sqlite3_exec(m_db, "SAVEPOINT dao_op", nullptr, nullptr, nullptr) != SQLITE_OK) return DaoErr::kReserved;
    code = body();
    if (code) NoteLostTransaction();  // while SQLite still holds the reason
    if (code) sqlite3_exec(m_db, "ROLLBACK TO dao_op", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "RELEASE dao_op", nullptr, nullptr, nullptr);
    return code;
  }

  long BeginBatch() {
    NoteLostTransaction();
    if (m_inTxn) return 0;
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return DaoErr::kReserved;
    m_inTxn = true;
    m_rowsInBatch = 0;
    return 0;
  }

  // Commits the open transaction; what it holds is lost when that fails.
  long EndBatch() {
    NoteLostTransaction();
    if (!m_inTxn) return 0;
    m_inTxn = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
      m_rowsCommitted += std::uint64_t(m_rowsInBatch);
      m_rowsInBatch = 0;
      return 0;
    }
    m_rowsInBatch = 0;
    const long code = CodeOfFailure(sqlite3_extended_errcode(m_db));
    NoteLostReason();
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_lost = true;
    return code;
  }

  // SQLite ends a transaction by itself on some failures (a full disk): the
  // rows it held are gone, which Close must report.
  void NoteLostTransaction() {
    if (m_inTxn && sqlite3_get_autocommit(m_db)) {
      m_inTxn = false;
      m_lost = true;
      m_rowsInBatch = 0;  // rolled back with the transaction
      NoteLostReason();
    }
  }

  // Why the first write that did not reach the file failed: the system's
  // words for a failed read or write, else SQLite's ("database or disk is
  // full").
  void NoteLostReason() {
    if (!m_strLostError.IsEmpty() || sqlite3_errcode(m_db) == SQLITE_OK) return;
    const int rc = sqlite3_errcode(m_db) & 0xFF;
    const int err = rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN ? sqlite3_system_errno(m_db) : 0;
    m_strLostError = CString::FromUtf8(err ? std::strerror(err) : sqlite3_errmsg(m_db));
  }

  // Binds rows first .. first + count - 1 of the waiting group to `st` and
  // runs it; returns the SQLite result (SQLITE_DONE: 0). A value SQLite
  // refuses to bind (too big) is bound as Null and, once its row is stored,
  // listed with SQLite's reason.
  int Insert(sqlite3_stmt* st, std::size_t first, std::size_t count) {
    const PendingRows& g = m_pending;
    const std::size_t n = g.names.size();
    std::vector<std::pair<std::size_t, int>> refused;  // field, SQLite's result
    // The group owns the values until the step is done: SQLite need not copy them.
    int at = 1;
    for (std::size_t k = 0; k < count * n; ++k, ++at) {
      const DaoValue& v = g.values[first * n + k];
      // Byte counts past INT_MAX are refused here: SQLite takes an int.
      constexpr std::size_t kIntMax = std::size_t(2147483647);
      int rc = SQLITE_OK;
      switch (v.m_kind) {
        case DaoValue::Null: rc = sqlite3_bind_null(st, at); break;
        case DaoValue::Integer: rc = sqlite3_bind_int64(st, at, v.m_nInt); break;
        case DaoValue::Real: rc = sqlite3_bind_double(st, at, v.m_dReal); break;
        case DaoValue::Text:
          rc = v.m_strText.size() > kIntMax
                   ? SQLITE_TOOBIG
                   : sqlite3_bind_text(st, at, v.m_strText.data(), int(v.m_strText.size()), SQLITE_STATIC);
          break;
        case DaoValue::Blob:
          rc = v.m_bytes.size() > kIntMax ? SQLITE_TOOBIG
                                          : sqlite3_bind_blob(st, at, v.m_bytes.empty() ? "" : (const void*)v.m_bytes.data(),
                                                              int(v.m_bytes.size()), SQLITE_STATIC);
          break;
      }
      if (rc != SQLITE_OK) {
        refused.emplace_back(k % (n ? n : 1), rc);
        sqlite3_bind_null(st, at);
      }
    }
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return rc;
    for (const auto& r : refused)
      m_refused.push_back(DaoRefusedValue{g.table, g.names[r.first], CString::FromUtf8(sqlite3_errstr(r.second))});
    return 0;
  }

  long Inserted(std::size_t rows) {
    m_rowsInBatch += int(rows);
    return m_rowsInBatch >= kRowsPerCommit ? EndBatch() : 0;
  }

  // Writes the waiting rows before another operation; an error is kept for
  // the next row call, or for Close.
  void SettleRows() {
    if (m_pending.rows == 0) return;
    const long code = FlushRows();
    if (code && !m_rowError) m_rowError = code;
  }

  long TakeRowError() {
    const long code = m_rowError;
    m_rowError = 0;
    return code;
  }

  // The INSERT of `rows` rows of one table and list of fields, prepared once.
  sqlite3_stmt* InsertStatement(const CString& table, const std::vector<CString>& names, std::size_t rows) {
    std::string key = table.ToUtf8();
    for (const CString& n : names) key += '\0' + n.ToUtf8();
    key += '\0' + std::to_string(rows);
    auto it = m_insertStmts.find(key);
    if (it != m_insertStmts.end()) return it->second;
    if (m_insertStmts.size() >= 64) DropInsertStatements();
    std::string sql = "INSERT INTO " + Quote(table);
    if (names.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string cols, marks = "(";
      for (std::size_t i = 0; i < names.size(); ++i) {
        cols += (i ? "," : "") + Quote(names[i]);
        marks += i ? ",?" : "?";
      }
      marks += ")";
      sql += " (" + cols + ") VALUES " + marks;
      for (std::size_t r = 1; r < rows; ++r) sql += "," + marks;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    m_insertStmts.emplace(std::move(key), st);
    return st;
  }

  void DropInsertStatements() {
    for (auto& kv : m_insertStmts) sqlite3_finalize(kv.second);
    m_insertStmts.clear();
    m_pending.multi = m_pending.single = nullptr;
  }

  void SetProperty(const CString& name, const CString& value) {
    Stmt s(m_db, "INSERT OR REPLACE INTO msaccess_properties(name, value) VALUES (?1, ?2)");
    s.Bind(1, name).Bind(2, value);
    s.Step();
  }

  // A table or view of that name (SQLite compares names without case).
  bool ObjectExists(const CString& name) {
    Stmt s(m_db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
    s.Bind(1, name);
    return s.Step() == SQLITE_ROW;
  }
  bool QueryExists(const CString& name) {
    Stmt s(m_db, "SELECT 1 FROM msaccess_querydefs WHERE name = ?1");
    s.Bind(1, name);
    return s.Step() == SQLITE_ROW;
  }
  bool UserTableExists(const CString& name, CString* stored = nullptr) {
    Stmt s(m_db, "SELECT table_name FROM msaccess_columns WHERE table_name = ?1 COLLATE NOCASE LIMIT 1");
    s.Bind(1, name);
    if (s.Step() != SQLITE_ROW) return false;
    if (stored) *stored = s.Text(0);
    return true;
  }
  // The stored spelling of each field, or false when one is missing.
  bool FindFields(const CString& table, const std::vector<CString>& names, std::vector<CString>* stored) {
    std::vector<JetColumnDef> cols;
    if (GetFields(table, &cols)) return false;
    stored->clear();
    for (const CString& n : names) {
      bool found = false;
      for (const JetColumnDef& c : cols) {
        if (c.m_strName.CompareNoCase(n) == 0) {
          stored->push_back(c.m_strName);
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }

  long ExecuteOne(const JetStatement& st) {
    switch (st.m_kind) {
      case JetStatement::CreateTable: return CreateTable(st);
      case JetStatement::AddColumn: return AddColumn(st);
      case JetStatement::CreateIndex:
        return MakeIndex(st.m_strTable, st.m_strName, st.m_vecFields, st.m_vecDescending, st.m_bUnique || st.m_bPrimary,
                         st.m_bPrimary, st.m_bDisallowNull || st.m_bPrimary);
      case JetStatement::AddPrimaryKey:
        return MakeIndex(st.m_strTable, st.m_strName.IsEmpty() ? CString(u"PrimaryKey") : st.m_strName,
                         st.m_vecFields, st.m_vecDescending, true, true, true, st.m_strName.IsEmpty());
      case JetStatement::AddUnique:
        return MakeIndex(st.m_strTable, st.m_strName.IsEmpty() ? CString(u"Index") : st.m_strName, st.m_vecFields,
                         st.m_vecDescending, true, false, false, st.m_strName.IsEmpty());
      case JetStatement::AddForeignKey: {
        CString name = st.m_strName;
        if (name.IsEmpty()) name = st.m_strRefTable + st.m_strTable;
        std::vector<CString> ref = st.m_vecRefFields;
        if (ref.empty()) {
          // The referenced table's primary key.
          Stmt s(m_db, "SELECT fields FROM msaccess_indexes WHERE table_name = ?1 COLLATE NOCASE AND is_primary = 1");
          s.Bind(1, st.m_strRefTable);
          if (s.Step() != SQLITE_ROW || st.m_vecFields.size() != 1) return DaoErr::kNoUniqueIndex;
          ref.push_back(s.Text(0));
        }
        return RecordRelation(name, st.m_strRefTable, st.m_strTable, 0, ref, st.m_vecFields);
      }
      case JetStatement::DropTable: return DropTable(st.m_strTable);
    }
    return DaoErr::kDdlSyntax;
  }

  bool InsertColumnRecord(const CString& table, int ordinal, const JetColumnDef& c) {
    Stmt s(m_db,
           "INSERT INTO msaccess_columns(table_name, ordinal, column_name, jet_type, size, scale, required)"
           " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.Bind(1, table).Bind(2, ordinal).Bind(3, c.m_strName).Bind(4, CString(JetTypeWord(c.m_type)));
    s.Bind(5, c.m_nSize).Bind(6, c.m_nScale).Bind(7, c.m_bNotNull ? 1 : 0);
    return s.Step() == SQLITE_DONE;
  }

  long CreateTable(const JetStatement& st) {
    if (ObjectExists(st.m_strTable) || QueryExists(st.m_strTable)) return DaoErr::kTableExists;
    std::string sql = "CREATE TABLE " + Quote(st.m_strTable) + " (";
    for (std::size_t i = 0; i < st.m_vecColumns.size(); ++i) {
      const JetColumnDef& c = st.m_vecColumns[i];
      sql += (i ? ", " : "") + Quote(c.m_strName) + " " + DeclaredType(c) + ColumnConstraints(c) + Collation(c);
    }
    sql += ")";
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return DaoErr::kDdlSyntax;
    for (std::size_t i = 0; i < st.m_vecColumns.size(); ++i)
      if (!InsertColumnRecord(st.m_strTable, int(i), st.m_vecColumns[i])) return DaoErr::kReserved;
    for (const JetStatement& k : st.m_vecAfter) {
      long code = ExecuteOne(k);
      if (code) return code;
    }
    return 0;
  }

  long AddColumn(const JetStatement& st) {
    std::vector<JetColumnDef> cols;
    if (GetFields(st.m_strTable, &cols)) return DaoErr::kNoTableOrConstraint;
    const JetColumnDef& c = st.m_vecColumns.at(0);
    for (const JetColumnDef& e : cols)
      if (e.m_strName.CompareNoCase(c.m_strName) == 0) return DaoErr::kFieldDefinedTwice;
    if (cols.size() >= 255) return DaoErr::kTooManyFields;
    // SQLite cannot add a NOT NULL column without a default; Jet can to an
    // empty table only. The column is added nullable and recorded as required
    // (a Yes/No column has its default: the rows there are No).
    std::string sql = "ALTER TABLE " + Quote(st.m_strTable) + " ADD COLUMN " + Quote(c.m_strName) + " " +
                      DeclaredType(c) + (c.m_type == JetType::Boolean ? ColumnConstraints(c) : "") + Collation(c);
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return DaoErr::kDdlSyntax;
    CString stored;
    UserTableExists(st.m_strTable, &stored);
    if (!InsertColumnRecord(stored, int(cols.size()), c)) return DaoErr::kReserved;
    for (const JetStatement& k : st.m_vecAfter) {
      long code = ExecuteOne(k);
      if (code) return code;
    }
    return 0;
  }

  bool IndexNameTaken(const CString& table, const CString& name) {
    Stmt s(m_db, "SELECT 1 FROM msaccess_indexes WHERE table_name = ?1 COLLATE NOCASE AND index_name = ?2 COLLATE NOCASE");
    s.Bind(1, table).Bind(2, name);
    return s.Step() == SQLITE_ROW;
  }

  bool SqliteNameTaken(const CString& name) {
    Stmt s(m_db, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    s.Bind(1, name);
    return s.Step() == SQLITE_ROW;
  }

  // An index, unique index or primary key, each field ascending unless
  // `descending` says otherwise. A primary key is a unique index that refuses
  // Nulls, recorded with is_primary; a table has at most one. An index that
  // refuses Nulls is made only over rows that hold none in its fields; from
  // then on its triggers refuse a row that would (SQLite's unique index lets
  // Nulls in, and a NOT NULL cannot be added to a table that exists).
  long MakeIndex(const CString& table, CString name, const std::vector<CString>& fieldNames,
                 const std::vector<bool>& descending, bool unique, bool primary, bool noNulls,
                 bool numberName = false) {
    CString stored;
    if (!UserTableExists(table, &stored)) return DaoErr::kNoTableOrConstraint;
    std::vector<CString> fields;
    if (fieldNames.empty() || fieldNames.size() > 10) return DaoErr::kDdlSyntax;
    if (!FindFields(stored, fieldNames, &fields)) return DaoErr::kItemNotFound;
    if (primary) {
      Stmt s(m_db, "SELECT 1 FROM msaccess_indexes WHERE table_name = ?1 AND is_primary = 1");
      s.Bind(1, stored);
      if (s.Step() == SQLITE_ROW) return DaoErr::kPrimaryKeyExists;
    }
    if (numberName) {
      CString base = name;
      for (int n = 1; IndexNameTaken(stored, name); ++n) name.Format(u"%s%d", (LPCTSTR)base, n);
    } else if (IndexNameTaken(stored, name)) {
      return DaoErr::kIndexExists;
    }
    if (noNulls) {
      std::string where;
      for (std::size_t i = 0; i < fields.size(); ++i) where += (i ? " OR " : "") + Quote(fields[i]) + " IS NULL";
      Stmt s(m_db, "SELECT 1 FROM " + Quote(stored) + " WHERE " + where + " LIMIT 1");
      if (!s.ok()) return DaoErr::kReserved;
      if (s.Step() == SQLITE_ROW) return DaoErr::kNullInKey;
    }
    CString sqliteName = stored + u"_" + name;
    for (int n = 2; SqliteNameTaken(sqliteName); ++n) sqliteName.Format(u"%s_%s_%d", (LPCTSTR)stored, (LPCTSTR)name, n);
    std::string sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + Quote(sqliteName) + " ON " +
                      Quote(stored) + " (";
    CString orders;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const bool down = i < descending.size() && descending[i];
      sql += (i ? ", " : "") + Quote(fields[i]) + (down ? " DESC" : "");
      orders += CString(i ? u", " : u"") + (down ? u"DESC" : u"ASC");
    }
    sql += ")";
    // A larger cache while the index is built: the sort keeps more keys in
    // memory between its merges (a bounded amount, whatever the table).
    sqlite3_exec(m_db, kIndexCachePragma, nullptr, nullptr, nullptr);
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    const int ext = sqlite3_extended_errcode(m_db);
    sqlite3_exec(m_db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);  // SQLite's default
    if (rc != SQLITE_OK) {
      return (ext & 0xFF) == SQLITE_CONSTRAINT ? DaoErr::kDuplicateKey : CodeOfFailure(ext);
    }
    if (noNulls) {
      const long code = RefuseNulls(stored, sqliteName, fields);
      if (code) return code;
    }
    Stmt s(m_db,
           "INSERT INTO msaccess_indexes(table_name, index_name, sqlite_index, fields, field_orders, is_primary,"
           " is_unique) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.Bind(1, stored).Bind(2, name).Bind(3, sqliteName).Bind(4, JoinFields(fields)).Bind(5, orders);
    s.Bind(6, primary ? 1 : 0).Bind(7, unique ? 1 : 0);
    return s.Step() == SQLITE_DONE ? 0 : DaoErr::kReserved;
  }

  // Triggers of index `index` that refuse a row inserted, or updated, with a
  // Null in one of `fields` (CodeOfFailure tells their refusal by its code).
  long RefuseNulls(const CString& table, const CString& index, const std::vector<CString>& fields) {
    std::string anyNull, columns;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      anyNull += (i ? " OR NEW." : "NEW.") + Quote(fields[i]) + " IS NULL";
      columns += (i ? ", " : "") + Quote(fields[i]);
    }
    const std::string body = " FOR EACH ROW WHEN " + anyNull +
                             " BEGIN SELECT RAISE(ABORT, 'Index or primary key cannot contain a Null value.'); END";
    for (const char16_t* event : {u"insert", u"update"}) {
      CString trigger = index + u"_no_null_" + event;
      for (int n = 2; SqliteNameTaken(trigger); ++n) trigger.Format(u"%s_no_null_%s_%d", (LPCTSTR)index, event, n);
      const std::string on = event[0] == u'i' ? " BEFORE INSERT ON " : " BEFORE UPDATE OF " + columns + " ON ";
      const std::string sql = "CREATE TRIGGER " + Quote(trigger) + on + Quote(table) + body;
      if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return CodeOfFailure(sqlite3_extended_errcode(m_db));
    }
    return 0;
  }

  long RecordRelation(const CString& name, const CString& table, const CString& foreignTable, long attributes,
                      const std::vector<CString>& fieldNames, const std::vector<CString>& foreignNames) {
    if (name.IsEmpty()) return DaoErr::kInvalidName;
    {
      Stmt s(m_db, "SELECT 1 FROM msaccess_relationships WHERE name = ?1");
      s.Bind(1, name);
      if (s.Step() == SQLITE_ROW) return DaoErr::kObjectExists;
    }
    CString t, ft;
    if (!UserTableExists(table, &t) || !UserTableExists(foreignTable, &ft)) return DaoErr::kItemNotFound;
    std::vector<CString> f, ff;
    if (!FindFields(t, fieldNames, &f) || !FindFields(ft, foreignNames, &ff)) return DaoErr::kItemNotFound;
    if (!(attributes & 2)) {  // enforced: the referenced fields need a unique index
      Stmt s(m_db,
             "SELECT 1 FROM msaccess_indexes WHERE table_name = ?1 AND is_unique = 1 AND fields = ?2 COLLATE NOCASE");
      s.Bind(1, t).Bind(2, JoinFields(f));
      if (s.Step() != SQLITE_ROW) return DaoErr::kNoUniqueIndex;
    }
    Stmt s(m_db,
           "INSERT INTO msaccess_relationships(name, table_name, foreign_table_name, attributes, field_name,"
           " foreign_field_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    s.Bind(1, name).Bind(2, t).Bind(3, ft).Bind(4, attributes).Bind(5, JoinFields(f)).Bind(6, JoinFields(ff));
    return s.Step() == SQLITE_DONE ? 0 : DaoErr::kReserved;
  }

  long DropTable(const CString& table) {
    CString stored;
    if (!UserTableExists(table, &stored)) return DaoErr::kNoTableOrConstraint;
    {
      Stmt s(m_db, "SELECT 1 FROM msaccess_relationships WHERE table_name = ?1 OR foreign_table_name = ?1");
      s.Bind(1, stored);
      if (s.Step() == SQLITE_ROW) return 3303;  // part of a relationship
    }
    DropInsertStatements();
    if (sqlite3_exec(m_db, ("DROP TABLE " + Quote(stored)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      return DaoErr::kReserved;
    for (const char* sql : {"DELETE FROM msaccess_columns WHERE table_name = ?1",
                            "DELETE FROM msaccess_indexes WHERE table_name = ?1"}) {
      Stmt s(m_db, sql);
      s.Bind(1, stored);
      if (s.Step() != SQLITE_DONE) return DaoErr::kReserved;
    }
    return 0;
  }

  // The columns of a table (with what its values are) or of a view made
  // before, for the check of a query's meaning (names compared as SQLite
  // compares them).
  bool SourceColumns(const CString& name, std::vector<ViewColumn>* columns) {
    columns->clear();
    {
      Stmt s(m_db,
             "SELECT column_name, jet_type, table_name FROM msaccess_columns WHERE table_name = ?1 COLLATE NOCASE"
             " ORDER BY ordinal");
      s.Bind(1, name);
      CString table;
      while (s.Step() == SQLITE_ROW) {
        JetColumnDef c;
        c.m_strName = s.Text(0);
        if (!JetTypeFromWord(s.Text(1), &c.m_type)) return false;
        columns->push_back(ViewColumnOf(c));
        table = s.Text(2);
      }
      if (!columns->empty()) return m_plainValues.Mark(m_db, table, columns);
    }
    Stmt s(m_db, "SELECT name FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE");
    s.Bind(1, name);
    if (s.Step() != SQLITE_ROW) return false;
    auto it = m_views.find(s.Text(0).str());
    if (it == m_views.end()) return false;
    *columns = it->second;
    return true;
  }

  // A view of the query when SQLite computes what Jet computes for its text
  // (sqlite_view.h) and can compile and run it (inside the caller's
  // savepoint: a view that does not work is taken back). *columns: the
  // view's columns, for queries that read it.
  bool MakeView(const CString& name, const CString& sql, std::vector<ViewColumn>* columns) {
    CString body = sql;
    body.Trim();
    while (!body.IsEmpty() && (body[body.GetLength() - 1] == ';' || body[body.GetLength() - 1] == ' '))
      body = body.Left(body.GetLength() - 1);
    CString head = body.Left(6);
    if (head.CompareNoCase(u"SELECT") != 0) return false;
    const ViewSourceLookup lookup = [this](const CString& source, std::vector<ViewColumn>* cols) {
      return SourceColumns(source, cols);
    };
    CString text;  // its strings written as SQL strings
    if (!SqliteComputesAsJet(body, lookup, columns, nullptr, &text)) return false;
    if (sqlite3_exec(m_db, "SAVEPOINT dao_view", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    // The text comes from the damaged file: it is compiled as one statement,
    // and a text holding more than one makes no view.
    std::string create = "CREATE VIEW " + Quote(name) + " AS " + text.ToUtf8();
    bool ok = false;
    {
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(m_db, create.c_str(), int(create.size()), &st, &tail) == SQLITE_OK && st) {
        bool single = true;
        for (const char* t = tail; t && *t; ++t) single = single && (*t == ' ' || *t == '\t' || *t == '\r' || *t == '\n');
        ok = single && sqlite3_step(st) == SQLITE_DONE;
      }
      sqlite3_finalize(st);
    }
    if (ok) {
      Stmt probe(m_db, "SELECT * FROM " + Quote(name) + " LIMIT 0");
      ok = probe.ok() && probe.Step() == SQLITE_DONE && probe.ColumnCount() == int(columns->size());
      // A column keeps its name for later queries where SQLite gives it the
      // name Jet gives it.
      for (int i = 0; ok && i < probe.ColumnCount(); ++i) {
        ViewColumn& c = (*columns)[std::size_t(i)];
        if (c.m_strName != probe.ColumnName(i)) c.m_strName.Empty();
      }
    }
    if (!ok) sqlite3_exec(m_db, "ROLLBACK TO dao_view", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "RELEASE dao_view", nullptr, nullptr, nullptr);
    return ok;
  }

  sqlite3* m_db = nullptr;
  std::string m_path;    // the unfinished file being written
  CString m_finalPath;   // the name it gets when complete
  bool m_inTxn = false;
  bool m_lost = false;  // a transaction with writes in it did not reach the file
  int m_rowsInBatch = 0;            // inserted in the open transaction
  std::uint64_t m_rowsCommitted = 0;  // inserted and committed
  CString m_strLastError;  // of the last Create or Close
  CString m_strLostError;  // why the first lost transaction was lost
  std::map<std::string, sqlite3_stmt*> m_insertStmts;
  // The columns of the views made, by the view's name as stored.
  std::map<std::u16string, std::vector<ViewColumn>> m_views;
  PlainValueCheck m_plainValues;
  // The rows waiting to be written (InsertRow): of one table and one list of
  // fields, `rows` of them, their values row after row.
  struct PendingRows {
    CString table;
    std::vector<CString> names;  // every field of the table
    std::vector<bool> boolean;   // which of them are Yes/No
    std::vector<DaoValue> values;
    std::size_t rows = 0;
    std::size_t perStatement = 1;
    std::size_t bytes = 0;  // of the text and binary values held
    sqlite3_stmt* multi = nullptr;   // the statement of a full group
    sqlite3_stmt* single = nullptr;  // the statement of one row
  } m_pending;
  long m_rowError = 0;  // the error of a row written by SettleRows, not yet reported
  std::vector<DaoRefusedValue> m_refused;  // TakeRefusedValues
  std::function<void(sqlite3*)> m_onOpen;  // called at the end of Create
};

}  // namespace

std::unique_ptr<DaoBackend> MakeSqliteDaoBackend() { return std::make_unique<SqliteDaoBackend>(); }
std::unique_ptr<DaoBackend> MakeSqliteDaoBackend(std::function<void(sqlite3*)> onOpen) {
  return std::make_unique<SqliteDaoBackend>(std::move(onOpen));
}
