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

#include <QString>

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

// A text as an SQL string ('...', quotes doubled).
std::string SqlString(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

// A name in lower case as the peer's PostgreSQL schema writes it (every
// script, not only ASCII).
std::string PeerCase(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()).toLower().toStdString(); }

// An index item of the tree: its name and the three items under it.
struct ShownIndex {
  std::string name;
  std::string columns;  // as "Column Names : %s" gives them
  bool primary = false;
  bool unique = false;
};

// The index items under each table item of the window's "Tables".
std::map<HTREEITEM, std::vector<ShownIndex>> ShownIndexes(const std::vector<TreeRow>& tree) {
  std::map<HTREEITEM, std::vector<ShownIndex>> out;
  bool inTables = false;
  HTREEITEM table = nullptr;
  for (const TreeRow& r : tree) {
    const std::string text = r.text.ToUtf8();
    if (r.depth == 0) inTables = text == "Tables";
    if (!inTables) continue;
    if (r.depth == 1) table = r.item;
    if (r.depth == 3) out[table].push_back(ShownIndex{text, "", false, false});
    if (r.depth != 4 || out[table].empty()) continue;
    ShownIndex& x = out[table].back();
    if (text.rfind("Column Names : ", 0) == 0) x.columns = text.substr(15);
    if (text == "IsPrimary : TRUE") x.primary = true;
    if (text == "IsUnique : TRUE") x.unique = true;
  }
  return out;
}

