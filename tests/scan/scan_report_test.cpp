// The scan-report program, run as a process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_run.h"

namespace {

// Runs the program named by SCAN_REPORT with the given argument string and returns its exit code
// and output lines.
ReportRun ScanReport(const std::string& args) { return RunReport(SCAN_REPORT, args); }

// Keeps, in output order, the lines that start with prefix; rfind(prefix, 0) only tests position
// 0, so "log\tX" matches "log\t" but a line merely containing it does not.
std::vector<std::string> WithPrefix(const ReportRun& r, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : r.lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

const std::string kCorpus = CORPUS_DIR;

TEST(ScanReport, LogTreeTablesAndRows) {
  const std::string file = kCorpus + "/jet3/jackcess-indexTestV1997.mdb";
  ReportRun r = ScanReport(file + " --rows");
  ASSERT_EQ(r.code, 0);
  const std::vector<std::string> log = WithPrefix(r, "log\t");
  // Only the first two and the last of the nine log lines are checked, so the middle ones may
  // change wording.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0], "log\t" + file + " File is selected for recovery....");
  EXPECT_EQ(log[1], "log\tStandard Mode selected to scan the corrupt file.");
  EXPECT_EQ(log[8], "log\tScanning process completed for the selected file.");
  const std::vector<std::string> tree = WithPrefix(r, "tree\t");
  ASSERT_FALSE(tree.empty());
  // Every table is checked once its index items are in, so the folder is too.
  EXPECT_EQ(tree[0], "tree\t0\t1\tTables");
  EXPECT_EQ(tree[1], "tree\t1\t1\tTable1");
  // Relationship items end in a blank and a line feed, escaped.
  bool relation = false;
  for (const std::string& t : tree)
    if (t.find("RELATION : Table2Table1 ||TABLES : Table1->Table2 ||FIELDS : otherfk1->id \\n") != std::string::npos)
      relation = true;
  EXPECT_TRUE(relation);
  EXPECT_EQ(WithPrefix(r, "table\t"),
            (std::vector<std::string>{"table\tTable1\t4", "table\tTable2\t3", "table\tTable3\t4"}));
  // The counts 4, 3 and 4 on the table lines add up to these 11 row lines.
  EXPECT_EQ(WithPrefix(r, "row\t").size(), 11u);
  // Stable: a second run prints the same.
  EXPECT_EQ(ScanReport(file + " --rows").lines, r.lines);
}

TEST(ScanReport, QueriesAdvancedModeAndVersionChoice) {
  ReportRun q = ScanReport(kCorpus + "/jet4/jackcess-queryTestV2003.mdb --system --deleted");
  ASSERT_EQ(q.code, 0);
  const std::vector<std::string> queries = WithPrefix(q, "query\t");
  ASSERT_EQ(queries.size(), 9u);
  // Line breaks inside the query's SQL are printed as a backslash-n, keeping each query on one
  // line.
  EXPECT_EQ(queries[3], "query\tDeleteQuery\tDELETE Table1.col1, Table1.col2, Table1.col3\\nFROM Table1\\nWHERE "
                        "(((Table1.col1)>\"blah\"));");
  const std::vector<std::string> log = WithPrefix(q, "log\t");
  EXPECT_EQ(log[3], "log\tUser has selected \"Show system Tables\" option.");
  EXPECT_EQ(log[4], "log\tUser has selected \"Deleted records\" option.");

  ReportRun a = ScanReport(kCorpus + "/jet4/jackcess-indexTestV2000.mdb --mode advanced --version 2000");
  ASSERT_EQ(a.code, 0);
  EXPECT_EQ(WithPrefix(a, "log\t")[4], "log\tListing tables...");
  // If no table line is printed, this loop checks nothing.
  for (const std::string& t : WithPrefix(a, "table\t")) EXPECT_EQ(t.rfind("table\tTable ", 0), 0u) << t;
}

TEST(ScanReport, BadArgumentsAndRefusedFiles) {
  // Argument errors (no file, an unknown mode, an unknown version) exit with 2; a file that is not
  // there exits with 1 and prints both box lines in this order.
  EXPECT_EQ(ScanReport("").code, 2);
  EXPECT_EQ(ScanReport("x.mdb --mode fast").code, 2);
  EXPECT_EQ(ScanReport("x.mdb --version 95").code, 2);
  ReportRun missing = ScanReport("/no/such/file.mdb");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(WithPrefix(missing, "box\t"),
            (std::vector<std::string>{"box\tPlease select valid file path to continue the recovery process.",
                                      "box\tPlease select corrupt file to continue repair process."}));
}

}  // namespace
