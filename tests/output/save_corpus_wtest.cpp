// Every corpus file through the real program: scanned in the Standard mode,
// every table clicked and every query shown, then Saved with everything checked
// and exported as CSV and as TSV through Save's dialog. The saved database is
// compared with what the window showed (columns and rows of the grid, the SQL
// of the queries, the relationships of the tree); the text files byte for
// byte with the export format, read by an engine of its own, and their rows
// with the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "output/database_writer.h"
#include "tests/output/peer_values.h"
#include "tests/output/save_window_util.h"
#include "tests/scan/corpus_ref.h"

namespace fs = std::filesystem;

void PrintTo(const CorpusFile& f, std::ostream* os) { *os << f.path; }

namespace {

struct ShownTable {
  TreeRow item;
  int page = 0;
  std::vector<CString> headers;
  std::vector<std::vector<CString>> rows;
};

bool IsDigits(const CString& s) {
  if (s.IsEmpty()) return false;
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

// Whether `written` is the name the writer gives a table listed as `listed`:
// its own, "ST_" before a system table's, or one of the two renames.
bool WrittenAs(const CString& listed, const CString& written) {
  CString name = listed.Left(4) == u"MSys" ? u"ST_" + listed : listed;
  if (written == name) return true;
  if (written.Left(14) == u"RECreatedtable" && IsDigits(written.Mid(14))) return true;
  return written.GetLength() > name.GetLength() + 1 && written.Left(name.GetLength()) == name &&
         written.Right(1) == u"_" && IsDigits(written.Mid(name.GetLength(), written.GetLength() - name.GetLength() - 1));
}

// The field a column gets: its name without the characters a field name must
// not hold, cut to 64; a repeated or emptied one carries "_" or is made up.
bool FieldNameFits(const CString& header, const CString& field) {
  CString clean;
  for (int i = 0; i < header.GetLength(); ++i) {
    char16_t c = header[i];
    if ((c >= 1 && c <= 0x1F) || c == u'.' || c == u'!' || c == u'[' || c == u']' || c == u'`') continue;
    clean += c;
  }
  clean = clean.Left(64);
  if (field == clean) return true;
  if (clean.IsEmpty()) return field.Left(5) == u"Field";
  CString rest = field;
  rest.TrimRight(u'_');
  return rest.GetLength() < field.GetLength() && clean.Left(rest.GetLength()) == rest;
}

// The value the writer stores for a grid cell, as a typed text, or "" when the
// writer leaves it out (an empty value).
std::string StoredValueOf(const JetColumnDef& field, const CString& cell, bool* compare) {
  *compare = true;
  if (field.m_type == JetType::Boolean) return cell == u"True" ? "i:1" : "";
  if (cell.IsEmpty() || cell == u" ") return "";
  if (field.m_type == JetType::LongBinary) {
    *compare = false;  // the bytes of an OLE value; the grid shows "OLE"
    return "OLE";
  }
  DaoValue v;
  if (ConvertJetValue(field, COleVariant(cell), &v) != 0) return "NULL";  // refused: left out
  return TypedText(v);
}

// A Date/Time Extended value is saved as text in the ISO form of the dates
// (YYYY-MM-DD HH:MM:SS, its fraction kept); the grid shows it as Date/Time
// values are shown (MM/DD/YYYY HH:MM:SS, or the time alone on 1899-12-30).
std::string StoredExtendedDate(const CString& cell) {
  const std::string t = cell.ToUtf8();
  if (t.size() >= 10 && t[2] == '/' && t[5] == '/')
    return "t:" + t.substr(6, 4) + "-" + t.substr(0, 2) + "-" + t.substr(3, 2) + t.substr(10);
  return "t:1899-12-30 " + t;
}

std::vector<std::string> Utf8(const std::vector<CString>& texts) {
  std::vector<std::string> out;
  for (const CString& t : texts) out.push_back(t.ToUtf8());
  return out;
}

std::string NoCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

class SaveCorpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(SaveCorpus, SavedAndExportedAsTheWindowShowsIt) {
  const CorpusFile& f = GetParam();
  ScanDriver d(ScanDriver::Start());
  ASSERT_NE(d.Frame(), nullptr);
  CMainFrame* frame = d.Frame();
  const std::string dir = TempDir() + "/corpus/" + f.stem;
  fs::remove_all(dir);
  fs::create_directories(dir);
  Boxes().Clear();
  ASSERT_TRUE(d.Open(CorpusPath(f.path), ScanSettings{}));

  // What the window shows.
  std::vector<ShownTable> tables;
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    ShownTable s;
    s.item = t;
    auto* info = reinterpret_cast<TreeItemInfo*>(frame->GetObjectTree()->GetItemData(t.item));
    ASSERT_NE(info, nullptr);
    s.page = info->m_nId;
    d.Click(t.item);
    s.headers = d.GridHeaders();
    s.rows = d.GridRows();
    tables.push_back(s);
  }
  std::vector<std::pair<CString, CString>> queries;
  for (const TreeRow& q : d.ChildrenOf(u"QUERIES")) {
    d.Click(q.item);
    queries.emplace_back(q.text, d.SqlText());
  }
  std::vector<RelationItemText> relations;
  for (const TreeRow& r : d.ChildrenOf(u"RELATIONSHIPS")) {
    auto* info = reinterpret_cast<TreeItemInfo*>(frame->GetObjectTree()->GetItemData(r.item));
    ASSERT_NE(info, nullptr);
    relations.push_back(RelationItemText{r.text, info->m_nGrbit});
  }
  for (const TreeRow& r : d.Tree()) ASSERT_TRUE(r.checked || r.depth != 1) << r.text.ToUtf8();

  // Save.
  Boxes().Clear();
  if (tables.empty() && queries.empty() && relations.empty()) {
    // Nothing found, nothing to save (as after unchecking everything).
    ASSERT_TRUE(RunSave(d, dir + "/none.sqlite"));
    EXPECT_EQ(Utf8(Boxes().Texts()), std::vector<std::string>{"Please select the items to save in the tree."});
    EXPECT_FALSE(fs::exists(dir + "/none.sqlite"));
    return;
  }
  const std::size_t logBefore = d.Log().size();
  const std::string db = dir + "/" + f.stem + ".sqlite";
  ASSERT_TRUE(RunSave(d, db));
  std::vector<CString> boxes = Boxes().Texts();
  ASSERT_FALSE(boxes.empty());
  // The result's first line; the lines after it say what was written and name
  // what was not. Every table is checked and the relationships of hidden
  // system tables are not listed, so what these files cannot give is known.
  static const std::map<std::string, std::vector<std::string>> kNotSaved = {
      // Table2 is a linked table, not held in this file. The relationship
      // stage keys Table1 on the relationship's field, so its own primary
      // index finds the name taken.
      {"jackcess-linkerTestV2007",
       {"Relationship \" Table1Table2 \" could not be saved: its table \" Table2 \" was not saved.",
        "Index \" PrimaryKey \" of table \" Table1 \" could not be saved: the table was given the primary key "
        "([Field1]) of a relationship."}},
      // The field's Greek name is made up anew by the engine's naming rule.
      {"ucanaccess-alterTable",
       {"Relationship \" ??###Tabella1 \" could not be saved: Item not found in this collection."}}};
  const std::string result = boxes.back().ToUtf8();
  std::vector<std::string> notSaved;
  for (std::size_t at = result.find('\n'); at != std::string::npos;) {
    std::size_t next = result.find('\n', at + 1);
    const std::string line = result.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    if (line.find(" could not be saved: ") != std::string::npos) notSaved.push_back(line);
    at = next;
  }
  auto known = kNotSaved.find(f.stem);
  EXPECT_EQ(result.substr(0, result.find('\n')), known == kNotSaved.end() ? "Recovered data has been saved."
                                                                           : "Some of the recovered data could not be saved.")
      << ::testing::PrintToString(Utf8(boxes));
  EXPECT_EQ(notSaved, known == kNotSaved.end() ? std::vector<std::string>{} : known->second);
  std::vector<CString> written;
  std::vector<CString> log = d.Log();
  for (std::size_t i = logBefore; i < log.size(); ++i) {
    const CString& line = log[i];
    if (line.Left(29) == u"Inserting Data into  Table \" " && line.Right(3) == u" \" ")
      written.push_back(line.Mid(29, line.GetLength() - 32));
  }
  const std::vector<std::string> dbTables = UserTables(db);
  EXPECT_EQ(dbTables.size(), written.size());

  std::size_t next = 0, rowsCompared = 0;
  int yesNoCompared = 0, numericCompared = 0, floatingCompared = 0;
  for (const ShownTable& t : tables) {
    const std::string listed = t.item.text.ToUtf8();
    if (next >= written.size() || !WrittenAs(t.item.text, written[next])) {
      // Not written: only a table the database refuses (no columns, or too many).
      EXPECT_TRUE(t.headers.empty() || t.headers.size() > 255) << listed << " was not saved";
      continue;
    }
    const std::string name = written[next++].ToUtf8();
    Rows cols = ReadDb(db,
                       "SELECT column_name, jet_type, size, scale, access_type FROM msaccess_columns WHERE table_name = '" +
                           name + "' ORDER BY ordinal");
    if (t.headers.size() > 255) continue;  // created without columns
    ASSERT_EQ(cols.size(), t.headers.size()) << listed;
    std::vector<JetColumnDef> fields;
    for (std::size_t c = 0; c < cols.size(); ++c) {
      JetColumnDef field;
      field.m_strName = CString(cols[c][0]);
      ASSERT_TRUE(JetTypeFromWord(CString(cols[c][1]), &field.m_type)) << cols[c][1];
      field.m_nSize = std::atoi(cols[c][2].c_str());
      field.m_nScale = std::atoi(cols[c][3].c_str());
      EXPECT_TRUE(FieldNameFits(t.headers[c], field.m_strName))
          << listed << ": " << t.headers[c].ToUtf8() << " stored as " << cols[c][0];
      fields.push_back(field);
    }
    // The rows of the grid as the writer stores them; a row whose values are
    // all left out is not stored.
    std::vector<std::vector<std::string>> expected;
    std::vector<std::vector<bool>> comparable;
    for (const auto& row : t.rows) {
      std::vector<std::string> values;
      std::vector<bool> cmp;
      int empty = 0;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        bool compare = true;
        const CString cell = c < row.size() ? row[c] : CString();
        std::string v = StoredValueOf(fields[c], cell, &compare);
        if (cols[c][4] == "Date/Time Extended" && !v.empty()) v = StoredExtendedDate(cell);
        // A calculated Yes/No result is kept as a number, Access's -1 for Yes.
        if (cols[c][4] == "Calculated (Yes/No)") v = cell == u"True" ? "i:-1" : cell == u"False" ? "i:0" : "";
        if (v.empty()) {  // left out: the field's default, No for Yes/No, else Null
          ++empty;
          v = fields[c].m_type == JetType::Boolean ? "i:0" : "NULL";
          // The grid shows a Null, a blank text and an empty text alike; the
          // writer keeps the texts (the engine's corpus test tells them apart).
          if (fields[c].m_type == JetType::Text || fields[c].m_type == JetType::Memo) v = "blank";
        }
        values.push_back(v);
        cmp.push_back(compare);
      }
      if (empty == int(fields.size())) continue;
      expected.push_back(values);
      comparable.push_back(cmp);
    }
    Rows stored = ReadDb(db, "SELECT * FROM " + QuoteId(name) + " ORDER BY rowid", true);
    ASSERT_EQ(stored.size(), expected.size()) << listed;
    for (std::size_t r = 0; r < stored.size(); ++r) {
      ASSERT_EQ(stored[r].size(), expected[r].size()) << listed;
      for (std::size_t c = 0; c < stored[r].size(); ++c) {
        const std::string& s = stored[r][c];
        const std::string& x = expected[r][c];
        if (x == "blank") {
          EXPECT_TRUE(s == "NULL" || s == "t:" || s == "t: ") << listed << " row " << r << ": " << s;
        } else if (!comparable[r][c]) {
          EXPECT_TRUE(s == "NULL" || s.rfind("b:", 0) == 0) << listed << " row " << r << ": " << s;
        } else if (s.rfind("r:", 0) == 0 && x.rfind("r:", 0) == 0) {
          EXPECT_DOUBLE_EQ(std::atof(s.c_str() + 2), std::atof(x.c_str() + 2)) << listed << " row " << r;
        } else {
          EXPECT_EQ(s, x) << listed << " row " << r << " column " << cols[c][0];
        }
      }
    }
    rowsCompared += stored.size();
    const PeerComparison peer = ComparePeerValues(f.stem, listed, t.headers, fields, db, name);
    yesNoCompared += peer.yesNo;
    numericCompared += peer.numeric;
    floatingCompared += peer.floating;
  }
  EXPECT_EQ(next, written.size());

