// The output side of the engines: table DDL text, the "R" path and the text
// export, on synthetic column lists and rows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "tests/support/engine_columns.h"
#include "tests/support/file_bytes.h"

namespace {

// An engine whose table, pages and rows are given by the test.
template <class Base>
class FakeEngine : public Base {
public:
  // pages -> rows -> values; a row without values cannot be split. The value
  // kNullText is a Null and kEmptyText a Text value of no bytes (both formatted
  // as the engines format them: one blank); every other value has bytes.
  static constexpr const char16_t* kNullText = u"\x01null";
  static constexpr const char16_t* kEmptyText = u"\x01empty";
  std::vector<std::vector<std::vector<CString>>> m_pages;
  std::set<std::pair<int, int>> m_deleted;  // page index, row: flagged deleted
  std::vector<CString> m_names;
  DWORD m_nHeaderRows = 0;
  bool m_bLoadOk = true;

  void SetColumns(const std::vector<std::pair<CString, BYTE>>& cols, int headerCount = -1) {
    SetNamedColumns(*this, cols, headerCount);
    std::memcpy(this->m_jet3Header.m_bytes + 4, &m_nHeaderRows, 4);
    std::memcpy(this->m_jet4Header.m_bytes + 8, &m_nHeaderRows, 4);
  }

  CString SanitizeName(CString name) override { return CleanedAsEngines(name); }
  bool LoadTableDef(int) override { return m_bLoadOk; }
  CString GetColumnName(int c) override { return this->LoadedColumnName(c); }
  bool SeekDataPage(int, std::int64_t n) override {
    if (n < 1 || std::size_t(n) > m_pages.size()) return false;
    m_page = int(n - 1);
    this->m_nCurPage = 100 + m_page;
    this->m_nPageRows = WORD(m_pages[std::size_t(m_page)].size());
    return true;
  }
  FieldSlot* CrackRowAt(int row) override {
    // An empty row stands for one no split takes apart.
    this->m_eNoRow = MdbParent::NoRow::kNoRow;
    if (m_pages[std::size_t(m_page)][std::size_t(row)].empty()) {
      this->m_eNoRow = MdbParent::NoRow::kUnreadable;
      return nullptr;
    }
    // One slot per column of the header's count, as the engines split a row.
    const int n = this->LoadedColumnCount();
    auto* slots = static_cast<FieldSlot*>(MdbAllocZeroed(sizeof(FieldSlot) * std::size_t(n > 0 ? n : 1)));
    const std::vector<CString>& values = m_pages[std::size_t(m_page)][std::size_t(row)];
    for (int c = 0; c < n; ++c) {
      const CString v = std::size_t(c) < values.size() ? values[std::size_t(c)] : CString();
      if (v == kNullText) {
        slots[c].m_bNull = 1;
      } else if (v != kEmptyText) {
        slots[c].m_pData = static_cast<BYTE*>(MdbAlloc(1));  // a value holds bytes, as split rows do
        slots[c].m_nLength = 1;
      }
    }
    slots[0].m_nOffset = row;
    slots[0].m_bDeleted = m_deleted.count({m_page, row}) ? 1 : 0;
    return slots;
  }
  CString FormatFieldValue(int c, FieldSlot* slots, int page, int mode) override {
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(page, 100 + m_page);
    if (!slots) return CString();
    auto& row = m_pages[std::size_t(m_page)][std::size_t(slots[0].m_nOffset)];
    const CString v = std::size_t(c) < row.size() ? row[std::size_t(c)] : CString();
    return v == kNullText || v == kEmptyText ? CString(u" ") : v;
  }

private:
  int m_page = 0;
};

// The UTF-16LE bytes of an ASCII text.
std::string Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class OutputOpsFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/output_ops_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + m_dir + "'").c_str()), 0); }
  std::string m_dir;
};

