// The Save command in the real window, offscreen: refusals, the destination
// dialog, a Save of a scanned file with the user's selection, an existing
// destination, the CSV/TSV export offered in Save's dialog, and Stop during the
// table stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "output/database_writer.h"
#include "platform/core/file.h"
#include "platform/dao/dao_backend.h"
#include "tests/output/save_window_util.h"
#include "tests/support/usage_map_file.h"

namespace fs = std::filesystem;

namespace {

const char* const kRelationsFile = "jet4/ucanaccess-githubIssue16.accdb";
const char* const kQueriesFile = "jet4/jackcess-queryTestV2000.mdb";

std::string Corpus(const std::string& rel) { return CorpusDir() + "/" + rel; }

// What Save must say the database holds, counted in the database itself.
std::string HeldBy(const std::string& db) {
  long long rows = 0;
  const std::vector<std::string> tables = UserTables(db);
  for (const std::string& t : tables) rows += std::stoll(ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(t))[0][0]);
  auto count = [&](const char* sql) { return std::stoll(ReadDb(db, sql)[0][0]); };
  std::vector<std::string> parts{CountOf(long(tables.size()), "table", "tables") + " with " +
                                 CountOf(rows, "row", "rows")};
  const long long queries = count("SELECT COUNT(*) FROM msaccess_querydefs");
  const long long relations = count("SELECT COUNT(*) FROM msaccess_relationships");
  const long long indexes = count("SELECT COUNT(*) FROM msaccess_indexes WHERE is_primary = 0");
  const long long keys = count("SELECT COUNT(*) FROM msaccess_indexes WHERE is_primary = 1");
  if (queries) parts.push_back(CountOf(queries, "query", "queries"));
  if (relations) parts.push_back(CountOf(relations, "relationship", "relationships"));
  if (indexes) parts.push_back(CountOf(indexes, "index", "indexes"));
  if (keys) parts.push_back(CountOf(keys, "primary key", "primary keys"));
  std::string text = "\" " + db + " \" holds ";
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text + ".";
}

// The line Save gives a table it wrote, with the rows the database holds.
std::string TableLine(const std::string& db, const std::string& table) {
  const long long rows = std::stoll(ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(table))[0][0]);
  return "Table \" " + table + " \": " + CountOf(rows, "row", "rows") + ".";
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SaveCommand : public ::testing::Test {
protected:
  void SetUp() override {
    m_frame = ScanDriver::Start();
    ASSERT_NE(m_frame, nullptr);
    m_dir = TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    Boxes().Clear();
  }
  void TearDown() override {
    ScanDriver(m_frame).WaitIdle();
    AnswerFileDialogs(u"");
  }
  // Scans a corpus file in the Standard mode.
  ScanDriver Scan(const std::string& rel, const ScanSettings& settings = ScanSettings{}) {
    ScanDriver d(m_frame);
    EXPECT_TRUE(d.Open(Corpus(rel), settings));
    Boxes().Clear();
    return d;
  }
  // Save (or the export) to `dest` with Stop pressed at the first row range
  // the job sends: the test's notify window takes the engine's messages in
  // place of the frame's. *ranges: the row ranges sent.
  bool RunSaveStoppedAtFirstRange(ScanDriver& d, const std::string& dest, int* ranges) {
    MdbParent* engine = m_frame->m_pEngine;
    if (!engine) return false;
    *ranges = 0;
    HWND hook = CreateWindowHandle([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == WM_PROGRESS_SETRANGE && (*ranges)++ == 0) d.Stop();
      return m_frame->SendMessage(msg, w, l);
    });
    HWND frameWnd = engine->m_hNotifyWnd;
    engine->m_hNotifyWnd = hook;
    const bool ran = RunSave(d, dest);
    engine->m_hNotifyWnd = frameWnd;
    DestroyWindowHandle(hook);
    return ran;
  }
  // jackcess-delTestV2003.mdb with its live row "v, u" flagged deleted.
  std::string WithADeletedRow() {
    const std::string path = m_dir + "/deleted.mdb";
    fs::copy_file(Corpus("jet4/jackcess-delTestV2003.mdb"), path, fs::copy_options::overwrite_existing);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(31 * 4096 + 14 + 2 * 2 + 1);  // row 2's entry 0x0FE2 -> 0x4FE2
    f.put(char(0x4F));
    return path;
  }
  CMainFrame* m_frame = nullptr;
  std::string m_dir;
};

TEST_F(SaveCommand, RefusedWhileAJobRunsAndBeforeAScan) {
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.WaitIdle());
  int dialogs = 0;
  SetFileDialogPresenter([&](const FileDialogRequest&) {
    ++dialogs;
    return CString();
  });
  // While a job runs.
  theApp.SetScanRunning(TRUE);
  m_frame->OnSave();
  theApp.SetScanRunning(FALSE);
  // Before a scan: no engine and an empty tree (as after a failed detection).
  m_frame->FreeTreeItemData();
  m_frame->GetObjectTree()->DeleteAllItems();
  m_frame->m_hTablesRoot = nullptr;
  m_frame->DeleteEngine();
  m_frame->OnSave();
  EXPECT_EQ(Boxes().Texts(), (std::vector<CString>{u"Please stop the running process to continue the next process.",
                                                   u"Please select file to recover data."}));
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(theApp.IsScanRunning());
}

TEST_F(SaveCommand, DialogOffersTheDefaultDestinationAndTheTextFormats) {
  ScanDriver d = Scan(kQueriesFile);
  FileDialogRequest request;
  ASSERT_TRUE(RunSave(d, "", &request));  // Cancel
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.initialName, DefaultSaveDestination(CString(Corpus(kQueriesFile))));
  EXPECT_EQ(request.initialName, CString(Corpus("jet4/jackcess-queryTestV2000_recovered.sqlite")));
  EXPECT_TRUE(request.qtFilter.contains("*.sqlite"));
  EXPECT_TRUE(request.qtFilter.contains("*.csv"));
  EXPECT_TRUE(request.qtFilter.contains("*.tsv"));
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Please select valid path to save recovered data."});
  EXPECT_FALSE(theApp.IsScanRunning());
  EXPECT_FALSE(fs::exists(Corpus("jet4/jackcess-queryTestV2000_recovered.sqlite")));
}

