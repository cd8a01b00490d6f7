// Save and export on every corpus file: every table-definition page that loads
// is exported as CSV and TSV and compared byte for byte with the export format
// (UTF-16LE, no byte-order mark, a separator after every value, CR LF), then
// all of them are saved through the writer and every stored row and value is
// compared with what the engine reads from the file.
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "platform/dao/dao.h"
#include "platform/dao/jet_sql.h"
#include "tests/output/writer_fakes.h"
#include "tests/support/export_format.h"
#include "tests/tools/dump.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* sub : {"jet3", "jet4"}) {
    fs::path dir = fs::path(CORPUS_DIR) / sub;
    if (!fs::is_directory(dir)) continue;
    for (auto& entry : fs::directory_iterator(dir)) files.push_back(std::string(sub) + "/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Bytes written over a file at an offset.
using Edit = std::pair<std::size_t, std::vector<BYTE>>;

// A copy of a corpus file at `path` with the edits written over its bytes,
// opened for `owner`; null when an edit lies past its end or the copy cannot
// be opened.
std::unique_ptr<MdbParent> OpenDamagedCopy(const std::string& relative, const std::vector<Edit>& edits,
                                           const std::string& path, EngineOwner* owner) {
  std::string bytes = ReadBytes(std::string(CORPUS_DIR) + "/" + relative);
  for (const Edit& d : edits) {
    if (d.first + d.second.size() > bytes.size()) return nullptr;
    for (std::size_t i = 0; i < d.second.size(); ++i) bytes[d.first + i] = char(d.second[i]);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  std::string error;
  return mdbdump::OpenEngine(path, 4, owner, &error);
}

// Lines of an export file (UTF-16LE) that have another count of fields than
// its header line, or hold a carriage return or line feed of their own.
int LinesNotLikeTheHeader(const std::string& bytes, char16_t separator) {
  std::u16string text;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) text += char16_t(BYTE(bytes[k]) | BYTE(bytes[k + 1]) << 8);
  int bad = 0;
  long fields = -1;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find(u"\r\n", from);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(from, end - from);
    const long count = long(std::count(line.begin(), line.end(), separator));
    if (fields < 0) fields = count;
    if (count != fields || line.find_first_of(u"\r\n") != std::u16string::npos) ++bad;
    from = end + 2;
  }
  return bad;
}

// The rows the writer should have stored for one table (or, with `deleted`,
// for the table of its rows flagged deleted), as typed texts.
Rows ExpectedRows(MdbParent& e, int page, const std::vector<JetColumnDef>& fields, int* refused, bool deleted = false) {
  Rows rows;
  if (!e.LoadTableDef(page)) return rows;
  e.BuildCreateTableSql(u"x");  // the field names the table got
  const int count = e.LoadedColumnCount();
  mdbdump::WalkRows(e, page, [&](FieldSlot* slots, int dataPage, int) {
    if (!slots || (slots[0].m_bDeleted != 0) != deleted) return;
    // A field the writer leaves out keeps its default: No for Yes/No, else Null.
    std::vector<std::string> row;
    for (const JetColumnDef& f : fields) row.push_back(f.m_type == JetType::Boolean ? "i:0" : "NULL");
    for (int c = 0; c < count; ++c) {
      // Null by the slot's null flag, or where its bytes cannot be read;
      // blank and empty texts are values.
      const MdbParent::SlotContent content = e.ContentOf(c, slots);
      CString text = e.FormatFieldValue(c, slots, dataPage, 1);
      BYTE type = e.LoadedColumnType(c);
      const bool isText = type == 10 || type == 12;
      const bool unreadable = content != MdbParent::SlotContent::kNull && slots[c].m_bUnreadable;
      if (content == MdbParent::SlotContent::kEmptyText) text.Empty();
      bool none;
      if (type == 1 && !e.ColumnCalculated(c))
        none = text == u"0";
      else if (unreadable)
        none = true;
      else
        none = content == MdbParent::SlotContent::kNull || (!isText && (text.IsEmpty() || text == u" "));
      if (none) continue;
      CString name = e.FieldNameFor(e.LoadedColumnName(c));
      std::size_t f = 0;
      while (f < fields.size() && fields[f].m_strName != name) ++f;
      if (f == fields.size()) continue;
      if (type == 11) {
        FieldSlot& s = slots[c];
        if (s.m_nLength > 0 && s.m_pData && s.m_nOffset >= 0 && s.m_nOffset <= s.m_nLength)
          row[f] = "b:" + Hex(s.m_pData + s.m_nOffset, std::size_t(s.m_nLength - s.m_nOffset));
        continue;
      }
      DaoValue v;
      if (ConvertJetValue(fields[f], COleVariant(text), &v) == 0) row[f] = TypedText(v);
      else ++*refused;
    }
    // Every row the split gives is stored, a row of Nulls too.
    rows.push_back(row);
  });
  return rows;
}