TEST(OutputOps, SqlTypeNamesPerGeneration) {
  Mdb3_Info e3;
  Mdb_Info e4;
  const char16_t* words[] = {u"OleObject", u"YesNO", u"Byte", u"Integer", u"Long", u"Currency", u"float",
                             u"double",    u"date",  u"binary", u"text",   u"OleObject", u"Memo"};
  for (int t = 0; t <= 12; ++t) {
    EXPECT_EQ(e3.GetSqlTypeName(BYTE(t)), words[t]);
    EXPECT_EQ(e4.GetSqlTypeName(BYTE(t)), words[t]);
  }
  EXPECT_EQ(e4.GetSqlTypeName(16), u"Decimal");
  EXPECT_EQ(e4.GetSqlTypeName(20), u"text");  // Date/Time Extended: its exact text
  for (int t : {15, 18}) EXPECT_EQ(e4.GetSqlTypeName(BYTE(t)), u"text");
  // Types this program does not decode keep their bytes.
  for (int t : {13, 14, 17, 19, 21, 255}) EXPECT_EQ(e4.GetSqlTypeName(BYTE(t)), u"OleObject");
  for (int t : {16, 20}) EXPECT_EQ(e3.GetSqlTypeName(BYTE(t)), u"OleObject");
}

TEST(OutputOps, CreateTableTextQuotesAndKeepsFieldNamesDistinct) {
  FakeEngine<Mdb_Info> e;
  e.SetColumns({{u"ID", 4}, {u"Name", 10}, {u"ID", 4}});
  EXPECT_EQ(e.BuildCreateTableSql(u"T"), u"Create TABLE  [T]([ID] Long,[Name] text,[ID_] Long)");
  EXPECT_EQ(e.m_vecJet4Columns[2].m_name.m_strName, u"ID_");

  FakeEngine<Mdb3_Info> e3;
  CString longName(u'x', 70);
  e3.SetColumns({{u"A", 4}, {u"A", 4}, {u"A", 1}, {u"Id", 10}, {u"ID", 10}, {u"a.b]", 12}, {u"...", 11},
                 {longName, 7}, {longName + u"y", 7}});
  CString sql = e3.BuildCreateTableSql(u"Or]ders");
  CString x64(u'x', 64), x63(u'x', 63);
  EXPECT_EQ(sql, u"Create TABLE  [Or]]ders]([A] Long,[A_] Long,[A__] YesNO,[Id] text,[ID_] text,[ab] Memo,"
                 u"[Field7] OleObject,[" + x64 + u"] double,[" + x63 + u"_] double)");
  // The writer forms each field name again from the stored names: they match.
  for (int i = 0; i < 9; ++i) EXPECT_NE(sql.Find(u"[" + e3.FieldNameFor(e3.LoadedColumnName(i)) + u"]"), -1) << i;

  e3.SetColumns({});
  EXPECT_EQ(e3.BuildCreateTableSql(u"T"), u"Create TABLE  [T]()");
  e.SetColumns({{u"a", 4}}, 256);
  EXPECT_EQ(e.BuildCreateTableSql(u"T"), u"Create TABLE  [T]()");
  EXPECT_EQ(e.LoadedColumnCount(), 0);
}

// A Numeric column of an Access 2000-2010 file is an exact decimal of its own
// precision and scale (a double keeps 15 digits of up to 28); a definition
// that cannot be sound gets all 28 digits, and its scale as far as it fits.
TEST(OutputOps, NumericColumnsKeepTheirPrecisionAndScale) {
  struct Case {
    BYTE precision, scale;
    const char16_t* type;
  } cases[] = {{18, 6, u"Decimal(18,6)"}, {18, 0, u"Decimal(18,0)"}, {28, 28, u"Decimal(28,28)"},
               {0, 0, u"Decimal(28,0)"},  {29, 2, u"Decimal(28,2)"},  {5, 9, u"Decimal(28,9)"},
               {3, 200, u"Decimal(28,28)"}};
  for (const Case& c : cases) {
    FakeEngine<Mdb_Info> e;
    e.SetColumns({{u"N", 16}});
    e.m_vecJet4Columns[0].m_desc.m_nPrecision = c.precision;
    e.m_vecJet4Columns[0].m_desc.m_nScale = c.scale;
    EXPECT_EQ(e.BuildCreateTableSql(u"T"), u"Create TABLE  [T]([N] " + CString(c.type) + u")")
        << int(c.precision) << "," << int(c.scale);
  }
  FakeEngine<Mdb3_Info> e3;
  e3.SetColumns({{u"N", 16}});
  EXPECT_EQ(e3.BuildCreateTableSql(u"T"), u"Create TABLE  [T]([N] OleObject)");
}

