// Modal dialogs and the system's file dialogs.
//
// CDialog: DoModal builds the dialog window (BuildDialog, where a dialog
// creates its controls), calls OnInitDialog and runs the dialog's modal loop on
// the UI thread until EndDialog. Buttons send WM_COMMAND(id) to the dialog:
// IDOK runs OnOK, IDCANCEL OnCancel, other ids OnCommand. Closing with the
// title bar runs OnCancel. Key presses pass PreTranslateMessage first (a
// WM_KEYDOWN whose wParam the handler sets to 0 is dropped), so a dialog can
// keep Enter and Esc from confirming or cancelling it.
//
// File dialogs: GetOpenFileNameW / GetSaveFileNameW fill an OPENFILENAMEW as
// the system's functions do. They go through one replaceable presenter, so
// tests can answer them; the default one shows a QFileDialog.
#pragma once
#include <functional>

#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"

class QDialog;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class CDialog : public CWidgetWnd {
public:
  explicit CDialog(UINT idd = 0, CWidgetWnd* parent = nullptr);
  ~CDialog() override;

  // REQUIRES: UI thread. Returns the code given to EndDialog (IDOK, IDCANCEL, ...).
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  // True while DoModal runs and EndDialog has not been called (tests look for
  // the open dialog).
  bool IsModalOpen() const { return m_open && !m_ended; }
  // Ends the dialog shown now through its own handlers, as a click would.
  void PressButton(UINT id);

  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
  UINT GetDlgId() const { return m_idd; }

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Creates the dialog's controls in its window (size and title too).
  virtual void BuildDialog(QDialog* dialog) {}
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual BOOL OnCommand(UINT id) { return FALSE; }
  bool OnWidgetEvent(QEvent* event) override;

  CWidgetWnd* m_pParentWnd;

private:
  friend class DialogWidget;
  friend class DialogKeyFilter;
  bool FilterKey(QEvent* event);
  UINT m_idd;
  bool m_open = false;
  bool m_ended = false;
};

// OPENFILENAMEW as far as the program uses it.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAMEW {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  LPCTSTR lpstrFilter = nullptr;  // pairs of description and pattern, each ended by 0, the list by a second 0
  LPTSTR lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  LPTSTR lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  LPCTSTR lpstrTitle = nullptr;
  DWORD Flags = 0;
  LPCTSTR lpstrDefExt = nullptr;
};

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);

// What a file dialog asks; the answer is a full path or "" for Cancel.
struct FileDialogRequest {
  bool save = false;
  CString title;
  QString qtFilter;  // "Description (*.a *.b);;..."
  CString defaultExtension;
  CString initialName;
  DWORD flags = 0;
  QWidget* owner = nullptr;
};
using FileDialogPresenter = std::function<CString(const FileDialogRequest&)>;
// nullptr restores the QFileDialog presenter.
void SetFileDialogPresenter(FileDialogPresenter presenter);

// Paths between the program and Qt's file functions and dialogs. Qt shows each
// byte of a name that is no UTF-8 as U+FFFD (its own dialog does not even list
// such a file; a native one lists it and answers with U+FFFD in it): ToQtPath
// gives Qt the path as Qt would show it, FromQtPath finds Qt's answer on the
// disk again (FindSystemPath), so the program holds the system's bytes.
QString ToQtPath(const CString& path);
CString FromQtPath(const QString& path);

// CFileDialog as the settings dialog uses it: filter in the "desc|pattern||" form.
class CFileDialog {
public:
  CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr, DWORD flags = 0,
              LPCTSTR filter = nullptr, CWidgetWnd* parent = nullptr);
  INT_PTR DoModal();
  CString GetPathName() const { return m_path; }

private:
  BOOL m_open;
  CString m_defExt, m_fileName, m_filter;
  DWORD m_flags;
  CWidgetWnd* m_parent;
  CString m_path;
};

// A button that looks like a link and opens prefix + URL with ShellExecute.
class CLinkButton : public CButton {
public:
  BOOL Create(LPCTSTR text, const RECT& rect, CWidgetWnd* parent, UINT id);
  void SetURLPrefix(LPCTSTR prefix) { m_prefix = prefix; }
  void SetURL(LPCTSTR url);
  CString GetTarget() const { return m_prefix + m_url; }
  void SizeToContent();
  void SetTooltip(LPCTSTR text) { SetToolTipText(text); }
  void EnableFocusRect(BOOL on);

private:
  CString m_prefix, m_url;
};