class OutputCorpus : public WriterTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(OutputCorpus, ExportAndSaveEveryTable) {
  const std::string path = std::string(CORPUS_DIR) + "/" + GetParam();
  const int gen = mdbdump::GenerationFromFile(path);
  ASSERT_TRUE(gen == 3 || gen == 4);
  m_host.m_version = BYTE(gen);
  std::string error;
  std::vector<int> pages;
  // An engine as the scan leaves it: file opened and pages scanned.
  auto open = [&] {
    auto e = mdbdump::OpenEngine(path, gen, &m_host, &error);
    EXPECT_TRUE(e) << error;
    if (!e) return e;
    int* list = e->ScanPages();
    pages.assign(list, list + (list ? e->m_nTdefCount : 0));
    e->FreeBuffer(list);
    return e;
  };
  auto reader = open();
  ASSERT_TRUE(reader);
  std::vector<TableEntry> tables;
  for (int p : pages)
    if (reader->LoadTableDef(p)) tables.push_back({p, CString("Table" + std::to_string(p))});
  ASSERT_FALSE(tables.empty());

  // With "Show Deleted Records": the rows flagged deleted go apart.
  m_host.m_showDeleted = 1;
  // The tables that hold rows flagged deleted.
  std::set<int> withDeleted;
  for (const TableEntry& t : tables)
    mdbdump::WalkRows(*reader, t.m_nId, [&](FieldSlot* row, int, int) {
      if (row && row[0].m_bDeleted) withDeleted.insert(t.m_nId);
    });

  // Export: every table in both formats, byte for byte, and the file of its
  // deleted rows where it has some.
  auto exporter = open();
  const std::string dest = m_dir + "/export.mdb";
  for (const TableEntry& t : tables) {
    for (bool tsv : {false, true}) {
      ASSERT_TRUE(exporter->ExportTable(t.m_nId, t.m_strName, tsv, CString(dest)));
      const std::string ext = tsv ? ".tsv" : ".csv";
      std::string file = m_dir + "/export/" + t.m_strName.ToUtf8() + ext;
      EXPECT_EQ(ReadBytes(file), ExpectedExport(*reader, t.m_nId, tsv, nullptr)) << file;
      EXPECT_EQ(LinesNotLikeTheHeader(ReadBytes(file), tsv ? u'\t' : u','), 0) << file;
      file = m_dir + "/export/" + t.m_strName.ToUtf8() + " (deleted rows)" + ext;
      if (withDeleted.count(t.m_nId)) {
        EXPECT_EQ(ReadBytes(file), ExpectedExport(*reader, t.m_nId, tsv, nullptr, true)) << file;
        EXPECT_GT(exporter->m_nExportDeletedRows, 0u);
      } else {
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_EQ(exporter->m_nExportDeletedRows, 0u);
      }
    }
  }