TEST_F(SaveCommand, SavesTheCheckedTablesQueriesAndRelationships) {
  ScanDriver d = Scan(kRelationsFile);
  // The user leaves one table out.
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_GE(tables.size(), 4u);
  m_frame->GetObjectTree()->SetCheck(tables[2].item, FALSE);
  const std::string db = m_dir + "/out.sqlite";
  ASSERT_TRUE(RunSave(d, db));

  std::vector<std::string> expected;
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (i != 2) expected.push_back(tables[i].text.ToUtf8());
  EXPECT_EQ(UserTables(db), expected);
  // Log and box: what the database holds and each table with its rows. The
  // relationships of the system tables are not listed while these are hidden,
  // so nothing is named as not saved.
  std::vector<CString> log = d.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().ToUtf8(), "Recovered data has been saved to \" " + db + " \".");
  EXPECT_NE(std::find(log.begin(), log.end(), u"Inserting Data into  Table \" Designation \" "), log.end());
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  const CString box = Boxes().Texts()[0];
  EXPECT_EQ(Headline(box), u"Recovered data has been saved.");
  const std::vector<std::string> lines = BoxLines(box);
  std::vector<std::string> expectedLines{HeldBy(db)};
  for (const std::string& t : expected) expectedLines.push_back(TableLine(db, t));
  EXPECT_EQ(lines, expectedLines);
  // The log has the same lines before its last.
  ASSERT_GT(log.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(log[log.size() - 1 - lines.size() + i].ToUtf8(), lines[i]);
  // The tree is enabled again.
  EXPECT_TRUE(m_frame->GetObjectTree()->IsWindowEnabled());
  EXPECT_FALSE(theApp.IsScanRunning());
  // Rows as the grid lists them (this file has no table with deleted rows).
  for (const TreeRow& t : tables) {
    if (t.item == tables[2].item) continue;
    d.Click(t.item);
    Rows rows = ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(t.text.ToUtf8()));
    EXPECT_EQ(rows, Rows{{std::to_string(d.GridRowCount())}}) << t.text.ToUtf8();
  }
  // The one relationship between written tables, with its key.
  Rows rel = ReadDb(db, "SELECT name, table_name, foreign_table_name, field_name, foreign_field_name "
                           "FROM msaccess_relationships");
  EXPECT_NE(std::find(rel.begin(), rel.end(),
                      std::vector<std::string>{"tbl - Familytbl - Donation detail", "Donor", "Donation Detail", "ID",
                                               "Donor_ID"}),
            rel.end());
  EXPECT_FALSE(ReadDb(db, "SELECT index_name FROM msaccess_indexes WHERE table_name='Designation'").empty());

}

// Only the relationships checked, their tables not: nothing checked can be
// written, and Save must not say it saved.
TEST_F(SaveCommand, NothingWrittenOfWhatWasCheckedIsNotSaved) {
  ScanDriver d = Scan(kRelationsFile);
  CObjectTreeCtrl* tree = m_frame->GetObjectTree();
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) tree->SetCheck(t.item, FALSE);
  std::vector<TreeRow> relations = d.ChildrenOf(u"RELATIONSHIPS");
  ASSERT_EQ(relations.size(), 1u);
  const std::string db = m_dir + "/relations-only.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_TRUE(ReadDb(db, "SELECT * FROM msaccess_relationships").empty());
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  const CString box = Boxes().Texts()[0];
  EXPECT_EQ(Headline(box), u"Recovered data could not be saved.");
  EXPECT_EQ(BoxLines(box),
            (std::vector<std::string>{
                "\" " + db + " \" holds 0 tables with 0 rows.",
                "Relationship \" tbl - Familytbl - Donation detail \" could not be saved: its tables \" Donation "
                "Detail \" and \" Donor \" were not saved."}));
  EXPECT_EQ(d.Log().back().ToUtf8(), "Recovered data could not be saved to \" " + db + " \".");
}

// A relationship whose table the user left out is named as not saved, and
// the Save that names it does not call itself complete.
TEST_F(SaveCommand, ARelationshipWithoutItsTableIsNoCompleteSave) {
  ScanDriver d = Scan(kRelationsFile);
  for (const TreeRow& t : d.ChildrenOf(u"Tables"))
    if (t.text == u"Donor") m_frame->GetObjectTree()->SetCheck(t.item, FALSE);
  const std::string db = m_dir + "/no-donor.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  const CString box = Boxes().Texts()[0];
  EXPECT_EQ(Headline(box), u"Some of the recovered data could not be saved.");
  EXPECT_TRUE(Has(BoxLines(box), "Relationship \" tbl - Familytbl - Donation detail \" could not be saved: its table "
                                 "\" Donor \" was not saved."))
      << box.ToUtf8();
  EXPECT_EQ(d.Log().back().ToUtf8(), "Some of the recovered data could not be saved to \" " + db + " \".");
}

// With "Show system Tables" the relationships of the navigation pane's tables
// are listed and saved between those tables as written ("ST_" names).
TEST_F(SaveCommand, RelationshipsOfShownSystemTablesAreSavedBetweenTheirTables) {
  ScanSettings system;
  system.system = true;
  ScanDriver d = Scan("jet4/jackcess-extDateTestV2019.accdb", system);
  ASSERT_EQ(d.ChildrenOf(u"RELATIONSHIPS").size(), 2u);
  const std::string db = m_dir + "/system.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(ReadDb(db, "SELECT name, table_name, foreign_table_name, field_name, foreign_field_name "
                       "FROM msaccess_relationships ORDER BY name"),
            (Rows{{"MSysNavPaneGroupCategoriesMSysNavPaneGroups", "ST_MSysNavPaneGroupCategories",
                   "ST_MSysNavPaneGroups", "Id", "GroupCategoryID"},
                  {"MSysNavPaneGroupsMSysNavPaneGroupToObjects", "ST_MSysNavPaneGroups",
                   "ST_MSysNavPaneGroupToObjects", "Id", "GroupID"}}));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Recovered data has been saved.");
  EXPECT_EQ(BoxLines(Boxes().Texts()[0])[0], HeldBy(db));
}

// A destination the system refuses: the result gives the system's reason.
TEST_F(SaveCommand, AFailedSaveSaysWhy) {
  ScanDriver d = Scan(kQueriesFile);
  { std::ofstream(m_dir + "/file") << "x"; }
  struct Case {
    std::string dest, why;
  };
  for (const Case& c : {Case{m_dir + "/no/such/folder/out.sqlite", "The path is not a valid path. (No such file or "
                                                                   "directory)."},
                        Case{m_dir + "/file/out.sqlite", "The path is not a valid path. (Not a directory)."}}) {
    Boxes().Clear();
    ASSERT_TRUE(RunSave(d, c.dest));
    EXPECT_EQ(Boxes().Texts(),
              std::vector<CString>{CString("Recovered data could not be saved.\nThe database could not be created: " + c.why)});
    std::vector<CString> log = d.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].ToUtf8(), "The database could not be created: " + c.why);
    EXPECT_EQ(log.back().ToUtf8(), "Recovered data could not be saved to \" " + c.dest + " \".");
    EXPECT_TRUE(m_frame->GetObjectTree()->IsWindowEnabled());
  }
}

