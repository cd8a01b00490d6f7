// The file-settings dialog: where every scan begins. One object for the whole
// process (g_dlgFileSettings); its window and controls are made anew at every
// showing, so every showing starts from the defaults (Standard Mode, Auto
// Detect, "Show Deleted Records" on, "Show System Tables" off, empty path).
// Its OK checks the file, stores the choices in theApp, discards the previous
// engine and calls the engine factory; it ends the dialog only when an engine
// for the new file exists. Enter and Esc neither confirm nor cancel it.
// UI thread only.
#pragma once
#include "platform/gui/dialog.h"

class CMainFrame;

class CVelmoraFileSettingsDlg : public CDialog {
public:
  CVelmoraFileSettingsDlg();
  BOOL PreTranslateMessage(MSG* msg) override;

  CComboBox m_cbRecoveryMode;
  CComboBox m_cbFileVersion;
  CButton m_btnModeHelp;
  CButton m_chkShowSystemTables;
  CButton m_chkShowDeletedRecords;
  CEdit m_editFilePath;
  CButton m_btnVersionHelp;
  CButton m_btnSystemTablesHelp;
  CButton m_btnDeletedRecordsHelp;
  CButton m_btnBrowse, m_btnOK, m_btnCancel;

  // The frame the dialog works for (its parent frame); set by Open.
  CMainFrame* m_pFrame = nullptr;

  // Tests drive the dialog while it is shown.
  void OnOK() override;
  void OnBrowse();

protected:
  void BuildDialog(QDialog* dialog) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT id) override;
};

// The help texts of the four help buttons.
extern const char16_t* const kModeHelpText;
extern const char16_t* const kVersionHelpText;
extern const char16_t* const kSystemTablesHelpText;
extern const char16_t* const kDeletedRecordsHelpText;
// Why OK refuses a path that exists: a folder, a FIFO, socket or device, a file
// the user may not read.
extern const char16_t* const kFolderPathText;
extern const char16_t* const kNotRegularFileText;
extern const char16_t* const kNoReadPermissionText;