  // Save: all tables, their indexes; every live row and value.
  auto writer = open();
  writer->m_bLoadIndexes = 1;
  writer->m_hNotifyWnd = m_wnd;
  m_host.m_tables = tables;
  const std::string out = m_dir + "/saved.mdb";
  ASSERT_TRUE(writer->WriteDatabase(Job("saved.mdb", tables)));
  std::size_t rowsCompared = 0;
  for (const TableEntry& t : tables) {
    const std::string name = t.m_strName.ToUtf8();
    Rows cols = ReadDb(out, "SELECT column_name, jet_type, size, scale FROM msaccess_columns WHERE table_name='" +
                                name + "' ORDER BY ordinal");
    auto check = open();
    if (cols.empty()) {  // refused by the database: only a table without columns may be
      ASSERT_TRUE(check->LoadTableDef(t.m_nId));
      EXPECT_TRUE(check->LoadedColumnCount() == 0 || check->LoadedColumnCount() > 255) << name;
      continue;
    }
    std::vector<JetColumnDef> fields;
    for (auto& c : cols) {
      JetColumnDef f;
      f.m_strName = CString(c[0]);
      JetTypeFromWord(CString(c[1]), &f.m_type);
      f.m_nSize = std::atoi(c[2].c_str());
      f.m_nScale = std::atoi(c[3].c_str());
      fields.push_back(f);
    }
    // The table's live rows, and its deleted rows in their own table (the
    // same fields) where it has some.
    const std::string apart = name + " (deleted rows)";
    if (!withDeleted.count(t.m_nId)) {
      EXPECT_EQ(ReadDb(out, "SELECT count(*) FROM sqlite_master WHERE name = '" + apart + "'")[0][0], "0");
    }
    for (bool deleted : {false, true}) {
    if (deleted && !withDeleted.count(t.m_nId)) continue;
    const std::string table = deleted ? apart : name;
    int refused = 0;
    Rows expected = ExpectedRows(*check, t.m_nId, fields, &refused, deleted);
    Rows stored = ReadDb(out, "SELECT * FROM " + QuoteId(table) + " ORDER BY rowid", /*typed=*/true);
    EXPECT_EQ(refused, 0) << table;
    ASSERT_EQ(stored.size(), expected.size()) << table;
    rowsCompared += stored.size();
    for (std::size_t r = 0; r < stored.size(); ++r) {
      ASSERT_EQ(stored[r].size(), expected[r].size()) << name;
      for (std::size_t c = 0; c < stored[r].size(); ++c) {
        const std::string& s = stored[r][c];
        const std::string& x = expected[r][c];
        if (s.rfind("r:", 0) == 0 && x.rfind("r:", 0) == 0) {
          EXPECT_DOUBLE_EQ(std::atof(s.c_str() + 2), std::atof(x.c_str() + 2)) << name << " row " << r;
        } else {
          EXPECT_EQ(s, x) << name << " row " << r << " column " << fields[c].m_strName.ToUtf8();
        }
      }
    }
    }
  }
  EXPECT_GT(rowsCompared, 0u);  // the catalog alone has rows
  // Every table keeps its keys and unique indexes: no deleted row is among its rows.
  for (const SaveResult::Refused& x : m_host.m_results.at(0).m_vecRefused)
    EXPECT_NE(x.m_strReason, DaoErrorDescription(DaoErr::kDuplicateKey)) << x.m_strName.ToUtf8();
  EXPECT_EQ(m_host.m_treeStates, (std::vector<bool>{false, true}));
  RecordProperty("rows_compared", int(rowsCompared));
}