TEST_F(SaveCommand, SavesTheCheckedQueriesWithTheTextTheyShow) {
  ScanDriver d = Scan(kQueriesFile);
  std::vector<TreeRow> queries = d.ChildrenOf(u"QUERIES");
  ASSERT_EQ(queries.size(), 9u);
  m_frame->GetObjectTree()->SetCheck(queries[1].item, FALSE);
  std::vector<std::pair<std::string, CString>> shown;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    d.Click(queries[i].item);
    if (i != 1) shown.emplace_back(queries[i].text.ToUtf8(), d.SqlText());
  }
  const std::string db = m_dir + "/q.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  Rows stored = ReadDb(db, "SELECT name, sql FROM msaccess_querydefs ORDER BY rowid");
  ASSERT_EQ(stored.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(stored[i][0], shown[i].first);
    // Accepted as it is, or kept as the placeholder that holds the text.
    // (The SQL box gives its line ends as LF alone.)
    std::string sql = stored[i][1];
    sql.erase(std::remove(sql.begin(), sql.end(), '\r'), sql.end());
    const std::string text = shown[i].second.ToUtf8();
    const std::string placeholder = MakePlaceholderQuery(shown[i].second).ToUtf8();
    EXPECT_TRUE(sql == text || sql == placeholder) << stored[i][0] << ": " << stored[i][1] << "\n----\n" << text;
    // A query kept as the placeholder is named, with why its text was refused.
    const std::vector<std::string> lines = BoxLines(Boxes().Texts().back());
    const std::string named = "Query \" " + stored[i][0] + " \" was saved as a placeholder: ";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(named, 0) == 0; }),
              sql == text ? 0 : 1)
        << stored[i][0];
  }
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Recovered data has been saved.");
  EXPECT_EQ(BoxLines(Boxes().Texts()[0])[0], HeldBy(db));
}

TEST_F(SaveCommand, ExistingDestinationIsRenamed) {
  ScanDriver d = Scan(kQueriesFile);
  const std::string db = m_dir + "/taken.sqlite";
  { std::ofstream(db) << "not a database"; }
  ASSERT_TRUE(RunSave(d, db));
  const std::string renamed = m_dir + "/Rtaken.sqlite";
  EXPECT_EQ(ReadBytes(db), "not a database");
  EXPECT_EQ(UserTables(renamed), (std::vector<std::string>{"Table1", "Table2", "Table3"}));
  std::vector<CString> boxes = Boxes().Texts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], u" \" " + CString(db) + u" \" database already exists. renaming it to \" " + CString(renamed) +
                          u" \". ");
  EXPECT_EQ(Headline(boxes[1]), u"Recovered data has been saved.");
  EXPECT_EQ(BoxLines(boxes[1])[0], HeldBy(renamed));  // where it went
  EXPECT_EQ(d.Log().back(), u"Recovered data has been saved to \" " + CString(renamed) + u" \".");
  // Both taken: the writer says so and Save reports the failure with the reason.
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(Boxes().Texts(), (std::vector<CString>{u" \" " + CString(db) + u" \" database already exists. renaming it to \" " +
                                                       CString(renamed) + u" \". ",
                                                   u" \" " + CString(renamed) + u" \" database already exists. ",
                                                   u"Recovered data could not be saved.\nThe database could not be "
                                                   u"created: Database already exists. (File exists)."}));
  EXPECT_EQ(d.Log().back(), u"Recovered data could not be saved to \" " + CString(db) + u" \".");
  EXPECT_TRUE(m_frame->GetObjectTree()->IsWindowEnabled());
}

// A database whose file cannot be synced to the disk never gets its name:
// Save says so with the system's reason and claims nothing as saved; a file
// left by such a Save is no obstacle to the next one, which writes the name.
TEST_F(SaveCommand, ADatabaseThatCannotBeCompletedIsNoSuccess) {
  ScanDriver d = Scan(kQueriesFile);
  const std::string db = m_dir + "/unfinished.sqlite";
  SetFinishFault([](FinishStep step, const CString&) { return step == FinishStep::syncFile ? EIO : 0; });
  const bool ran = RunSave(d, db);
  SetFinishFault(nullptr);
  ASSERT_TRUE(ran);
  std::vector<CString> boxes = Boxes().Texts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(Headline(boxes.back()), u"Recovered data could not be saved.");
  const std::vector<std::string> lines = BoxLines(boxes.back());
  EXPECT_EQ(lines, std::vector<std::string>{"The new database could not be completed, so nothing was saved to \" " + db +
                                            " \": the file could not be written to the disk: " +
                                            std::strerror(EIO) + "."});
  EXPECT_EQ(d.Log().back(), u"Recovered data could not be saved to \" " + CString(db) + u" \".");
  EXPECT_FALSE(std::filesystem::exists(db));

  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  boxes = Boxes().Texts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(Headline(boxes.back()), u"Recovered data has been saved.");
  EXPECT_TRUE(std::filesystem::exists(db));
}

// An export that cannot write its files says why, in the log and the box.
TEST_F(SaveCommand, AnExportThatCannotWriteGivesTheSystemsReason) {
  ScanDriver d = Scan(kRelationsFile);
  const std::string blocker = m_dir + "/plain-file";
  { std::ofstream(blocker) << "a file where the export's folder would go"; }
  const std::string dest = blocker + "/text.csv";
  ASSERT_TRUE(RunSave(d, dest));
  const std::vector<CString> boxes = Boxes().Texts();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string folder = blocker + "/text";
  EXPECT_EQ(boxes[0].ToUtf8().substr(0, boxes[0].ToUtf8().find('\n')), "Tables could not be exported.");
  // The folder that could not be made is named, with the system's reason.
  EXPECT_NE(boxes[0].ToUtf8().find("Not a directory (" + folder + ")"), std::string::npos) << boxes[0].ToUtf8();
  bool named = false;
  for (const CString& line : d.Log())
    named = named || (line.ToUtf8().find("could not be exported: Not a directory") != std::string::npos);
  EXPECT_TRUE(named);
}

TEST_F(SaveCommand, ExportWritesTheCheckedTablesAsCsvOrTsvFiles) {
  const std::string rel = kRelationsFile;
  ScanDriver d = Scan(rel);
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  m_frame->GetObjectTree()->SetCheck(tables[0].item, FALSE);
  mdbdump::QuietOwner owner(4);
  std::string error;
  auto engine = mdbdump::OpenEngine(Corpus(rel), 4, &owner, &error);
  ASSERT_TRUE(engine) << error;
  engine->FreeBuffer(engine->ScanPages());
  for (bool tsv : {false, true}) {
    Boxes().Clear();
    const std::string dest = m_dir + (tsv ? "/text.v1.tsv" : "/text.v1.csv");
    ASSERT_TRUE(RunSave(d, dest));
    // The export folder: beside the destination, named after it without dots.
    const std::string folder = m_dir + "/textv1";
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == (tsv ? ".tsv" : ".csv")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files.size(), tables.size() - 1);
    for (std::size_t i = 1; i < tables.size(); ++i) {
      TableEntry entry;
      for (const TableEntry& t : m_frame->m_vecTables)
        if (t.m_strName == tables[i].text) entry = t;
      const std::string file = folder + "/" + tables[i].text.ToUtf8() + (tsv ? ".tsv" : ".csv");
      EXPECT_EQ(ReadBytes(file), ExpectedExport(*engine, entry.m_nId, tsv, nullptr, false)) << file;
    }
    EXPECT_FALSE(fs::exists(folder + "/" + tables[0].text.ToUtf8() + (tsv ? ".tsv" : ".csv")));
    EXPECT_FALSE(fs::exists(dest));
    CString line;
    line.Format(u"%d tables have been exported to \" %s \".", int(tables.size() - 1), CString(folder).GetString());
    EXPECT_EQ(d.Log().back(), line);
    // Under the headline: the folder, then each table with the rows its file
    // holds (the lines after its header line), as Save's result gives them;
    // the log has the same lines before its last.
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Tables have been exported.");
    std::vector<std::string> expected{""};
    long long rows = 0;
    for (std::size_t i = 1; i < tables.size(); ++i) {
      const long long lines = ExportedRows(folder + "/" + tables[i].text.ToUtf8() + (tsv ? ".tsv" : ".csv"));
      rows += lines;
      expected.push_back("Table \" " + tables[i].text.ToUtf8() + " \": " + CountOf(lines, "row", "rows") + ".");
    }
    expected[0] = "Exported to \" " + folder + " \": " + CountOf(long(tables.size() - 1), "table", "tables") +
                  " with " + CountOf(rows, "row", "rows") + ".";
    EXPECT_EQ(BoxLines(Boxes().Texts()[0]), expected);
    const std::vector<CString> log = d.Log();
    ASSERT_GT(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(log[log.size() - 1 - expected.size() + i].ToUtf8(), expected[i]);
    EXPECT_EQ(d.Caption(), CString(Corpus(rel)));  // the caption of before the export
  }
}