// The orders of an index's columns as "0" (ascending) and "1" (descending)
// per column: of the tree's text ("a , b DESC ") without or with them, and of
// msaccess_indexes.field_orders ("ASC, DESC").
std::string WithoutOrders(std::string shown) {
  for (std::size_t at; (at = shown.find(" DESC ")) != std::string::npos;) shown.erase(at, 5);
  return shown;
}
std::string OrdersShown(const std::string& shown) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t comma = shown.find(" , ", at);
    const std::string column = shown.substr(at, comma == std::string::npos ? std::string::npos : comma + 1 - at);
    out += column.size() >= 6 && column.compare(column.size() - 6, 6, " DESC ") == 0 ? "1" : "0";
    if (comma == std::string::npos) return out;
    at = comma + 3;
  }
}
std::string OrdersRecorded(const std::string& orders) {
  std::string out;
  for (std::size_t at = 0; at < orders.size();) {
    out += orders.compare(at, 4, "DESC") == 0 ? "1" : "0";
    const std::size_t comma = orders.find(", ", at);
    at = comma == std::string::npos ? orders.size() : comma + 2;
  }
  return out;
}

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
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
  const std::map<HTREEITEM, std::vector<ShownIndex>> shownIndexes = ShownIndexes(d.Tree());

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
      // Table2 is a linked table, not held in this file.
      {"jackcess-linkerTestV2007",
       {"Relationship \" Table1Table2 \" could not be saved: its table \" Table2 \" was not saved."}}};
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

  struct SavedTable {
    const ShownTable* shown;
    std::string name;                 // in the new database
    std::vector<std::string> fields;  // its fields in order
  };
  std::vector<SavedTable> saved;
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
    saved.push_back({&t, name, Column(cols)});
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
    // The rows of the grid as the writer stores them: every one, a row whose
    // values are all left out too.
    std::vector<std::vector<std::string>> expected;
    std::vector<std::vector<bool>> comparable;
    for (const auto& row : t.rows) {
      std::vector<std::string> values;
      std::vector<bool> cmp;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        bool compare = true;
        const CString cell = c < row.size() ? row[c] : CString();
        std::string v = StoredValueOf(fields[c], cell, &compare);
        if (cols[c][4] == "Date/Time Extended" && !v.empty()) v = StoredExtendedDate(cell);
        // A calculated Yes/No result is kept as a number, Access's -1 for Yes.
        if (cols[c][4] == "Calculated (Yes/No)") v = cell == u"True" ? "i:-1" : cell == u"False" ? "i:0" : "";
        if (v.empty()) {  // left out: the field's default, No for Yes/No, else Null
          v = fields[c].m_type == JetType::Boolean ? "i:0" : "NULL";
          // The grid shows a Null, a blank text and an empty text alike; the
          // writer keeps the texts (the engine's corpus test tells them apart).
          if (fields[c].m_type == JetType::Text || fields[c].m_type == JetType::Memo) v = "blank";
        }
        values.push_back(v);
        cmp.push_back(compare);
      }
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
    // (the file's key or unique index there, which a damaged file may lack).
    // A field is found by its name in the file where it is saved under
    // another (a made-up one for a name beyond ASCII).
    const bool enforced = (relation.m_nGrbit & 2) == 0;
    const std::string table = SqlString(parts.m_strSecondTable.ToUtf8());
    const Rows renamed = ReadDb(db, "SELECT column_name FROM msaccess_columns WHERE table_name = " + table +
                                        " COLLATE NOCASE AND access_name = " + SqlString(parts.m_strSecondField.ToUtf8()));
    const std::string field = renamed.empty() ? parts.m_strSecondField.ToUtf8() : renamed[0][0];
    if (enforced && ReadDb(db, "SELECT 1 FROM msaccess_indexes WHERE is_unique = 1 AND table_name = " + table +
                                    " COLLATE NOCASE AND fields = " + SqlString(field) + " COLLATE NOCASE")
                        .empty())
      continue;
    ++expectedRelations;
    EXPECT_TRUE(storedRelations.count(Lower(parts.m_strName.ToUtf8()))) << text.ToUtf8();
  }

  const int gen = mdbdump::GenerationFromFile(CorpusPath(f.path));
  mdbdump::QuietOwner owner{BYTE(gen)};
  std::string error;
  auto engine = mdbdump::OpenEngine(CorpusPath(f.path), gen, &owner, &error);
  ASSERT_TRUE(engine) << error;
  engine->FreeBuffer(engine->ScanPages());

  // Indexes and keys: each one the peer lists for a user table (foreign keys
  // aside) is shown under its table with its columns, their orders and its
  // flags, and recorded once in msaccess_indexes with the same, its SQLite
  // index made with those orders; the rows there are the indexes the file
  // holds for the table (its foreign-key entries too), each once. The peer
  // writes a key as a PostgreSQL key constraint, which has no orders (a key
  // can be descending: Table1_desc's of testIndexCodesV1997): there the
  // orders shown are compared with those recorded and made, not the peer's.
  std::size_t indexesCompared = 0;
  for (const RefIndex& x : RefIndexes(f.stem)) {
    if (x.columns.empty()) continue;  // the peer could not name them
    const std::string what = f.stem + " " + x.table + " " + (x.primary ? "primary key" : "index " + x.name);
    const SavedTable* table = nullptr;
    for (const SavedTable& st : saved)
      if (PeerCase(st.shown->item.text.ToUtf8()) == x.table) table = &st;
    ASSERT_NE(table, nullptr) << what << ": no such table saved";
    const std::vector<std::string> peerColumns = RefColumns(f.stem, table->shown->item.text.ToUtf8());
    ASSERT_EQ(peerColumns.size(), table->shown->headers.size()) << what;
    std::string shownColumns, fields, orders;
    for (std::size_t k = 0; k < x.columns.size(); ++k) {
      const std::string& c = x.columns[k];
      std::size_t i = 0;
      while (i < peerColumns.size() && PeerCase(peerColumns[i]) != c) ++i;
      ASSERT_LT(i, peerColumns.size()) << what << ": column " << c;
      shownColumns += (shownColumns.empty() ? "" : ", ") + table->shown->headers[i].ToUtf8() +
                      (x.descending[k] ? " DESC " : " ");
      fields += (fields.empty() ? "" : ", ") + table->fields[i];
      orders += x.descending[k] ? "1" : "0";
    }
    int inTree = 0, inDb = 0;
    const auto shown = shownIndexes.find(table->shown->item.item);
    for (const ShownIndex& s : shown == shownIndexes.end() ? std::vector<ShownIndex>() : shown->second) {
      const bool same = (x.primary ? WithoutOrders(s.columns) == WithoutOrders(shownColumns)
                                   : s.columns == shownColumns) &&
                        s.primary == x.primary && s.unique == x.unique && (x.primary || PeerCase(s.name) == x.name);
      inTree += same;
      if (same && x.primary) orders = OrdersShown(s.columns);
    }
    for (const auto& row : ReadDb(db, "SELECT index_name, fields, is_primary, is_unique, sqlite_index IN (SELECT name"
                                      " FROM sqlite_master WHERE type = 'index'), field_orders, (SELECT"
                                      " group_concat(c.desc, '') FROM (SELECT desc FROM pragma_index_xinfo(sqlite_index)"
                                      " WHERE key = 1 ORDER BY seqno) c) FROM msaccess_indexes"
                                      " WHERE table_name = " + Quoted(table->name)))
      inDb += row[1] == fields && row[2] == (x.primary ? "1" : "0") && row[3] == (x.unique ? "1" : "0") &&
              row[4] == "1" && OrdersRecorded(row[5]) == orders && row[6] == orders &&
              (x.primary || PeerCase(row[0]) == x.name);
    EXPECT_EQ(inTree, 1) << what << " over " << shownColumns;
    EXPECT_EQ(inDb, 1) << what << " over " << fields << " (descending: " << orders << ")";
    ++indexesCompared;
  }
  // A key saved as one refuses a row without a value in its fields, as the
  // file's key does (a unique SQLite index alone lets any number in); the
  // transaction is never committed, so the database stays as saved.
  for (const auto& key : ReadDb(db, "SELECT i.table_name, i.index_name FROM msaccess_indexes i JOIN sqlite_master m"
                                    " ON m.name = i.sqlite_index WHERE i.is_primary = 1 AND m.sql LIKE 'CREATE UNIQUE%'"))
    EXPECT_EQ(ChangeDb(db, "BEGIN; INSERT INTO " + QuoteId(key[0]) + " DEFAULT VALUES"),
              "Index or primary key cannot contain a Null value.")
        << key[0] << " " << key[1];
  std::set<int> pagesSeen;
  for (const SavedTable& st : saved) {
    if (!pagesSeen.insert(st.shown->page).second) continue;  // the indexes went to the first of that page
    engine->m_vecIndexes.clear();
    engine->m_bLoadIndexes = 1;
    engine->LoadTableDef(st.shown->page);
    engine->m_bLoadIndexes = 0;
    std::vector<std::string> held;
    for (const IndexInfo& index : engine->m_vecIndexes)
      if (index.m_nTablePage == st.shown->page) held.push_back(index.m_strName.ToUtf8());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(Column(ReadDb(db, "SELECT index_name FROM msaccess_indexes WHERE table_name = " + Quoted(st.name) +
                                    " ORDER BY index_name COLLATE BINARY")),
              held)
        << st.name;
  }

  // Export: every table as CSV and as TSV.
  for (bool tsv : {false, true}) {
    Boxes().Clear();
    ASSERT_TRUE(RunSave(d, dir + "/text" + (tsv ? ".tsv" : ".csv")));
    if (tables.empty()) {
      EXPECT_EQ(Utf8(Boxes().Texts()), std::vector<std::string>{"Please select the tables to export in the tree."});
      continue;
    }
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Tables have been exported.");
    // The box and the log name the folder, then each table with the rows the
    // grid lists.
    const std::vector<std::string> box = BoxLines(Boxes().Texts()[0]);
    ASSERT_GE(box.size(), 1u);
    std::size_t rowsListed = 0;
    for (const ShownTable& t : tables) rowsListed += t.rows.size();
    EXPECT_EQ(box[0], "Exported to \" " + dir + "/text \": " + CountOf((long long)tables.size(), "table", "tables") +
                          " with " + CountOf((long long)rowsListed, "row", "rows") + ".");
    const std::vector<CString> exportLog = d.Log();
    std::set<std::u16string> used;
    for (const ShownTable& t : tables) {
      CString name = t.item.text;
      for (int n = 2; used.count(MdbParent::ExportFileName(name).str()); ++n)
        name.Format(u"%s_%d", t.item.text.GetString(), n);
      used.insert(MdbParent::ExportFileName(name).str());
      const std::string ext = tsv ? ".tsv" : ".csv";
      const std::string file = dir + "/text/" + MdbParent::ExportFileName(name).ToUtf8() + ext;
      const std::string as = MdbParent::ExportFileName(name) == t.item.text
                                 ? std::string()
                                 : " as \" " + MdbParent::ExportFileName(name).ToUtf8() + ext + " \"";
      const CString tableLine = CString("Table \" " + t.item.text.ToUtf8() + " \"" + as + ": " +
                                        CountOf((long long)t.rows.size(), "row", "rows") + ".");
      EXPECT_NE(std::find(exportLog.begin(), exportLog.end(), tableLine), exportLog.end()) << tableLine.ToUtf8();
      std::vector<std::vector<CString>> visible;
      EXPECT_EQ(ReadBytes(file), ExpectedExport(*engine, t.page, tsv, &visible, false)) << file;
      if (t.headers.size() <= 256) {
        EXPECT_EQ(visible, t.rows) << file << ": rows the grid shows";
      }
    }
  }
  RecordProperty("tables", int(tables.size()));
  RecordProperty("rows_compared", int(rowsCompared));
  RecordProperty("yes_no_values_compared_with_the_peer", yesNoCompared);
  RecordProperty("numeric_values_compared_with_the_peer", numericCompared);
  RecordProperty("single_and_double_values_compared_with_the_peer", floatingCompared);
  RecordProperty("queries", int(queries.size()));
  RecordProperty("relationships_between_saved_tables", int(expectedRelations));
  RecordProperty("indexes_compared_with_the_peer", int(indexesCompared));
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

std::string FileName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string n;
  for (char c : info.param.path) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SaveCorpus, ::testing::ValuesIn(CorpusFiles()), FileName);

}  // namespace
