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

