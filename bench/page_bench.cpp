// Speed of the page layer and the row path on a large file, beside mdbtools.
//
// Builds a file of at least 200 MB in a temporary folder from a corpus file by
// repeating the data pages of its largest table (owners kept, so the table
// owns every copy). The table's usage map is rewritten into a map of pages
// appended at the end that names every copy, so that mdbtools (which finds a
// table's pages through that map) reads the same rows as we do. Then times, on
// the same file:
//   - reading it once with plain read() calls (page-sized and 1 MiB),
//   - the page scan (ScanPages),
//   - the data-page walk of the table (SeekDataPage n = 1, 2, ...),
//   - the walk with the split of every row (CrackRowAt), with and without the
//     copy of the page read last,
//   - the row path: the walk, the split and the display text of every value
//     (FormatFieldValue, mode 0), as the record listing does it,
//   - mdbdump --rows of the table into /dev/null (when it was built),
//   - mdb-export of the same table into /dev/null (when it is installed), with
//     the ratio of its time to the row path's. The row path and mdb-export run
//     in turns, --repeat times each (default 3); the best time of each counts.
// The file stays in the page cache after it is written, so every figure is for
// a warm cache.
//
// Usage: page_bench [--file CORPUS_FILE]... [--mb N] [--repeat N] [--keep] [--no-peer]
//   CORPUS_FILE relative to the corpus folder or absolute; default: one Jet 4
//   and one Jet 3 file. --no-peer skips mdbdump and mdb-export.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "tests/support/usage_map_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<MdbParent> Open(const std::string& path, int generation, const Bytes& header) {
  std::unique_ptr<MdbParent> e;
  if (generation == 3)
    e = std::make_unique<Mdb3_Info>();
  else
    e = std::make_unique<Mdb_Info>();
  for (int i = 0; i < 4; ++i) e->m_dbKey[i] = header.size() >= 66 ? header[62 + i] : 0;
  if (!e->OpenDatabaseFile(CString::FromUtf8(path))) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return nullptr;
  }
  return e;
}

void FreeRow(MdbParent& e, FieldSlot* slots, int columns) {
  if (!slots) return;
  for (int i = 0; i < columns; ++i)
    if (slots[i].m_pData) e.FreeBuffer(slots[i].m_pData);
  e.FreeBuffer(slots);
}

// The table's name from the catalog (the row of MSysObjects whose Id is the
// table's definition page); "" when the catalog does not name it.
std::string TableName(MdbParent& e, int table) {
  const int nameColumn = e.FindNameColumn(2);
  const int idColumn = e.FindIdColumn(2);
  if (nameColumn < 0 || idColumn < 0 || !e.LoadTableDef(2)) return "";
  const int columns = e.LoadedColumnCount();
  std::string name;
  for (std::int64_t n = 1; name.empty() && e.SeekDataPage(2, n); ++n) {
    for (int r = 0; r < int(e.m_nPageRows); ++r) {
      FieldSlot* slots = e.CrackRowAt(r);
      if (!slots) continue;
      const CString id = e.FormatFieldValue(idColumn, slots, e.m_nCurPage, 0);
      const CString text = e.FormatFieldValue(nameColumn, slots, e.m_nCurPage, 0);
      if (_wtoi(id) == table) name = text.ToUtf8();
      for (int i = 0; i < columns; ++i)
        if (slots[i].m_pData) e.FreeBuffer(slots[i].m_pData);
      e.FreeBuffer(slots);
      if (!name.empty()) break;
    }
  }
  return name;
}