// Names a damaged definition can hold: 100 columns named alike (the "_"
// suffixes used to pass 64 characters, where the cut made them alike again and
// the table could not be made) and a NUL inside a name (which ended the
// database's statement text early).
TEST(OutputOps, HostileColumnNamesStayDistinctAndWhole) {
  FakeEngine<Mdb_Info> e;
  std::vector<std::pair<CString, BYTE>> cols;
  for (int i = 0; i < 100; ++i) cols.push_back({CString(u'a', 64), 4});
  cols.push_back({CString(u"x\0y", 3), 4});
  e.SetColumns(cols);
  const CString sql = e.BuildCreateTableSql(u"T");
  EXPECT_EQ(sql.Find(u'\0'), -1);
  std::vector<CString> fields;
  for (int i = 0; i < 101; ++i) {
    const CString f = e.FieldNameFor(e.LoadedColumnName(i));
    EXPECT_LE(f.GetLength(), 64) << i;
    EXPECT_NE(sql.Find(u"[" + f + u"]"), -1) << i;
    for (const CString& g : fields) EXPECT_NE(g.CompareNoCase(f), 0) << i;
    fields.push_back(f);
  }
  EXPECT_EQ(fields[100], u"xy");
}

TEST(OutputOps, RenamedPathAndExportNames) {
  Mdb_Info e;
  EXPECT_EQ(e.MakeRenamedPath(u"/data/shop.mdb"), u"/data/Rshop.mdb");
  EXPECT_EQ(e.MakeRenamedPath(u"shop.mdb"), u"Rshop.mdb");
  EXPECT_EQ(e.MakeRenamedPath(u"/shop/shop"), u"/shop/Rshop");
  EXPECT_EQ(e.MakeRenamedPath(u"/data/"), u"/data/");

  EXPECT_EQ(MdbParent::ExportFolderPath(u"/out/repaired.mdb"), u"/out/repaired");
  EXPECT_EQ(MdbParent::ExportFolderPath(u"/out/my.backup.mdb"), u"/out/mybackup");
  EXPECT_EQ(MdbParent::ExportFolderPath(u"/data.old/.hidden/a.mdb"), u"/data.old/.hidden/a");
  EXPECT_EQ(MdbParent::ExportFolderPath(u"/out/noext"), u"/out/");
  struct {
    const char16_t* table;
    const char16_t* file;
  } names[] = {{u"Orders", u"Orders"}, {u"../../etc/x", u".._.._etc_x"}, {u"..", u"__"}, {u".", u"_"},
               {u"", u"_"},           {u"a\\b\nc", u"a_b_c"},          {u"..a", u"..a"}};
  for (auto& n : names) EXPECT_EQ(MdbParent::ExportFileName(n.table), n.file);
  // Long names keep at most 240 bytes of UTF-8, also from 30,000 characters.
  EXPECT_EQ(MdbParent::ExportFileName(CString(u'x', 30000)), CString(u'x', 240));
  EXPECT_EQ(MdbParent::ExportFileName(CString(u'\u00e9', 30000)), CString(u'\u00e9', 120));
  EXPECT_EQ(MdbParent::ExportFileName(u"ab" + CString(u'\u20ac', 30000)), u"ab" + CString(u'\u20ac', 79));
}

template <class Engine>
void FillTable(Engine& e) {
  e.m_nHeaderRows = 4;  // one more than the pages hold: the bar ends at the header's count
  e.m_nPageCount = 10;
  e.SetColumns({{u"Id", 4}, {u"Na,m\r\ne\t", 10}});
  e.m_pages = {{{u"1", u"a,b\tc\r\nd"}, {}}, {{u" ", u""}}};
}

