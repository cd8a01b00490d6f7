// Message boxes. Every box of the program goes through one presenter, so the
// GUI can show real dialogs and tests can answer them and record their texts.
// The default presenter (no GUI) writes the text to stderr and answers with the
// box's default button.
#pragma once
#include <functional>

#include "platform/core/window.h"

// Buttons and icons (the low bits choose the buttons).
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class MessageBoxPresenter {
public:
  virtual ~MessageBoxPresenter() = default;
  // Shows the box modally and returns the button chosen. May be called from any
  // thread; a GUI presenter brings the box to the UI thread itself.
  virtual int Show(HWND owner, const CString& text, const CString& caption, UINT type) = 0;
  // The same for a box that is asked only while `open` answers true: the
  // box closes by itself once it answers false (asked on the UI thread while
  // the box is up), and the result is then 0. This one asks once, before
  // showing the box.
  virtual int ShowWhile(HWND owner, const CString& text, const CString& caption, UINT type,
                        const std::function<bool()>& open) {
    return open() ? Show(owner, text, caption, type) : 0;
  }
};

// Installs a presenter (not owned); nullptr restores the default one.
void SetMessageBoxPresenter(MessageBoxPresenter* presenter);
MessageBoxPresenter* GetMessageBoxPresenter();

// The caption used when none is given: the product title.
void SetDefaultMessageBoxCaption(const CString& caption);
CString GetDefaultMessageBoxCaption();

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
// A box that closes by itself (result 0) once `open` answers false, such as a
// question about a job that has ended meanwhile.
int MessageBoxWhile(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, const std::function<bool()>& open);
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);
