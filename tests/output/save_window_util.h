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
#include "tests/support/export_format.h"
#include "tests/support/saved_rows.h"

// Texts in test messages as UTF-8.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

// Runs Save with the destination dialog answered by `dest` ("" = Cancel) and
// waits for the job. The dialog's request is kept in *request when given.
inline bool RunSave(ScanDriver& d, const std::string& dest, FileDialogRequest* request = nullptr) {
  SetFileDialogPresenter([dest, request](const FileDialogRequest& r) {
    if (request) *request = r;
    return CString::FromSystemPath(dest);  // the bytes of the name
  });
  d.Frame()->OnSave();
  const bool idle = d.WaitIdle();
  AnswerFileDialogs(u"");
  return idle;
}

// The result box of a Save or an export: its first line, and the lines after it.
inline CString Headline(const CString& box) {
  const int nl = box.Find(u'\n');
  return nl < 0 ? box : box.Left(nl);
}
inline std::vector<std::string> BoxLines(const CString& box) {
  std::vector<std::string> out;
  std::string text = box.ToUtf8();
  std::size_t at = text.find('\n');
  while (at != std::string::npos) {
    std::size_t next = text.find('\n', at + 1);
    out.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  return out;
}

// "1 row", "2 rows".
inline std::string CountOf(long long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The rows of an export file: its lines after the header line.
inline long long ExportedRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string end("\r\0\n\0", 4);
  long long lines = 0;
  for (std::size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, at + 4)) ++lines;
  return lines > 0 ? lines - 1 : 0;
}

inline std::vector<std::string> Column(const Rows& rows, std::size_t c = 0) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(c < r.size() ? r[c] : std::string());
  return out;
}

// The user tables of a saved database (the stand-in's own tables left out).
inline std::vector<std::string> UserTables(const std::string& db) {
  return Column(ReadDb(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'msaccess_%' "
                            "AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
}