TEST_F(OutputOpsFiles, ExportWritesUtf16LinesWithASeparatorAfterEveryValue) {
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages;
  HWND wnd = CreateWindowHandle([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
    messages.emplace_back(m, w, l);
    return 0;
  });
  CString dest = CString(m_dir) + u"/my.repaired.mdb";
  {
    FakeEngine<Mdb_Info> e;
    e.m_hNotifyWnd = wnd;
    FillTable(e);
    ASSERT_TRUE(e.ExportTable(2, u"../Orders", false, dest));
    EXPECT_FALSE(e.m_fileCsv.IsOpen());
    // The row no split takes apart is no line, and is counted.
    EXPECT_EQ(ReadBytes(m_dir + "/myrepaired/.._Orders.csv"), Le("Id,Name\t,\r\n1,ab\tcd,\r\n ,,\r\n"));
    EXPECT_EQ(e.m_nExportRows, 2u);
    EXPECT_EQ(e.m_nExportRowsUnreadable, 1u);
    using M = std::tuple<UINT, WPARAM, LPARAM>;
    // The bar moves after each page (by the rows written) and ends at the
    // header's count.
    EXPECT_EQ(messages, (std::vector<M>{M{WM_PROGRESS_SETRANGE, 0, 4}, M{WM_PROGRESS_SETPOS, 0, 0},
                                        M{WM_PROGRESS_SETPOS, 1, 0}, M{WM_PROGRESS_SETPOS, 2, 0},
                                        M{WM_PROGRESS_SETPOS, 4, 0}}));
  }
  messages.clear();
  {
    FakeEngine<Mdb3_Info> e;
    e.m_hNotifyWnd = wnd;
    FillTable(e);
    ASSERT_TRUE(e.ExportTable(2, u"Orders", true, dest));
    EXPECT_EQ(ReadBytes(m_dir + "/myrepaired/Orders.tsv"),
              Le("Id\tNa,me\t\r\n1\ta,bcd\t\r\n \t\t\r\n"));
    ASSERT_EQ(messages.size(), 5u);  // range, 0, two pages, range again
    EXPECT_EQ(messages.back(), std::make_tuple(WM_PROGRESS_SETRANGE, WPARAM(0), LPARAM(4)));
  }
  DestroyWindowHandle(wnd);
}

TEST_F(OutputOpsFiles, ExportFailuresWriteNothing) {
  FakeEngine<Mdb_Info> e;
  FillTable(e);
  e.m_bLoadOk = false;
  EXPECT_FALSE(e.ExportTable(2, u"T", false, CString(m_dir) + u"/a.mdb"));
  struct stat st;
  EXPECT_NE(stat((m_dir + "/a").c_str(), &st), 0);  // no folder made
  e.m_bLoadOk = true;
  EXPECT_FALSE(e.ExportTable(2, u"T", false, CString(m_dir) + u"/missing/a.mdb"));
  EXPECT_FALSE(e.m_fileCsv.IsOpen());
  // An existing folder and file are used, the file replaced; a table without
  // columns gives lines of only the line end.
  e.SetColumns({});
  ASSERT_TRUE(e.ExportTable(2, u"T", false, CString(m_dir) + u"/a.mdb"));
  ASSERT_TRUE(e.ExportTable(2, u"T", false, CString(m_dir) + u"/a.mdb"));
  EXPECT_EQ(ReadBytes(m_dir + "/a/T.csv"), Le("\r\n\r\n\r\n"));  // header and the two rows that split
}

class ShowDeletedOwner : public EngineOwner {
public:
  explicit ShowDeletedOwner(int show) : m_show(show) {}
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return 4; }
  int GetShowDeleted() const override { return m_show; }

private:
  int m_show;
};

