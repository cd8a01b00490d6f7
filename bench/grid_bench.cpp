// Speed and memory of the record listing: a large table listed into the record
// grid of the real window (offscreen), beside the engine's own speed on the
// same rows and the grid's side alone.
//
// Builds a file in a temporary folder from a corpus file by repeating the data
// pages of its largest table (so the table has about --rows rows; 6549504 is
// the table of the 200 MB file page_bench builds), scans it in the Standard
// mode, then:
//   - engine: the listing's engine work alone (the data-page walk, the split of
//     every row and the text of every value);
//   - listing: clicks the table and times the listing until the worker has
//     ended, with the peak resident size during it and the resident size after;
//     then what the grid's row store holds against the texts' own bytes;
//   - second listing: the same click again (the grid's memory is reused);
//   - store: the texts of the listed rows put into a list control of their own,
//     row by row as the listing does (the grid's side alone).
//
// Usage: grid_bench [--file CORPUS_FILE] [--rows N] [--keep]
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/velmora_app.h"
#include "bench/bench_memory.h"
#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "platform/gui/listctrl.h"
#include "platform/gui/qt_ui.h"
#include "scan/engine_choice.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"

namespace {

using bench::Clock;
using bench::Seconds;

// The engine's own listing work: walk, split, text of every value.
long long EngineRows(const std::string& path, int tablePage, double& seconds) {
  CFile file;
  if (!file.Open(CString(path), CFile::modeRead)) return -1;
  BYTE test = 0, version = 0;
  ReadHeaderBytes(file, test, version);
  const int generation = ChooseGeneration(0, test, version);
  MdbParent* engine = CreateEngine(generation);
  ReadDatabaseKey(file, engine);
  file.Close();
  if (!engine || !engine->OpenDatabaseFile(CString(path))) return -1;
  std::free(engine->ScanPages());
  engine->LoadTableDef(tablePage);
  const Clock::time_point start = Clock::now();
  long long rows = 0;
  std::size_t chars = 0;
  for (std::int64_t n = 1; engine->SeekDataPage(tablePage, n); ++n) {
    for (int i = 0; i < int(engine->m_nPageRows); ++i) {
      FieldSlot* row = engine->CrackRowAt(i);
      if (!row) continue;
      const int c = engine->LoadedColumnCount();
      for (int j = 0; j < c; ++j) chars += std::size_t(engine->FormatFieldValue(j, row, engine->m_nCurPage, 0).GetLength());
      for (int j = 0; j < c; ++j)
        if (row[j].m_pData) engine->FreeBuffer(row[j].m_pData);
      engine->FreeBuffer(row);
      ++rows;
    }
  }
  seconds = Seconds(start, Clock::now());
  delete engine;
  if (chars == 0) std::fprintf(stderr, "(no value text)\n");
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpusFile = "jet4/jackcess-compIndexTestV2000.mdb";
  long long wanted = 1000000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) corpusFile = argv[++i];
    else if (a == "--rows" && i + 1 < argc) wanted = std::atoll(argv[++i]);
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: grid_bench [--file CORPUS_FILE] [--rows N] [--keep]\n");
      return 2;
    }
  }
  PrepareWindowProcess(u"VelmoraGridBench");
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);

  // Rows of the table in the original file, to size the copy.
  CMainFrame* frame = ScanDriver::Start();
  ScanDriver d(frame);
  int tablePage = 0;
  std::string small = MakeRepeatedDataFile(corpusFile, "grid-bench-1.mdb", 0, &tablePage);
  ScanSettings settings;
  if (!d.Open(small, settings)) {
    std::fprintf(stderr, "cannot open %s (corpus at %s)\n", small.c_str(), CorpusDir().c_str());
    return 1;
  }
  long long perCopy = 0;
  for (const TableEntry& e : frame->m_vecTables)
    if (e.m_nId == tablePage) perCopy = 1;
  HTREEITEM item = nullptr;
  CString name;
  for (const TreeRow& t : d.ChildrenOf(u"Tables")) {
    auto* info = reinterpret_cast<TreeItemInfo*>(frame->m_pObjectTree->GetItemData(t.item));
    if (info && info->m_nId == tablePage) {
      item = t.item;
      name = t.text;
    }
  }
  if (!item || !perCopy) {
    std::fprintf(stderr, "the table at page %d is not listed\n", tablePage);
    return 1;
  }
  d.Click(item);
  perCopy = d.GridRowCount();
  const int copies = int(perCopy > 0 ? (wanted + perCopy - 1) / perCopy : 1);
  std::string big = MakeRepeatedDataFile(corpusFile, "grid-bench.mdb", copies, &tablePage);
  std::printf("file %s: table %s (page %d), %lld rows a copy, %d copies, %.1f MB\n", corpusFile.c_str(),
              name.ToUtf8().c_str(), tablePage, perCopy, copies,
              double(std::filesystem::file_size(big)) / 1048576.0);

  if (!d.Open(big, settings)) return 1;
  item = nullptr;
  for (const TreeRow& t : d.ChildrenOf(u"Tables"))
    if (t.text == name) item = t.item;
  if (!item) return 1;

  double engineSeconds = 0;
  const long long engineRows = EngineRows(big, tablePage, engineSeconds);
  std::printf("engine: %lld rows in %.2f s = %.0f rows/s\n", engineRows, engineSeconds, engineRows / engineSeconds);

  CListCtrl* grid = frame->RecordGrid();
  bench::Step listing("listing");
  d.Click(item, /*wait=*/true, 3600 * 1000);
  const long long gridRows = d.GridRowCount();
  const double gridSeconds = listing.End(gridRows);
  std::printf("grid:   %lld rows in %.2f s = %.0f rows/s\n", gridRows, gridSeconds, gridRows / gridSeconds);

  // What the store holds against the texts' own bytes (UTF-8).
  const ListRowStore::Usage usage = grid->GetStoreUsage();
  const int columns = grid->GetColumnCount();
  std::uint64_t textBytes = 0;
  for (long long r = 0; r < gridRows; ++r)
    for (int c = 0; c < columns; ++c) textBytes += grid->GetItemText(int(r), c).ToUtf8().size();
  const double perRow = gridRows > 0 ? 1.0 / double(gridRows) : 0.0;
  std::printf("store:  %.1f text bytes a row; the store %.1f bytes a row (%.1f over the texts: separators %.1f, index %.1f); "
              "%.0f MB taken from the system\n",
              double(textBytes) * perRow, double(usage.blobBytes + usage.indexBytes) * perRow,
              double(usage.blobBytes + usage.indexBytes - textBytes) * perRow,
              double(usage.blobBytes - textBytes) * perRow, double(usage.indexBytes) * perRow,
              double(usage.reservedBytes) / 1048576.0);

  bench::Step again("second listing");
  d.Click(item, /*wait=*/true, 3600 * 1000);
  again.End(d.GridRowCount());

  // The grid's side alone: the listed texts, row by row, into a control of
  // their own (texts of the first rows over and over, made outside the clock).
  {
    std::vector<std::vector<CString>> texts;
    for (int r = 0; r < 4096 && r < gridRows; ++r) {
      texts.emplace_back();
      for (int c = 0; c < columns; ++c) texts.back().push_back(grid->GetItemText(r, c));
    }
    CListCtrl store;
    store.Create(LVS_REPORT, RECT{0, 0, 400, 300}, nullptr, 1);
    for (int c = 0; c < columns; ++c) store.InsertColumn(c, grid->GetColumnHeading(c));
    ListRowBlob cells;
    const Clock::time_point start = Clock::now();
    for (long long r = 0; r < gridRows && !texts.empty(); ++r) {
      const std::vector<CString>& row = texts[std::size_t(r % static_cast<long long>(texts.size()))];
      cells.Clear();
      for (const CString& t : row) cells.AddCell(t.str());
      store.InsertItem(int(r), cells);
    }
    const double s = Seconds(start, Clock::now());
    std::printf("store alone: %lld rows in %.2f s = %.0f rows/s\n", gridRows, s, gridRows / s);
  }
  std::fflush(stdout);

  theApp.ExitInstance(0);
  if (!keep) std::filesystem::remove_all(TempDir());
  else std::printf("kept in %s\n", TempDir().c_str());
  return 0;
}