TEST_F(SaveCommand, AStopOfAnEarlierJobDoesNotStopTheSave) {
  ScanDriver d = Scan(kRelationsFile);
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_FALSE(tables.empty());
  d.Click(tables[0].item);
  const int rows = d.GridRowCount();
  ASSERT_GT(rows, 0);
  m_frame->m_bStopRequested = 1;  // as a listing stopped by the user leaves it
  const std::string db = m_dir + "/after-stop.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(tables[0].text.ToUtf8())),
            Rows{{std::to_string(rows)}});
  EXPECT_EQ(UserTables(db).size(), tables.size());
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Recovered data has been saved.");
}

// A table whose name in the damaged file's catalog holds dots, a slash, quotes
// and a bracket: saved under that name, exported inside the export folder.
TEST_F(SaveCommand, HostileTableNameStaysAName) {
  const std::string copy = m_dir + "/hostile.mdb";
  fs::copy_file(Corpus("jet3/jackcess-compIndexTestV1997.mdb"), copy);
  const std::string hostile = "../'\"]";
  {
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("Table1");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find("Table1", at + 1), std::string::npos);
    f.seekp(std::streamoff(at));
    f.write(hostile.data(), std::streamsize(hostile.size()));
  }
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(copy, ScanSettings{}));
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].text.ToUtf8(), hostile);
  d.Click(tables[0].item);
  const int rows = d.GridRowCount();
  ASSERT_GT(rows, 0);

  fs::create_directories(m_dir + "/out");
  const std::string db = m_dir + "/out/h.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(UserTables(db), std::vector<std::string>{hostile});
  EXPECT_EQ(ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(hostile)), Rows{{std::to_string(rows)}});

  ASSERT_TRUE(RunSave(d, m_dir + "/out/h.csv"));
  std::vector<std::string> inFolder, inOut;
  for (auto& e : fs::directory_iterator(m_dir + "/out/h")) inFolder.push_back(e.path().filename().string());
  for (auto& e : fs::directory_iterator(m_dir + "/out")) inOut.push_back(e.path().filename().string());
  std::sort(inOut.begin(), inOut.end());
  EXPECT_EQ(inFolder, std::vector<std::string>{".._'\"].csv"});
  EXPECT_EQ(inOut, (std::vector<std::string>{"h", "h.sqlite"}));
  std::vector<std::string> inDir;
  for (auto& e : fs::directory_iterator(m_dir)) inDir.push_back(e.path().filename().string());
  std::sort(inDir.begin(), inDir.end());
  EXPECT_EQ(inDir, (std::vector<std::string>{"hostile.mdb", "out"}));
}

// Two tables whose names differ only in case: the database takes them for one
// name, so the second is written under the writer's rename.
TEST_F(SaveCommand, TablesOfOneNameForTheDatabaseAreRenamed) {
  const std::string copy = m_dir + "/twins.mdb";
  fs::copy_file(Corpus("jet3/jackcess-indexTestV1997.mdb"), copy);
  {
    // The catalog row of Table2 (its name as stored in the catalog page).
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    char name[6];
    f.seekg(0x9356);
    f.read(name, 6);
    ASSERT_EQ(std::string(name, 6), "Table2");
    f.seekp(0x9356);
    f.write("TABLE1", 6);
  }
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(copy, ScanSettings{}));
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_EQ(tables.size(), 3u);
  ASSERT_EQ(tables[1].text, u"TABLE1");
  std::vector<int> rows;
  for (const TreeRow& t : tables) {
    d.Click(t.item);
    rows.push_back(d.GridRowCount());
  }
  const std::string db = m_dir + "/twins.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  const std::vector<std::string> names{"Table1", "TABLE11_", "Table3"};
  EXPECT_EQ(UserTables(db), names);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(names[i])), Rows{{std::to_string(rows[i])}}) << names[i];
  std::vector<CString> log = d.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), u"Inserting Data into  Table \" TABLE11_ \" "), log.end());
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  // The relationship of Table2 names a table no longer listed under that name.
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Some of the recovered data could not be saved.");
  const std::vector<std::string> lines = BoxLines(Boxes().Texts()[0]);
  EXPECT_TRUE(Has(lines, "Table \" TABLE1 \" as \" TABLE11_ \": " + CountOf(rows[1], "row", "rows") + "."))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "Relationship \" Table2Table1 \" could not be saved: its table \" Table2 \" was not saved."))
      << ::testing::PrintToString(lines);
}

// The deleted row of jackcess-delTestV2003.mdb has no bytes of its own (its
// slot ends before it starts, where the live row before it starts): no row in
// the grid, Save or the export, and none counted.
TEST_F(SaveCommand, ADeletedSlotWithoutBytesIsNoRow) {
  ScanDriver d(m_frame);
  ScanSettings settings;
  settings.deleted = true;
  ASSERT_TRUE(d.Open(Corpus("jet4/jackcess-delTestV2003.mdb"), settings));
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_EQ(tables.size(), 1u);
  d.Click(tables[0].item);
  for (const std::vector<CString>& row : d.GridRows()) EXPECT_NE(row.back(), u"Deleted Record");
  EXPECT_EQ(d.GridRowCount(), 2);
  const std::string db = m_dir + "/del.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(UserTables(db), std::vector<std::string>{"Table"});
  EXPECT_EQ(ReadDb(db, "SELECT * FROM \"Table\" ORDER BY rowid"), (Rows{{"z", "y"}, {"v", "u"}}));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(BoxLines(Boxes().Texts()[0]), (std::vector<std::string>{"\" " + db + " \" holds 1 table with 2 rows.",
                                                                      "Table \" Table \": 2 rows."}));
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, m_dir + "/text.csv"));
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(m_dir + "/text")) files.push_back(f.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"Table.csv"});
  EXPECT_EQ(ReadBytes(m_dir + "/text/Table.csv"), Utf16Le(u"a,b,\r\nz,y,\r\nv,u,\r\n"));
  for (const CString& line : d.Log()) EXPECT_EQ(line.Find(u"deleted row"), -1) << line.ToUtf8();
}

