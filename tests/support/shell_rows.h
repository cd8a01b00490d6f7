// Reading a saved database as the sqlite3 shell of SQLite 3.41 and later
// reads it: double-quoted strings off (.dbconfig dqs_dml off, dqs_ddl off),
// so that "..." is only ever a name. Rows as ReadDb gives them.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "tests/support/saved_rows.h"

// Reads every row of a query from a closed SQLite file opened read-only, with double-quoted string
// literals turned off for both statements and schema, so a "..." in the query or schema can only
// be a name. Values come back in ReadDb's plain or typed forms, and NULL stays "NULL" even when
// typed. A file that does not open, or a query that fails to prepare, gives a single error row.
inline Rows ReadDbAsShell(const std::string& path, const std::string& sql, bool typed = false) {
  sqlite3* db = nullptr;
  Rows rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {{"ERROR: cannot open"}};
  }
  // Both switches are set before the prepare because they change how the statement is parsed; a
  // quoted word naming no column then fails to prepare rather than reading as a string.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const int type = sqlite3_column_type(st, i);
        if (type == SQLITE_NULL) {
          row.push_back("NULL");
        } else if (typed && type == SQLITE_INTEGER) {
          row.push_back("i:" + std::to_string(sqlite3_column_int64(st, i)));
        } else if (typed && type == SQLITE_FLOAT) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "r:%.17g", sqlite3_column_double(st, i));
          row.push_back(buf);
        } else if (typed && type == SQLITE_BLOB) {
          const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
          row.push_back("b:" + Hex(b, std::size_t(sqlite3_column_bytes(st, i))));
        } else {
          // Plain values and typed text both come through SQLite's text conversion; a null pointer
          // here can only mean a failed conversion, since NULL values are taken above, so it
          // becomes "".
          const unsigned char* t = sqlite3_column_text(st, i);
          row.push_back(std::string(typed ? "t:" : "") + (t ? reinterpret_cast<const char*>(t) : ""));
        }
      }
      rows.push_back(row);
    }
    // A step that stops on an error adds one error row after the rows already read, which ReadDb
    // does not do.
    if (rc != SQLITE_DONE) rows.push_back({std::string("ERROR: ") + sqlite3_errmsg(db)});
  } else {
    rows.push_back({std::string("ERROR: ") + sqlite3_errmsg(db)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}
