/*
 * Reads the reference corpus: a tab-separated manifest of database files and, per file stem,
 * reference dumps of table names, CSV rows, index definitions from a SQL schema and system query
 * rows. Paths resolve under CorpusDir through CorpusPath, and the readers of manifest and dumps
 * give an empty result when their file is missing, since a failed stream yields no lines. The CSV
 * parser and the quoted-name scanner are shared by several readers. The remaining helpers copy
 * corpus files into TempDir, build a file with one table's pages repeated, and overwrite or cut
 * bytes of a file.
 */
#include "tests/scan/corpus_ref.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/app/app_harness.h"
#include "tests/support/usage_map_file.h"

std::string CorpusPath(const std::string& relative) { return CorpusDir() + "/" + relative; }

namespace {
// Splits at every tab with no quoting: n tabs give n + 1 fields, so "a", tab, tab, "b" gives a, an
// empty field and b, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}
}  // namespace

std::vector<CorpusFile> CorpusFiles() {
  std::vector<CorpusFile> out;
  std::ifstream in(CorpusPath("MANIFEST.tsv"));
  std::string line;
  // The first line is the header; columns are looked up by name, so their order in the manifest
  // may change.
  std::getline(in, line);
  std::vector<std::string> header = SplitTabs(line);
  auto col = [&](const char* name) {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return int(i);
    return -1;
  };
  const int cFile = col("file"), cVersion = col("version_byte_0x14"), cFeatures = col("features");
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f = SplitTabs(line);
    CorpusFile cf;
    cf.path = f[std::size_t(cFile)];
    // The stem, the file name without folder and extension, names the file's folder of reference
    // dumps.
    cf.stem = std::filesystem::path(cf.path).stem().string();
    // atoi reads a field that is not a number as 0.
    cf.versionByte = std::atoi(f[std::size_t(cVersion)].c_str());
    // Only the features column is optional: it is read when the header has it and the row reaches
    // it.
    if (cFeatures >= 0 && std::size_t(cFeatures) < f.size()) cf.features = f[std::size_t(cFeatures)];
    out.push_back(cf);
  }
  return out;
}

std::vector<std::string> RefTables(const std::string& stem) {
  std::vector<std::string> out;
  std::ifstream in(CorpusPath("mdbtools-ref/" + stem + "/tables.txt"));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

std::map<std::string, int> RefRowCounts(const std::string& stem) {
  std::map<std::string, int> out;
  std::ifstream in(CorpusPath("mdbtools-ref/" + stem + "/csv/INDEX.tsv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    // Lines with fewer than three fields (table, CSV file name, count) are skipped.
    if (f.size() < 3) continue;
    // The peer's count can miss a row its own CSV holds: count the CSV.
    const std::string csv = CorpusPath("mdbtools-ref/" + stem + "/csv/" + f[1]);
    // ReadCsv drops the header line, so its size is the number of data records.
    out[f[0]] = std::filesystem::exists(csv) ? int(ReadCsv(csv).size()) : std::atoi(f[2].c_str());
  }
  return out;
}

namespace {
// The records of a CSV file, its header line first.
std::vector<std::vector<std::string>> ReadCsvRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // quoted is true inside a quoted field; any records that the current record has content, so a
  // blank line yields no record while a line holding only "" or a comma does.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Inside quotes, commas and line ends are kept as text, so a field may span lines; a doubled
    // quote stands for one.
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // CR LF counts as one line end; a lone CR also ends a line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        record.push_back(field);
        records.push_back(record);
      }
      record.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // A last record without a line end is kept too.
  if (any || !field.empty()) {
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}
}  // namespace

std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& path) {
  const std::vector<std::vector<std::string>> records = ReadCsvRecords(path);
  std::vector<std::map<std::string, std::string>> out;
  if (records.empty()) return out;
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::map<std::string, std::string> m;
    // Fields are keyed by the header's names: a short row lacks the missing keys and fields beyond
    // the header are dropped.
    for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) m[records[0][c]] = records[r][c];
    out.push_back(m);
  }
  return out;
}

