/*
 * Lays out and runs the file-settings dialog. BuildDialog creates the controls on a fixed-size
 * window. OnInitDialog fills the two combo boxes, gives the four help buttons their image and
 * tooltip, and sets the defaults. OnCommand routes the browse and help buttons, and OnBrowse fills
 * the path field from a file picker. OnOK checks what stands at the path, reopens the frame's
 * file, tears down the previous engine with its list and cached pages, and ends the dialog only
 * after DetectVersionAndCreateEngine succeeds; each refusal on the way leaves the dialog open
 * behind a message box.
 */
#include "app/file_settings_dlg.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>

#include "app/main_frame.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/core/file.h"
#include "platform/core/msgbox.h"
#include "platform/gui/qt_ui.h"

const char16_t* const kModeHelpText =
    u"Select Standard Mode to get data from MS Access file in case of minor corruption or Select Advanced mode if "
    u"standard mode is not showing corrupt data.";
const char16_t* const kVersionHelpText =
    u"Select \"Auto-Detect\" option if you do not know the version of selected MS Access file,select \"Access 97\" "
    u"to treat selected MS Access file as Access 97(JET3) database or select \"Access(2000-2010) to treat selected "
    u"MS Access file as Access(2000-2010)(JET4) database. ";
const char16_t* const kSystemTablesHelpText =
    u"Select this option to show system tables data during recovery process.";
const char16_t* const kDeletedRecordsHelpText =
    u"Select this option to show Deleted records during recovery process.";

const char16_t* const kFolderPathText =
    u"Selected path is a folder. Please select MS Access file to continue the recovery process.";
const char16_t* const kNotRegularFileText =
    u"Selected path is not a regular file. Please select MS Access file to continue the recovery process.";
const char16_t* const kNoReadPermissionText =
    u"You do not have permission to read the selected file. Please check the file permissions to continue the "
    u"recovery process.";

namespace {
// This is an information box with a single OK button, used for every refusal in OnOK.
constexpr UINT MB_INFO = MB_OK | MB_ICONINFORMATION;
// Shorthand for DialogUnitsToPixels; every geometry in BuildDialog goes through it.
RECT Du(int x, int y, int cx, int cy) { return DialogUnitsToPixels(x, y, cx, cy); }
}  // namespace

CVelmoraFileSettingsDlg::CVelmoraFileSettingsDlg() : CDialog(IDD_FILE_SETTINGS, nullptr) {}

void CVelmoraFileSettingsDlg::BuildDialog(QDialog* d) {
  RECT size = Du(0, 0, 395, 146);
  d->setFixedSize(size.right, size.bottom);
  d->setWindowTitle("Select File Path");
  auto* group = new QGroupBox("File settings", d);
  RECT g = Du(7, 9, 380, 112);
  // setGeometry wants a width and height, so they are taken from the converted corners.
  group->setGeometry(g.left, g.top, g.right - g.left, g.bottom - g.top);
  // Each label is shifted up 2 px and grown by 20 px in width and 6 px in height beyond its
  // converted box. For example, a box converted to 100 x 13 px gives a 120 x 19 px label.
  auto label = [d](const char* text, RECT r) {
    auto* l = new QLabel(text, d);
    l->setGeometry(r.left, r.top - 2, r.right - r.left + 20, r.bottom - r.top + 6);
  };
  label("Select file for recovery:", Du(15, 24, 76, 8));
  m_editFilePath.Create(Du(97, 21, 257, 15), this, IDC_EDIT_FILE_PATH);
  m_btnBrowse.Create(u"...", BS_PUSHBUTTON, Du(359, 20, 20, 16), this, IDC_BTN_BROWSE);
  label("Select Recovery Mode:", Du(15, 45, 75, 8));
  m_cbRecoveryMode.Create(Du(97, 43, 109, 32), this, IDC_CB_RECOVERY_MODE);
  m_btnModeHelp.Create(u"", BS_PUSHBUTTON, Du(212, 42, 16, 16), this, IDC_BTN_MODE_HELP);
  label("Select file version:", Du(15, 66, 60, 8));
  m_cbFileVersion.Create(Du(97, 63, 109, 12), this, IDC_CB_FILE_VERSION);
  m_btnVersionHelp.Create(u"", BS_PUSHBUTTON, Du(212, 62, 16, 16), this, IDC_BTN_VERSION_HELP);
  m_chkShowSystemTables.Create(u"Show System Tables", BS_AUTOCHECKBOX, Du(97, 84, 81, 10), this,
                               IDC_CHK_SYSTEM_TABLES);
  m_btnSystemTablesHelp.Create(u"", BS_PUSHBUTTON, Du(212, 82, 16, 16), this, IDC_BTN_SYSTEM_TABLES_HELP);
  m_chkShowDeletedRecords.Create(u"Show Deleted Records", BS_AUTOCHECKBOX, Du(97, 104, 88, 10), this,
                                 IDC_CHK_DELETED_RECORDS);
  m_btnDeletedRecordsHelp.Create(u"", BS_PUSHBUTTON, Du(212, 102, 16, 16), this, IDC_BTN_DELETED_RECORDS_HELP);
  m_btnOK.Create(u"OK", BS_DEFPUSHBUTTON, Du(139, 127, 50, 16), this, IDOK);
  m_btnCancel.Create(u"Cancel", BS_PUSHBUTTON, Du(194, 127, 50, 16), this, IDCANCEL);
  // The widgets stack in creation order; the group box stays behind.
  group->lower();
}

