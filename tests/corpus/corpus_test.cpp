// Every file of the corpus of real Access files, both generations: the page
// scan, the load of every table-definition page (with index reading), the split
// of every row of every data page; and for each user table that the peer reader
// lists, a table definition with the same column names and live row count.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/dump.h"

namespace {

const std::string kCorpus = CORPUS_DIR;

struct CorpusFile {
  std::string path;  // full path
  std::string stem;  // file name without extension
  int generation;    // from the folder
};

std::vector<CorpusFile> ListCorpus() {
  std::vector<CorpusFile> files;
  for (auto [dir, gen] : {std::pair<const char*, int>{"jet3", 3}, {"jet4", 4}}) {
    std::string folder = kCorpus + "/" + dir;
    DIR* d = opendir(folder.c_str());
    if (!d) continue;
    while (dirent* ent = readdir(d)) {
      std::string name = ent->d_name;
      auto dot = name.rfind('.');
      if (dot == std::string::npos) continue;
      std::string ext = name.substr(dot);
      if (ext != ".mdb" && ext != ".accdb") continue;
      files.push_back({folder + "/" + name, name.substr(0, dot), gen});
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
  return files;
}

// Splits one CSV line as the peer writes it (double quotes, doubled inside).
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cur += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

struct RefTable {
  std::string name;
  std::vector<std::string> columns;
  std::uint64_t rows = 0;
};

// The user tables of the peer's csv/INDEX.tsv with the header of each export.
std::vector<RefTable> ReadReference(const std::string& stem) {
  std::vector<RefTable> tables;
  std::string dir = kCorpus + "/mdbtools-ref/" + stem + "/csv/";
  std::ifstream index(dir + "INDEX.tsv");
  EXPECT_TRUE(index.good()) << "no peer listing for " << stem;
  std::string line;
  std::getline(index, line);  // heading
  while (std::getline(index, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    if (f.size() < 3) continue;
    RefTable t;
    t.name = f[0];
    t.rows = std::stoull(f[2]);
    std::ifstream csv(dir + f[1]);
    std::string header;
    std::getline(csv, header);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    t.columns = SplitCsv(header);
    tables.push_back(t);
  }
  return tables;
}

// A reference column name as this program names it: cleaned like every name
// of a definition, or made up from its position when nothing usable is left.
std::string ExpectedName(MdbParent& e, const std::string& name, int position) {
  CString n = e.SanitizeName(CString::FromUtf8(name));
  n = e.AsciiNameOrEmpty(n, n.GetLength());
  n.Trim();
  if (n.IsEmpty()) n.Format(u"Column_%d", position);
  return n.ToUtf8();
}

// Tables whose listing by the peer cannot match ours, and why. The test checks
// that exactly the stated difference is there.
enum class Difference { kColumnOrder, kRowCount };
struct KnownDifference {
  const char* stem;   // file stem, or "*" for every file
  const char* table;  // the peer's table name
  Difference kind;
  const char* reason;
};
const KnownDifference kKnown[] = {
    {"*", "MSysCompactError", Difference::kColumnOrder,
     "Access 2007 writes this table with every row-column number (our sort key) 0, so its columns keep "
     "their stored, alphabetical order; the peer orders them by column number"},
    {"jackcess-calcFieldTestV2010", "Table1", Difference::kRowCount,
     "INDEX.tsv gives 3 rows, but the peer's own export Table1.csv holds 4 rows, as we read"},
};

const KnownDifference* FindKnown(const std::string& stem, const std::string& table) {
  for (const KnownDifference& k : kKnown)
    if ((std::string(k.stem) == "*" || k.stem == stem) && k.table == table) return &k;
  return nullptr;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += (s.empty() ? "" : "|") + x;
  return s;
}

// Lower case as the peer's PostgreSQL schema writes names: ASCII, Latin-1,
// Greek and Cyrillic capitals (the scripts of the corpus's names).
std::string Lower(const std::string& s) {
  CString t = CString::FromUtf8(s);
  for (char16_t& c : t.str()) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
        (c >= 0x410 && c <= 0x42F))
      c = char16_t(c + 0x20);
    else if (c >= 0x386 && c <= 0x38F)
      c = c == 0x386 ? 0x3AC : c <= 0x38A ? char16_t(c + 0x25) : c == 0x38C ? 0x3CC : char16_t(c + 0x3F);
  }
  return t.ToUtf8();
}

// The primary keys of the peer's PostgreSQL schema: lower-cased table name and
// lower-cased column names.
std::vector<std::pair<std::string, std::vector<std::string>>> ReadPrimaryKeys(const std::string& stem) {
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;
  std::ifstream in(kCorpus + "/mdbtools-ref/" + stem + "/schema-postgres.sql");
  std::string line;
  const std::string head = "ALTER TABLE \"", pk = "PRIMARY KEY (";
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) != 0) continue;
    auto at = line.find(pk);
    if (at == std::string::npos) continue;
    std::string table = line.substr(head.size(), line.find('"', head.size()) - head.size());
    std::string list = line.substr(at + pk.size(), line.rfind(')') - at - pk.size());
    std::vector<std::string> cols;
    for (const std::string& c : SplitCsv(list)) {
      std::string name = c;
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      if (!name.empty()) cols.push_back(Lower(name));
    }
    if (!cols.empty()) keys.push_back({Lower(table), cols});
  }
  return keys;
}