// A Null and an empty text are empty fields, a text of one blank stays one
// blank (the engines format all three as a blank). Rows flagged deleted go
// to a file of their own, with "Show Deleted Records" only; the table's file
// holds its live rows alone.
TEST_F(OutputOpsFiles, NullsAndBlanksAndDeletedRowsInTheExport) {
  using E = FakeEngine<Mdb_Info>;
  for (int show : {0, 1}) {
    SCOPED_TRACE(show);
    ShowDeletedOwner owner(show);
    E e;
    e.m_pFrame = &owner;
    e.m_nHeaderRows = 4;
    e.m_nPageCount = 10;
    e.SetColumns({{u"Id", 4}, {u"Name", 10}, {u"Memo", 12}});
    e.m_pages = {{{u"1", u" ", E::kEmptyText}, {u"2", u"gone", u"x"}},
                 {{E::kNullText, E::kNullText, u" "}, {u"1", u"again", E::kNullText}}};
    e.m_deleted = {{0, 1}, {1, 1}};
    const std::string folder = m_dir + "/out" + std::to_string(show);
    ASSERT_TRUE(e.ExportTable(2, u"T", false, CString(folder) + u".mdb"));
    EXPECT_EQ(ReadBytes(folder + "/T.csv"), Le("Id,Name,Memo,\r\n1, ,,\r\n,, ,\r\n"));
    struct stat st;
    if (show) {
      EXPECT_EQ(ReadBytes(folder + "/T (deleted rows).csv"), Le("Id,Name,Memo,\r\n2,gone,x,\r\n1,again,,\r\n"));
      EXPECT_EQ(e.m_nExportDeletedRows, 2u);
    } else {
      EXPECT_NE(stat((folder + "/T (deleted rows).csv").c_str(), &st), 0);
      EXPECT_EQ(e.m_nExportDeletedRows, 0u);
    }
    // A name the caller gives the deleted rows' file, for this export only.
    e.m_strExportDeletedName = u"T (deleted rows 2)";
    ASSERT_TRUE(e.ExportTable(2, u"T", true, CString(folder) + u".mdb"));
    EXPECT_EQ(stat((folder + "/T (deleted rows 2).tsv").c_str(), &st) == 0, show == 1);
    EXPECT_TRUE(e.m_strExportDeletedName.IsEmpty());
  }
}

// The deleted rows' file failing after the table's file is finished (a
// write, or a step of giving it its name): the table's file stays whole and
// counts as exported, no file of deleted rows and no unfinished file is
// left, none of those rows is counted as written, and the note names the
// deleted rows' file. A folder that cannot be synced after the rename leaves
// that file whole under its name, and the note says so.
TEST_F(OutputOpsFiles, ADeletedRowsFileThatFailsIsNamedAndLeavesNothing) {
  using E = FakeEngine<Mdb_Info>;
  // A write that fails while the deleted rows go out (the file layer names
  // the unfinished file it wrote).
  struct FailingDeleted : E {
    CString FormatFieldValue(int c, FieldSlot* slots, int page, int mode) override {
      if (m_bFail && slots && slots[0].m_bDeleted)
        throw new CFileException(CFileException::diskFull, ENOSPC, this->m_strExportUnfinished);
      return E::FormatFieldValue(c, slots, page, mode);
    }
    bool m_bFail = false;
  };
  ShowDeletedOwner owner(1);
  const std::string live = Le("Id,Name,\r\n1,a,\r\n3,c,\r\n");
  for (int failing = -1; failing <= int(FinishStep::syncFolder); ++failing) {  // -1: a write
    SCOPED_TRACE(failing);
    FailingDeleted e;
    e.m_pFrame = &owner;
    e.m_nHeaderRows = 3;
    e.m_nPageCount = 10;
    e.SetColumns({{u"Id", 4}, {u"Name", 10}});
    e.m_pages = {{{u"1", u"a"}, {u"2", u"b"}, {u"3", u"c"}}};
    e.m_deleted = {{0, 1}};
    e.m_bFail = failing < 0;
    const std::string folder = m_dir + "/out" + std::to_string(failing + 1);
    SetFinishFault([&](FinishStep step, const CString& path) {
      return int(step) == failing && path.Find(u"(deleted rows)") >= 0 ? ENOSPC : 0;
    });
    EXPECT_TRUE(e.ExportTable(2, u"T", false, CString(folder) + u".mdb"));
    SetFinishFault(nullptr);
    EXPECT_TRUE(e.m_strExportError.IsEmpty()) << e.m_strExportError.ToUtf8();
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(folder)) names.push_back(f.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ReadBytes(folder + "/T.csv"), live);
    const std::string why = e.m_strExportNote.ToUtf8();
    EXPECT_NE(why.find(std::strerror(ENOSPC)), std::string::npos) << why;
    EXPECT_EQ(why.find("unfinished"), std::string::npos) << why;
    if (failing == int(FinishStep::syncFolder)) {
      EXPECT_EQ(names, (std::vector<std::string>{"T (deleted rows).csv", "T.csv"}));
      EXPECT_EQ(e.m_nExportDeletedRows, 1u);
      EXPECT_EQ(why.rfind("its deleted rows' file \" T (deleted rows).csv \" is complete, but the folder could not "
                          "be synced: ", 0), 0u) << why;
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"T.csv"});
      EXPECT_EQ(e.m_nExportDeletedRows, 0u);
      EXPECT_EQ(why.rfind("its deleted rows could not be written to \" T (deleted rows).csv \": ", 0), 0u) << why;
    }
  }
}

