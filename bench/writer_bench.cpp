// Speed of Save and of the text export.
//
// The big table: a file of at least 200 MB built from a corpus file by
// repeating the data pages of its largest table (owners kept, so the table
// owns every copy), as page_bench builds it; the table's usage map is
// rewritten to name every copy, so that mdbtools reads the same rows. On it,
// in the same run:
//   - Save of that one table through the real engine into a new database:
//     its rows alone, then the whole Save as a user waits for it, with the
//     table's indexes as the Standard listing loads them (the database
//     synced and under its name at the end),
//   - the CSV export of it,
//   - mdbtools' own pipeline, `mdb-export -I sqlite FILE TABLE | sqlite3 NEW`
//     inside one transaction (the schema from mdb-schema first), then the
//     same CREATE INDEX statements that Save made, and its CSV export
//     `mdb-export FILE TABLE > FILE.csv`, when mdbtools is installed. The
//     last line compares the whole Save with the pipeline and its indexes.
// Each of ours also gives its peak memory (the process's resident peak,
// reset before each step), which must not grow with the rows, and the number
// of progress messages it sent: they go to a window on a thread of its own
// that sleeps until a message comes, as the window's UI thread does, and the
// sender waits for each (SendMessage).
//
// The synthetic table: an engine stand-in serves N rows of six types (Long,
// Text, Double, Date, Currency, Yes/No) from memory, so its figures are those
// of the writer, the data-access stand-in and SQLite alone, and of the
// export's file writes.
//
// Usage: writer_bench [--file CORPUS_FILE] [--mb N] [--rows N] [--dir DIR] [--keep]
//                     [--only save|whole|export|peer]
//   CORPUS_FILE relative to the corpus folder or absolute (default
//   jet4/jackcess-compIndexTestV2000.mdb); --mb 0 leaves out the big table,
//   --rows 0 the synthetic one. DIR holds the files (default: a new folder
//   under $TMPDIR). --only runs one step on the big table (for a profiler).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "output/database_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

class Host : public WriterHost {
public:
  explicit Host(BYTE version) : m_version(version) {}
  bool IsStopRequested() const override { return false; }
  BYTE GetFileVersion() const override { return m_version; }
  int GetShowDeleted() const override { return 0; }
  std::vector<QueryDefEntry> GetSaveQueries() const override { return {}; }
  std::vector<RelationItemText> GetRelationItems() const override { return {}; }
  std::vector<TableEntry> GetListedTables() const override { return {}; }
  void AppendLogLine(const CString&) override {}
  void EnableObjectTree(bool) override {}
  void ShowWriterMessage(const CString& text) override { std::printf("  message: %s\n", text.ToUtf8().c_str()); }

private:
  BYTE m_version;
};

// ---- a UI thread for the progress messages ----

// Runs the calls that reach the UI thread on a thread that sleeps until one
// comes; the window whose receiver counts the progress messages lives there.
class UiThread : public UiDispatcher {
public:
  UiThread() {
    std::mutex started;
    std::condition_variable ready;
    bool up = false;
    m_thread = std::thread([&] {
      SetUiThread();
      {
        std::lock_guard<std::mutex> lock(started);
        up = true;
      }
      ready.notify_all();
      Run();
    });
    std::unique_lock<std::mutex> lock(started);
    ready.wait(lock, [&] { return up; });
    SetUiDispatcher(this);
    m_hwnd = CreateWindowHandle([this](UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == WM_PROGRESS_SETPOS || msg == WM_PROGRESS_SETRANGE) ++m_messages;
      return 0;
    });
  }
  ~UiThread() override {
    DestroyWindowHandle(m_hwnd);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_quit = true;
    }
    m_cv.notify_all();
    m_thread.join();
    SetUiDispatcher(nullptr);
  }
  void Dispatch(std::function<void()> fn, bool wait) override {
    std::unique_lock<std::mutex> lock(m_lock);
    const std::uint64_t ticket = ++m_posted;
    m_queue.push_back(std::move(fn));
    m_cv.notify_all();
    if (wait) m_cv.wait(lock, [&] { return m_done >= ticket; });
  }
  void Pump() override {}
  HWND Window() const { return m_hwnd; }
  std::uint64_t TakeMessages() { return m_messages.exchange(0); }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_cv.wait(lock, [&] { return m_quit || !m_queue.empty(); });
      if (m_queue.empty()) return;
      std::function<void()> fn = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      fn();
      lock.lock();
      ++m_done;
      m_cv.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
  std::uint64_t m_posted = 0, m_done = 0;
  bool m_quit = false;
  std::atomic<std::uint64_t> m_messages{0};
  HWND m_hwnd = nullptr;
  std::thread m_thread;
};