BOOL CVelmoraFileSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The item order matters: OnOK stores recovery mode 1 for index 0 and mode 2 for any other
  // index.
  m_cbRecoveryMode.InsertString(0, u"Standard Mode");
  m_cbRecoveryMode.InsertString(1, u"Advanced Mode");
  m_cbRecoveryMode.SetCurSel(0);
  // The index goes unchanged to DetectVersionAndCreateEngine. There, 1 forces Mdb3_Info, 2 forces
  // Mdb_Info, and 0 lets the file header decide.
  m_cbFileVersion.InsertString(0, u"Auto Detect");
  m_cbFileVersion.InsertString(1, u"Access 97");
  m_cbFileVersion.InsertString(2, u"Access(2000-2010)");
  m_cbFileVersion.SetCurSel(0);
  struct Help {
    CButton* button;
    const char16_t* text;
  } helps[] = {{&m_btnModeHelp, kModeHelpText},
               {&m_btnVersionHelp, kVersionHelpText},
               {&m_btnSystemTablesHelp, kSystemTablesHelpText},
               {&m_btnDeletedRecordsHelp, kDeletedRecordsHelpText}};
  // Every help button gets the same image and its own tooltip, which is where its help text
  // appears.
  for (const Help& h : helps) {
    h.button->SetImage(RES_HELP_BUTTON);
    h.button->SetToolTipText(h.text);
  }
  // Deleted records are shown by default, while the system-tables box stays unchecked.
  m_chkShowDeletedRecords.SetCheck(BST_CHECKED);
  m_editFilePath.SetWindowText(u"");
  return TRUE;
}

BOOL CVelmoraFileSettingsDlg::PreTranslateMessage(MSG* msg) {
  // Neither Enter nor Esc closes or confirms the dialog.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) msg->wParam = 0;
  return FALSE;
}

BOOL CVelmoraFileSettingsDlg::OnCommand(UINT id) {
  switch (id) {
    case IDC_BTN_BROWSE: OnBrowse(); return TRUE;
    // A click on a help button sets its text again; the help is read by hovering.
    case IDC_BTN_MODE_HELP: m_btnModeHelp.SetToolTipText(kModeHelpText); return TRUE;
    case IDC_BTN_VERSION_HELP: m_btnVersionHelp.SetToolTipText(kVersionHelpText); return TRUE;
    case IDC_BTN_SYSTEM_TABLES_HELP: m_btnSystemTablesHelp.SetToolTipText(kSystemTablesHelpText); return TRUE;
    case IDC_BTN_DELETED_RECORDS_HELP: m_btnDeletedRecordsHelp.SetToolTipText(kDeletedRecordsHelpText); return TRUE;
    default: return FALSE;
  }
}

