// Stand-ins for the writer's tests: an engine whose tables and rows the test
// gives, a frame (WriterHost) that records what the writer asks of it, and a
// reader of the SQLite file the writer made.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "output/database_writer.h"
#include "tests/support/engine_columns.h"
#include "tests/support/saved_rows.h"

struct FakeRow {
  // The value texts, one per column. A blank or empty text stands for Null
  // (the text the engines give a Null), as does a column past the list,
  // except in the columns of `texts`.
  std::vector<CString> values;
  std::set<int> texts;  // columns whose " " or "" is the value itself (not Null)
  bool deleted = false;
  bool unsplittable = false;
  std::map<int, std::vector<BYTE>> ole;  // column -> whole long value
  std::set<int> cutShort;                // columns whose long value the engine read cut short
  int oleOffset = 0;
};

struct FakeTable {
  std::vector<std::pair<CString, BYTE>> columns;
  int headerCount = -1;  // the definition header's column count; -1: that of the list
  std::vector<std::vector<FakeRow>> pages;
  std::map<int, CString> fileNames;  // column -> the name the file gives it
};

template <class Base>
class FakeEngine : public Base {
public:
  std::map<int, FakeTable> m_tables;
  std::function<void()> m_onRow;    // called before each row is split
  std::function<void()> m_onValue;  // called before each value is formatted

  FakeEngine() { this->m_nPageCount = 1000; }

  CString SanitizeName(CString name) override { return CleanedAsEngines(name); }
  bool LoadTableDef(int page) override {
    auto it = m_tables.find(page);
    if (it == m_tables.end()) return false;
    m_table = &it->second;
    SetNamedColumns(*this, m_table->columns, m_table->headerCount);
    for (const auto& [c, name] : m_table->fileNames) {
      this->m_vecJet3Columns.at(std::size_t(c)).m_name.m_strFileName = name;
      this->m_vecJet4Columns.at(std::size_t(c)).m_name.m_strFileName = name;
    }
    return true;
  }
  std::uint64_t CountRows(std::int64_t page) override {
    std::uint64_t n = 0;
    for (auto& p : m_tables[int(page)].pages) n += p.size();
    return n;
  }
  bool SeekDataPage(int page, std::int64_t n) override {
    if (this->StopRequested() || !m_table || n < 1 || std::size_t(n) > m_table->pages.size()) return false;
    m_page = int(n - 1);
    this->m_nCurPage = 500 + m_page;
    this->m_nPageRows = WORD(m_table->pages[std::size_t(m_page)].size());
    return true;
  }
  FieldSlot* CrackRowAt(int r) override {
    if (m_onRow) m_onRow();
    const FakeRow& row = m_table->pages[std::size_t(m_page)][std::size_t(r)];
    this->m_eNoRow = MdbParent::NoRow::kNoRow;
    if (row.unsplittable) {
      this->m_eNoRow = MdbParent::NoRow::kUnreadable;
      this->m_bNoRowDeleted = row.deleted;
      return nullptr;
    }
    // One slot per column of the header's count, as the engines split a row.
    std::size_t n = std::size_t(this->LoadedColumnCount());
    auto* slots = static_cast<FieldSlot*>(MdbAllocZeroed(sizeof(FieldSlot) * (n ? n : 1)));
    slots[0].m_bDeleted = row.deleted;
    for (std::size_t c = 0; c < n; ++c) {
      slots[c].m_pData = static_cast<BYTE*>(MdbAlloc(4));  // every value holds a buffer, as split rows do
      slots[c].m_nLength = 4;
      const CString v = c < row.values.size() ? row.values[c] : CString(u" ");
      const BYTE type = c < m_table->columns.size() ? m_table->columns[c].second : 0;
      if ((v.IsEmpty() || v == u" ") && type != 1 && type != 11) {
        if (!row.texts.count(int(c))) {
          slots[c].m_bNull = 1;
        } else if (v.IsEmpty()) {  // an empty text: no bytes, as the engines split it
          this->FreeBuffer(slots[c].m_pData);
          slots[c].m_pData = nullptr;
          slots[c].m_nLength = 0;
        }
      }
    }
    m_row = r;
    return slots;
  }
  CString FormatFieldValue(int c, FieldSlot* slots, int page, int mode) override {
    if (m_onValue) m_onValue();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(page, 500 + m_page);
    if (!slots || std::size_t(c) >= m_table->columns.size()) return CString();
    const FakeRow& row = m_table->pages[std::size_t(m_page)][std::size_t(m_row)];
    FieldSlot& s = slots[c];
    this->FreeBuffer(s.m_pData);
    s.m_pData = nullptr;
    s.m_nLength = 0;
    s.m_bCutShort = row.cutShort.count(c) ? 1 : 0;
    if (m_table->columns[std::size_t(c)].second == 11) {
      auto it = row.ole.find(c);
      if (it != row.ole.end()) {  // the whole long value stays with the slot
        s.m_pData = static_cast<BYTE*>(MdbAlloc(it->second.size()));
        std::memcpy(s.m_pData, it->second.data(), it->second.size());
        s.m_nLength = int(it->second.size());
        s.m_nOffset = row.oleOffset;
      }
      return this->Generation() == 3 && it == row.ole.end() ? CString() : CString(u"OLE");
    }
    return std::size_t(c) < row.values.size() ? row.values[std::size_t(c)] : CString(u" ");
  }

private:
  FakeTable* m_table = nullptr;
  int m_page = 0;
  int m_row = 0;
};

