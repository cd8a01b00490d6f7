// The new database gets its name only when complete: a writer killed at any
// moment, a full disk or a failed sync leave nothing under the name (or the
// whole database), and the failures are told in the system's words.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/file.h"
#include "platform/dao/dao.h"
#include "tests/support/dao_fixture.h"
#include "tests/support/full_disk_vfs.h"
#include "tests/support/saved_rows.h"

namespace {

constexpr int kRows = 120000;  // a few commits of the store's groups

// A Save in small: a table, its rows, an index and a saved query.
void WriteDatabase(const std::string& path) {
  CDaoDatabase db;
  db.Create(CString(path), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([n] Long, [s] Text(40))");
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [T]", 0);
  for (int i = 0; i < kRows; ++i) {
    rs.AddNew();
    rs.SetFieldValue(u"n", COleVariant(std::int32_t(i)));
    rs.SetFieldValue(u"s", COleVariant(CString(u"row text ") + CString(std::to_string(i))));
    rs.Update();
  }
  rs.Close();
  db.Execute(u"CREATE INDEX [ByS] ON [T] ([s])");
  CDaoQueryDef q(&db);
  q.Create(u"Q", u"SELECT n FROM T");
  q.Append();
  q.Close();
  db.Close();
}

std::vector<std::string> Unfinished(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".unfinished-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// What stands under the name: nothing ("") or the whole database ("whole");
// anything else says what is wrong with it.
std::string StateOf(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return "";
  Rows check = ReadDb(path, "PRAGMA integrity_check");
  if (check != Rows{{"ok"}}) return "damaged: " + (check.empty() || check[0].empty() ? "?" : check[0][0]);
  if (ReadDb(path, "SELECT count(*), max(n) FROM T") != Rows{{std::to_string(kRows), std::to_string(kRows - 1)}})
    return "rows missing";
  if (ReadDb(path, "SELECT count(*) FROM msaccess_indexes WHERE index_name = 'ByS'") != Rows{{"1"}})
    return "index missing";
  if (ReadDb(path, "SELECT count(*) FROM msaccess_querydefs") != Rows{{"1"}}) return "query missing";
  return "whole";
}

class DaoFinishTest : public DaoFileTest {
protected:
  void TearDown() override {
    SetFinishFault(nullptr);
    DaoFileTest::TearDown();
  }
};

// A child process writes the database and is killed (SIGKILL) at a chosen
// moment: before a write of SQLite (during the rows, at a commit, during the
// index), or before a step of giving the file its name. Under the name there
// is then nothing or the whole database; a file killed before its name shows
// as unfinished, and the next Save to the same name neither uses it nor is
// refused by it.
TEST_F(DaoFinishTest, AKillAtAnyMomentLeavesNothingOrTheWholeDatabase) {
  struct Point {
    int write;  // kill before SQLite's write number `write` (-1: not at a write)
    int step;   // kill before this finishing step (-1: none; 3: after Close)
    bool named; // the name holds the database afterwards
  };
  // SQLite's writes of this database number in the hundreds: points spread
  // over the rows, the commits and the index build.
  std::vector<Point> points = {{0, -1, false},  {5, -1, false},   {60, -1, false},  {200, -1, false},
                               {400, -1, false}, {-1, 0, false},  {-1, 1, false},   {-1, 2, true},
                               {-1, 3, true}};
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.write) + "/" + std::to_string(p.step));
    const std::string dest = m_dir + "/killed.sqlite";
    std::filesystem::remove(dest);
    for (const std::string& left : Unfinished(m_dir)) std::filesystem::remove(m_dir + "/" + left);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FullDiskVfs vfs(-1, [&](int write) {
        if (write == p.write) raise(SIGKILL);
      });
      SetFinishFault([&](FinishStep step, const CString&) {
        if (int(step) == p.step) raise(SIGKILL);
        return 0;
      });
      try {
        WriteDatabase(dest);
      } catch (CException* e) {
        e->Delete();
        _exit(3);
      }
      if (p.step == 3) raise(SIGKILL);
      _exit(p.write >= 0 ? 4 : 0);  // the kill point was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(StateOf(dest), p.named ? "whole" : "");
    if (!p.named) {
      EXPECT_EQ(Unfinished(m_dir).size(), 1u);  // the user sees what was left
    }

    // The next Save to that name writes it, beside what the killed one left.
    if (p.named) std::filesystem::remove(dest);
    WriteDatabase(dest);
    EXPECT_EQ(StateOf(dest), "whole");
  }
}