// ---- memory ----

// Resets the resident peak of the process (Linux: /proc/self/clear_refs).
void ResetPeakMemory() {
  int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  if (fd >= 0) {
    (void)!::write(fd, "5", 1);
    ::close(fd);
  }
}

// Resident peak in MB since the last reset.
double PeakMemoryMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void Line(const char* what, std::uint64_t rows, double secs, double peakMb = -1, long long messages = -1) {
  std::printf("  %-44s %9llu rows %8.3f s %11.0f rows/s", what, (unsigned long long)rows, secs, rows / secs);
  if (peakMb >= 0) std::printf("  peak %6.1f MB", peakMb);
  if (messages >= 0) std::printf("  %lld progress messages", messages);
  std::printf("\n");
}

// ---- the big table ----

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return at + 4 <= b.size() ? std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                                  std::uint32_t(b[at + 3]) << 24
                            : 0;
}
void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = BYTE(v >> (8 * i));
}

struct BigTable {
  std::string path;
  int generation = 4;
  int tdefPage = 0;
  std::string name;  // the table's name, as mdbtools lists it
  std::uint64_t rows = 0;
};

std::unique_ptr<MdbParent> OpenEngine(const std::string& path, int generation, const Bytes& header) {
  std::unique_ptr<MdbParent> e;
  if (generation == 3) e = std::make_unique<Mdb3_Info>();
  else e = std::make_unique<Mdb_Info>();
  for (int i = 0; i < 4; ++i) e->m_dbKey[i] = header.size() >= 66 ? header[62 + std::size_t(i)] : 0;
  if (!e->OpenDatabaseFile(CString::FromUtf8(path))) return nullptr;
  return e;
}