// A value whose bytes cannot be read (here a variable-offset entry that
// lies after the value's end) is left Null, and the result counts it.
TEST_F(SaveCommand, TheResultCountsValuesThatCouldNotBeRead) {
  const std::string path = m_dir + "/damaged.accdb";
  fs::copy_file(Corpus("jet4/jackcess-delTestV2007.accdb"), path);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(70 * 4096 + 0xFF1 + 10);
    f.write("\x05\x00", 2);
  }
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(path, ScanSettings{}));
  const std::string db = m_dir + "/damaged.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(ReadDb(db, "SELECT quote(a), b FROM \"Table\" ORDER BY rowid"), (Rows{{"NULL", "y"}, {"'v'", "u"}}));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]),
            u"Recovered data has been saved, except what could not be read from the damaged file.");
  EXPECT_TRUE(Has(BoxLines(Boxes().Texts()[0]),
                  "Table \" Table \": 2 rows, 1 value could not be read from the file (left Null)."))
      << ::testing::PrintToString(BoxLines(Boxes().Texts()[0]));
}

// A row the file holds is one row in the grid, in Save and in the export,
// whatever could be read of it: a row whose every value cannot be read is
// kept as Nulls (empty fields), its values counted; a row no split can take
// apart is in none of them and is counted as a row that could not be read.
// Neither gets the headline of plain success.
TEST_F(SaveCommand, ARowThatCannotBeReadIsCountedTheSameEverywhere) {
  struct Case {
    const char* file;
    std::size_t at;
    std::string bytes;
    Rows saved;              // the table's rows in the database
    std::u16string csv;      // its export file
    const char* caption;     // the grid's caption after the listing
    const char* listed;      // and its log line
    const char* lost;        // what the table's line says of it
  } cases[] = {
      // Each variable value ends before it starts.
      {"jet4/jackcess-delTestV2003.mdb", 131048, std::string("\x08\x00\x09\x00\x0a\x00", 6),
       Rows{{"z", "y"}, {"NULL", "NULL"}}, u"a,b,\r\nz,y,\r\n,,\r\n", "Table [2]", "Table[2] records found.",
       "2 rows, 2 values could not be read from the file (left %s)."},
      // A row whose column count is 0: no split takes it apart.
      {"jet3/jackcess-delTestV1997.mdb", 31 * 2048 + 0x7F8, std::string(1, '\0'), Rows{{"v", "u"}},
       u"a,b,\r\nv,u,\r\n", "Table [1] (1 row could not be read)",
       "Table[1] records found. 1 row could not be read.", "1 row, 1 row could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = m_dir + "/" + fs::path(c.file).filename().string();
    fs::remove(path);
    fs::copy_file(Corpus(c.file), path);
    {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(std::streamoff(c.at));
      f.write(c.bytes.data(), std::streamsize(c.bytes.size()));
    }
    ScanDriver d(m_frame);
    ASSERT_TRUE(d.Open(path, ScanSettings{}));
    std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
    ASSERT_EQ(tables.size(), 1u);
    d.Click(tables[0].item);
    EXPECT_EQ(d.GridRowCount(), int(c.saved.size()));
    EXPECT_EQ(d.Caption(), CString(c.caption));
    EXPECT_EQ(d.Log().back(), CString(c.listed));
    auto lineOf = [&](const char* leftAs) {
      std::string lost = c.lost;
      const std::size_t at = lost.find("%s");
      if (at != std::string::npos) lost.replace(at, 2, leftAs);
      return "Table \" Table \": " + lost;
    };

    const std::string db = m_dir + "/rows.sqlite";
    fs::remove(db);
    Boxes().Clear();
    ASSERT_TRUE(RunSave(d, db));
    EXPECT_EQ(ReadDb(db, "SELECT quote(a), quote(b) FROM \"Table\" ORDER BY rowid"), [&] {
      Rows quoted;
      for (const auto& r : c.saved) {
        quoted.emplace_back();
        for (const std::string& v : r) quoted.back().push_back(v == "NULL" ? v : "'" + v + "'");
      }
      return quoted;
    }());
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_EQ(Headline(Boxes().Texts()[0]),
              u"Recovered data has been saved, except what could not be read from the damaged file.");
    EXPECT_TRUE(Has(BoxLines(Boxes().Texts()[0]), lineOf("Null")))
        << ::testing::PrintToString(BoxLines(Boxes().Texts()[0]));

    fs::remove_all(m_dir + "/rows");
    Boxes().Clear();
    ASSERT_TRUE(RunSave(d, m_dir + "/rows.csv"));
    EXPECT_EQ(ReadBytes(m_dir + "/rows/Table.csv"), Utf16Le(c.csv));
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_EQ(Headline(Boxes().Texts()[0]),
              u"Tables have been exported, except what could not be read from the damaged file.");
    EXPECT_TRUE(Has(BoxLines(Boxes().Texts()[0]), lineOf("empty")))
        << ::testing::PrintToString(BoxLines(Boxes().Texts()[0]));
    EXPECT_EQ(d.Log().back(), CString("1 table has been exported to \" " + m_dir +
                                      "/rows \", except what could not be read from the damaged file."));
  }
}

// A long value whose chain breaks after its first rows: the next pointer of
// OleTable's Ole value (33,245 bytes over pages 91 .. 99) leaves the file on
// page 92. Save stores the 8,144 bytes read, names the value in the log and
// counts it in the table's line, and gives no headline of a full success; the
// export names and counts it too.
TEST_F(SaveCommand, ALongValueCutShortIsSavedAsItsPartNamedAndCounted) {
  const std::string path = m_dir + "/cut.accdb";
  fs::copy_file(Corpus("jet4/ucanaccess-blobOleLazyLoading.accdb"), path);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(376852);
    f.write("\x00\xFF\x7F\x00", 4);
  }
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(path, ScanSettings{}));
  const std::string db = m_dir + "/cut.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(ReadDb(db, "SELECT ID, length(Ole) FROM OleTable"), (Rows{{"3", "8144"}}));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]),
            u"Recovered data has been saved, except what could not be read from the damaged file.");
  EXPECT_TRUE(Has(BoxLines(Boxes().Texts()[0]),
                  "Table \" OleTable \": 1 row, 1 long value cut short where its pages end."))
      << ::testing::PrintToString(BoxLines(Boxes().Texts()[0]));
  const CString named = u"Table \" OleTable \": the value of column \" Ole \" in row 1 is cut short where its pages "
                        u"end (the part read is kept)";
  std::vector<CString> log = d.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), named), log.end());

  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, m_dir + "/text.csv"));
  EXPECT_EQ(ReadBytes(m_dir + "/text/OleTable.csv"), Utf16Le(u"ID,Ole,\r\n3,OLE,\r\n"));
  log = d.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), named), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), u"Table \" OleTable \": 1 long value cut short where its pages end"),
            log.end());
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]),
            u"Tables have been exported, except what could not be read from the damaged file.");
  EXPECT_TRUE(Has(BoxLines(Boxes().Texts()[0]),
                  "Table \" OleTable \": 1 row, 1 long value cut short where its pages end."))
      << ::testing::PrintToString(BoxLines(Boxes().Texts()[0]));
}

