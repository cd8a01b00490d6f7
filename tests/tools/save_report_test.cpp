// The save-report program, run as a process.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/comma_locale.h"
#include "tests/support/report_run.h"

namespace fs = std::filesystem;

namespace {

// The run's exit code and its output lines come back in the ReportRun.
ReportRun SaveReport(const std::string& args) { return RunReport(SAVE_REPORT, args); }

std::vector<std::string> WithPrefix(const ReportRun& r, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : r.lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

std::string Count(const std::string& db, const std::string& table) {
  sqlite3* h = nullptr;
  std::string out = "<none>";
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // The table name is put in double quotes so it is read as an identifier.
    if (sqlite3_prepare_v2(h, ("SELECT COUNT(*) FROM \"" + table + "\"").c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  // sqlite3_close accepts a null handle, so this also runs when the open failed early.
  sqlite3_close(h);
  return out;
}

class SaveReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/save_report_test_XXXXXX";
    // mkdtemp fills in the XXXXXX of `tmpl` in place, so `tmpl` then names the new folder.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string m_dir;
};

const std::string kCorpus = CORPUS_DIR;

TEST_F(SaveReportTest, SavesEverythingAndPrintsTheResult) {
  const std::string file = kCorpus + "/jet3/jackcess-indexTestV1997.mdb";
  const std::string db = m_dir + "/out.sqlite";
  ReportRun r = SaveReport(file + " " + db);
  ASSERT_EQ(r.code, 0);
  const std::vector<std::string> log = WithPrefix(r, "log\t");
  ASSERT_GE(log.size(), 5u);
  // The log puts a space inside each pair of quotes around a path or a table name.
  EXPECT_EQ(log.front(), "Saving recovered data to \" " + db + " \"....");
  EXPECT_EQ(log[1], "Inserting Data into  Table \" Table1 \" ");
  EXPECT_EQ(log.back(), "Recovered data has been saved to \" " + db + " \".");
  // What was written, as the database holds it.
  for (const char* t : {"Table1", "Table2", "Table3"}) {
    const std::string n = Count(db, t);
    // Built from the count the database holds: for n "3" it is `Table " Table1 ": 3 rows.`, and
    // "row." stands alone only for 1.
    const std::string line = std::string("Table \" ") + t + " \": " + n + (n == "1" ? " row." : " rows.");
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
  const std::vector<std::string> boxes = WithPrefix(r, "box\t");
  ASSERT_EQ(boxes.size(), 1u);
  // The program escapes line feeds in box texts, so the box's line break shows up as the two
  // characters backslash and n.
  EXPECT_EQ(boxes[0].rfind("Recovered data has been saved.\\n\" " + db + " \" holds 3 tables with 11 rows", 0), 0u)
      << boxes[0];
  EXPECT_EQ(WithPrefix(r, "result\t"), std::vector<std::string>{"Recovered data has been saved."});
  const std::vector<std::string> time = WithPrefix(r, "time\t");
  ASSERT_EQ(time.size(), 1u);
  EXPECT_GE(std::stod(time[0]), 0.0);
}

// A user whose locale writes "1,5": every Single and Double value with a
// fraction is still saved (the toolkit's locale once made them refused).
TEST_F(SaveReportTest, ACommaLocaleKeepsEveryFraction) {
  const CommaLocale& comma = GetCommaLocale();
  if (!comma.missing.empty()) GTEST_SKIP() << comma.missing;
  const std::string db = m_dir + "/out.sqlite";
  // comma.Env() gives the environment that makes the run use the comma locale.
  ReportRun r = RunReport(SAVE_REPORT, kCorpus + "/jet3/jackcess-testIndexCodesV1997.mdb " + db, comma.Env());
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(WithPrefix(r, "result\t"), std::vector<std::string>{"Recovered data has been saved."});
  for (const std::string& line : WithPrefix(r, "log\t")) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // Counts negative values that are greater than -0.001; at least one such row means small
  // negative fractions were saved.
  ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT count(*) FROM Table4 WHERE data < 0 AND data > -0.001", -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_GT(sqlite3_column_int(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_close(h);
}

TEST_F(SaveReportTest, ExportAndAFailedSave) {
  const std::string file = kCorpus + "/jet4/jackcess-indexTestV2000.mdb";
  // save-report adds ".tsv" to the destination "text", and the export goes into the folder
  // m_dir/text with one .tsv file per table.
  ReportRun tsv = SaveReport(file + " " + m_dir + "/text --tsv");
  ASSERT_EQ(tsv.code, 0);
  EXPECT_EQ(WithPrefix(tsv, "result\t"), std::vector<std::string>{"Tables have been exported."});
  for (const char* t : {"Table1", "Table2", "Table3"}) EXPECT_TRUE(fs::exists(m_dir + "/text/" + t + ".tsv")) << t;
  EXPECT_EQ(WithPrefix(tsv, "log\t").back(), "3 tables have been exported to \" " + m_dir + "/text \".");

  // A destination the system refuses: exit 1, and the reason.
  const std::string db = m_dir + "/no/such/out.sqlite";
  // The parent folders of the destination do not exist, so creating the database fails.
  ReportRun failed = SaveReport(file + " " + db + " --mode advanced --deleted");
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(WithPrefix(failed, "result\t"), std::vector<std::string>{"Recovered data could not be saved."});
  EXPECT_EQ(WithPrefix(failed, "box\t").back(),
            "Recovered data could not be saved.\\nThe database could not be created: The path is not a valid path. "
            "(No such file or directory).");
}

TEST_F(SaveReportTest, BadArgumentsAndRefusedFiles) {
  EXPECT_EQ(SaveReport("").code, 2);
  EXPECT_EQ(SaveReport("x.mdb").code, 2);
  EXPECT_EQ(SaveReport("x.mdb out --csv --tsv").code, 2);
  EXPECT_EQ(SaveReport("x.mdb out --mode fast").code, 2);
  EXPECT_EQ(SaveReport("x.mdb out --version 95").code, 2);
  // With a missing input the scan fails before any Save, so there is no result line and no
  // database is created.
  ReportRun missing = SaveReport("/no/such/file.mdb " + m_dir + "/out.sqlite");
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(WithPrefix(missing, "result\t").empty());
  EXPECT_FALSE(fs::exists(m_dir + "/out.sqlite"));
}

}  // namespace