std::string RunText(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Builds the big file from a corpus file of the Jet 4 or Jet 3 layout.
bool BuildBigTable(const std::string& corpusFile, std::uint64_t targetBytes, const std::string& dir, BigTable* out) {
  Bytes orig = ReadAll(corpusFile);
  if (orig.size() < 4096) {
    std::fprintf(stderr, "cannot read %s\n", corpusFile.c_str());
    return false;
  }
  const int generation = orig[20] == 0 ? 3 : 4;
  const std::size_t size = generation == 3 ? 2048 : 4096;
  const std::size_t pages = orig.size() / size;

  // The table that owns the most data pages (not the catalog).
  std::map<std::uint32_t, std::vector<std::size_t>> dataOf;
  for (std::size_t p = 1; p < pages; ++p)
    if (orig[p * size] == 1 && Get32(orig, p * size + 4) > 2 && Get32(orig, p * size + 4) < pages &&
        orig[Get32(orig, p * size + 4) * size] == 2)
      dataOf[Get32(orig, p * size + 4)].push_back(p);
  std::uint32_t table = 0;
  for (auto& kv : dataOf)
    if (!table || kv.second.size() > dataOf[table].size()) table = kv.first;
  if (!table) {
    std::fprintf(stderr, "%s: no table with data pages\n", corpusFile.c_str());
    return false;
  }
  const std::vector<std::size_t>& data = dataOf[table];

  // The original, then the table's data pages over and over.
  Bytes file(orig.begin(), orig.begin() + std::ptrdiff_t(pages * size));
  std::vector<std::size_t> owned = data;
  Bytes block;
  for (std::size_t p : data)
    block.insert(block.end(), orig.begin() + std::ptrdiff_t(p * size), orig.begin() + std::ptrdiff_t((p + 1) * size));
  while (file.size() < targetBytes) {
    const std::size_t base = file.size() / size;
    file.insert(file.end(), block.begin(), block.end());
    for (std::size_t i = 0; i < data.size(); ++i) owned.push_back(base + i);
  }

  // A usage map of the reference kind that names every copy: a data page of
  // no table holding one row (type 1 and the numbers of the bitmap pages),
  // then the bitmap pages, each covering (page size - 4) x 8 pages. The
  // table definition's used-pages pointer then names that row.
  const std::size_t total = file.size() / size;
  const std::size_t perMap = (size - 4) * 8;
  const std::size_t maps = (total + 1 + 16) / perMap + 1;
  const std::size_t mapRowPage = total, firstMap = total + 1;
  Bytes rowPage(size, 0);
  rowPage[0] = 1;
  rowPage[1] = 1;
  Bytes row(1, 1);
  for (std::size_t m = 0; m < maps; ++m) {
    Bytes n(4);
    Put32(n, 0, std::uint32_t(firstMap + m));
    row.insert(row.end(), n.begin(), n.end());
  }
  const std::size_t rowCountAt = generation == 3 ? 8 : 12;
  Put16(rowPage, rowCountAt, 1);
  Put16(rowPage, rowCountAt + 2, unsigned(size - row.size()));
  Put16(rowPage, 2, unsigned(size - rowCountAt - 4 - row.size()));
  std::copy(row.begin(), row.end(), rowPage.end() - std::ptrdiff_t(row.size()));
  file.insert(file.end(), rowPage.begin(), rowPage.end());
  for (std::size_t m = 0; m < maps; ++m) {
    Bytes map(size, 0);
    map[0] = 5;
    map[1] = 1;
    for (std::size_t p : owned)
      if (p / perMap == m) map[4 + (p % perMap) / 8] |= BYTE(1u << (p % 8));
    file.insert(file.end(), map.begin(), map.end());
  }
  const std::size_t usedPagesAt = table * size + (generation == 3 ? 0x23 : 0x37);
  file[usedPagesAt] = 0;
  file[usedPagesAt + 1] = BYTE(mapRowPage);
  file[usedPagesAt + 2] = BYTE(mapRowPage >> 8);
  file[usedPagesAt + 3] = BYTE(mapRowPage >> 16);

  out->path = dir + "/big-jet" + std::to_string(generation) + ".mdb";
  {
    std::ofstream f(out->path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!f) {
      std::fprintf(stderr, "cannot write %s\n", out->path.c_str());
      return false;
    }
  }
  out->generation = generation;
  out->tdefPage = int(table);

  // The table's name and row count, from the engine.
  auto e = OpenEngine(out->path, generation, orig);
  if (!e) return false;
  int* list = e->ScanPages();
  e->FreeBuffer(list);
  out->rows = e->CountRows(table);
  // mdbtools names the table: the one whose schema names the table's columns.
  if (e->LoadTableDef(int(table)) && e->LoadedColumnCount() > 0) {
    const std::string first = e->GetColumnName(0).ToUtf8();
    std::string tables = RunText("mdb-tables -1 " + ShellQuote(corpusFile) + " 2>/dev/null");
    std::size_t at = 0;
    while (at < tables.size()) {
      std::size_t nl = tables.find('\n', at);
      std::string t = tables.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      at = nl == std::string::npos ? tables.size() : nl + 1;
      if (t.empty()) continue;
      std::string schema = RunText("mdb-schema -T " + ShellQuote(t) + " " + ShellQuote(corpusFile) + " 2>/dev/null");
      if (schema.find("[" + first + "]") != std::string::npos) {
        out->name = t;
        break;
      }
    }
  }
  std::printf("%s\n  Jet %d, table \"%s\" at page %u with %zu data pages, repeated into %s (%.1f MB, %llu rows)\n",
              corpusFile.c_str(), generation, out->name.c_str(), table, data.size(), out->path.c_str(),
              double(file.size()) / 1e6, (unsigned long long)out->rows);
  return true;
}

void RunBigTable(const BigTable& big, const std::string& dir, const std::string& only, UiThread& ui,
                 double* wholeSecs, std::string* indexSql) {
  const Bytes header = [&] {
    Bytes b(128);
    std::ifstream in(big.path, std::ios::binary);
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    return b;
  }();
  Host host(BYTE(big.generation));
  InstallDatabaseWriter();

  // Page reads come from the page cache (the file was just written), as in
  // the mdbtools runs below.
  {
    auto e = OpenEngine(big.path, big.generation, header);
    if (!e) return;
    e->m_pFrame = &host;
    int* list = e->ScanPages();
    e->FreeBuffer(list);
    e->m_hNotifyWnd = ui.Window();
    ui.TakeMessages();
    SaveJob job;
    job.m_strPath = CString::FromUtf8(dir + "/saved-rows.sqlite");
    job.m_vecTables = {{big.tdefPage, CString::FromUtf8(big.name.empty() ? "Table" : big.name)}};
    job.m_nCount = 1;
    if (only.empty() || only == "save") {
      ResetPeakMemory();
      auto t0 = Clock::now();
      bool ok = e->WriteDatabase(job);
      double secs = Seconds(t0);
      Line(ok ? "Save, rows only (ours)" : "Save, rows only (ours) FAILED", big.rows, secs, PeakMemoryMb(),
           (long long)ui.TakeMessages());
      std::filesystem::remove(dir + "/saved-rows.sqlite");
    }
    if (only.empty() || only == "save" || only == "whole") {
      // The indexes of the table, as the Standard listing loads them.
      e->m_vecIndexes.clear();
      e->m_bLoadIndexes = 1;
      e->LoadTableDef(big.tdefPage);
      e->m_bLoadIndexes = 0;
      job.m_strPath = CString::FromUtf8(dir + "/saved.sqlite");
      ResetPeakMemory();
      auto t0 = Clock::now();
      bool ok = e->WriteDatabase(job);
      *wholeSecs = Seconds(t0);
      Line(ok ? "Save with its indexes (ours)" : "Save with its indexes (ours) FAILED", big.rows, *wholeSecs,
           PeakMemoryMb(), (long long)ui.TakeMessages());
      if (!ok) *wholeSecs = 0;
      // The same indexes for the peer: the statements SQLite keeps for them.
      const std::string made =
          RunText("sqlite3 " + ShellQuote(dir + "/saved.sqlite") +
                  " \"SELECT sql || ';' FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name"
                  " NOT LIKE 'msaccess_%'\" 2>/dev/null");
      *indexSql = made;
    }
    if (only.empty() || only == "export") {
      ResetPeakMemory();
      auto t0 = Clock::now();
      bool ok = e->ExportTable(big.tdefPage, u"Table", false, CString::FromUtf8(dir + "/export.mdb"));
      double secs = Seconds(t0);
      Line(ok ? "CSV export (ours)" : "CSV export (ours) FAILED", big.rows, secs, PeakMemoryMb(),
           (long long)ui.TakeMessages());
    }
  }

  if (!only.empty() && only != "peer") return;
  if (big.name.empty() || RunText("command -v mdb-export sqlite3").empty()) {
    std::printf("  (mdbtools or sqlite3 not found: no peer figures)\n");
    return;
  }
  const std::string file = ShellQuote(big.path), table = ShellQuote(big.name);
  const std::string peerDb = dir + "/mdbtools.sqlite";
  std::filesystem::remove(peerDb);
  const std::string pipeline = "( mdb-schema -T " + table + " " + file +
                               " sqlite | grep -v '^--'; echo 'BEGIN;'; mdb-export -I sqlite " + file + " " + table +
                               "; echo 'COMMIT;' ) | sqlite3 " + ShellQuote(peerDb);
  auto t0 = Clock::now();
  int rc = std::system(pipeline.c_str());
  double secs = Seconds(t0);
  std::string count =
      RunText("sqlite3 " + ShellQuote(peerDb) + " \"SELECT count(*) FROM \\\"" + big.name + "\\\"\" 2>/dev/null");
  Line(rc == 0 ? "mdb-export -I sqlite | sqlite3 (mdbtools)" : "mdbtools pipeline FAILED",
       std::strtoull(count.c_str(), nullptr, 10), secs);
  if (rc == 0 && !indexSql->empty()) {
    // The same indexes, in the peer's database, by the same SQLite.
    const std::string sqlFile = dir + "/indexes.sql";
    { std::ofstream(sqlFile) << *indexSql; }
    auto t1 = Clock::now();
    const int irc = std::system(("sqlite3 " + ShellQuote(peerDb) + " < " + ShellQuote(sqlFile)).c_str());
    const double indexSecs = Seconds(t1);
    Line(irc == 0 ? "mdbtools pipeline + the same indexes" : "mdbtools pipeline + indexes FAILED",
         std::strtoull(count.c_str(), nullptr, 10), secs + indexSecs);
    if (irc == 0 && *wholeSecs > 0)
      std::printf("  whole Save with its indexes: x%.2f the speed of mdbtools' pipeline with the same indexes\n",
                  (secs + indexSecs) / *wholeSecs);
  }

  const std::string peerCsv = dir + "/mdbtools.csv";
  t0 = Clock::now();
  rc = std::system(("mdb-export " + file + " " + table + " > " + ShellQuote(peerCsv)).c_str());
  secs = Seconds(t0);
  Line(rc == 0 ? "mdb-export > CSV (mdbtools)" : "mdb-export FAILED", big.rows, secs);
}

// ---- the synthetic table ----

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

void RunSynthetic(long rows, const std::string& dir, UiThread& ui) {
  std::printf("synthetic table of six types (Long, Text, Double, Date, Currency, Yes/No)\n");
  InstallDatabaseWriter();
  Host host(4);
  SyntheticEngine e(rows);
  e.m_pFrame = &host;
  e.m_hNotifyWnd = ui.Window();
  ui.TakeMessages();
  SaveJob job;
  job.m_strPath = CString::FromUtf8(dir + "/synthetic.sqlite");
  job.m_vecTables = {{2, u"Orders"}};
  job.m_nCount = 1;
  ResetPeakMemory();
  auto t0 = Clock::now();
  bool ok = e.WriteDatabase(job);
  Line(ok ? "Save" : "Save FAILED", std::uint64_t(rows), Seconds(t0), PeakMemoryMb(), (long long)ui.TakeMessages());
  ResetPeakMemory();
  t0 = Clock::now();
  ok = e.ExportTable(2, u"Orders", false, CString::FromUtf8(dir + "/synthetic.mdb"));
  Line(ok ? "CSV export" : "CSV export FAILED", std::uint64_t(rows), Seconds(t0), PeakMemoryMb(),
       (long long)ui.TakeMessages());
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpusFile = "jet4/jackcess-compIndexTestV2000.mdb";
  std::uint64_t mb = 200;
  long rows = 200000;
  std::string dir;
  bool keep = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) corpusFile = argv[++i];
    else if (a == "--mb" && i + 1 < argc) mb = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--rows" && i + 1 < argc) rows = std::atol(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--file CORPUS_FILE] [--mb N] [--rows N] [--dir DIR] [--keep] [--only save|whole|export|peer]\n", argv[0]);
      return 2;
    }
  }
  bool made = false;
  if (dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "writer-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = buf.data();
    made = true;
  } else {
    std::filesystem::create_directories(dir);
    for (const char* f : {"saved.sqlite", "Rsaved.sqlite", "saved-rows.sqlite", "synthetic.sqlite", "Rsynthetic.sqlite"})
      std::filesystem::remove(dir + "/" + f);
  }
  int rc = 0;
  UiThread ui;
  if (mb > 0) {
    const std::string path =
        corpusFile.empty() || corpusFile[0] == '/' ? corpusFile : std::string(CORPUS_DIR) + "/" + corpusFile;
    BigTable big;
    double wholeSecs = 0;
    std::string indexSql;
    if (BuildBigTable(path, mb * 1000 * 1000, dir, &big)) RunBigTable(big, dir, only, ui, &wholeSecs, &indexSql);
    else rc = 1;
  }
  if (rows > 0 && only.empty()) RunSynthetic(rows, dir, ui);
  if (keep) std::printf("files kept in %s\n", dir.c_str());
  else if (made) std::filesystem::remove_all(dir);
  else
    for (const char* f : {"big-jet3.mdb", "big-jet4.mdb", "saved.sqlite", "export", "mdbtools.sqlite",
                          "mdbtools.csv", "indexes.sql", "synthetic.sqlite", "synthetic"})
      std::filesystem::remove_all(dir + "/" + f);
  return rc;
}