// With "Show Deleted Records" the table's deleted row is saved apart: in a
// table of its own, and in the export in a file of its own; the result says
// how many and where. The grid keeps its column.
TEST_F(SaveCommand, DeletedRowsAreSavedApartAndTheResultSaysWhere) {
  ScanDriver d(m_frame);
  ScanSettings settings;
  settings.deleted = true;
  ASSERT_TRUE(d.Open(WithADeletedRow(), settings));
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_EQ(tables.size(), 1u);
  d.Click(tables[0].item);
  EXPECT_EQ(d.GridHeaders().back(), u"Deleted Record");
  const std::string db = m_dir + "/del.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  EXPECT_EQ(ReadDb(db, "SELECT * FROM \"Table\" ORDER BY rowid"), (Rows{{"z", "y"}}));
  EXPECT_EQ(ReadDb(db, "SELECT * FROM \"Table (deleted rows)\""), (Rows{{"v", "u"}}));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Recovered data has been saved.");
  std::vector<std::string> lines = BoxLines(Boxes().Texts()[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "\" " + db + " \" holds 1 table with 1 row and 1 deleted row kept apart in 1 table of their "
                       "own.",
                       "Table \" Table \": 1 row, 1 deleted row in \" Table (deleted rows) \"."}));

  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, m_dir + "/text.csv"));
  const std::string folder = m_dir + "/text";
  EXPECT_EQ(ReadBytes(folder + "/Table.csv"), Utf16Le(u"a,b,\r\nz,y,\r\n"));
  EXPECT_EQ(ReadBytes(folder + "/Table (deleted rows).csv"), Utf16Le(u"a,b,\r\nv,u,\r\n"));
  std::vector<CString> log = d.Log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      u"Table \" Table \": 1 deleted row written apart to \" Table (deleted rows).csv \""),
            log.end());
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{CString(
                                  "Tables have been exported.\nExported to \" " + folder +
                                  " \": 1 table with 1 row and 1 deleted row kept apart in 1 file of their own.\n"
                                  "Table \" Table \": 1 row, 1 deleted row in \" Table (deleted rows).csv \".")});
  EXPECT_EQ(d.Log().back(), CString("1 table has been exported to \" " + folder +
                                    " \". 1 deleted row went to 1 file of their own (\"<table> (deleted rows)\")."));
}

// The deleted rows' file failing after the table's file is finished: the
// table's file stays whole and counts as exported, nothing else is left, and
// the result says which file failed and claims none of its rows.
TEST_F(SaveCommand, AnExportWhoseDeletedRowsFileFailsSaysSo) {
  ScanDriver d(m_frame);
  ScanSettings settings;
  settings.deleted = true;
  ASSERT_TRUE(d.Open(WithADeletedRow(), settings));
  Boxes().Clear();
  SetFinishFault([](FinishStep step, const CString& path) {
    return step == FinishStep::syncFile && path.Find(u"(deleted rows)") >= 0 ? EIO : 0;
  });
  const bool ran = RunSave(d, m_dir + "/text.csv");
  SetFinishFault(nullptr);
  ASSERT_TRUE(ran);
  const std::string folder = m_dir + "/text";
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"Table.csv"});
  EXPECT_EQ(ReadBytes(folder + "/Table.csv"), Utf16Le(u"a,b,\r\nz,y,\r\n"));
  const std::string why = "Table \" Table \": its deleted rows could not be written to \" Table (deleted rows).csv "
                          "\": the file could not be written to the disk: " + std::string(std::strerror(EIO)) + " (" +
                          folder + "/Table (deleted rows).csv).";
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{CString("Tables have been exported, with problems that the log names.\n" +
                                                          why + "\nExported to \" " + folder +
                                                          " \": 1 table with 1 row.\nTable \" Table \": 1 row.")});
  const std::vector<CString> log = d.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), CString(why)), log.end());
  EXPECT_EQ(log.back(), CString("1 of 1 table exported to \" " + folder + " \". " + why));
  for (const CString& line : log) EXPECT_EQ(line.Find(u"written apart"), -1) << line.ToUtf8();
}

// A table whose pages include pages a dropped table left behind (here the
// catalog's data pages, given to Table1): with "Show Deleted Records" their
// rows, garbage for Table1's layout, go to the deleted rows' table, and
// Table1 keeps its own rows and its primary key.
TEST_F(SaveCommand, LeftoverRowsLeaveTheTablesKeyWhole) {
  const std::string file = "jet4/jackcess-testV2010.accdb";
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(Corpus(file), ScanSettings{}));
  int id = 0;
  for (const TableEntry& t : m_frame->m_vecTables)
    if (t.m_strName == u"Table1") id = t.m_nId;
  ASSERT_GT(id, 0);
  usagemap::PagedFile f(Corpus(file));
  for (std::size_t p = 1, pages = f.Pages(); p < pages; ++p) {
    std::vector<unsigned char> b = f.Plain(p);
    if (b[0] != 1 || usagemap::GetU32(b.data() + 4) != 2) continue;
    for (int i = 0; i < 4; ++i) b[std::size_t(4 + i)] = (unsigned char)(unsigned(id) >> (8 * i));
    f.Append(b);
  }
  const std::string path = m_dir + "/leftovers.accdb";
  f.Write(path);
  ScanSettings settings;
  settings.deleted = true;
  ASSERT_TRUE(d.Open(path, settings));
  const std::string db = m_dir + "/leftovers.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  // Read with Table1's layout, values of the leftover rows cannot be read:
  // the result counts them, and its headline says so.
  EXPECT_EQ(Headline(Boxes().Texts()[0]),
            u"Recovered data has been saved, except what could not be read from the damaged file.")
      << Boxes().Texts()[0].ToUtf8();
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM Table1"), (Rows{{"2"}}));
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM \"Table1 (deleted rows)\""), (Rows{{"38"}}));
  EXPECT_EQ(ReadDb(db, "SELECT fields FROM msaccess_indexes WHERE table_name = 'Table1' AND is_primary = 1"),
            (Rows{{"A"}}));
  EXPECT_EQ(ReadDb(db, "SELECT count(*) FROM msaccess_indexes WHERE table_name LIKE '%(deleted rows)'"), (Rows{{"0"}}));
}