// What msaccess_columns records of the saved tables: each column's real size,
// whether Access requires it (from the catalog's property blocks: the
// descriptors of a required and an optional Text(50) column are alike) and the
// Access type it had; and the values of calculated and extended-date columns.
TEST_F(WriterTest, ColumnFactsAndDecodedValuesOfCorpusTables) {
  struct Case {
    const char* file;
    const char* table;  // a column name that picks the table
    std::vector<std::string> columns;  // column_name|jet_type|size|required|access_type, in order
    const char* rows;   // the saved rows, "|" between values, ";" after each row (only for tables given)
  } cases[] = {
      {"jet4/jackcess-fixedTextTestV2000.mdb", "c_user_login",
       {"i_user_id|LONG|0|1|Long Integer", "c_user_login|TEXT|32|1|Text", "c_user_pwd|TEXT|32|1|Text",
        "c_user_session|TEXT|40|1|Text", "c_user_name|TEXT|200|1|Text", "i_user_flags|LONG|0|1|Long Integer",
        "i_user_type|LONG|0|1|Long Integer", "i_user_merch|LONG|0|1|Long Integer", "c_flag_|TEXT|1|1|Text",
        "d_stamp_|DATETIME|0|1|Date/Time"},
       nullptr},
      {"jet4/ucanaccess-accessLike.mdb", "Campo2",
       {"ID|LONG|0|0|Long Integer", "Campo1|TEXT|50|0|Text", "Campo2|TEXT|50|1|Text", "Campo3|TEXT|50|0|Text"},
       nullptr},
      {"jet4/jackcess-extDateTestV2019.accdb", "DateExt",
       {"ID|LONG|0|0|Long Integer", "Field1|TEXT|255|0|Text", "DateExt|TEXT|255|0|Date/Time Extended",
        "DateNormal|DATETIME|0|0|Date/Time", "DateExtStr|TEXT|255|0|Text",
        "DateNormalCalc|DATETIME|0|0|Calculated (Date/Time)"},
       nullptr},
      {"jet4/jackcess-calcFieldTestV2010.accdb", "AllNames", {}, nullptr},
      {"jet4/jackcess-odbcLinkerTestV2007.accdb", "DropboxPath", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(CORPUS_DIR) + "/" + c.file;
    std::string error;
    auto e = mdbdump::OpenEngine(path, 4, &m_host, &error);
    ASSERT_TRUE(e) << error;
    Attach(*e);
    int* list = e->ScanPages();
    int page = -1;
    for (int i = 0; list && i < e->m_nTdefCount && page < 0; ++i) {
      if (!e->LoadTableDef(list[i])) continue;
      for (int k = 0; k < e->LoadedColumnCount(); ++k)
        if (e->GetColumnName(k) == CString(c.table)) page = list[i];
    }
    e->FreeBuffer(list);
    ASSERT_GE(page, 0);
    const std::string file = std::string(c.table) + ".sqlite";
    ASSERT_TRUE(e->WriteDatabase(Job(file, {{page, u"T"}})));
    const std::string db = m_dir + "/" + file;
    Rows cols = ReadDb(db, "SELECT column_name || '|' || jet_type || '|' || size || '|' || required || '|' ||"
                           " access_type FROM msaccess_columns WHERE table_name = 'T' ORDER BY ordinal");
    std::vector<std::string> got;
    for (auto& r : cols) got.push_back(r[0]);
    if (!c.columns.empty()) {
      EXPECT_EQ(got, c.columns);
    }
    if (std::string(c.table) == "DateExt") {
      EXPECT_EQ(ReadDb(db, "SELECT DateExt FROM T WHERE ID = 6")[0][0], "2021-06-14 22:45:12.3456789");
    }
    if (std::string(c.table) == "AllNames") {
      EXPECT_EQ(ReadDb(db, "SELECT LastFirst, LastFirstLen, MonthlySalary, IsRich, AllNames, WeeklySalary, FloatTest,"
                           " BigNumTest FROM T WHERE ID = 2")[0],
                (std::vector<std::string>{"Simpson, Bart", "13", "-0.0833", "0", "Simpson, Bart=Simpson, Bart",
                                          "-0.0192307692307692", "0.0035889593", "-0.0784734499180612994241100748"}));
      EXPECT_EQ(ReadDb(db, "SELECT access_type FROM msaccess_columns WHERE column_name = 'MonthlySalary'")[0][0],
                "Calculated (Currency)");
      // Currency and Decimal compare as numbers; a value of more digits than
      // a number keeps stays exact.
      EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM T WHERE Salary > 200")[0][0], "1");
      EXPECT_EQ(ReadDb(db, "SELECT group_concat(ID) FROM (SELECT ID FROM T ORDER BY MonthlySalary)")[0][0], "2,3,4,1");
      EXPECT_EQ(ReadDb(db, "SELECT Popularity, typeof(Popularity) FROM T WHERE ID = 4")[0],
                (std::vector<std::string>{"102030405060.654321", "text"}));
    }
    if (std::string(c.table) == "DropboxPath") {  // "Användare" is made up as Column_3
      EXPECT_EQ(ReadDb(db, "SELECT column_name, access_name FROM msaccess_columns WHERE access_name IS NOT NULL"),
                (Rows{{"Column_3", "Anv\u00E4ndare"}}));
    }
  }
}

// A calculated Yes/No result is a value behind its wrapper, and the row's
// null flag says Null as for other types (an expression of a Null field):
// a copy of the calculated-columns file whose first row has IsRich Null saves
// a Null there (the field is a number: a Yes/No field holds no Null) and
// exports an empty field, not a blank.
TEST_F(WriterTest, ANullCalculatedYesNoResultIsSavedAndExportedAsNull) {
  // Page 90 holds the table's rows; the first row (ID 1) ends the page with
  // its 3-byte null mask, whose bit 8 is IsRich's (all set: 0xFF).
  const std::size_t mask = 90 * 4096 + 4096 - 3;
  const std::string path = m_dir + "/calc.accdb";
  auto e = OpenDamagedCopy("jet4/jackcess-calcFieldTestV2010.accdb", {{mask + 1, {0xFE}}}, path, &m_host);
  ASSERT_TRUE(e);
  Attach(*e);
  e->FreeBuffer(e->ScanPages());
  ASSERT_TRUE(e->LoadTableDef(86));
  ASSERT_EQ(e->GetColumnName(8), CString(u"IsRich"));
  ASSERT_TRUE(e->WriteDatabase(Job("calc.sqlite", {{86, u"T"}})));
  EXPECT_EQ(ReadDb(m_dir + "/calc.sqlite", "SELECT ID, IsRich IS NULL, quote(IsRich) FROM T ORDER BY ID"),
            (Rows{{"1", "1", "NULL"}, {"2", "0", "0"}, {"3", "0", "0"}, {"4", "0", "0"}}));
  EXPECT_EQ(ReadDb(m_dir + "/calc.sqlite", "SELECT jet_type, access_type FROM msaccess_columns WHERE column_name = "
                                           "'IsRich'"),
            (Rows{{"SHORT", "Calculated (Yes/No)"}}));
  // A Null is no value refused, nor one that could not be read.
  ASSERT_FALSE(m_host.m_results.empty());
  ASSERT_EQ(m_host.m_results.back().m_vecTables.size(), 1u);
  EXPECT_EQ(m_host.m_results.back().m_vecTables[0].m_nValuesRefused, 0u);
  EXPECT_EQ(m_host.m_results.back().m_vecTables[0].m_nValuesUnreadable, 0u);
  ASSERT_TRUE(e->ExportTable(86, u"T", false, CString(path)));
  const std::string csv = ReadBytes(m_dir + "/calc/T.csv");
  std::string text;
  for (std::size_t k = 0; k + 1 < csv.size(); k += 2) text += csv[k];
  const std::size_t row = text.find("\n1,");
  ASSERT_NE(row, std::string::npos) << text;
  std::size_t at = row + 1;
  for (int field = 0; field < 8; ++field) at = text.find(',', at) + 1;
  EXPECT_EQ(text.substr(at, 2), ",W") << text;  // IsRich empty, then AllNames
}

// Values the damaged file gives but whose bytes cannot be read are Null in
// Save, counted in its result, and empty fields in the export (not the blank
// or empty text their formatting gives): copies of corpus files damaged as
// described.
TEST_F(WriterTest, ValuesTheFileDoesNotGiveAreNull) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<Edit> damage;
    int page;
    const char* table;
    const char* query;  // the damaged value, quoted
    const char* line;   // its row in the export, from its first field on
  } cases[] = {
      {"a variable-offset entry after its end", "jet4/jackcess-delTestV2007.accdb",
       {{70 * 4096 + 0xFF1 + 10, {0x05, 0x00}}}, 68, "Table", "SELECT quote(a) FROM T WHERE b = 'y'", "\n,y,\r"},
      {"a long-value pointer past the file", "jet4/jackcess-delTestV2007.accdb",
       {{77 * 4096 + 0xFDC, {0xFF, 0xFF, 0x7F}}}, 74, "MSysCompactError", "SELECT quote(ErrorDescription) FROM T",
       "\n-3831,,,MSysACEs,"},
      {"a calculated wrapper longer than its value", "jet4/jackcess-calcFieldTestV2010.accdb",
       {{0x5AE88, {0xFF}}}, 86, "Table1", "SELECT quote(LastFirst) FROM T WHERE ID = 1", "\n1,Bruce,Wayne,,"},
  };
  for (const Case& c : cases) {
    const std::string path = m_dir + "/damaged.accdb";
    auto e = OpenDamagedCopy(c.file, c.damage, path, &m_host);
    ASSERT_TRUE(e) << c.what;
    Attach(*e);
    e->FreeBuffer(e->ScanPages());
    const std::string db = std::string("damaged-") + c.table + ".sqlite";
    ASSERT_TRUE(e->WriteDatabase(Job(db, {{c.page, u"T"}}))) << c.what;
    EXPECT_EQ(ReadDb(m_dir + "/" + db, c.query), (Rows{{"NULL"}})) << c.what;
    ASSERT_FALSE(m_host.m_results.empty());
    ASSERT_EQ(m_host.m_results.back().m_vecTables.size(), 1u);
    EXPECT_EQ(m_host.m_results.back().m_vecTables[0].m_nValuesUnreadable, 1u) << c.what;
    EXPECT_EQ(m_host.m_results.back().m_vecTables[0].m_nValuesRefused, 0u) << c.what;
    ASSERT_TRUE(e->ExportTable(c.page, u"T", false, CString(path))) << c.what;
    const std::string csv = ReadBytes(m_dir + "/damaged/T.csv");
    std::string text;
    for (std::size_t k = 0; k + 1 < csv.size(); k += 2) text += csv[k];
    EXPECT_NE(text.find(c.line), std::string::npos) << c.what << ": " << text;
  }
}

