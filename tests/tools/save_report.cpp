// save-report FILE DEST [--mode standard|advanced] [--version auto|97|2000]
//             [--deleted] [--system] [--csv|--tsv]
// Runs the real program offscreen: scans FILE as scan-report does, checks
// every item of the tree, runs Save with DEST as the destination chosen in
// its dialog (with --csv or --tsv the checked tables are exported instead,
// into the folder DEST, as Save does for a destination DEST.csv or DEST.tsv),
// and prints, tab-separated, one record a line (tabs, line feeds and
// backslashes in texts escaped as \t, \n and \\):
//   log <TAB> line        every log line the Save added, in order
//   box <TAB> text        every message box shown during the Save; the last
//                         is its result
//   result <TAB> text     the first line of the result
//   time <TAB> seconds    from the command to the end of the job
// Exit code 0 when Save reported success ("Recovered data has been saved.",
// or "Tables have been exported."); 1 when it did not, or the scan or the Save
// did not end; 2 on bad arguments.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"
#include "tests/automation/scan_driver.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: save-report FILE DEST [--mode standard|advanced] [--version auto|97|2000] [--deleted] "
               "[--system] [--csv|--tsv]\n");
  return 2;
}

bool EndsWithNoCase(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower((unsigned char)s[s.size() - end.size() + i]) != end[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, dest, format;
  ScanSettings settings;
  for (int i = 1; i < argc; ++i) {
    const SettingArg setting = ReadScanSetting(argc, argv, &i, &settings);
    if (setting == SettingArg::kBad) return Usage();
    if (setting == SettingArg::kTaken) continue;
    std::string a = argv[i];
    if ((a == "--csv" || a == "--tsv") && format.empty()) {
      format = a.substr(2);
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else if (!a.empty() && a[0] != '-' && dest.empty()) {
      dest = a;
    } else {
      return Usage();
    }
  }
  if (file.empty() || dest.empty()) return Usage();
  // The export goes into the folder named after the destination's file name.
  if (!format.empty() && !EndsWithNoCase(dest, "." + format)) dest += "." + format;

  PrepareWindowProcess(u"VelmoraSaveReport");
  QApplication app(argc, argv);
  InstallQtUi(/*keepPresenter=*/true);

  CMainFrame* frame = ScanDriver::Start();
  if (!frame) {
    std::fprintf(stderr, "save-report: the program did not start\n");
    return 1;
  }
  ScanDriver driver(frame);
  Boxes().Clear();
  if (!driver.Open(file, settings, 3600000)) {
    for (const CString& line : driver.Log()) std::printf("log\t%s\n", EscapeField(line).c_str());
    for (const ShownBox& box : Boxes().Boxes()) std::printf("box\t%s\n", EscapeField(box.text).c_str());
    std::fprintf(stderr, "save-report: the scan did not end\n");
    theApp.ExitInstance(0);
    std::filesystem::remove_all(TempDir());
    return 1;
  }

  // Everything checked.
  CObjectTreeCtrl* tree = frame->GetObjectTree();
  for (const TreeRow& row : driver.Tree()) tree->SetCheck(row.item, TRUE);

  const std::size_t logBefore = driver.Log().size();
  Boxes().Clear();
  const CString destination = CString::FromSystemPath(dest);  // the bytes of the name
  SetFileDialogPresenter([destination](const FileDialogRequest&) { return destination; });
  const auto start = std::chrono::steady_clock::now();
  frame->SendMessage(WM_COMMAND, ID_APP_SAVE, 0);  // as the ribbon's button does it
  const bool ended = driver.WaitIdle(3600000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  AnswerFileDialogs(u"");

  const std::vector<CString> log = driver.Log();
  for (std::size_t i = logBefore; i < log.size(); ++i) std::printf("log\t%s\n", EscapeField(log[i]).c_str());
  const std::vector<ShownBox> boxes = Boxes().Boxes();
  for (const ShownBox& box : boxes) std::printf("box\t%s\n", EscapeField(box.text).c_str());
  CString result = boxes.empty() ? CString() : boxes.back().text;
  const int nl = result.Find(u'\n');
  if (nl >= 0) result = result.Left(nl);
  std::printf("result\t%s\n", EscapeField(result).c_str());
  std::printf("time\t%.3f\n", seconds);
  std::fflush(stdout);

  if (!ended) {
    // The worker cannot be ended; leaving would wait for it.
    std::fprintf(stderr, "save-report: the Save did not end\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  const bool success = result == u"Recovered data has been saved." || result == u"Tables have been exported.";
  theApp.ExitInstance(0);
  std::filesystem::remove_all(TempDir());
  return success ? 0 : 1;
}
