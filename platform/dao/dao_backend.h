// The storage behind the data-access stand-in. The DAO classes (dao.h) parse
// Jet SQL and convert values themselves (jet_sql.h) and hand the storage only
// parsed statements and converted values, so that another store can replace
// SQLite by implementing this one interface.
//
// Every operation returns a DAO error code (0: done). One backend object
// serves one CDaoDatabase; it is used by one thread at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/dao/jet_sql.h"

struct sqlite3;

// A value the store refused (too big for it, say) where its row was stored
// all the same, with Null in that field.
struct DaoRefusedValue {
  CString m_strTable;
  CString m_strField;
  CString m_strReason;  // the store's own words
};

struct DaoRelationDef {
  CString m_strName;
  CString m_strTable;         // the referenced (primary) table
  CString m_strForeignTable;  // the referencing table
  long m_lAttributes = 0;
  CString m_strField;
  CString m_strForeignField;
};

class DaoBackend {
public:
  virtual ~DaoBackend() = default;
  // Makes a new database file; kDatabaseExists when the path exists already.
  // The locale and the version option are kept in the database.
  virtual long Create(const CString& path, const CString& locale, int versionOption) = 0;
  virtual bool IsOpen() const = 0;
  // The system's or the store's own words for why the last Create or Close
  // failed ("" when it has none): the DAO code alone cannot say which.
  virtual CString LastErrorText() const { return CString(); }
  // Makes everything written so far durable and closes; 0 only when all of
  // it is in the file. Safe to call twice (the second call returns 0). A
  // store that writes under another name gives the database its path here,
  // and only when it is complete; a backend destroyed without Close leaves
  // nothing under that path.
  virtual long Close() = 0;
  // A parsed data-definition statement.
  virtual long Execute(const JetStatement& statement) = 0;
  // Records what an index made before was in the Access file: its primary-key
  // and unique flags there, which the index itself need not enforce (an
  // ordinary index carries a unique one whose damaged rows hold duplicates).
  // kItemNotFound when the table has no index of that name.
  virtual long SetIndexOrigin(const CString& table, const CString& index, bool primary, bool unique) {
    (void)table, (void)index, (void)primary, (void)unique;
    return 0;
  }
  // The fields of a table in their order (kNoSuchTable when there is none).
  virtual long GetFields(const CString& table, std::vector<JetColumnDef>* fields) = 0;
  // One new row: values[i] for each field index i of `named` (each index at
  // most once); the fields not named keep their default. `values` has an
  // entry per field; those not named are not looked at (the backend keeps
  // copies of what it needs).
  // A backend may hold rows back to write several at once: then the error of
  // a row comes back from a later InsertRow or from FlushRows; that row is not
  // stored, and every other row held with it is (a row whose InsertRow
  // returned 0 is never dropped for another row's fault). The InsertRow that
  // returns an earlier row's error has not stored its own row. Any other
  // operation writes the rows held first; an error found then, and not
  // reported by a later InsertRow or FlushRows, makes Close fail. A value the
  // store refuses in a row it stores is kept as Null and listed for
  // TakeRefusedValues.
  virtual long InsertRow(const CString& table, const std::vector<JetColumnDef>& fields,
                         const std::vector<int>& named, const std::vector<DaoValue>& values) = 0;
  // Writes the rows held back; the error of the first that failed.
  virtual long FlushRows() { return 0; }
  // The values refused in stored rows since the last call (rows held back
  // are not written yet: FlushRows first), in the order they were met.
  virtual std::vector<DaoRefusedValue> TakeRefusedValues() { return {}; }
  // Rows of every table that are in the store now (written, not held back,
  // not rolled back), counted since Create.
  virtual std::uint64_t RowsStored() const { return 0; }
  // A saved query; its SQL has passed CheckJetQuerySql. makeView: the text
  // may also become a view when the store can run it.
  virtual long SaveQuery(const CString& name, const CString& sql, bool makeView) = 0;
  virtual long CreateRelation(const DaoRelationDef& relation) = 0;
  // Records what the field was in the Access file that the new table was made
  // from: its type there (in words), whether Access required a value and its
  // name there ("": the field's own). The record does not change which values
  // the field takes. kItemNotFound when the table has no such field.
  virtual long SetFieldOrigin(const CString& table, const CString& field, const CString& accessType,
                              bool required, const CString& accessName) {
    (void)table, (void)field, (void)accessType, (void)required, (void)accessName;
    return 0;
  }
};

using DaoBackendFactory = std::function<std::unique_ptr<DaoBackend>()>;
// The factory every new CDaoDatabase uses; the default makes SQLite backends.
// An empty function restores the default.
void SetDaoBackendFactory(DaoBackendFactory factory);
std::unique_ptr<DaoBackend> MakeDaoBackend();
std::unique_ptr<DaoBackend> MakeSqliteDaoBackend();
// The same, with `onOpen` called on the new database's connection once
// Create has made it (tests use it to set SQLite's limits).
std::unique_ptr<DaoBackend> MakeSqliteDaoBackend(std::function<void(sqlite3*)> onOpen);
