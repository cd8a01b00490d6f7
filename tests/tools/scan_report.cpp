// scan-report FILE [--mode standard|advanced] [--version auto|97|2000]
//             [--deleted] [--system] [--rows]
// Runs the real program offscreen on FILE and prints what its window shows,
// tab-separated, one record a line (tabs, line feeds and backslashes in texts
// escaped as \t, \n and \\):
//   log <TAB> line                         every log line, in order
//   tree <TAB> depth <TAB> check <TAB> text  every tree item, depth first
//   table <TAB> name <TAB> rows            every table item after its click
//   row <TAB> cell <TAB> cell ...          with --rows, its grid rows
//   query <TAB> name <TAB> sql             every saved-query item after its click
//   box <TAB> text                         message boxes shown (after the log)
// Exit code 0; 2 on bad arguments; 1 when the scan did not start or end.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/velmora_app.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: scan-report FILE [--mode standard|advanced] [--version auto|97|2000] [--deleted] [--system] "
               "[--rows]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  ScanSettings settings;
  bool rows = false;
  for (int i = 1; i < argc; ++i) {
    const SettingArg setting = ReadScanSetting(argc, argv, &i, &settings);
    if (setting == SettingArg::kBad) return Usage();
    if (setting == SettingArg::kTaken) continue;
    std::string a = argv[i];
    if (a == "--rows") {
      rows = true;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  PrepareWindowProcess(u"VelmoraScanReport");
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);

  int rc = 0;
  CMainFrame* frame = ScanDriver::Start();
  if (!frame) {
    std::fprintf(stderr, "scan-report: the program did not start\n");
    return 1;
  }
  ScanDriver driver(frame);
  Boxes().Clear();
  if (!driver.Open(file, settings)) rc = 1;
  for (const CString& line : driver.Log()) std::printf("log\t%s\n", EscapeField(line).c_str());
  for (const ShownBox& box : Boxes().Boxes()) std::printf("box\t%s\n", EscapeField(box.text).c_str());
  const std::vector<TreeRow> tree = driver.Tree();
  for (const TreeRow& l : tree)
    std::printf("tree\t%d\t%d\t%s\n", l.depth, l.checked ? 1 : 0, EscapeField(l.text).c_str());
  if (rc == 0) {
    for (const TreeRow& t : driver.ChildrenOf(u"Tables")) {
      driver.Click(t.item);
      std::printf("table\t%s\t%d\n", EscapeField(t.text).c_str(), driver.GridRowCount());
      if (rows) {
        for (const auto& r : driver.GridRows()) {
          std::string line = "row";
          for (const CString& cell : r) line += "\t" + EscapeField(cell);
          std::printf("%s\n", line.c_str());
        }
      }
    }
    for (const TreeRow& q : driver.ChildrenOf(u"QUERIES")) {
      driver.Click(q.item);
      std::printf("query\t%s\t%s\n", EscapeField(q.text).c_str(), EscapeField(driver.SqlText()).c_str());
    }
  }
  std::fflush(stdout);
  theApp.ExitInstance(0);
  std::filesystem::remove_all(TempDir());
  return rc;
}
