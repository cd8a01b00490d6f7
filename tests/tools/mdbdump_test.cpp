// The mdbdump support program as other checks run it: its output format and
// exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Output {
  int status = -1;
  std::vector<std::string> lines;
};

Output Mdbdump(const std::string& args) {
  Output r;
  // stderr is discarded, so `lines` holds only the program's standard output.
  std::string cmd = std::string(MDBDUMP_PATH) + " " + args + " 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string line;
  int c;
  // Lines are split at each '\n'; text after the last newline is not kept, and mdbdump ends every
  // line with one.
  while ((c = std::fgetc(p)) != EOF) {
    if (c == '\n') {
      r.lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  int st = pclose(p);
  // The status is -1 when the process did not exit normally, as when a signal ended it.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Corpus(const char* rel) { return std::string(CORPUS_DIR) + "/" + rel; }

bool Has(const Output& r, const std::string& line) {
  for (auto& l : r.lines)
    if (l == line) return true;
  return false;
}

TEST(Mdbdump, TableLines) {
  Output r = Mdbdump(Corpus("jet3/jackcess-testV1997.mdb"));
  EXPECT_EQ(r.status, 0);
  // The fields are page 29, 9 columns, 2 rows not flagged deleted, none flagged deleted, and the
  // names.
  EXPECT_TRUE(Has(r, "table\t29\t9\t2\t0\tA|B|C|D|E|F|G|H|I"));
  EXPECT_TRUE(Has(r, "table\t50\t2\t0\t0\ta|b"));
  // rfind at position 0 tests for a prefix, so every output line must be a table line.
  for (auto& l : r.lines) EXPECT_EQ(l.rfind("table\t", 0), 0u) << l;
  // The generation can be forced; the encoded file reads like a plain one.
  Output g = Mdbdump(Corpus("jet4/jackcessencrypt-db-enc.mdb") + " --generation 4");
  EXPECT_EQ(g.status, 0);
  EXPECT_GT(g.lines.size(), 4u);
}

TEST(Mdbdump, Rows) {
  Output r = Mdbdump(Corpus("jet3/jackcess-testV1997.mdb") + " --rows 29");
  EXPECT_EQ(r.status, 0);
  // A header plus the 2 live rows of page 29 from the summary above.
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], "A\tB\tC\tD\tE\tF\tG\tH\tI");
  for (std::size_t i = 1; i < r.lines.size(); ++i) {
    int tabs = 0;
    for (char ch : r.lines[i]) tabs += ch == '\t';
    // Nine columns give 8 tabs on each row line.
    EXPECT_EQ(tabs, 8) << r.lines[i];
  }
}

TEST(Mdbdump, DeletedRowsOnRequest) {
  // The relationships table of this file: rows flagged deleted only with
  // --deleted, marked "*".
  const std::string file = Corpus("jet3/jackcess-indexTestV1997.mdb");
  const std::string columns =
      "szRelationship|grbit|ccolumn|icolumn|szObject|szColumn|szReferencedObject|szReferencedColumn";
  Output summary = Mdbdump(file);
  std::string page, live, deleted;
  for (auto& l : summary.lines) {
    std::vector<std::string> f;
    std::size_t a = 0, b;
    // Splits the line at tabs; a line with 6 fields whose last one is this column list belongs to
    // the relationships table.
    while ((b = l.find('\t', a)) != std::string::npos) {
      f.push_back(l.substr(a, b - a));
      a = b + 1;
    }
    f.push_back(l.substr(a));
    if (f.size() == 6 && f[5] == columns) {
      page = f[1];
      live = f[3];
      deleted = f[4];
    }
  }
  ASSERT_FALSE(page.empty());
  ASSERT_EQ(deleted, "2");
  Output plain = Mdbdump(file + " --rows " + page);
  Output all = Mdbdump(file + " --rows " + page + " --deleted");
  EXPECT_EQ(plain.lines.size(), 1 + std::stoul(live));
  // --deleted adds exactly the 2 flagged rows to the header and the live rows.
  EXPECT_EQ(all.lines.size(), 1 + std::stoul(live) + 2);
  int starred = 0;
  for (auto& l : all.lines) starred += !l.empty() && l[0] == '*';
  EXPECT_EQ(starred, 2);
}

TEST(Mdbdump, ExitStatus) {
  EXPECT_EQ(Mdbdump("").status, 2);
  EXPECT_EQ(Mdbdump(Corpus("jet3/jackcess-testV1997.mdb") + " --generation 5").status, 2);
  EXPECT_EQ(Mdbdump(Corpus("jet3/jackcess-testV1997.mdb") + " --rows x").status, 2);
  EXPECT_EQ(Mdbdump("/nonexistent/file.mdb --generation 4").status, 1);
  // Page 0 holds no table definition, so loading it fails and the program exits with 1.
  EXPECT_EQ(Mdbdump(Corpus("jet3/jackcess-testV1997.mdb") + " --rows 0").status, 1);
}

}  // namespace
