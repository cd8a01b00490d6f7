// Helpers of the window tests of Save and Export: running the command with the
// destination dialog answered, reading the SQLite result, and the text export
// as its format describes it, built from an engine of its own.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/velmora_app.h"
#include "platform/dao/jet_sql.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/tools/dump.h"

using DbRows = std::vector<std::vector<std::string>>;

// Texts in test messages as UTF-8.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

// Runs Save with the destination dialog answered by `dest` ("" = Cancel) and
// waits for the job. The dialog's request is kept in *request when given.
inline bool RunSave(ScanDriver& d, const std::string& dest, FileDialogRequest* request = nullptr) {
  SetFileDialogPresenter([dest, request](const FileDialogRequest& r) {
    if (request) *request = r;
    return CString(dest);
  });
  d.Frame()->OnSave();
  const bool idle = d.WaitIdle();
  AnswerFileDialogs(u"");
  return idle;
}

inline std::string QuoteId(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

inline std::string Hex(const BYTE* p, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Rows of a query; each value as a typed text: "NULL", "i:5", "r:1.5", "t:..",
// "b:HEX" (typed) or its plain text ("NULL" for null) otherwise.
inline DbRows QueryDb(const std::string& path, const std::string& sql, bool typed = false) {
  sqlite3* db = nullptr;
  DbRows rows;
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
        if (type == SQLITE_NULL) {
          row.push_back("NULL");
        } else if (!typed) {
          row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        } else if (type == SQLITE_INTEGER) {
          row.push_back("i:" + std::to_string(sqlite3_column_int64(st, i)));
        } else if (type == SQLITE_FLOAT) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "r:%.17g", sqlite3_column_double(st, i));
          row.push_back(buf);
        } else if (type == SQLITE_TEXT) {
          row.push_back(std::string("t:") + reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        } else {
          const BYTE* b = static_cast<const BYTE*>(sqlite3_column_blob(st, i));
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

inline std::vector<std::string> Column(const DbRows& rows, std::size_t c = 0) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(c < r.size() ? r[c] : std::string());
  return out;
}

// The user tables of a saved database (the stand-in's own tables left out).
inline std::vector<std::string> UserTables(const std::string& db) {
  return Column(QueryDb(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'msaccess_%' "
                            "AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::string Utf16Le(const CString& s) {
  std::string out;
  for (char16_t c : s.str()) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

// The export file of one table as the format describes it (UTF-16LE without a
// byte-order mark, the separator after every value, CR LF after every line,
// "," or tab and line feeds removed from the values), from an engine of its
// own over the same file. *visible gets the lines of the rows the grid lists
// (rows not flagged deleted whose cells are not all empty, blank or "False").
inline std::string ExpectedExport(MdbParent& e, int page, bool tsv, std::vector<std::vector<CString>>* visible) {
  if (!e.LoadTableDef(page)) return "<not loaded>";
  const CString sep = tsv ? u"\t" : u",";
  const int count = e.LoadedColumnCount();
  CString text;
  for (int c = 0; c < count; ++c) text += e.GetColumnName(c) + sep;
  text += u"\r\n";
  mdbdump::WalkRows(e, page, [&](FieldSlot* row, int dataPage, int rowIndex) {
    if (e.IsMovedRowCopy(rowIndex)) return;  // written at its pointer row's place
    std::vector<CString> cells;
    int empty = 0;
    for (int c = 0; c < count; ++c) {
      CString v = e.FormatFieldValue(c, row, dataPage, 2);
      if (v.IsEmpty() || v == u" " || v == u"False") ++empty;
      cells.push_back(v);
      v.Remove(tsv ? u'\t' : u',');
      v.Remove(u'\n');
      text += v + sep;
    }
    text += u"\r\n";
    if (visible && row && !row[0].m_bDeleted && empty != count && count > 0) visible->push_back(cells);
  });
  return Utf16Le(text);
}
