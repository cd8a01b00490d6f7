// A file near the format's 2 GB limit through the real window (offscreen),
// beside mdbtools on the same file.
//
// Builds the file from a corpus file as page_bench does: the file's own pages,
// then the data pages of its largest user table over and over (owners kept, so
// the table owns every copy) up to --mb megabytes, and the table's page usage
// map made to mark every copy. Then, in the window, each
// step with its time, and this process's resident size before, its peak during
// the step and its resident size after:
//   - scan: Open with the Standard mode and Auto Detect, until the scan ends;
//   - listing: a click on the large table, until the grid holds its rows;
//   - save: Save of that table alone (the only checked item) into an SQLite
//     database;
//   - export: Save of that table as a CSV file.
// Then mdbtools on the same file, with the peak resident size of its largest
// process: mdb-export of the table as CSV, and the same rows as SQL INSERTs
// piped into sqlite3 in one transaction (the peer of Save).
// --scan-only leaves out the listing, Save and the export.
// Every file it writes goes into --dir and is deleted at the end (unless --keep).
//
// Usage: big_file_bench [--file CORPUS_FILE] [--mb N] [--dir DIR] [--keep] [--no-mdbtools] [--scan-only]
//   defaults: jet4/jackcess-compIndexTestV2000.mdb, 1900 MB, a new folder under /tmp.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/velmora_app.h"
#include "bench/bench_memory.h"
#include "platform/gui/dialog.h"
#include "platform/gui/listctrl.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"

namespace fs = std::filesystem;

namespace {

struct BigFile {
  std::string path;
  int tablePage = 0;
  int generation = 4;
};

std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The corpus file, then its largest user table's data pages repeated. The
// table's page usage map becomes one of indirection pages (map type 1) that
// marks every copy, so that readers which follow the usage map (mdbtools)
// see the same rows as the program, which finds data pages by their owner.
bool BuildFile(const std::string& corpusFile, std::uint64_t targetBytes, const std::string& path, BigFile& out) {
  std::ifstream in(corpusFile, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 4096) {
    std::fprintf(stderr, "cannot read %s\n", corpusFile.c_str());
    return false;
  }
  out.generation = bytes[20] == 0 ? 3 : 4;
  const bool jet4 = out.generation == 4;
  const std::size_t pageSize = jet4 ? 4096 : 2048;
  const std::size_t pages = bytes.size() / pageSize;
  bytes.resize(pages * pageSize);
  auto page = [&](std::size_t p) { return reinterpret_cast<unsigned char*>(&bytes[p * pageSize]); };
  std::map<unsigned, std::vector<std::size_t>> owned;
  for (std::size_t p = 1; p < pages; ++p) {
    if (page(p)[0] != 1) continue;
    const unsigned owner = Get32(page(p) + 4);
    if (owner > 5) owned[owner].push_back(p);  // user tables only
  }
  std::size_t most = 0;
  for (const auto& e : owned)
    if (e.second.size() > most) {
      most = e.second.size();
      out.tablePage = int(e.first);
    }
  if (most == 0 || std::size_t(out.tablePage) >= pages) {
    std::fprintf(stderr, "%s: no user table with data pages\n", corpusFile.c_str());
    return false;
  }
  const std::vector<std::size_t>& dataPages = owned[unsigned(out.tablePage)];
  const std::uint64_t copies = targetBytes > bytes.size() ? (targetBytes - bytes.size()) / (dataPages.size() * pageSize) : 0;
  const std::uint64_t total = pages + copies * dataPages.size();  // before the map pages

  // The usage map: a row the definition points to (row number, 3-byte page).
  const unsigned char* tdef = page(std::size_t(out.tablePage));
  const unsigned char* used = tdef + (jet4 ? 55 : 35);
  const std::size_t mapPage = std::size_t(used[1]) | std::size_t(used[2]) << 8 | std::size_t(used[3]) << 16;
  const unsigned mapRow = used[0];
  if (mapPage == 0 || mapPage >= pages || page(mapPage)[0] != 1) {
    std::fprintf(stderr, "no usage map row for the table\n");
    return false;
  }
  unsigned char* rowPage = page(mapPage);
  const std::size_t countAt = jet4 ? 12 : 8;
  const unsigned rowCount = unsigned(rowPage[countAt]) | unsigned(rowPage[countAt + 1]) << 8;
  auto rowStart = [&](unsigned r) {
    const unsigned char* o = rowPage + countAt + 2 + 2 * r;
    return std::size_t((unsigned(o[0]) | unsigned(o[1]) << 8) & 0x1FFF);
  };
  if (mapRow >= rowCount) return false;
  const std::size_t start = rowStart(mapRow);
  const std::size_t end = mapRow == 0 ? pageSize : rowStart(mapRow - 1);
  if (start >= end || end > pageSize) return false;
  const std::uint64_t bitsPerMapPage = (pageSize - 4) * 8;
  const std::uint64_t mapPages = (total + bitsPerMapPage) / bitsPerMapPage + 1;
  if ((end - start - 1) / 4 < mapPages) {
    std::fprintf(stderr, "the usage map row holds %zu map pages; %llu are needed: choose fewer MB\n",
                 (end - start - 1) / 4, (unsigned long long)mapPages);
    return false;
  }
  // Map pages follow the data; map page i covers pages from i * bitsPerMapPage.
  std::vector<std::string> maps(std::size_t((total + mapPages + bitsPerMapPage - 1) / bitsPerMapPage),
                                std::string(pageSize, '\0'));
  auto mark = [&](std::uint64_t p) {
    std::string& m = maps[std::size_t(p / bitsPerMapPage)];
    const std::uint64_t bit = p % bitsPerMapPage;
    m[std::size_t(4 + bit / 8)] = char(m[std::size_t(4 + bit / 8)] | (1 << (bit % 8)));
  };
  for (std::size_t p : dataPages) mark(p);
  for (std::uint64_t c = 0; c < copies; ++c)
    for (std::size_t i = 0; i < dataPages.size(); ++i) mark(pages + c * dataPages.size() + i);
  unsigned char* row = rowPage + start;
  std::fill(row, rowPage + end, 0);
  row[0] = 1;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    maps[i][0] = 5;
    maps[i][1] = 1;
    const std::uint64_t at = total + i;
    for (int b = 0; b < 4; ++b) row[1 + 4 * i + std::size_t(b)] = (unsigned char)(at >> (8 * b));
  }

