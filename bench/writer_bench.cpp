// Speed of Save and of the text export on a synthetic table.
//
// An engine stand-in serves one table of N rows (Long, Text, Double, Date,
// Currency, Yes/No) from memory, so the figures are those of the writer, the
// data-access stand-in and SQLite (Save), or of the export's file writes.
//
// Usage: writer_bench [--rows N] [--keep]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/mdb_info.h"
#include "output/database_writer.h"

namespace {

class Host : public WriterHost {
public:
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return 4; }
  int GetShowDeleted() const override { return 0; }
  std::vector<QueryDefEntry> GetSaveQueries() const override { return {}; }
  std::vector<RelationItemText> GetRelationItems() const override { return {}; }
  std::vector<TableEntry> GetListedTables() const override { return {}; }
  void AppendLogLine(const CString&) override {}
  void EnableObjectTree(bool) override {}
  void ShowWriterMessage(const CString&) override {}
};

class SyntheticEngine : public Mdb_Info {
public:
  explicit SyntheticEngine(long rows) : m_rows(rows) { m_nPageCount = std::uint64_t(rows / kRowsPerPage + 2); }
  static constexpr int kRowsPerPage = 50;

  bool LoadTableDef(int) override {
    static const std::pair<const char16_t*, BYTE> cols[] = {{u"Id", 4},   {u"Name", 10}, {u"Price", 7},
                                                            {u"When", 8}, {u"Cost", 5},  {u"Ok", 1}};
    m_vecJet4Columns.clear();
    for (auto& c : cols) {
      Jet4ColumnRecord r;
      r.m_desc.m_nType = c.second;
      r.m_name.m_strName = c.first;
      m_vecJet4Columns.push_back(r);
    }
    m_jet4Header.SetColumnCount(6);
    return true;
  }
  CString GetColumnName(int c) override { return LoadedColumnName(c); }
  std::uint64_t CountRows(std::int64_t) override { return std::uint64_t(m_rows); }
  bool SeekDataPage(int, std::int64_t n) override {
    long first = long(n - 1) * kRowsPerPage;
    if (first >= m_rows) return false;
    m_first = first;
    m_nCurPage = int(n);
    m_nPageRows = WORD(std::min<long>(kRowsPerPage, m_rows - first));
    return true;
  }
  FieldSlot* CrackRowAt(int r) override {
    auto* s = static_cast<FieldSlot*>(MdbAllocZeroed(sizeof(FieldSlot) * 6));
    s[0].m_nOffset = r;
    return s;
  }
  CString FormatFieldValue(int c, FieldSlot* s, int, int mode) override {
    long id = m_first + s[0].m_nOffset;
    CString t;
    switch (c) {
      case 0: t.Format(u"%ld", id); break;
      case 1: t.Format(u"Customer number %ld", id); break;
      case 2: t.Format(u"%lf", id * 1.25); break;
      case 3: t.Format(u"%02ld/%02ld/2001 10:11:12", id % 12 + 1, id % 28 + 1); break;
      case 4: t.Format(u"%ld.%04ld", id, id % 10000); break;
      default: t = mode == 1 ? (id % 2 ? u"-1" : u"0") : (id % 2 ? u"True" : u"False"); break;
    }
    return t;
  }

private:
  long m_rows;
  long m_first = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 200000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rows") && i + 1 < argc) rows = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--keep")) keep = true;
  }
  char tmpl[] = "/tmp/writer_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  InstallDatabaseWriter();
  Host host;
  SyntheticEngine e(rows);
  e.m_pFrame = &host;

  SaveJob job;
  job.m_strPath = CString(dir + "/saved.sqlite");
  job.m_vecTables = {{2, u"Orders"}};
  job.m_nCount = 1;
  auto t0 = std::chrono::steady_clock::now();
  bool ok = e.WriteDatabase(job);
  double save = Seconds(t0);
  std::printf("save:   %ld rows in %.3f s (%.0f rows/s) %s\n", rows, save, rows / save, ok ? "" : "FAILED");

  t0 = std::chrono::steady_clock::now();
  ok = e.ExportTable(2, u"Orders", false, CString(dir + "/export.mdb"));
  double csv = Seconds(t0);
  std::printf("export: %ld rows in %.3f s (%.0f rows/s) %s\n", rows, csv, rows / csv, ok ? "" : "FAILED");

  if (keep) std::printf("files kept in %s\n", dir.c_str());
  else std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