// A page that a table's usage map lists but that holds none of its rows (one
// wiped, one with a page of the catalog in its place): the scan names each
// in the log and ends saying rows could not be read; Save's line of the table
// names both pages, and its headline is no full success. (The tables with
// more than a few pages of the file are system tables: they are shown.)
TEST_F(SaveCommand, PagesOfATableThatHoldNoneOfItsRowsAreNamed) {
  const std::string file = "jet4/jackcess-indexTestV2007.accdb";
  ScanSettings settings;
  settings.system = true;
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(Corpus(file), settings));
  // The listed table with the most data pages, its map intact.
  MdbParent* e = m_frame->m_pEngine;
  CString table;
  std::vector<int> pages;
  int catalogPage = 0;
  for (std::size_t p = 1; p < e->m_vecPageOwner.size() && !catalogPage; ++p)
    if (e->m_vecPageOwner[p] == 2) catalogPage = int(p);
  for (const TableEntry& t : m_frame->m_vecTables) {
    if (e->GetUsageMapState(t.m_nId) != MdbParent::UsageMapState::kUsable) continue;
    std::vector<int> own;  // the pages its map lists that hold rows
    for (std::size_t p = 1; p < e->m_vecPageOwner.size(); ++p)
      if (e->m_vecPageOwner[p] == t.m_nId && !e->IsLeftoverPage(int(p)) && e->GetPageRowCount(int(p)) > 0)
        own.push_back(int(p));
    if (own.size() > pages.size()) {
      pages = own;
      table = t.m_strName;
    }
  }
  ASSERT_GE(pages.size(), 3u);
  ASSERT_GT(catalogPage, 0);
  const std::string whole = m_dir + "/whole.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, whole));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Recovered data has been saved.");
  const std::string name = table.ToUtf8();
  const std::string savedAs = "ST_" + name;
  const long long all = std::stoll(ReadDb(whole, "SELECT count(*) FROM " + QuoteId(savedAs))[0][0]);

  usagemap::PagedFile f(Corpus(file));
  const int blank = pages[1], other = pages[2];
  f.Wipe(std::size_t(blank));
  f.Set(std::size_t(other), f.Plain(std::size_t(catalogPage)));
  const std::string path = m_dir + "/pages.accdb";
  f.Write(path);
  Boxes().Clear();
  ASSERT_TRUE(d.Open(path, settings));
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Scanning process completed for the selected file, but the rows "
                                                  u"of some pages of its tables could not be read: the log names them."});
  const std::vector<CString> log = d.Log();
  for (const CString& line :
       {CString("Table \" " + name + " \": the rows of page " + std::to_string(blank) +
                " could not be read: its usage map lists the page, but the page is blank."),
        CString("Table \" " + name + " \": the rows of page " + std::to_string(other) +
                " could not be read: its usage map lists the page, but the page holds rows of table \" MSysObjects "
                "\".")})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line.ToUtf8() << ::testing::PrintToString(log);

  const std::string db = m_dir + "/pages.sqlite";
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, db));
  const long long saved = std::stoll(ReadDb(db, "SELECT count(*) FROM " + QuoteId(savedAs))[0][0]);
  EXPECT_LT(saved, all);
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]),
            u"Recovered data has been saved, except what could not be read from the damaged file.");
  // The box shows its first lines; the log has every line.
  std::vector<std::string> saveLog;
  for (const CString& line : d.Log()) saveLog.push_back(line.ToUtf8());
  EXPECT_TRUE(Has(saveLog,
                  "Table \" " + name + " \" as \" " + savedAs + " \": " + CountOf(saved, "row", "rows") +
                      ", the rows of pages " +
                      std::to_string(blank) + " and " + std::to_string(other) +
                      " could not be read (its usage map lists the pages, but they are blank or hold no rows of this "
                      "table)."))
      << ::testing::PrintToString(saveLog);

  // The export says the same of the table's file.
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, m_dir + "/pages.csv"));
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]),
            u"Tables have been exported, except what could not be read from the damaged file.");
  const std::string phrase = ", the rows of pages " + std::to_string(blank) + " and " + std::to_string(other) +
                            " could not be read (its usage map lists the pages, but they are blank or hold no rows "
                            "of this table).";
  bool told = false;
  for (const CString& line : d.Log()) {
    const std::string text = line.ToUtf8();
    told = told || (text.rfind("Table \" " + name + " \"", 0) == 0 && text.find(phrase) != std::string::npos);
  }
  EXPECT_TRUE(told) << ::testing::PrintToString(d.Log());
}

// Two saved queries of one name for the database: the second and its
// placeholder are refused, which the writer says in a box; Save goes on.
TEST_F(SaveCommand, AQueryThatCannotBeCreatedIsReported) {
  const std::string copy = m_dir + "/queries.mdb";
  fs::copy_file(Corpus("jet3/jackcess-queryTestV1997.mdb"), copy);
  {
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    char name[11];
    f.seekg(0x16f78);
    f.read(name, 11);
    ASSERT_EQ(std::string(name, 11), "UpdateQuery");
    f.seekp(0x16f78);
    f.write("SELECTQUERY", 11);
  }
  ScanDriver d(m_frame);
  ASSERT_TRUE(d.Open(copy, ScanSettings{}));
  std::vector<std::string> shown;
  for (const TreeRow& q : d.ChildrenOf(u"QUERIES")) shown.push_back(q.text.ToUtf8());
  ASSERT_NE(std::find(shown.begin(), shown.end(), "SelectQuery"), shown.end());
  ASSERT_NE(std::find(shown.begin(), shown.end(), "SELECTQUERY"), shown.end());
  Boxes().Clear();
  const std::string db = m_dir + "/queries.sqlite";
  ASSERT_TRUE(RunSave(d, db));
  // The box of the writer, then the result, which names the query and says why.
  std::vector<CString> boxes = Boxes().Texts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], u"SELECTQUERY QUERY CAN NOT BE CREATED ");
  EXPECT_EQ(Headline(boxes[1]), u"Some of the recovered data could not be saved.");
  EXPECT_TRUE(Has(BoxLines(boxes[1]), "Query \" SELECTQUERY \" could not be saved: Object already exists."))
      << boxes[1].ToUtf8();
  EXPECT_EQ(d.Log().back(), u"Some of the recovered data could not be saved to \" " + CString(db) + u" \".");
  std::vector<std::string> expected;
  for (const std::string& name : shown)
    if (name != "SELECTQUERY") expected.push_back(name);
  EXPECT_EQ(Column(ReadDb(db, "SELECT name FROM msaccess_querydefs ORDER BY rowid")), expected);
}