// The text export writes the same numbers: Table4 of the Access 97 index-codes
// file holds -0.00035134 and 0.000345134, which six decimals would cut.
TEST_F(WriterTest, ExportKeepsTheDigitsOfDoubles) {
  const std::string path = std::string(CORPUS_DIR) + "/jet3/jackcess-testIndexCodesV1997.mdb";
  std::string error;
  auto e = mdbdump::OpenEngine(path, 3, &m_host, &error);
  ASSERT_TRUE(e) << error;
  Attach(*e);
  int* list = e->ScanPages();
  int page = -1;
  for (int i = 0; list && i < e->m_nTdefCount; ++i) {
    if (!e->LoadTableDef(list[i]) || e->LoadedColumnCount() != 2 || e->GetColumnName(1) != CString(u"data")) continue;
    // The table whose rows hold the two values.
    ASSERT_TRUE(e->ExportTable(list[i], u"T" + CString(std::to_string(list[i])), false, CString(m_dir + "/x.mdb")));
    const std::string bytes = ReadBytes(m_dir + "/x/T" + std::to_string(list[i]) + ".csv");
    std::string text;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) text += bytes[k];
    if (text.find("row10,") != std::string::npos && text.find("-0.00035134,") != std::string::npos) page = list[i];
  }
  e->FreeBuffer(list);
  ASSERT_GE(page, 0) << "no export holds -0.00035134";
  std::string text;
  const std::string bytes = ReadBytes(m_dir + "/x/T" + std::to_string(page) + ".csv");
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) text += bytes[k];
  EXPECT_NE(text.find(",0.000345134,"), std::string::npos) << text;
  EXPECT_EQ(text.find("-0.000351,"), std::string::npos) << text;
}