void PrintTo(const CorpusFile& f, std::ostream* os) { *os << f.stem; }

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, ScanLoadSplitAndMatch) {
  const CorpusFile& file = GetParam();
  ASSERT_EQ(mdbdump::GenerationFromFile(file.path), file.generation);
  mdbdump::QuietOwner owner{BYTE(file.generation)};
  std::string error;
  auto engine = mdbdump::OpenEngine(file.path, file.generation, &owner, &error);
  ASSERT_TRUE(engine) << error;
  MdbParent& e = *engine;

  int* tdefs = e.ScanPages();
  ASSERT_NE(tdefs, nullptr);
  ASSERT_GT(e.m_nTdefCount, 0);
  std::vector<int> pages(tdefs, tdefs + e.m_nTdefCount);
  e.FreeBuffer(tdefs);

  // Every definition page, with index reading on.
  e.m_bLoadIndexes = 1;
  std::vector<mdbdump::TableSummary> summaries;
  for (int p : pages) summaries.push_back(mdbdump::SummarizeTable(e, p));
  e.m_bLoadIndexes = 0;
  // Data pages whose owner is no listed definition are split as well.
  std::set<int> listed(pages.begin(), pages.end()), owners;
  for (int o : e.m_vecPageOwner)
    if (o != 0 && !listed.count(o)) owners.insert(o);
  for (int o : owners) {
    e.LoadTableDef(o);
    mdbdump::WalkRows(e, o, [](FieldSlot*, int, int) {});
  }

  // The peer's user tables.
  const std::vector<RefTable> refTables = ReadReference(file.stem);
  for (const RefTable& t : refTables) {
    std::vector<std::string> want;
    for (std::size_t i = 0; i < t.columns.size(); ++i) want.push_back(ExpectedName(e, t.columns[i], int(i) + 1));
    std::vector<std::string> wantSorted = want;
    std::sort(wantSorted.begin(), wantSorted.end());
    bool exact = false, sameOrder = false, sameSet = false;
    std::string seen;
    for (const auto& s : summaries) {
      if (!s.loaded) continue;
      std::vector<std::string> got;
      for (const CString& n : s.names) got.push_back(n.ToUtf8());
      std::vector<std::string> gotSorted = got;
      std::sort(gotSorted.begin(), gotSorted.end());
      if (got == want) {
        sameOrder = true;
        exact = exact || s.live == t.rows;
        seen += " page " + std::to_string(s.page) + ": " + std::to_string(s.live) + " live rows;";
      } else if (gotSorted == wantSorted && s.live == t.rows) {
        sameSet = true;
        seen += " page " + std::to_string(s.page) + ": " + Joined(got) + ";";
      }
    }
    const KnownDifference* known = FindKnown(file.stem, t.name);
    const std::string what = file.stem + " table " + t.name + " (" + std::to_string(t.rows) + " rows, " + Joined(want) +
                             "):" + (seen.empty() ? std::string(" no definition with these columns") : seen);
    if (!known) {
      EXPECT_TRUE(exact) << what;
    } else if (known->kind == Difference::kColumnOrder) {
      EXPECT_TRUE(!exact && sameSet) << "expected only a different column order: " << what;
    } else {
      EXPECT_TRUE(!exact && sameOrder) << "expected only a different row count: " << what;
    }
  }

  // Every primary key of a user table is among the index records, its columns
  // named as the columns of the table (the peer writes no order for a key:
  // a descending column's " DESC" is left out of the comparison).
  for (const auto& key : ReadPrimaryKeys(file.stem)) {
    const RefTable* table = nullptr;
    for (const RefTable& t : refTables)
      if (Lower(t.name) == key.first) table = &t;
    if (!table) continue;  // a system table
    std::string want;
    for (const std::string& col : key.second) {
      int position = 0;
      for (std::size_t i = 0; i < table->columns.size() && !position; ++i)
        if (Lower(table->columns[i]) == col) position = int(i) + 1;
      ASSERT_GT(position, 0) << file.stem << " " << table->name << " " << col;
      want += (want.empty() ? "" : ", ") + ExpectedName(e, table->columns[std::size_t(position - 1)], position) + " ";
    }
    bool found = false;
    for (const IndexInfo& x : e.m_vecIndexes) {
      std::string columns = x.m_strColumns.ToUtf8();
      for (std::size_t at; (at = columns.find(" DESC ")) != std::string::npos;) columns.erase(at, 5);
      found = found || (x.m_bPrimary && columns == want);
    }
    EXPECT_TRUE(found) << file.stem << " table " << table->name << ": no primary key over \"" << want << "\"";
  }
}