class FakeHost : public WriterHost {
public:
  bool m_stop = false;
  BYTE m_version = 4;
  int m_showDeleted = 0;
  std::vector<QueryDefEntry> m_queries;
  std::vector<RelationItemText> m_relations;
  std::vector<TableEntry> m_tables;
  std::vector<CString> m_log, m_messages;
  std::vector<bool> m_treeStates;  // every EnableObjectTree call
  std::vector<SaveResult> m_results;  // every SaveFinished call

  bool IsStopRequested() const override { return m_stop; }
  BYTE GetFileVersion() const override { return m_version; }
  int GetShowDeleted() const override { return m_showDeleted; }
  std::vector<QueryDefEntry> GetSaveQueries() const override { return m_queries; }
  std::vector<RelationItemText> GetRelationItems() const override { return m_relations; }
  std::vector<TableEntry> GetListedTables() const override { return m_tables; }
  void AppendLogLine(const CString& line) override { m_log.push_back(line); }
  void EnableObjectTree(bool enable) override { m_treeStates.push_back(enable); }
  void ShowWriterMessage(const CString& text) override { m_messages.push_back(text); }
  void SaveFinished(const SaveResult& result) override { m_results.push_back(result); }
};

class WriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/writer_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    InstallDatabaseWriter();
    m_wnd = CreateWindowHandle([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
      m_messages.emplace_back(m, w, l);
      return 0;
    });
  }
  void TearDown() override {
    DestroyWindowHandle(m_wnd);
    ASSERT_EQ(system(("rm -rf '" + m_dir + "'").c_str()), 0);
  }
  template <class E>
  void Attach(E& e) {
    e.m_pFrame = &m_host;
    e.m_hNotifyWnd = m_wnd;
    m_host.m_version = BYTE(e.Generation());
  }
  SaveJob Job(const std::string& file, std::vector<TableEntry> tables) {
    SaveJob job;
    job.m_strPath = CString(m_dir + "/" + file);
    job.m_vecTables = std::move(tables);
    job.m_nCount = int(job.m_vecTables.size());
    return job;
  }
  std::vector<WPARAM> Sent(UINT msg) const {
    std::vector<WPARAM> out;
    for (auto& m : m_messages)
      if (std::get<0>(m) == msg) out.push_back(msg == WM_SAVE_PROGRESS_SETRANGE || msg == WM_PROGRESS_SETRANGE
                                                   ? WPARAM(std::get<2>(m))
                                                   : std::get<1>(m));
    return out;
  }

  std::string m_dir;
  FakeHost m_host;
  HWND m_wnd = nullptr;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> m_messages;
};
