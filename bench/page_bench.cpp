// Speed of the page layer on a large file.
//
// Builds a file of at least 200 MB in a temporary folder from a corpus file by
// repeating the data pages of its largest table (owners kept, so the table
// owns every copy), then times, on the same file:
//   - reading it once with plain read() calls (page-sized and 1 MiB),
//   - the page scan (ScanPages),
//   - the data-page walk of the table (SeekDataPage n = 1, 2, ...),
//   - the walk with the split of every row (CrackRowAt), with and without the
//     copy of the page read last.
// The file stays in the page cache after it is written, so every figure is for
// a warm cache.
//
// Usage: page_bench [--file CORPUS_FILE] [--mb N] [--keep]
//   CORPUS_FILE relative to the corpus folder or absolute; default: one Jet 4
//   and one Jet 3 file.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

int RunOne(const std::string& corpusFile, std::uint64_t targetBytes, const std::string& dir, bool keep) {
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
  // The copies are the table's own rows, not pages a dropped table left behind.
  if (!usagemap::ListOwnedPagesInUsageMap(path, std::uint64_t(table)))
    std::fprintf(stderr, "%s: usage map not rewritten; the copies' rows count as deleted\n", path.c_str());

  std::printf("%s\n  Jet %d, table at page %d with %zu data pages, repeated into %s (%.1f MB)\n",
              corpusFile.c_str(), generation, table, dataPages.size(), path.c_str(),
              double(std::filesystem::file_size(path)) / 1e6);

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
  e->FreeBuffer(list);
  e.reset();
  if (!keep) std::filesystem::remove(path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::uint64_t mb = 200;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) {
      files.push_back(argv[++i]);
    } else if (a == "--mb" && i + 1 < argc) {
      mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--file CORPUS_FILE]... [--mb N] [--keep]\n", argv[0]);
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
    rc |= RunOne(path, mb * 1000 * 1000, dir, keep);
  }
  if (!keep) std::filesystem::remove_all(dir);
  return rc;
}
