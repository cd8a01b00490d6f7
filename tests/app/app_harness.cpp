/*
 * Implements the test harness that drives the real main window inside the test process. A scripted
 * message-box presenter records every box and answers it from a queue or from a default for its
 * button kind. StartApp installs that presenter, the ShellExecute recorder and the file-dialog
 * answer before it starts the application, and it does this only once per process. WaitUntil runs
 * both the Qt event loop and the platform message pump, so modal dialogs opened by the code under
 * test keep running while a test waits. The remaining helpers read the tree, grid and log
 * controls, and set up per-process folders and lock names.
 */
#include "tests/app/app_harness.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/file_settings_dlg.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/core/shell.h"
#include "platform/gui/dialog.h"

// When holding is off, or the call is not on the UI thread, this behaves like Show. Otherwise the
// box is recorded first, so Boxes() lists it while it is held, and events are pumped for up to
// 10000 ms until open() turns false. If open() is already false on entry, no box is recorded and 0
// is returned.
int ScriptedBoxes::ShowWhile(HWND owner, const CString& text, const CString& caption, UINT type,
                             const std::function<bool()>& open) {
  if (!open()) return 0;
  if (!m_holdOpen || !IsUiThread()) return Show(owner, text, caption, type);
  std::size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    index = m_boxes.size();
    // whileHeldOpen is true here only when another held box is still waiting, which means this box
    // is nested inside it.
    m_boxes.push_back(ShownBox{text, caption, type, true, m_heldOpen > 0});
  }
  // While this count is above zero, every box recorded by Show or by a nested ShowWhile is marked
  // whileHeldOpen.
  ++m_heldOpen;
  const bool closed = WaitUntil([&] { return !open(); }, 10000);
  --m_heldOpen;
  // On timeout the held record is removed, because Show below records the same box again and
  // answers it; otherwise the box would appear twice.
  if (!closed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.erase(m_boxes.begin() + std::ptrdiff_t(index));
  }
  if (!closed) return Show(owner, text, caption, type);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The stored index is used to flag the box after the wait, since other boxes may have been
  // appended behind it in the meantime.
  m_boxes[index].closedBySelf = true;
  return 0;
}

// Queued answers are taken first, in FIFO order, by whichever box on any thread comes next. Only
// when the queue is empty is the answer chosen by the box's button kind.
int ScriptedBoxes::Show(HWND, const CString& text, const CString& caption, UINT type) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.push_back(ShownBox{text, caption, type, IsUiThread(), m_heldOpen > 0});
  if (!m_answers.empty()) {
    int a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  // MB_TYPEMASK drops the icon and default-button bits, so for example MB_YESNO | MB_ICONQUESTION
  // falls into the MB_YESNO case.
  switch (type & MB_TYPEMASK) {
    case MB_YESNO: case MB_YESNOCANCEL: return m_defaultYesNo;
    case MB_OKCANCEL: return IDOK;
    default: return IDOK;
  }
}

void ScriptedBoxes::Answer(int button) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answers.push_back(button);
}

// Returns a copy taken under the lock, so callers can iterate over it while worker threads keep
// adding boxes.
std::vector<ShownBox> ScriptedBoxes::Boxes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes;
}

std::vector<CString> ScriptedBoxes::Texts() {
  std::vector<CString> out;
  for (const ShownBox& b : Boxes()) out.push_back(b.text);
  return out;
}

// Besides the records, this also resets the answer queue, the Yes/No default and holding;
// m_heldOpen is left as it is.
void ScriptedBoxes::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.clear();
  m_answers.clear();
  m_defaultYesNo = IDYES;
  m_holdOpen = false;
}

ScriptedBoxes& Boxes() {
  // The presenter is allocated once and never deleted, so the pointer handed to
  // SetMessageBoxPresenter stays valid for the rest of the process.
  static ScriptedBoxes* b = new ScriptedBoxes;
  return *b;
}

namespace {
std::mutex g_shellMutex;
// Filled by the ShellExecute hook, which can run on any thread, so every access goes through
// g_shellMutex.
std::vector<std::pair<CString, CString>> g_shellCalls;
}  // namespace

namespace {
bool g_fresh = false;
}

// A one-shot read: it returns true at most once, and only after the StartApp call that actually
// started the application.
bool TakeFreshStart() {
  bool f = g_fresh;
  g_fresh = false;
  return f;
}

void RecordShellCalls(bool on) {
  if (!on) {
    SetShellExecuteHook(nullptr);
    return;
  }
  SetShellExecuteHook([](const CString& verb, const CString& file) {
    std::lock_guard<std::mutex> lock(g_shellMutex);
    g_shellCalls.emplace_back(verb, file);
  });
}

// If InitInstance fails, nullptr is returned but started stays true, so later calls return
// GetMainFrame() without trying to start again.
CMainFrame* StartApp() {
  static bool started = false;
  if (started) g_fresh = false;  // only the call that started it sees a fresh window
  if (!started) {
    started = true;
    g_fresh = true;
    SetMessageBoxPresenter(&Boxes());
    RecordShellCalls(true);
    AnswerFileDialogs(u"");
    if (!theApp.InitInstance()) return nullptr;
    SetMessageBoxPresenter(&Boxes());  // InitInstance keeps it; make sure
  }
  return theApp.GetMainFrame();
}