// Table names that agree in the first 240 bytes of their file names (a long
// name and its "_Copy"s, as a damaged catalog can give them): each table gets
// a file of its own, numbered within the cut, and the export ends.
TEST_F(SaveCommand, LongNamesAlikeInTheirCutGetNumberedFiles) {
  const std::string rel = kRelationsFile;
  ScanDriver d = Scan(rel);
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_GE(tables.size(), 4u);
  // Two-byte characters, so that the cut is byte-wise: 130 of them are 260 bytes.
  CString base;
  for (int i = 0; i < 130; ++i) base += u'\u00e9';
  const CString names[] = {base, base + u"_Copy", base + u"_Copy_Copy"};
  CObjectTreeCtrl* tree = m_frame->GetObjectTree();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (i < 3) tree->SetItemText(tables[i].item, names[i]);
    else tree->SetCheck(tables[i].item, FALSE);
  }
  const std::string dest = m_dir + "/long.csv";
  SetFileDialogPresenter([dest](const FileDialogRequest&) { return CString(dest); });
  m_frame->OnSave();
  // Bounded: an export that never ends would hold every later command.
  bool idle = d.WaitIdle(60000);
  if (!idle) {
    d.Stop();
    idle = d.WaitIdle(10000);
  }
  AnswerFileDialogs(u"");
  if (!idle) {
    std::fprintf(stderr, "FATAL: the export of alike long names did not end, not even on Stop\n");
    std::fflush(stderr);
    std::_Exit(1);  // the worker cannot be ended; the process would wait for it for ever
  }

  CString cut, numbered;
  for (int i = 0; i < 120; ++i) cut += u'\u00e9';  // 240 bytes
  numbered = cut.Left(119);                         // 238 bytes and "_2" or "_3"
  const std::string folder = m_dir + "/long";
  std::vector<std::string> files;
  for (auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected{cut.ToUtf8() + ".csv", numbered.ToUtf8() + "_2.csv",
                                    numbered.ToUtf8() + "_3.csv"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  // Each file holds its own table.
  mdbdump::QuietOwner owner(4);
  std::string error;
  auto engine = mdbdump::OpenEngine(Corpus(rel), 4, &owner, &error);
  ASSERT_TRUE(engine) << error;
  engine->FreeBuffer(engine->ScanPages());
  const std::string inFolder[] = {cut.ToUtf8() + ".csv", numbered.ToUtf8() + "_2.csv", numbered.ToUtf8() + "_3.csv"};
  for (int i = 0; i < 3; ++i) {
    auto* info = reinterpret_cast<TreeItemInfo*>(tree->GetItemData(tables[std::size_t(i)].item));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ReadBytes(folder + "/" + inFolder[i]), ExpectedExport(*engine, info->m_nId, false, nullptr)) << i;
  }
  // The result names each table's file where it is not the table's name.
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Headline(Boxes().Texts()[0]), u"Tables have been exported.");
  const std::vector<std::string> lines = BoxLines(Boxes().Texts()[0]);
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const std::string named = "Table \" " + names[i].ToUtf8() + " \" as \" " + inFolder[i] + " \": ";
    EXPECT_EQ(lines[std::size_t(i) + 1].rfind(named, 0), 0u) << lines[std::size_t(i) + 1];
  }
}

// Stop during the export of the first table: that file ends early, no later
// table is exported, and the export says so.
TEST_F(SaveCommand, ExportEndsOnStop) {
  ScanDriver d = Scan(kRelationsFile);
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_GE(tables.size(), 3u);
  int ranges = 0;
  ASSERT_TRUE(RunSaveStoppedAtFirstRange(d, m_dir + "/stopped.csv", &ranges));

  std::vector<std::string> files;
  for (auto& e : fs::directory_iterator(m_dir + "/stopped")) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{tables[0].text.ToUtf8() + ".csv"});
  // What was written until then is named: the first table's file.
  EXPECT_EQ(Boxes().Texts(),
            (std::vector<CString>{u"Are you sure to stop the running process?",
                                  CString("Export has been stopped.\nExported to \" " + m_dir + "/stopped \": 1 table with " +
                                          CountOf(ExportedRows(m_dir + "/stopped/" + files[0]), "row", "rows") +
                                          ".\nTable \" " + tables[0].text.ToUtf8() + " \": " +
                                          CountOf(ExportedRows(m_dir + "/stopped/" + files[0]), "row", "rows") + ".")}));
  CString line;
  line.Format(u"Export has been stopped: 1 of %d tables exported to \" %s \".", int(tables.size()),
              CString(m_dir + "/stopped").GetString());
  EXPECT_EQ(d.Log().back(), line);
  EXPECT_TRUE(m_frame->GetObjectTree()->IsWindowEnabled());
  EXPECT_FALSE(theApp.IsScanRunning());
}

// Stop while the first table is being written: the test's notify window (in
// place of the frame's) presses Stop at the first row range the writer sends.
struct StopCase {
  const char* file;
  int createdTables;  // the Access 97 writer creates the next table before its stop test
};

std::string StopCaseName(const ::testing::TestParamInfo<StopCase>& info) {
  static const char* const names[] = {"Relationships", "Queries", "Access97"};
  return names[info.index];
}

class SaveStop : public SaveCommand, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SaveStop, DuringTheTableStageSkipsQueriesAndRelationshipsButNotIndexes) {
  ScanDriver d = Scan(GetParam().file);
  MdbParent* engine = m_frame->m_pEngine;
  ASSERT_NE(engine, nullptr);
  int ranges = 0;
  const std::string db = m_dir + "/stopped.sqlite";
  ASSERT_TRUE(RunSaveStoppedAtFirstRange(d, db, &ranges));

  EXPECT_GE(ranges, 1);
  std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_GE(int(tables.size()), GetParam().createdTables + 1);
  // The table stage ended at the first table: created, but no rows.
  std::vector<std::string> created;
  for (int i = 0; i < GetParam().createdTables; ++i) created.push_back(tables[std::size_t(i)].text.ToUtf8());
  EXPECT_EQ(UserTables(db), created);
  for (const std::string& t : created) EXPECT_EQ(ReadDb(db, "SELECT COUNT(*) FROM " + QuoteId(t)), Rows{{"0"}});
  EXPECT_TRUE(ReadDb(db, "SELECT * FROM msaccess_querydefs").empty());
  EXPECT_TRUE(ReadDb(db, "SELECT * FROM msaccess_relationships").empty());
  // The index stage ran in full: the created tables got their indexes.
  std::set<std::string> expectedIndexes, storedIndexes;
  for (const IndexInfo& index : engine->m_vecIndexes)
    for (int i = 0; i < GetParam().createdTables; ++i)
      if (index.m_nTablePage == m_frame->m_vecTables[std::size_t(i)].m_nId) expectedIndexes.insert(index.m_strName.ToUtf8());
  for (const std::string& name : Column(ReadDb(db, "SELECT index_name FROM msaccess_indexes WHERE index_name <> ''")))
    storedIndexes.insert(name);
  // (The keys the index stage adds are recorded as indexes of their own.)
  EXPECT_TRUE(std::includes(storedIndexes.begin(), storedIndexes.end(), expectedIndexes.begin(), expectedIndexes.end()))
      << ::testing::PrintToString(storedIndexes);
  EXPECT_TRUE(m_frame->GetObjectTree()->IsWindowEnabled());
  EXPECT_FALSE(theApp.IsScanRunning());
  std::vector<CString> texts = Boxes().Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"Are you sure to stop the running process?");
  EXPECT_EQ(Headline(texts[1]), u"Saving process has been stopped.");
  // The tables it made (empty), and each checked table it did not make.
  const std::vector<std::string> lines = BoxLines(texts[1]);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string name = tables[i].text.ToUtf8();
    const std::string line = int(i) < GetParam().createdTables
                                 ? "Table \" " + name + " \": 0 rows, then the saving process was stopped."
                                 : "Table \" " + name + " \" could not be saved: the saving process was stopped.";
    EXPECT_TRUE(Has(lines, line)) << line;
  }
  EXPECT_EQ(d.Log().back(),
            u"Saving process has been stopped. \" " + CString(db) + u" \" holds the data saved until then.");
}

INSTANTIATE_TEST_SUITE_P(Files, SaveStop,
                         ::testing::Values(StopCase{kRelationsFile, 1}, StopCase{kQueriesFile, 1},
                                           StopCase{"jet3/jackcess-indexTestV1997.mdb", 2}),
                         StopCaseName);

}  // namespace