TEST(OutputOps, DeletedRowsNames) {
  EXPECT_EQ(MdbParent::DeletedRowsName(u"Orders", 1, false), u"Orders (deleted rows)");
  EXPECT_EQ(MdbParent::DeletedRowsName(u"Orders", 3, true), u"Orders (deleted rows 3)");
  EXPECT_EQ(MdbParent::DeletedRowsName(u"a/b", 1, true), u"a_b (deleted rows)");
  // A long name is cut before the words, which stay whole within the limit.
  const CString cut = MdbParent::DeletedRowsName(CString(u'\u00e9', 200), 2, true);
  EXPECT_EQ(cut.Right(17), u" (deleted rows 2)");
  EXPECT_EQ(MdbParent::ExportFileName(cut), cut);
  EXPECT_LE(cut.ToUtf8().size(), 240u);
}

// An export whose folder cannot be made names the folder and the system's
// reason (not the "No such file or directory" of the open inside it).
TEST_F(OutputOpsFiles, AFolderThatCannotBeMadeGivesTheSystemsReason) {
  FakeEngine<Mdb_Info> e;
  FillTable(e);
  const std::string plain = m_dir + "/plain";
  { std::ofstream(plain) << "x"; }
  const std::string locked = m_dir + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  struct Case {
    std::string dest, folder;
    int error;
  } cases[] = {{plain + "/a.mdb", plain + "/a", ENOTDIR}, {locked + "/a.mdb", locked + "/a", EACCES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    if (c.error == EACCES && geteuid() == 0) continue;  // root may write anywhere
    EXPECT_FALSE(e.ExportTable(2, u"T", false, CString(c.dest)));
    EXPECT_EQ(e.m_strExportError, CString::FromUtf8(std::strerror(c.error)) + u" (" + CString(c.folder) + u")");
  }
}

// A write that fails (a full disk) or a file that cannot reach the disk
// leaves nothing under the table's file name, not even a file it replaced
// half-written, and no unfinished file; a table written before keeps its
// whole file. (A folder that cannot be synced comes after the rename: below.)
TEST_F(OutputOpsFiles, AFailedExportLeavesNoFileUnderTheTablesName) {
  FakeEngine<Mdb_Info> e;
  FillTable(e);
  const CString dest = CString(m_dir) + u"/a.mdb";
  ASSERT_TRUE(e.ExportTable(2, u"T", false, dest));
  const std::string whole = ReadBytes(m_dir + "/a/T.csv");
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(m_dir + "/a")) names.push_back(f.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (FinishStep failing : {FinishStep::syncFile, FinishStep::rename}) {
    SCOPED_TRACE(int(failing));
    SetFinishFault([&](FinishStep step, const CString&) { return step == failing ? ENOSPC : 0; });
    EXPECT_FALSE(e.ExportTable(2, u"U", false, dest));
    SetFinishFault(nullptr);
    EXPECT_NE(e.m_strExportError.Find(CString::FromUtf8(std::strerror(ENOSPC))), -1) << e.m_strExportError.ToUtf8();
    EXPECT_EQ(files(), std::vector<std::string>{"T.csv"});
  }
  // A write that fails while the rows go out: the file layer's exception.
  struct FailingWrites : FakeEngine<Mdb_Info> {
    CString FormatFieldValue(int c, FieldSlot* slots, int page, int mode) override {
      // The file layer names the file it wrote: the unfinished one.
      if (++m_values == 3) throw new CFileException(CFileException::diskFull, ENOSPC, m_strExportUnfinished);
      return FakeEngine<Mdb_Info>::FormatFieldValue(c, slots, page, mode);
    }
    int m_values = 0;
  } failing;
  FillTable(failing);
  EXPECT_FALSE(failing.ExportTable(2, u"T", false, dest));
  EXPECT_EQ(files(), std::vector<std::string>{"T.csv"});
  EXPECT_EQ(ReadBytes(m_dir + "/a/T.csv"), whole);  // the earlier file, whole
  // The reason names the table's file, not the unfinished one that is gone.
  EXPECT_NE(failing.m_strExportError.Find(CString(m_dir) + u"/a/T.csv"), -1) << failing.m_strExportError.ToUtf8();
  EXPECT_EQ(failing.m_strExportError.Find(u"unfinished"), -1) << failing.m_strExportError.ToUtf8();
}

// The folder's sync failing after the new file replaced an earlier export
// of the table: the new file, whole, keeps the name (the earlier one is gone
// already), the table counts as exported, and the note says the folder
// could not be synced.
TEST_F(OutputOpsFiles, AFolderThatCannotBeSyncedKeepsTheWholeNewFile) {
  FakeEngine<Mdb_Info> before;
  FillTable(before);
  const CString dest = CString(m_dir) + u"/a.mdb";
  ASSERT_TRUE(before.ExportTable(2, u"T", false, dest));
  FakeEngine<Mdb_Info> e;
  FillTable(e);
  e.m_pages = {{{u"7", u"new"}}};
  SetFinishFault([](FinishStep step, const CString&) { return step == FinishStep::syncFolder ? EIO : 0; });
  const bool exported = e.ExportTable(2, u"T", false, dest);
  SetFinishFault(nullptr);
  EXPECT_TRUE(exported);
  EXPECT_TRUE(e.m_strExportError.IsEmpty()) << e.m_strExportError.ToUtf8();
  EXPECT_EQ(e.m_strExportNote, u"its file is complete, but the folder could not be synced: " +
                                   CString::FromUtf8(std::strerror(EIO)) + u" (" + CString(m_dir) + u"/a)");
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(m_dir + "/a")) names.push_back(f.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"T.csv"});
  EXPECT_EQ(ReadBytes(m_dir + "/a/T.csv"), Le("Id,Name\t,\r\n7,new,\r\n"));
}