// Each round handles Qt events for up to 10 ms, pumps platform messages and sleeps 1 ms. On
// timeout pred is checked one last time, so a condition that became true during the final round
// still counts. Tests pass a predicate that is always false just to let events run for a set time.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The timer polls every 5 ms. Because the dialog is modal, its timeouts are delivered by the event
// loop running inside the call that opened it, so fn must be registered before that call.
void WhenSettingsDialogOpen(std::function<void()> fn) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    if (!g_dlgFileSettings.IsModalOpen()) return;
    timer->stop();
    // deleteLater is used because the timer is being destroyed from inside its own timeout slot.
    timer->deleteLater();
    fn();
  });
  timer->start(5);
}

void AnswerFileDialogs(const CString& path) {
  // The path is captured by value, and every request gets the same answer whatever it asks for.
  SetFileDialogPresenter([path](const FileDialogRequest&) { return path; });
}

std::vector<std::pair<CString, CString>> TakeShellCalls() {
  std::lock_guard<std::mutex> lock(g_shellMutex);
  // A moved-from vector is valid but its contents are unspecified; the clear below leaves it
  // definitely empty for the next calls.
  auto out = std::move(g_shellCalls);
  g_shellCalls.clear();
  return out;
}

// The callback runs inside OnOpen's modal loop, which is why capturing accepted by reference is
// valid. If OK leaves the dialog open, because the path was refused or detection failed, Cancel is
// pressed so that OnOpen can return.
bool OpenFile(CMainFrame* frame, const std::string& path, const OpenSettings& settings) {
  bool accepted = false;
  WhenSettingsDialogOpen([&] {
    CVelmoraFileSettingsDlg& d = g_dlgFileSettings;
    d.m_editFilePath.SetWindowText(CString::FromSystemPath(path));  // the bytes of the name
    // A mode of 2 selects combo index 1, and any other value selects index 0.
    d.m_cbRecoveryMode.SetCurSel(settings.mode == 2 ? 1 : 0);
    d.m_cbFileVersion.SetCurSel(settings.versionChoice);
    d.m_chkShowDeletedRecords.SetCheck(settings.showDeleted ? BST_CHECKED : BST_UNCHECKED);
    d.m_chkShowSystemTables.SetCheck(settings.showSystem ? BST_CHECKED : BST_UNCHECKED);
    d.PressButton(IDOK);
    accepted = !d.IsModalOpen();
    if (!accepted) d.PressButton(IDCANCEL);
  });
  frame->OnOpen();
  // Waiting for the worker means that when this returns, the scan that OK started has ended.
  frame->WaitForWorker();
  return accepted;
}

void ClickTreeItem(CMainFrame* frame, HTREEITEM item) {
  frame->SendMessage(WM_TREEITEM_CLICK, TVHT_ONITEMLABEL, LPARAM(item));
  frame->WaitForWorker();
}

namespace {
void Walk(CObjectTreeCtrl* tree, HTREEITEM item, int depth, std::vector<TreeLine>& out) {
  // Bounded by the item count, so a broken sibling chain cannot loop forever.
  UINT guard = tree->GetCount() + 1;
  // The guard counts siblings on this level only, and each recursion level starts its own count
  // from the tree's total item count plus one.
  for (; item && guard > 0; item = tree->GetNextSiblingItem(item), --guard) {
    out.push_back(TreeLine{depth, tree->GetCheck(item) != FALSE, tree->GetItemText(item), item});
    Walk(tree, tree->GetChildItem(item), depth + 1, out);
  }
}
}  // namespace

std::vector<TreeLine> ReadTree(CMainFrame* frame) {
  std::vector<TreeLine> out;
  CObjectTreeCtrl* tree = frame->GetObjectTree();
  if (tree) Walk(tree, tree->GetRootItem(), 0, out);
  return out;
}

std::vector<CString> GridHeaders(CMainFrame* frame) {
  std::vector<CString> out;
  CListCtrl& grid = frame->GetContentPane()->m_wndRecordGrid;
  for (int c = 0; c < grid.GetColumnCount(); ++c) out.push_back(grid.GetColumnHeading(c));
  return out;
}

std::vector<std::vector<CString>> GridRows(CMainFrame* frame) {
  std::vector<std::vector<CString>> out;
  CListCtrl& grid = frame->GetContentPane()->m_wndRecordGrid;
  int columns = grid.GetColumnCount();
  for (int r = 0; r < grid.GetItemCount(); ++r) {
    std::vector<CString> row;
    for (int c = 0; c < columns; ++c) row.push_back(grid.GetItemText(r, c));
    out.push_back(row);
  }
  return out;
}

std::vector<CString> LogLines(CMainFrame* frame) {
  std::vector<CString> out;
  CListCtrl* log = frame->GetLogList();
  // A missing log list gives an empty result rather than a crash.
  for (int i = 0; log && i < log->GetItemCount(); ++i) out.push_back(log->GetItemText(i, 0));
  return out;
}

std::string CorpusDir() { return CORPUS_DIR; }

std::string TempDir() {
  // Created on first use under the system temp folder, with the process id in its name, so test
  // processes running side by side never share a folder.
  static std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("velmora-app-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

void PrepareWindowProcess(const char16_t* lockPrefix) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string config = TempDir() + "/config";
  // The config folder is deleted before XDG_CONFIG_HOME points at it, so every run starts with no
  // saved settings.
  std::filesystem::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::u16string name = lockPrefix;
  // The pid's digits are ASCII, so each char converts directly to the same char16_t.
  for (char c : std::to_string(::getpid())) name += char16_t(c);
  g_singleInstanceMutex.Recreate(name.c_str());
}
