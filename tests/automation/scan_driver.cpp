/*
 * Implements the in-process test driver for the main window. StartOpen first waits for idleness,
 * then arms a handler for the settings dialog that fills the controls from the ScanSettings and
 * presses OK, and only then sends the Open command to the frame. Open adds a second wait for the
 * scan to end. WaitIdle polls until neither a scan nor the frame's worker is running, then
 * processes pending events. The read-back methods copy what the frame's controls show and give
 * empty results when a control is absent.
 */
#include "tests/automation/scan_driver.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "app/file_settings_dlg.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/gui/listctrl.h"
#include "tests/app/app_harness.h"

CMainFrame* ScanDriver::Start() { return StartApp(); }

bool ScanDriver::StartOpen(const std::string& path, const ScanSettings& settings) {
  if (!WaitIdle()) return false;
  bool accepted = false;
  WhenSettingsDialogOpen([&] {
    CVelmoraFileSettingsDlg& dlg = g_dlgFileSettings;
    // Mode 2 selects entry 1; any other mode, including the default 1, selects entry 0.
    dlg.m_cbRecoveryMode.SetCurSel(settings.mode == 2 ? 1 : 0);
    // The version is used directly as the combo index (0 auto, 1, 2).
    dlg.m_cbFileVersion.SetCurSel(settings.version);
    dlg.m_chkShowDeletedRecords.SetCheck(settings.deleted ? BST_CHECKED : BST_UNCHECKED);
    dlg.m_chkShowSystemTables.SetCheck(settings.system ? BST_CHECKED : BST_UNCHECKED);
    dlg.m_editFilePath.SetWindowText(CString::FromSystemPath(path));  // the bytes of the name
    // A refused OK always says why in a box; an accepted one ends the dialog.
    const std::size_t boxes = Boxes().Boxes().size();
    dlg.OnOK();
    if (Boxes().Boxes().size() != boxes) dlg.EndDialog(IDCANCEL);
    else accepted = true;
  });
  // As the ribbon's button does it.
  m_frame->SendMessage(WM_COMMAND, ID_APP_OPEN, 0);
  // This is true only if the dialog handler ran and its OK raised no box; it says nothing about
  // whether the scan has ended.
  return accepted;
}

bool ScanDriver::Open(const std::string& path, const ScanSettings& settings, int timeoutMs) {
  if (!StartOpen(path, settings)) return false;
  return WaitIdle(timeoutMs);
}

bool ScanDriver::WaitIdle(int timeoutMs) {
  // Both conditions are needed: the scan flag and the frame's worker are checked separately.
  const bool idle = WaitUntil([this] { return !theApp.IsScanRunning() && !m_frame->IsWorkerAlive(); }, timeoutMs);
  // Pending events are processed once more after the wait, whether or not it timed out; the result
  // is still the wait's outcome.
  QCoreApplication::processEvents();
  PumpMessages();
  return idle;
}

LRESULT ScanDriver::Click(HTREEITEM item, bool wait, int timeoutMs) {
  // The click is sent as a hit on the item's label, with the item handle carried in lParam.
  LRESULT r = m_frame->SendMessage(WM_TREEITEM_CLICK, TVHT_ONITEMLABEL, reinterpret_cast<LPARAM>(item));
  if (wait) WaitIdle(timeoutMs);
  return r;
}

void ScanDriver::Stop() {
  // The Yes answer is queued before OnStop, so the Stop command's question is answered Yes.
  Boxes().Answer(IDYES);
  m_frame->OnStop();
}