// An export killed at any moment (while its rows go out, or before a step of
// giving its file the table's name) leaves under the table's name nothing or
// the whole file; what it left shows as unfinished.
TEST_F(OutputOpsFiles, AKilledExportLeavesNothingOrTheWholeFile) {
  struct Point {
    int value;  // kill at this value (-1: not at a value)
    int step;   // kill before this finishing step (-1: none)
    bool named;
  } points[] = {{40000, -1, false}, {-1, 0, false}, {-1, 1, false}, {-1, 2, true}};
  struct Big : FakeEngine<Mdb_Info> {
    CString FormatFieldValue(int c, FieldSlot* slots, int page, int mode) override {
      if (++m_values == m_killAt) raise(SIGKILL);
      return FakeEngine<Mdb_Info>::FormatFieldValue(c, slots, page, mode);
    }
    int m_values = 0, m_killAt = -1;
  };
  auto fill = [](Big& e) {
    e.m_nHeaderRows = 50000;
    e.m_nPageCount = 2000;
    e.SetColumns({{u"Id", 4}, {u"Text", 10}});
    for (int p = 0; p < 1000; ++p) {
      e.m_pages.emplace_back();
      for (int r = 0; r < 50; ++r) e.m_pages.back().push_back({CString(std::to_string(p * 50 + r)), u"some text"});
    }
  };
  Big whole;
  fill(whole);
  ASSERT_TRUE(whole.ExportTable(2, u"T", false, CString(m_dir) + u"/ok.mdb"));
  const std::string expected = ReadBytes(m_dir + "/ok/T.csv");
  ASSERT_GT(expected.size(), std::size_t(1) << 20);  // written in more than one piece
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.value) + "/" + std::to_string(p.step));
    const std::string folder = m_dir + "/k" + std::to_string(p.value) + "_" + std::to_string(p.step);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Big e;
      fill(e);
      e.m_killAt = p.value * 2;  // two values a row
      SetFinishFault([&](FinishStep step, const CString&) {
        if (int(step) == p.step) raise(SIGKILL);
        return 0;
      });
      e.ExportTable(2, u"T", false, CString(folder) + u".mdb");
      _exit(4);  // the kill point was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(folder)) names.push_back(f.path().filename());
    ASSERT_EQ(names.size(), 1u);
    if (p.named) {
      EXPECT_EQ(names[0], "T.csv");
      EXPECT_TRUE(ReadBytes(folder + "/T.csv") == expected);
    } else {
      EXPECT_EQ(names[0].rfind("T.csv.unfinished-", 0), 0u) << names[0];
    }
  }
}