// A disk that fills up while the database is written: at whatever moment,
// the name holds nothing, no unfinished file is left to fill the disk, and
// Close (or the write that met the full disk) says so.
TEST_F(DaoFinishTest, AFullDiskLeavesNothingUnderTheName) {
  for (sqlite3_int64 free : {sqlite3_int64(0), sqlite3_int64(20000), sqlite3_int64(1) << 20,
                             sqlite3_int64(3) << 20, sqlite3_int64(5) << 20}) {
    SCOPED_TRACE(free);
    const std::string dest = m_dir + "/full.sqlite";
    FullDiskVfs vfs(free);
    CString error;
    try {
      WriteDatabase(dest);
    } catch (CException* e) {
      error = e->GetErrorMessage();
      e->Delete();
    }
    EXPECT_GT(vfs.Refusals(), 0);
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(StateOf(dest), "");
    EXPECT_TRUE(Unfinished(m_dir).empty());
  }
  // With room enough the same database is written whole.
  FullDiskVfs vfs(sqlite3_int64(64) << 20);
  WriteDatabase(m_dir + "/fits.sqlite");
  EXPECT_EQ(vfs.Refusals(), 0);
  EXPECT_EQ(StateOf(m_dir + "/fits.sqlite"), "whole");
}

// A last commit that meets a full disk: Close fails with the system's or
// SQLite's reason, not a bare DAO text, and the name stays free.
TEST_F(DaoFinishTest, AFullDiskAtTheLastCommitIsToldAndLeavesNothing) {
  FullDiskVfs vfs(-1);
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([n] Long)");
  CDaoRecordset rs(&db);
  rs.Open(-1, u"SELECT * FROM [T]", 0);
  for (int i = 0; i < 1000; ++i) {
    rs.AddNew();
    rs.SetFieldValue(u"n", COleVariant(std::int32_t(i)));
    rs.Update();
  }
  rs.Close();
  vfs.SetFree(0);  // the open transaction's pages are written at Close
  CString error;
  long code = 0;
  try {
    db.Close();
  } catch (CDaoException* e) {
    code = e->m_pErrorInfo->m_lErrorCode;
    error = e->GetErrorMessage();
    e->Delete();
  }
  EXPECT_EQ(code, DaoErr::kResourcesExceeded);
  EXPECT_EQ(error, u"database or disk is full");
  EXPECT_FALSE(db.IsOpen());
  EXPECT_NE(access(m_path.c_str(), F_OK), 0);
  EXPECT_TRUE(Unfinished(m_dir).empty());
}

// A step of giving the file its name that fails: the system's reason, and
// nothing under the name nor left unfinished.
TEST_F(DaoFinishTest, AFailedSyncOrRenameGivesTheSystemsReason) {
  struct Case {
    FinishStep step;
    int error;
    long code;
    const char16_t* text;
  } cases[] = {
      {FinishStep::syncFile, EIO, DaoErr::kDiskOrNetwork, u"the file could not be written to the disk: "},
      {FinishStep::syncFile, ENOSPC, DaoErr::kDiskOrNetwork, u"the file could not be written to the disk: "},
      {FinishStep::rename, EACCES, DaoErr::kDiskOrNetwork, u"the file could not be given its name: "},
      {FinishStep::rename, EEXIST, DaoErr::kDatabaseExists, u"the file could not be given its name: "},
      {FinishStep::syncFolder, EIO, DaoErr::kDiskOrNetwork, u"its name could not be written to the disk: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.step));
    SetFinishFault([&](FinishStep step, const CString&) { return step == c.step ? c.error : 0; });
    CDaoDatabase db;
    db.Create(Path(), dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE [T] ([n] Long)");
    CString error;
    long code = 0;
    try {
      db.Close();
    } catch (CDaoException* e) {
      code = e->m_pErrorInfo->m_lErrorCode;
      error = e->GetErrorMessage();
      e->Delete();
    }
    SetFinishFault(nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(error, CString(c.text) + CString::FromUtf8(std::strerror(c.error)));
    EXPECT_NE(access(m_path.c_str(), F_OK), 0);
    EXPECT_TRUE(Unfinished(m_dir).empty());
  }
}

// A file that comes under the name while the database is written is neither
// replaced nor opened: Close says the name is taken.
TEST_F(DaoFinishTest, ANameTakenMeanwhileIsNotReplaced) {
  CDaoDatabase db;
  db.Create(Path(), dbLangGeneral, dbVersion40);
  db.Execute(u"CREATE TABLE [T] ([n] Long)");
  ASSERT_EQ(system(("echo other > '" + m_path + "'").c_str()), 0);
  EXPECT_EQ(CodeOf([&] { db.Close(); }), DaoErr::kDatabaseExists);
  EXPECT_EQ(ReadBytes(m_path), "other\n");
  EXPECT_TRUE(Unfinished(m_dir).empty());
}

// A database given up without Close (its writer ended on an error) never
// gets the name, and leaves no unfinished file.
TEST_F(DaoFinishTest, ADatabaseNeverClosedLeavesNothing) {
  {
    CDaoDatabase db;
    db.Create(Path(), dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE [T] ([n] Long)");
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);  // not yet under its name
    EXPECT_EQ(Unfinished(m_dir).size(), 1u);
  }
  EXPECT_NE(access(m_path.c_str(), F_OK), 0);
  EXPECT_TRUE(Unfinished(m_dir).empty());
}

}  // namespace