// A Double of 1.234e-07 and -0.00035134 reach the saved database as the same
// numbers (six decimals would give 0 and -0.000351), a Single to float precision.
TEST_F(WriterTest, SingleAndDoubleValuesKeepEveryDigit) {
  FakeEngine<Mdb_Info> e;
  Attach(e);
  e.m_tables[7] = FakeTable{{{u"D", 7}, {u"S", 6}}, -1, {{}}, {}};
  const double doubles[] = {1.234e-07, -0.00035134, 0.000345134, 2.0000005};
  const float singles[] = {1.234e-07f, -0.00035134f, 0.000345134f, 2583.2092f};
  for (int i = 0; i < 4; ++i) {
    // The texts the engine gives (the formatting is the engine's own test).
    Mdb_Info fmt;
    auto text = [&](BYTE type, const void* v, int n) {
      Jet4ColumnRecord col;
      col.m_desc.m_nType = type;
      fmt.m_vecJet4Columns = {col};
      fmt.m_jet4Header.SetColumnCount(1);
      FieldSlot slot{};
      slot.m_pData = static_cast<BYTE*>(MdbAlloc(std::size_t(n)));
      std::memcpy(slot.m_pData, v, std::size_t(n));
      slot.m_nLength = n;
      return fmt.FormatFieldValue(0, &slot, 1, 1);
    };
    FakeRow row;
    row.values = {text(7, &doubles[i], 8), text(6, &singles[i], 4)};
    e.m_tables[7].pages[0].push_back(row);
  }
  ASSERT_TRUE(e.WriteDatabase(Job("f.sqlite", {{7, u"T"}})));
  Rows rows = ReadDb(m_dir + "/f.sqlite", "SELECT D, S FROM T ORDER BY rowid", /*typed=*/true);
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::strtod(rows[i][0].c_str() + 2, nullptr), doubles[i]) << rows[i][0];
    EXPECT_EQ(float(std::strtod(rows[i][1].c_str() + 2, nullptr)), singles[i]) << rows[i][1];
  }
}