// A definition whose column list is longer than its header's count: the row
// holds a slot per counted column only, and the export must not free past it.
TEST_F(OutputOpsFiles, ExportOfAColumnListLongerThanTheHeaderCount) {
  FakeEngine<Mdb_Info> e;
  e.m_nHeaderRows = 1;
  e.m_nPageCount = 10;
  e.SetColumns({{u"Id", 4}, {u"Name", 10}, {u"More", 10}}, 1);
  e.m_pages = {{{u"7", u"x", u"y"}}};
  ASSERT_TRUE(e.ExportTable(2, u"T", false, CString(m_dir) + u"/a.mdb"));
  EXPECT_EQ(ReadBytes(m_dir + "/a/T.csv"), Le("Id,\r\n7,\r\n"));
}

// A big table: its bytes reach the file whole and in order however they are
// collected (here several MiB, values with separators and line feeds to
// remove), and the bar moves a few hundred times, not once a row or a page:
// each message waits for the window.
TEST_F(OutputOpsFiles, ABigExportIsWholeAndMovesTheBarInSteps) {
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages;
  HWND wnd = CreateWindowHandle([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
    messages.emplace_back(m, w, l);
    return 0;
  });
  for (bool tsv : {false, true}) {
    messages.clear();
    FakeEngine<Mdb_Info> e;
    e.m_hNotifyWnd = wnd;
    e.m_nHeaderRows = 30000;
    e.m_nPageCount = 5000;
    e.SetColumns({{u"Id", 4}, {u"Text", 10}});
    std::string expected = Le(tsv ? "Id\tText\t\r\n" : "Id,Text,\r\n");
    int id = 0;
    for (int p = 0; p < 3000; ++p) {
      e.m_pages.emplace_back();
      for (int r = 0; r < 10; ++r, ++id) {
        const std::string n = std::to_string(id);
        CString text = CString(u"r\u00E9,\tw\n" + std::u16string(u"x", 1)) + CString(std::string(id % 97, 'y'));
        e.m_pages.back().push_back({CString(n), text});
        expected += Le(n) + (tsv ? Le("\t") : Le(",")) + Le("r") + std::string("\xE9\0", 2) +
                    Le(tsv ? "," : "\t") + Le("wx" + std::string(id % 97, 'y')) + (tsv ? Le("\t\r\n") : Le(",\r\n"));
      }
    }
    ASSERT_TRUE(e.ExportTable(2, u"Big", tsv, CString(m_dir) + u"/big.mdb"));
    const std::string written = ReadBytes(m_dir + "/big/Big." + (tsv ? "tsv" : "csv"));
    EXPECT_GT(written.size(), std::size_t(3) << 20);  // several pieces of the collected bytes
    EXPECT_TRUE(written == expected) << "export differs, " << written.size() << " bytes for " << expected.size();
    std::vector<WPARAM> positions;
    for (auto& m : messages)
      if (std::get<0>(m) == WM_PROGRESS_SETPOS) positions.push_back(std::get<1>(m));
    EXPECT_LE(positions.size(), 520u);
    EXPECT_GE(positions.size(), 500u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), 30000u);
  }
  DestroyWindowHandle(wnd);
}

}  // namespace
