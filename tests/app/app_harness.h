// Test support for driving the real main window in-process (offscreen): the
// application started once per process, message boxes answered from a script
// and recorded, file dialogs answered with given paths, ShellExecute recorded,
// and waiting helpers that keep the Qt event loop running.
#pragma once
#include <QApplication>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "platform/core/msgbox.h"

struct ShownBox {
  CString text, caption;
  UINT type = 0;
  bool fromUiThread = true;
  bool whileHeldOpen = false;  // came while a held box (below) was still open
  bool closedBySelf = false;   // a held box whose condition ended
};

// Answers boxes from a queue (else a default per kind) and records them. Any thread.
class ScriptedBoxes : public MessageBoxPresenter {
public:
  int Show(HWND owner, const CString& text, const CString& caption, UINT type) override;
  // With HoldOpen(true), a box asked while a condition holds (MessageBoxWhile)
  // stays open, the event loop running, until the condition ends (result 0)
  // or 10 seconds pass (then it is answered as Show answers).
  int ShowWhile(HWND owner, const CString& text, const CString& caption, UINT type,
                const std::function<bool()>& open) override;
  void HoldOpen(bool on) { m_holdOpen = on; }
  void Answer(int button);  // queues the answer of the next box
  void SetDefaultYesNo(int button) { m_defaultYesNo = button; }
  std::vector<ShownBox> Boxes();
  std::vector<CString> Texts();
  void Clear();

private:
  std::mutex m_mutex;
  std::deque<int> m_answers;
  std::vector<ShownBox> m_boxes;
  int m_defaultYesNo = IDYES;
  std::atomic<bool> m_holdOpen{false};
  std::atomic<int> m_heldOpen{0};
};

ScriptedBoxes& Boxes();

// Starts the application once (InitInstance) with the scripted presenter,
// returns the frame.
CMainFrame* StartApp();
// True once after StartApp really started the application (the window is in
// its start state); later calls answer false.
bool TakeFreshStart();

// Runs the event loop until pred is true or the time is over; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Runs fn as soon as the settings dialog is open (from the event loop).
void WhenSettingsDialogOpen(std::function<void()> fn);
// File dialogs answer with this path ("" = Cancel) and record their requests.
void AnswerFileDialogs(const CString& path);
// ShellExecute calls recorded since the last call (verb, file).
std::vector<std::pair<CString, CString>> TakeShellCalls();
// Off: ShellExecute starts real programs (xdg-open on the PATH) until it is
// switched on again. On after StartApp.
void RecordShellCalls(bool on);

// ---- driving a scan, for end-to-end tests ----

struct OpenSettings {
  int mode = 1;           // 1 Standard, 2 Advanced
  int versionChoice = 0;  // 0 Auto Detect, 1 Access 97, 2 Access(2000-2010)
  bool showDeleted = true;
  bool showSystem = false;
};
// Runs Open with the settings dialog filled in and confirmed, then waits for
// the scan worker to end (message boxes are answered by Boxes()). Returns
// false when the dialog did not accept the file (it is cancelled then).
bool OpenFile(CMainFrame* frame, const std::string& path, const OpenSettings& settings = {});
// A left click on an item's label, as the tree sends it; waits for a listing.
void ClickTreeItem(CMainFrame* frame, HTREEITEM item);

struct TreeLine {
  int depth = 0;
  bool checked = false;
  CString text;
  HTREEITEM item = nullptr;
};
// Every item, depth first, in the tree's order.
std::vector<TreeLine> ReadTree(CMainFrame* frame);
// The record grid: headers, then rows of cells.
std::vector<CString> GridHeaders(CMainFrame* frame);
std::vector<std::vector<CString>> GridRows(CMainFrame* frame);
std::vector<CString> LogLines(CMainFrame* frame);

std::string CorpusDir();
// A temporary folder for this test process.
std::string TempDir();
// Readies this process for the real window before its QApplication exists:
// offscreen unless the caller chose a platform, an emptied settings folder of
// its own under TempDir() and a single-instance lock named lockPrefix + pid,
// so that processes run side by side without meeting each other.
void PrepareWindowProcess(const char16_t* lockPrefix);