// Runs a program with its output into /dev/null (or counted, when `lines` is
// given) and returns its wall-clock time; negative when it could not run or
// failed.
double RunProgram(const std::vector<std::string>& args, std::uint64_t* lines = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (lines) {
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (lines) {
    ::close(pipeFds[1]);
    *lines = 0;
    if (rc == 0) {
      std::vector<char> buf(1 << 16);
      for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf.data(), buf.size());
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) *lines += buf[std::size_t(i)] == '\n';
      }
    }
    ::close(pipeFds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double secs = Seconds(t0, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secs : -1;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate = dirs.substr(from, to - from) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

double PlainRead(const std::string& path, std::size_t chunk, std::uint64_t& bytes) {
  std::vector<char> buf(chunk);
  auto t0 = Clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  bytes = 0;
  if (fd >= 0) {
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      bytes += std::uint64_t(n);
    }
    ::close(fd);
  }
  return Seconds(t0, Clock::now());
}

void Line(const char* what, double secs, double pages, double rows) {
  std::printf("  %-34s %8.3f s", what, secs);
  if (pages > 0) std::printf("  %12.0f pages/s", pages / secs);
  if (rows > 0) std::printf("  %12.0f rows/s", rows / secs);
  std::printf("\n");
}

int RunOne(const std::string& corpusFile, std::uint64_t targetBytes, const std::string& dir, bool keep, bool peer,
           int repeat) {
  Bytes orig = ReadAll(corpusFile);
  if (orig.size() < 4096) {
    std::fprintf(stderr, "cannot read %s\n", corpusFile.c_str());
    return 1;
  }
  const int generation = orig[20] == 0 ? 3 : 4;
  const std::size_t size = generation == 3 ? 2048 : 4096;

  // The table that owns the most data pages (the catalog only when alone).
  auto probe = Open(corpusFile, generation, orig);
  if (!probe) return 1;
  int* probeList = probe->ScanPages();
  std::map<int, int> pagesOf;
  for (std::size_t p = 1; p < probe->m_vecPageOwner.size(); ++p)
    if (probe->m_pPageBuf && probe->m_vecPageOwner[p] > 0) ++pagesOf[probe->m_vecPageOwner[p]];
  int table = 0, best = -1;
  for (int i = 0; probeList && i < probe->m_nTdefCount; ++i) {
    int t = probeList[i];
    int n = pagesOf.count(t) ? pagesOf[t] : 0;
    if (t == 2) n = n > 0 ? 0 : -1;
    if (n > best) best = n, table = t;
  }
  probe->FreeBuffer(probeList);
  if (table == 0 || best < 0) table = 2;
  std::vector<std::size_t> dataPages;
  for (std::size_t p = 1; p < probe->m_vecPageOwner.size(); ++p)
    if (probe->m_vecPageOwner[p] == table) dataPages.push_back(p);
  probe.reset();
  if (dataPages.empty()) {
    std::fprintf(stderr, "%s: no data pages\n", corpusFile.c_str());
    return 1;
  }

  // The big file: the original, then its table's data pages over and over.
  const std::string path = dir + "/bench-jet" + std::to_string(generation) + ".mdb";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::size_t whole = orig.size() / size * size;
    out.write(reinterpret_cast<const char*>(orig.data()), std::streamsize(whole));
    std::uint64_t written = whole;
    Bytes block;
    for (std::size_t p : dataPages) block.insert(block.end(), orig.begin() + std::ptrdiff_t(p * size), orig.begin() + std::ptrdiff_t((p + 1) * size));
    while (written < targetBytes) {
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
      written += block.size();
    }
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // The copies are the table's own rows, not pages a dropped table left
  // behind, for the engine and for mdbtools (which follows the usage map).
  const bool mapped = usagemap::ListOwnedPagesInUsageMap(path, std::uint64_t(table));

  std::printf("%s\n  Jet %d, table at page %d with %zu data pages, repeated into %s (%.1f MB)\n",
              corpusFile.c_str(), generation, table, dataPages.size(), path.c_str(),
              double(std::filesystem::file_size(path)) / 1e6);
  if (!mapped)
    std::printf("  (the table's usage map row is too short: mdbtools sees only the original pages, the engine the"
                " copies' rows as deleted rows)\n");

  std::uint64_t bytes = 0;
  double tPages = PlainRead(path, size, bytes);  // also warms the cache
  tPages = PlainRead(path, size, bytes);
  const double filePages = double(bytes / size);
  Line("plain read(), page-sized calls", tPages, filePages, 0);
  double tMiB = PlainRead(path, 1 << 20, bytes);
  Line("plain read(), 1 MiB calls", tMiB, filePages, 0);

  auto e = Open(path, generation, orig);
  if (!e) return 1;
  auto t0 = Clock::now();
  int* list = e->ScanPages();
  auto t1 = Clock::now();
  Line("page scan", Seconds(t0, t1), double(e->m_nPageCount), 0);

  // A progress receiver on the calling thread: the cost of the per-page message.
  {
    HWND hwnd = CreateWindowHandle([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    auto e2 = Open(path, generation, orig);
    e2->m_hNotifyWnd = hwnd;
    auto a = Clock::now();
    int* l2 = e2->ScanPages();
    auto b = Clock::now();
    Line("page scan, progress receiver", Seconds(a, b), double(e2->m_nPageCount), 0);
    e2->FreeBuffer(l2);
    DestroyWindowHandle(hwnd);
  }

  std::uint64_t walkedPages = 0, walkedRows = 0;
  t0 = Clock::now();
  for (std::int64_t n = 1; e->SeekDataPage(table, n); ++n) {
    ++walkedPages;
    walkedRows += e->m_nPageRows;
  }
  t1 = Clock::now();
  Line("data-page walk", Seconds(t0, t1), double(walkedPages), double(walkedRows));

  t0 = Clock::now();
  std::uint64_t counted = e->CountRows(table);
  t1 = Clock::now();
  Line("CountRows", Seconds(t0, t1), double(walkedPages), double(counted));

  if (!e->LoadTableDef(table)) {
    std::printf("  (table definition at page %d does not load: no row split)\n", table);
  } else {
    const int columns = e->LoadedColumnCount();
    for (bool cacheOn : {true, false}) {
      e->m_bPageCacheOn = cacheOn;
      std::uint64_t rows = 0, split = 0, reads0 = e->m_nPageFileReads;
      t0 = Clock::now();
      for (std::int64_t n = 1; e->SeekDataPage(table, n); ++n) {
        const int count = e->m_nPageRows;
        for (int r = 0; r < count; ++r) {
          FieldSlot* slots = e->CrackRowAt(r);
          ++rows;
          if (slots) ++split;
          FreeRow(*e, slots, columns);
        }
      }
      t1 = Clock::now();
      char what[64];
      std::snprintf(what, sizeof what, "walk + split of every row (%s)", cacheOn ? "copy" : "no copy");
      Line(what, Seconds(t0, t1), double(walkedPages), double(rows));
      std::printf("  %-34s %llu rows split, %llu file reads\n", "", (unsigned long long)split,
                  (unsigned long long)(e->m_nPageFileReads - reads0));
    }
    e->m_bPageCacheOn = true;
  }

  // The row path (the walk, the split and the display text of every value)
  // and mdb-export of the same table, in turns, each timed `repeat` times; the
  // best time of each counts (the machine may be busy with other work).
  std::string name;
  if (peer) {
    auto named = Open(path, generation, orig);
    std::free(named->ScanPages());
    name = TableName(*named, table);
  }
  const bool exportRuns = peer && !name.empty() && OnPath("mdb-export");
  double tRowPath = -1, tExport = -1;
  std::uint64_t pathRows = 0, chars = 0;
  const bool loaded = e->LoadTableDef(table);
  for (int round = 0; round < repeat; ++round) {
    if (loaded) {
      const int columns = e->LoadedColumnCount();
      pathRows = chars = 0;
      t0 = Clock::now();
      for (std::int64_t n = 1; e->SeekDataPage(table, n); ++n) {
        const int count = e->m_nPageRows;
        for (int r = 0; r < count; ++r) {
          FieldSlot* slots = e->CrackRowAt(r);
          if (!slots) continue;
          ++pathRows;
          const int page = e->m_nCurPage;
          for (int c = 0; c < columns; ++c) chars += std::uint64_t(e->FormatFieldValue(c, slots, page, 0).GetLength());
          FreeRow(*e, slots, columns);
        }
      }
      const double secs = Seconds(t0, Clock::now());
      if (tRowPath < 0 || secs < tRowPath) tRowPath = secs;
    }
    if (exportRuns) {
      const double secs = RunProgram({"mdb-export", path, name});
      if (secs > 0 && (tExport < 0 || secs < tExport)) tExport = secs;
    }
  }
  char what[64];
  if (loaded) {
    std::snprintf(what, sizeof what, "row path (best of %d)", repeat);
    Line(what, tRowPath, double(walkedPages), double(pathRows));
    std::printf("  %-34s %llu rows, %llu characters\n", "", (unsigned long long)pathRows, (unsigned long long)chars);
  }
#ifdef MDBDUMP_PATH
  if (peer && std::filesystem::exists(MDBDUMP_PATH)) {
    const double secs = RunProgram({MDBDUMP_PATH, path, "--rows", std::to_string(table)});
    if (secs > 0) Line("mdbdump --rows > /dev/null", secs, double(walkedPages), double(pathRows));
  }
#endif
  if (exportRuns) {
    std::uint64_t lines = 0;
    RunProgram({"mdb-export", path, name}, &lines);  // untimed: the rows it gives
    if (tExport > 0) {
      std::snprintf(what, sizeof what, "mdb-export > /dev/null (best of %d)", repeat);
      Line(what, tExport, 0, double(lines > 0 ? lines - 1 : 0));
      std::printf("  %-34s %llu rows; row path %.2fx as fast\n", "", (unsigned long long)(lines > 0 ? lines - 1 : 0),
                  tRowPath > 0 ? tExport / tRowPath : 0.0);
    } else {
      std::printf("  mdb-export failed on the table \"%s\"\n", name.c_str());
    }
  } else if (peer) {
    std::printf("  (no mdb-export run: %s)\n", name.empty() ? "the catalog does not name the table" : "not installed");
  }
  e->FreeBuffer(list);
  e.reset();
  if (!keep) std::filesystem::remove(path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::uint64_t mb = 200;
  bool keep = false, peer = true;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) {
      files.push_back(argv[++i]);
    } else if (a == "--mb" && i + 1 < argc) {
      mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--no-peer") {
      peer = false;
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--file CORPUS_FILE]... [--mb N] [--repeat N] [--keep] [--no-peer]\n", argv[0]);
      return 2;
    }
  }
  if (files.empty()) files = {"jet4/jackcess-compIndexTestV2000.mdb", "jet3/jackcess-compIndexTestV1997.mdb"};
  std::string tmpl = (std::filesystem::temp_directory_path() / "page-bench-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = buf.data();
  int rc = 0;
  for (const std::string& f : files) {
    std::string path = f.empty() || f[0] == '/' ? f : std::string(CORPUS_DIR) + "/" + f;
    rc |= RunOne(path, mb * 1000 * 1000, dir, keep, peer, repeat);
  }
  if (!keep) std::filesystem::remove_all(dir);
  return rc;
}