std::vector<TreeRow> ScanDriver::Tree() const {
  std::vector<TreeRow> out;
  CObjectTreeCtrl* tree = m_frame->m_pObjectTree;
  if (!tree) return out;
  struct Walk {
    CObjectTreeCtrl* tree;
    std::vector<TreeRow>& out;
    void Run(HTREEITEM first, HTREEITEM parent, int depth) {
      // The walk is depth-first: each item is followed directly by its whole subtree, so rows come
      // out in display order with depth counting from 0 at the roots.
      for (HTREEITEM h = first; h; h = tree->GetNextSiblingItem(h)) {
        TreeRow line;
        line.depth = depth;
        line.checked = tree->GetCheck(h) != 0;
        line.hasChildren = tree->GetChildItem(h) != nullptr;
        line.text = tree->GetItemText(h);
        line.item = h;
        line.parent = parent;
        out.push_back(line);
        Run(tree->GetChildItem(h), h, depth + 1);
      }
    }
  } walk{tree, out};
  walk.Run(tree->GetRootItem(), nullptr, 0);
  return out;
}

std::vector<TreeRow> ScanDriver::ChildrenOf(const CString& rootText) const {
  std::vector<TreeRow> all = Tree(), out;
  HTREEITEM root = nullptr;
  for (const TreeRow& l : all)
    if (l.depth == 0 && l.text == rootText) root = l.item;
  if (!root) return out;
  for (const TreeRow& l : all)
    if (l.parent == root) out.push_back(l);
  return out;
}

std::vector<CString> ScanDriver::GridHeaders() const {
  std::vector<CString> out;
  CListCtrl* grid = m_frame->RecordGrid();
  if (!grid) return out;
  for (int i = 0; i < grid->GetColumnCount(); ++i) out.push_back(grid->GetColumnHeading(i));
  return out;
}

int ScanDriver::GridRowCount() const {
  CListCtrl* grid = m_frame->RecordGrid();
  return grid ? grid->GetItemCount() : 0;
}

std::vector<std::vector<CString>> ScanDriver::GridRows() const {
  std::vector<std::vector<CString>> out;
  CListCtrl* grid = m_frame->RecordGrid();
  if (!grid) return out;
  const int columns = grid->GetColumnCount();
  for (int r = 0; r < grid->GetItemCount(); ++r) {
    std::vector<CString> row;
    for (int c = 0; c < columns; ++c) row.push_back(grid->GetItemText(r, c));
    out.push_back(row);
  }
  return out;
}

CString ScanDriver::SqlText() const {
  CRichEditCtrl* box = m_frame->SqlBox();
  return box ? box->GetWindowText() : CString();
}

CString ScanDriver::Caption() const { return m_frame->m_wndCaptionBar.GetText(); }

std::vector<CString> ScanDriver::Log() const {
  std::vector<CString> out;
  CListCtrl* log = m_frame->GetLogList();
  if (!log) return out;
  for (int i = 0; i < log->GetItemCount(); ++i) out.push_back(log->GetItemText(i, 0));
  return out;
}

// Backslash is escaped as well, so the output can be decoded again; e.g. a tab followed by a
// backslash becomes \t\\.
std::string EscapeField(const CString& text) {
  std::string s = text.ToUtf8(), out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

SettingArg ReadScanSetting(int argc, char** argv, int* i, ScanSettings* settings) {
  const std::string a = argv[*i];
  if (a == "--mode" || a == "--version") {
    // A value option at the end of argv gives kBad and leaves *i unchanged.
    if (*i + 1 >= argc) return SettingArg::kBad;
    const std::string v = argv[++*i];
    // For example "--mode advanced" sets mode 2 and moves *i onto the value; an unknown value
    // gives kBad after *i has already moved.
    if (a == "--mode" && v == "standard") settings->mode = 1;
    else if (a == "--mode" && v == "advanced") settings->mode = 2;
    else if (a == "--version" && v == "auto") settings->version = 0;
    else if (a == "--version" && v == "97") settings->version = 1;
    else if (a == "--version" && v == "2000") settings->version = 2;
    else return SettingArg::kBad;
  } else if (a == "--deleted") {
    settings->deleted = true;
  } else if (a == "--system") {
    settings->system = true;
  } else {
    return SettingArg::kNone;
  }
  return SettingArg::kTaken;
}
