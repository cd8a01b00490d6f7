// Reading what the writer saved: the rows of a query on a closed SQLite file,
// each value as its text or as a typed text ("NULL", "i:5", "r:1.5", "t:..",
// "b:HEX"), and a stand-in value in the same typed form.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dao/jet_sql.h"
#include "tests/support/file_bytes.h"

using Rows = std::vector<std::vector<std::string>>;

// A name as a quoted SQL identifier.
inline std::string QuoteId(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Every row of a query; values as typed texts when `typed`, else as their plain
// text ("NULL" for null). A file that does not open gives {{"ERROR: cannot
// open"}}, a query that fails {{"ERROR: <message>"}}.
inline Rows ReadDb(const std::string& path, const std::string& sql, bool typed = false) {
  sqlite3* db = nullptr;
  Rows rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {{"ERROR: cannot open"}};
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const int type = sqlite3_column_type(st, i);
        if (!typed || type == SQLITE_NULL) {
          const unsigned char* t = sqlite3_column_text(st, i);
          row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        } else if (type == SQLITE_INTEGER) {
          row.push_back("i:" + std::to_string(sqlite3_column_int64(st, i)));
        } else if (type == SQLITE_FLOAT) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "r:%.17g", sqlite3_column_double(st, i));
          row.push_back(buf);
        } else if (type == SQLITE_TEXT) {
          row.push_back(std::string("t:") + reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        } else {
          const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
          row.push_back("b:" + Hex(b, std::size_t(sqlite3_column_bytes(st, i))));
        }
      }
      rows.push_back(row);
    }
  } else {
    rows.push_back({std::string("ERROR: ") + sqlite3_errmsg(db)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// Runs statements on a saved database as a user of the file would: "" when
// they all ran, else SQLite's message.
inline std::string ChangeDb(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  char* error = nullptr;
  std::string out;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) out = error ? error : "failed";
  sqlite3_free(error);
  sqlite3_close(db);
  return out;
}

// A stand-in value as the typed text ReadDb gives for what it stores.
inline std::string TypedText(const DaoValue& v) {
  switch (v.m_kind) {
    case DaoValue::Null: return "NULL";
    case DaoValue::Integer: return "i:" + std::to_string(v.m_nInt);
    case DaoValue::Real: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "r:%.17g", v.m_dReal);
      return buf;
    }
    case DaoValue::Text: return "t:" + v.m_strText;
    case DaoValue::Blob: return "b:" + Hex(v.m_bytes.data(), v.m_bytes.size());
  }
  return "?";
}