std::vector<std::string> RefColumns(const std::string& stem, const std::string& table) {
  std::ifstream in(CorpusPath("mdbtools-ref/" + stem + "/csv/INDEX.tsv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    // The first index line naming the table decides; its CSV's header gives the column names in
    // file order.
    if (f.size() < 2 || f[0] != table) continue;
    const auto records = ReadCsvRecords(CorpusPath("mdbtools-ref/" + stem + "/csv/" + f[1]));
    return records.empty() ? std::vector<std::string>() : records[0];
  }
  return {};
}

namespace {
// A double-quoted name of the peer's PostgreSQL schema at `at` (a doubled
// quote inside stands for one); `at` moves past it. False when none is there.
bool QuotedName(const std::string& line, std::size_t& at, std::string* name) {
  // at must point at the opening quote; on success it ends just past the closing one.
  if (at >= line.size() || line[at] != '"') return false;
  name->clear();
  for (++at; at < line.size(); ++at) {
    if (line[at] != '"') {
      *name += line[at];
    } else if (at + 1 < line.size() && line[at + 1] == '"') {
      *name += '"';
      ++at;
    } else {
      ++at;
      return true;
    }
  }
  // An unclosed name gives false with at at the line's end.
  return false;
}

// The names of a parenthesised column list from `at` ("a", "b" DESC, ...),
// and whether DESC follows each.
std::vector<std::string> QuotedColumns(const std::string& line, std::size_t at, std::vector<bool>* descending) {
  std::vector<std::string> out;
  std::string name;
  descending->clear();
  // Whatever is not a quoted name (commas, spaces, DESC) is stepped over one character at a time
  // until the closing parenthesis or the line's end.
  while (at < line.size() && line[at] != ')') {
    if (QuotedName(line, at, &name)) {
      out.push_back(name);
      // DESC counts only when it follows the closing quote after exactly one space.
      descending->push_back(line.compare(at, 5, " DESC") == 0);
    } else {
      ++at;
    }
  }
  return out;
}
}  // namespace

std::vector<RefIndex> RefIndexes(const std::string& stem) {
  std::vector<RefIndex> out;
  std::ifstream in(CorpusPath("mdbtools-ref/" + stem + "/schema-postgres.sql"));
  const std::string create = "CREATE INDEX ", createUnique = "CREATE UNIQUE INDEX ", alter = "ALTER TABLE ";
  std::string line, name;
  while (std::getline(in, line)) {
    RefIndex x;
    std::size_t at = 0;
    // Only single lines starting with CREATE INDEX, CREATE UNIQUE INDEX or ALTER TABLE with a
    // PRIMARY KEY list are read; a statement split over lines is skipped.
    if (line.rfind(create, 0) == 0 || line.rfind(createUnique, 0) == 0) {
      x.unique = line.rfind(createUnique, 0) == 0;
      at = x.unique ? createUnique.size() : create.size();
      std::string index;
      if (!QuotedName(line, at, &index) || line.compare(at, 4, " ON ") != 0) continue;
      at += 4;
      if (!QuotedName(line, at, &x.table)) continue;
      // The index is named "<table>_<name>_idx".
      const std::string head = x.table + "_", tail = "_idx";
      // Example: index "Orders_ByDate_idx" on table "Orders" gives the name ByDate; an index named
      // another way is skipped.
      if (index.size() < head.size() + tail.size() || index.rfind(head, 0) != 0 ||
          index.compare(index.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      x.name = index.substr(head.size(), index.size() - head.size() - tail.size());
      if (line.compare(at, 2, " (") != 0) continue;
      at += 2;
    } else if (line.rfind(alter, 0) == 0 && line.rfind(" PRIMARY KEY (") != std::string::npos) {
      at = alter.size();
      if (!QuotedName(line, at, &x.table)) continue;
      x.primary = x.unique = true;
      // 14 is the length of " PRIMARY KEY (", so at lands on the first column's quote; rfind takes
      // the last such text on the line.
      at = line.rfind(" PRIMARY KEY (") + 14;
    } else {
      continue;
    }
    x.columns = QuotedColumns(line, at, &x.descending);
    out.push_back(x);
  }
  return out;
}

std::vector<QueryRow> RefQueryRows(const std::string& stem) {
  std::vector<QueryRow> out;
  for (auto& m : ReadCsv(CorpusPath("mdbtools-ref/" + stem + "/sys/MSysQueries.csv"))) {
    QueryRow r;
    // A column missing from the CSV reads as an empty string, since the map's operator[] adds it
    // empty.
    r.Attribute = WtoI(CString(m["Attribute"]));
    if (r.Attribute == 255) continue;
    r.Expression = CString(m["Expression"]);
    r.Flag = WtoI(CString(m["Flag"]));
    r.LvExtra = WtoI(CString(m["LvExtra"]));
    r.Name1 = CString(m["Name1"]);
    r.Name2 = CString(m["Name2"]);
    r.ObjectId = WtoI(CString(m["ObjectId"]));
    out.push_back(r);
  }
  return out;
}

std::string CopyToTemp(const std::string& relative, const std::string& name) {
  std::string to = TempDir() + "/" + name;
  // overwrite_existing lets a test copy again under the same name.
  std::filesystem::copy_file(CorpusPath(relative), to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

std::string MakeRepeatedDataFile(const std::string& relative, const std::string& name, int copies, int* tablePage) {
  std::ifstream in(CorpusPath(relative), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A zero byte at offset 20 selects 2048-byte pages, any other value 4096; bytes short of a full
  // page at the end are dropped below.
  const std::size_t pageSize = bytes.size() > 20 && bytes[20] == 0 ? 2048 : 4096;
  const std::size_t pages = bytes.size() / pageSize;
  std::map<unsigned, std::vector<std::size_t>> owned;
  for (std::size_t p = 1; p < pages; ++p) {
    const unsigned char* pg = reinterpret_cast<const unsigned char*>(bytes.data()) + p * pageSize;
    // Only pages from 1 on whose first byte is 1 are grouped; page 0 never is.
    if (pg[0] != 1) continue;
    // The owner is read as a little-endian 32-bit value from bytes 4 to 7 of the page.
    unsigned owner = unsigned(pg[4]) | unsigned(pg[5]) << 8 | unsigned(pg[6]) << 16 | unsigned(pg[7]) << 24;
    if (owner > 5) owned[owner].push_back(p);  // user tables only
  }
  unsigned best = 0;
  std::size_t most = 0;
  // Strict > keeps the smallest owner among equally long page lists, since the map runs in key
  // order.
  for (auto& e : owned)
    if (e.second.size() > most) {
      most = e.second.size();
      best = e.first;
    }
  // tablePage receives the chosen owner, 0 when no page qualified.
  if (tablePage) *tablePage = int(best);
  std::string out = bytes.substr(0, pages * pageSize);
  for (int c = 0; c < copies; ++c)
    for (std::size_t p : owned[best]) out.append(bytes, p * pageSize, pageSize);
  std::string to = TempDir() + "/" + name;
  std::ofstream(to, std::ios::binary | std::ios::trunc).write(out.data(), std::streamsize(out.size()));
  // The copies are the table's own rows, not pages a dropped table left behind.
  usagemap::ListOwnedPagesInUsageMap(to, best);
  return to;
}

void Damage(const std::string& path, long offset, long length, unsigned char value) {
  // A negative length cuts the file to offset bytes instead of writing.
  if (length < 0) {
    std::filesystem::resize_file(path, std::uintmax_t(offset));
    return;
  }
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  // length bytes starting at offset are overwritten with value.
  const std::string fill(static_cast<std::size_t>(length), static_cast<char>(value));
  f.write(fill.data(), std::streamsize(fill.size()));
}