  std::string block;
  for (std::size_t p : dataPages) block.append(bytes, p * pageSize, pageSize);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  for (std::uint64_t c = 0; c < copies; ++c) file.write(block.data(), std::streamsize(block.size()));
  for (const std::string& m : maps) file.write(m.data(), std::streamsize(m.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  out.path = path;
  return true;
}

// Save with the destination dialog answered; waits for the job.
bool RunSave(ScanDriver& d, const std::string& dest) {
  SetFileDialogPresenter([dest](const FileDialogRequest&) { return CString(dest); });
  d.Frame()->OnSave();
  const bool idle = d.WaitIdle(24 * 3600 * 1000);
  SetFileDialogPresenter([](const FileDialogRequest&) { return CString(); });
  return idle;
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::uintmax_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(path, ec)) n += e.is_regular_file() ? e.file_size() : 0;
    return n;
  }
  const std::uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpusFile = "jet4/jackcess-compIndexTestV2000.mdb";
  std::uint64_t mb = 1900;
  std::string dir;
  bool keep = false, mdbtools = true, window = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) corpusFile = argv[++i];
    else if (a == "--mb" && i + 1 < argc) mb = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--no-mdbtools") mdbtools = false;
    else if (a == "--scan-only") window = false;
    else {
      std::fprintf(stderr, "usage: big_file_bench [--file CORPUS_FILE] [--mb N] [--dir DIR] [--keep] [--no-mdbtools] [--scan-only]\n");
      return 2;
    }
  }
  PrepareWindowProcess(u"VelmoraBigFileBench");
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);
  if (dir.empty()) dir = TempDir() + "/big-file-bench";
  fs::create_directories(dir);
  const std::string source = corpusFile.empty() || corpusFile[0] == '/' ? corpusFile : CorpusDir() + "/" + corpusFile;

  BigFile big;
  {
    bench::Step build("build the file");
    if (!BuildFile(source, mb * 1000 * 1000, dir + "/big.mdb", big)) return 1;
    build.End();
  }
  std::printf("%s: %s, Jet %d, table at page %d repeated, %.0f MB\n", corpusFile.c_str(), big.path.c_str(),
              big.generation, big.tablePage, double(SizeOf(big.path)) / 1e6);

  CMainFrame* frame = ScanDriver::Start();
  if (!frame) return 1;
  ScanDriver d(frame);
  std::printf("the window (offscreen):\n");
  {
    bench::Step scan("scan");
    if (!d.Open(big.path, ScanSettings{}, 24 * 3600 * 1000)) {
      std::fprintf(stderr, "the scan did not end\n");
      return 1;
    }
    scan.End();
  }
  HTREEITEM item = nullptr;
  CString name;
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    auto* info = reinterpret_cast<TreeItemInfo*>(frame->m_pObjectTree->GetItemData(t.item));
    if (info && info->m_nId == big.tablePage) {
      item = t.item;
      name = t.text;
    }
  }
  if (!item) {
    std::fprintf(stderr, "the table at page %d is not listed\n", big.tablePage);
    return 1;
  }
  long long rows = -1;  // unknown without the listing
  if (window) {
    {
      bench::Step listing("listing");
      d.Click(item, /*wait=*/true, 24 * 3600 * 1000);
      rows = d.GridRowCount();
      listing.End(rows);
    }
    const ListRowStore::Usage usage = frame->RecordGrid()->GetStoreUsage();
    std::printf("  (the grid's row store: %.1f bytes a row, %.0f MB taken from the system)\n",
                rows > 0 ? double(usage.blobBytes + usage.indexBytes) / double(rows) : 0.0,
                double(usage.reservedBytes) / 1048576.0);

    // Only the large table is saved and exported, as mdbtools does below.
    CObjectTreeCtrl* tree = frame->m_pObjectTree;
    for (const TreeRow& t : d.Tree())
      if (t.depth == 0) tree->SetCheck(t.item, FALSE);
    tree->SetCheck(item, TRUE);
    if (frame->CheckedTables().size() != 1 || !frame->CheckedQueries().empty() || !frame->CheckedRelations().empty()) {
      std::fprintf(stderr, "cannot check the table alone\n");
      return 1;
    }
    const std::string db = dir + "/saved.sqlite";
    {
      bench::Step save("save");
      RunSave(d, db);
      save.End(rows);
    }
    std::printf("  (%s: %.0f MB; log: %s)\n", db.c_str(), double(SizeOf(db)) / 1e6, d.Log().back().ToUtf8().c_str());
    fs::remove(db);
    const std::string csv = dir + "/export.csv";
    const std::string folder = dir + "/export";
    {
      bench::Step exportStep("export (CSV)");
      RunSave(d, csv);
      exportStep.End(rows);
    }
    std::printf("  (%s: %.0f MB; log: %s)\n", folder.c_str(), double(SizeOf(folder)) / 1e6,
                d.Log().back().ToUtf8().c_str());
    fs::remove_all(folder);
  }

  if (mdbtools) {
    const std::string table = Quoted(name.ToUtf8());
    const std::string file = Quoted(big.path);
    std::printf("mdbtools on the same file:\n");
    const std::string mdbCsv = dir + "/mdb-export.csv";
    bench::RunCommand("mdb-export (CSV)", "mdb-export " + file + " " + table + " > " + Quoted(mdbCsv), dir, rows);
    std::printf("  (%s: %.0f MB)\n", mdbCsv.c_str(), double(SizeOf(mdbCsv)) / 1e6);
    fs::remove(mdbCsv);
    const std::string mdbDb = dir + "/mdb-export.sqlite";
    fs::remove(mdbDb);
    bench::RunCommand("mdb-export | sqlite3",
                      "{ mdb-schema -T " + table + " " + file + " sqlite; echo 'BEGIN;'; mdb-export -I sqlite " + file +
                          " " + table + "; echo 'COMMIT;'; } | sqlite3 " + Quoted(mdbDb),
                      dir, rows);
    std::printf("  (%s: %.0f MB)\n", mdbDb.c_str(), double(SizeOf(mdbDb)) / 1e6);
    fs::remove(mdbDb);
  }
  std::fflush(stdout);

  theApp.ExitInstance(0);
  if (!keep) {
    fs::remove(big.path);
    fs::remove_all(TempDir());
  } else {
    std::printf("kept %s\n", big.path.c_str());
  }
  return 0;
}