// The wait cursor lasts until the function returns. OFN_FILEMUSTEXIST keeps the picker from
// returning a name that does not exist. The path field changes only when the picker ends with
// IDOK.
void CVelmoraFileSettingsDlg::OnBrowse() {
  CWaitCursor wait;
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                  u"Ms Access Files (*.mdb;*.accdb)|*.mdb;*.accdb||", this);
  if (dlg.DoModal() == IDOK) m_editFilePath.SetWindowText(dlg.GetPathName());
}

void CVelmoraFileSettingsDlg::OnOK() {
  // A name pasted as another program shows it (U+FFFD for each byte that is no
  // UTF-8) is found on the disk again: the file is then held by its own bytes.
  CString path = FindSystemPath(m_editFilePath.GetWindowText());
  // What stands at the path is tested before anything opens it: opening a FIFO
  // would wait for a writer, and a folder, a device or a file the user may not
  // read each get their own answer.
  const char16_t* refusal = nullptr;
  // Every FileToRead value except readable sets its own message, and readable leaves refusal null.
  switch (CheckFileToRead(path)) {
    case FileToRead::readable: break;
    case FileToRead::missing: refusal = u"Please select valid file path to continue the recovery process."; break;
    case FileToRead::folder: refusal = kFolderPathText; break;
    case FileToRead::notRegular: refusal = kNotRegularFileText; break;
    case FileToRead::noPermission: refusal = kNoReadPermissionText; break;
  }
  if (refusal) {
    MessageBox(refusal, PRODUCT_TITLE, MB_INFO);
    return;
  }
  // OnOpen sets m_pFrame before DoModal, and the application's main frame is the fallback. With
  // neither, OK does nothing and the dialog stays open.
  CMainFrame* frame = m_pFrame ? m_pFrame : theApp.GetMainFrame();
  if (!frame) return;
  // Nothing below may meet a worker that still ends after Stop.
  if (!frame->WaitForWorker()) return;
  // The path and the mode are stored before the file opens, so a later failure below still leaves
  // them in theApp.
  theApp.m_strFilePath = path;
  // Index 0 (Standard) stores 1; Advanced stores 2.
  theApp.m_nRecoveryMode = m_cbRecoveryMode.GetCurSel() == 0 ? 1 : 2;
  int versionChoice = m_cbFileVersion.GetCurSel();

  // Any handle still open from the previous file is released before the new path opens.
  if (frame->m_file.IsOpen()) frame->m_file.Abort();
  if (!frame->m_file.Open(path, CFile::modeRead)) {
    MessageBox(u"File is in used by other process.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  // The previous engine's own file handle, the record list and the cached table-definition pages
  // are released while the engine still exists, because the column count comes from its header.
  if (MdbParent* engine = frame->m_pEngine) {
    if (engine->m_dbFile.IsOpen()) engine->m_dbFile.Abort();
    int columns = -1;
    // m_nFileVersion 3 or 4 picks the header that gives the column count, and any other value
    // leaves -1 so the list is not cleared. For example, a header with 5 columns clears 6.
    if (frame->m_nFileVersion == 3) columns = engine->m_jet3Header.ColumnCount();
    else if (frame->m_nFileVersion == 4) columns = engine->m_jet4Header.ColumnCount();
    if (columns >= 0) frame->ClearRecordList(columns + 1);
    engine->FreeBuffer(frame->m_pTdefPages);
    // The pointer is nulled so that the destructor and CloseApplication, which free it when it is
    // non-null, skip it.
    frame->m_pTdefPages = nullptr;
  }
  // The table-id map belongs to the discarded engine and is cleared with it.
  frame->DeleteEngine();
  frame->m_mapTableIds.clear();
  // The factory reads the header through frame->m_file, so the file must be open here. On failure
  // it has already shown its message, and the dialog stays open with no engine.
  if (!frame->DetectVersionAndCreateEngine(path, versionChoice)) return;
  // Only the header was read through this handle; it is released once an engine exists.
  frame->m_file.Abort();
  // The two check boxes are stored only after an engine exists, unlike the path and the mode.
  theApp.m_bShowDeletedRecords = m_chkShowDeletedRecords.GetCheck() == BST_CHECKED ? 1 : 0;
  theApp.m_bShowSystemTables = m_chkShowSystemTables.GetCheck() == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
}
