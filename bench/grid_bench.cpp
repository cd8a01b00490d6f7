// Speed of the record listing: a large table listed into the record grid of
// the real window (offscreen), beside the engine's own speed on the same rows.
//
// Builds a file in a temporary folder from a corpus file by repeating the data
// pages of its largest table (so the table has about --rows rows), scans it in
// the Standard mode, clicks the table and times the listing until the worker
// has ended. Then times the engine alone doing the listing's engine work (the
// data-page walk, the split of every row and the text of every value).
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
#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "platform/gui/listctrl.h"
#include "platform/gui/qt_ui.h"
#include "scan/engine_choice.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"
#include "tests/scan/corpus_ref.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::setenv("XDG_CONFIG_HOME", (TempDir() + "/config").c_str(), 1);
  std::u16string lock = u"VelmoraGridBench";
  for (char c : std::to_string(::getpid())) lock += char16_t(c);
  g_singleInstanceMutex.Recreate(lock.c_str());
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);

  // Rows of the table in the original file, to size the copy.
  CMainFrame* frame = ScanDriver::Start();
  ScanDriver d(frame);
  int tablePage = 0;
  std::string small = MakeRepeatedDataFile(corpusFile, "grid-bench-1.mdb", 0, &tablePage);
  ScanSettings settings;
  if (!d.Open(small, settings)) return 1;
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
  const Clock::time_point start = Clock::now();
  d.Click(item, /*wait=*/true, 3600 * 1000);
  const double gridSeconds = Seconds(start, Clock::now());
  const long long gridRows = d.GridRowCount();
  std::printf("grid:   %lld rows in %.2f s = %.0f rows/s\n", gridRows, gridSeconds, gridRows / gridSeconds);

  double engineSeconds = 0;
  const long long engineRows = EngineRows(big, tablePage, engineSeconds);
  std::printf("engine: %lld rows in %.2f s = %.0f rows/s\n", engineRows, engineSeconds, engineRows / engineSeconds);
  std::fflush(stdout);

  theApp.ExitInstance(0);
  if (!keep) std::filesystem::remove_all(TempDir());
  else std::printf("kept in %s\n", TempDir().c_str());
  return 0;
}