std::string TestName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string n = info.param.stem;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(ListCorpus()), TestName);

TEST(CorpusFolder, HoldsBothGenerations) {
  auto files = ListCorpus();
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](auto& f) { return f.generation == 3; }));
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](auto& f) { return f.generation == 4; }));
}

// Every file the manifest lists is there whole, and every reference folder
// of mdbtools' output with it: a checkout that lost a file, cut one, or changed
// its bytes (line endings, a large-file pointer) fails here by name.
TEST(CorpusFolder, HoldsEveryFileOfTheManifestWhole) {
  std::ifstream manifest(kCorpus + "/MANIFEST.tsv");
  ASSERT_TRUE(manifest) << "no MANIFEST.tsv in " << kCorpus;
  std::string line;
  std::getline(manifest, line);
  std::vector<std::string> header;
  {
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) header.push_back(f);
  }
  const auto column = [&](const std::string& name) {
    return std::size_t(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t cFile = column("file"), cSize = column("size");
  ASSERT_LT(std::max(cFile, cSize), header.size());
  int listed = 0;
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string v; std::getline(in, v, '\t');) f.push_back(v);
    ASSERT_LT(std::max(cFile, cSize), f.size()) << line;
    ++listed;
    const std::string path = kCorpus + "/" + f[cFile];
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file) << "missing: " << path;
    EXPECT_EQ(std::to_string(static_cast<long long>(file.tellg())), f[cSize]) << path;
    const std::string stem = f[cFile].substr(f[cFile].find('/') + 1, f[cFile].rfind('.') - f[cFile].find('/') - 1);
    EXPECT_TRUE(std::ifstream(kCorpus + "/mdbtools-ref/" + stem + "/tables.txt").good()) << stem;
  }
  EXPECT_EQ(listed, int(ListCorpus().size()));
}

}  // namespace