  // Queries: each under its name with the text it shows, or its placeholder;
  // only a repeated name is refused (and said so).
  Rows storedQueries = ReadDb(db, "SELECT name, sql FROM msaccess_querydefs ORDER BY rowid");
  std::set<std::string> seen;
  std::size_t q = 0;
  for (const auto& query : queries) {
    const std::string name = query.first.ToUtf8();
    if (!seen.insert(Lower(name)).second) {
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), query.first + u" QUERY CAN NOT BE CREATED "), boxes.end());
      continue;
    }
    ASSERT_LT(q, storedQueries.size()) << name;
    EXPECT_EQ(storedQueries[q][0], name);
    const std::string sql = NoCr(storedQueries[q][1]);
    EXPECT_TRUE(sql == NoCr(query.second.ToUtf8()) || sql == NoCr(MakePlaceholderQuery(query.second).ToUtf8()))
        << name << ": " << sql;
    ++q;
  }
  EXPECT_EQ(q, storedQueries.size());

  // Relationships between saved tables are there (several fields: the first).
  std::set<std::string> dbTableSet;
  for (const std::string& t : dbTables) dbTableSet.insert(Lower(t));
  std::set<std::string> storedRelations;
  for (const std::string& n : Column(ReadDb(db, "SELECT name FROM msaccess_relationships"))) storedRelations.insert(Lower(n));
  std::size_t expectedRelations = 0;
  for (const RelationItemText& relation : relations) {
    const CString& text = relation.m_strText;
    RelationParts parts;
    ASSERT_TRUE(ParseRelationText(text, &parts)) << text.ToUtf8();
    if (!parts.m_bTables || !parts.m_bFields) continue;
    if (!dbTableSet.count(Lower(parts.m_strFirstTable.ToUtf8())) ||
        !dbTableSet.count(Lower(parts.m_strSecondTable.ToUtf8())))
      continue;
    // An enforced relationship needs a unique index on the referenced field
    // (the writer makes it the table's key first, which the data may refuse).
    const bool enforced = (relation.m_nGrbit & 2) == 0;
    if (enforced && ReadDb(db, "SELECT 1 FROM msaccess_indexes WHERE is_unique = 1 AND table_name = '" +
                                    parts.m_strSecondTable.ToUtf8() + "' COLLATE NOCASE AND fields = '" +
                                    parts.m_strSecondField.ToUtf8() + "' COLLATE NOCASE")
                        .empty())
      continue;
    ++expectedRelations;
    EXPECT_TRUE(storedRelations.count(Lower(parts.m_strName.ToUtf8()))) << text.ToUtf8();
  }

  // Export: every table as CSV and as TSV.
  const int gen = mdbdump::GenerationFromFile(CorpusPath(f.path));
  mdbdump::QuietOwner owner{BYTE(gen)};
  std::string error;
  auto engine = mdbdump::OpenEngine(CorpusPath(f.path), gen, &owner, &error);
  ASSERT_TRUE(engine) << error;
  engine->FreeBuffer(engine->ScanPages());
  for (bool tsv : {false, true}) {
    Boxes().Clear();
    ASSERT_TRUE(RunSave(d, dir + "/text" + (tsv ? ".tsv" : ".csv")));
    if (tables.empty()) {
      EXPECT_EQ(Utf8(Boxes().Texts()), std::vector<std::string>{"Please select the tables to export in the tree."});
      continue;
    }
    EXPECT_EQ(Utf8(Boxes().Texts()), std::vector<std::string>{"Tables have been exported."});
    std::set<std::u16string> used;
    for (const ShownTable& t : tables) {
      CString name = t.item.text;
      for (int n = 2; used.count(MdbParent::ExportFileName(name).str()); ++n)
        name.Format(u"%s_%d", t.item.text.GetString(), n);
      used.insert(MdbParent::ExportFileName(name).str());
      const std::string file = dir + "/text/" + MdbParent::ExportFileName(name).ToUtf8() + (tsv ? ".tsv" : ".csv");
      std::vector<std::vector<CString>> visible;
      EXPECT_EQ(ReadBytes(file), ExpectedExport(*engine, t.page, tsv, &visible, false)) << file;
      if (t.headers.size() <= 256) EXPECT_EQ(visible, t.rows) << file << ": rows the grid shows";
    }
  }
  RecordProperty("tables", int(tables.size()));
  RecordProperty("rows_compared", int(rowsCompared));
  RecordProperty("yes_no_values_compared_with_the_peer", yesNoCompared);
  RecordProperty("numeric_values_compared_with_the_peer", numericCompared);
  RecordProperty("single_and_double_values_compared_with_the_peer", floatingCompared);
  RecordProperty("queries", int(queries.size()));
  RecordProperty("relationships_between_saved_tables", int(expectedRelations));
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

std::string FileName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string n;
  for (char c : info.param.path) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SaveCorpus, ::testing::ValuesIn(CorpusFiles()), FileName);

}  // namespace
