// Drives the real program in-process (offscreen) for end-to-end tests: opens a
// file with given settings through the Open command and its settings dialog,
// waits for the scan, clicks tree items and reads back what the window shows
// (tree, grid, SQL box, caption, log). Message boxes are answered by the
// scripted presenter of the window tests (OK, and Yes to questions) and
// recorded there.
//
// UI thread only (the thread that made the QApplication). Every wait keeps the
// event loop running so that workers' calls to the UI thread go through.
#pragma once
#include <string>
#include <vector>

#include "app/main_frame.h"

struct ScanSettings {
  int mode = 1;        // 1 Standard, 2 Advanced
  int version = 0;     // 0 Auto Detect, 1 Access 97, 2 Access(2000-2010)
  bool deleted = false;
  bool system = false;
};

struct TreeRow {
  int depth = 0;
  bool checked = false;
  bool hasChildren = false;
  CString text;
  HTREEITEM item = nullptr;
  HTREEITEM parent = nullptr;
};

class ScanDriver {
public:
  // Starts the application once per process; null when it cannot start.
  static CMainFrame* Start();
  explicit ScanDriver(CMainFrame* frame) : m_frame(frame) {}

  // Open with these settings; true when a scan started and ended within the
  // time. An Open the dialog refuses (auto-detection failed, no file) is
  // cancelled and gives false.
  bool Open(const std::string& path, const ScanSettings& settings, int timeoutMs = 120000);
  // Open without waiting for the scan's end (Stop tests).
  bool StartOpen(const std::string& path, const ScanSettings& settings);
  // Waits until no job runs and the last worker has ended.
  bool WaitIdle(int timeoutMs = 120000);
  // A label click on the item; waits for a listing it starts.
  LRESULT Click(HTREEITEM item, bool wait = true, int timeoutMs = 120000);
  // The Stop command (its question answered Yes).
  void Stop();

  std::vector<TreeRow> Tree() const;
  // Items directly under the root with this text.
  std::vector<TreeRow> ChildrenOf(const CString& rootText) const;
  std::vector<CString> GridHeaders() const;
  int GridRowCount() const;
  std::vector<std::vector<CString>> GridRows() const;
  CString SqlText() const;
  CString Caption() const;
  std::vector<CString> Log() const;

  CMainFrame* Frame() const { return m_frame; }

private:
  CMainFrame* m_frame;
};

// Escapes a text for one tab-separated field: backslash, tab, CR and LF.
std::string EscapeField(const CString& text);

// Reads one of the settings dialog's options from a command line at argv[*i]:
// --mode standard|advanced, --version auto|97|2000, --deleted, --system (*i
// moves past a value it takes). kNone: argv[*i] is none of them; kBad: one of
// them without a value it takes.
enum class SettingArg { kTaken, kNone, kBad };
SettingArg ReadScanSetting(int argc, char** argv, int* i, ScanSettings* settings);