// users.c_user_pwd (a required Text column) holds one blank in its first
// row: Save stores the blank, not Null, and the export keeps it.
TEST_F(WriterTest, ABlankTextOfTheFileStaysABlank) {
  const std::string path = std::string(CORPUS_DIR) + "/jet4/jackcess-fixedTextTestV2000.mdb";
  m_host.m_version = 4;
  std::string error;
  auto e = mdbdump::OpenEngine(path, 4, &m_host, &error);
  ASSERT_TRUE(e) << error;
  e->m_hNotifyWnd = m_wnd;
  int* list = e->ScanPages();
  std::vector<int> pages(list, list + (list ? e->m_nTdefCount : 0));
  e->FreeBuffer(list);
  int users = 0;
  for (int p : pages)
    if (e->LoadTableDef(p) && e->LoadedColumnCount() > 2 && e->GetColumnName(2) == u"c_user_pwd") users = p;
  ASSERT_GT(users, 0);
  m_host.m_tables = {{users, u"users"}};
  ASSERT_TRUE(e->WriteDatabase(Job("saved.mdb", m_host.m_tables)));
  EXPECT_EQ(ReadDb(m_dir + "/saved.mdb", "SELECT i_user_id, quote(c_user_pwd) FROM users ORDER BY rowid"),
            (Rows{{"1", "' '"}, {"2", "'X03MO1qnZdYdgyfeuILPmQ=='"}}));
  ASSERT_TRUE(e->ExportTable(users, u"users", false, CString(m_dir + "/export.mdb")));
  const std::string csv = ReadBytes(m_dir + "/export/users.csv");
  EXPECT_NE(csv.find(Utf16Le(u"1,CORE USER, ,-1,Core User,")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Corpus, OutputCorpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n;
                           for (char c : info.param) n += std::isalnum((unsigned char)c) ? c : '_';
                           return n;
                         });

}  // namespace
