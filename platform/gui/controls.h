// Simple controls of the window system on Qt widgets: static text, buttons and
// check boxes, edit field, combo box, progress bar, rich edit (read-only text
// box), and fonts.
//
// Each control is created on the UI thread with Create(...) under a parent
// window (the widget becomes the parent's child) and may then be called from
// any thread (see CWidgetWnd). Setters that return nothing are queued from
// workers; getters wait for the UI thread. The progress bar keeps a shadow of
// its range and position so that its frequent calls never wait.
#pragma once
#include <QFont>
#include <atomic>
#include <mutex>

#include "platform/gui/wnd.h"

class QLabel;
class QAbstractButton;
class QLineEdit;
class QComboBox;
class QProgressBar;
class QPlainTextEdit;

constexpr int FW_NORMAL = 400;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE FF_SWISS = 0x20;

// A font: face, height in pixels, weight.
class CFont {
public:
  // The framework's 14-argument form; the arguments without meaning here are
  // accepted and ignored. A negative or positive height is taken as pixels.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR faceName);
  // The stock DEFAULT_GUI_FONT.
  BOOL CreateStockDefaultGuiFont();
  const QFont& GetQFont() const { return m_font; }
  bool IsCreated() const { return m_created; }

private:
  QFont m_font;
  bool m_created = false;
};

class CStatic : public CWidgetWnd {
public:
  // REQUIRES: UI thread.
  BOOL Create(LPCTSTR text, const RECT& rect, CWidgetWnd* parent, UINT id = 0);
  void SetWindowText(LPCTSTR text) override;
  CString GetWindowText() const override;
  void SetFont(const CFont* font);
  QLabel* Label() const;
};

// Push button, check box (BS_AUTOCHECKBOX) or default push button.
constexpr UINT BS_PUSHBUTTON = 0x0;
constexpr UINT BS_DEFPUSHBUTTON = 0x1;
constexpr UINT BS_AUTOCHECKBOX = 0x3;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

class CButton : public CWidgetWnd {
public:
  // REQUIRES: UI thread. The click sends WM_COMMAND(id) to the parent's handle.
  BOOL Create(LPCTSTR text, UINT style, const RECT& rect, CWidgetWnd* parent, UINT id);
  void SetWindowText(LPCTSTR text) override;
  CString GetWindowText() const override;
  int GetCheck() const;
  void SetCheck(int check);
  void SetToolTipText(LPCTSTR text);
  CString GetToolTipText() const;
  // Shows a picture on the button (a Qt resource path such as ":/res/help16.png").
  void SetImage(const char* resourcePath);
  void Click();  // as a user's click (tests)
  UINT GetDlgCtrlID() const { return m_id; }
  QAbstractButton* Button() const;

private:
  UINT m_id = 0;
};

class CEdit : public CWidgetWnd {
public:
  BOOL Create(const RECT& rect, CWidgetWnd* parent, UINT id);
  void SetWindowText(LPCTSTR text) override;
  CString GetWindowText() const override;
  QLineEdit* Edit() const;
};

constexpr int CB_ERR = -1;

class CComboBox : public CWidgetWnd {
public:
  BOOL Create(const RECT& rect, CWidgetWnd* parent, UINT id);
  int AddString(LPCTSTR text);
  // Inserts at index (-1 appends); the list keeps the given order.
  int InsertString(int index, LPCTSTR text);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  CString GetLBText(int index) const;
  void ResetContent();
  QComboBox* Combo() const;
};

class CProgressCtrl : public CWidgetWnd {
public:
  BOOL Create(UINT style, const RECT& rect, CWidgetWnd* parent, UINT id);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  // Returns the previous position.
  int SetPos(int pos);
  int GetPos() const { return m_pos.load(); }
  QProgressBar* Bar() const;

private:
  std::atomic<int> m_lower{0}, m_upper{100}, m_pos{0};
};

// Read-only multi-line text box (the rich edit 2.0 control as the program uses it).
class CRichEditCtrl : public CWidgetWnd {
public:
  BOOL Create(UINT style, const RECT& rect, CWidgetWnd* parent, UINT id);
  void SetWindowText(LPCTSTR text) override;
  CString GetWindowText() const override;
  void SetReadOnly(BOOL readOnly = TRUE);
  void SetFont(const CFont* font);
  QPlainTextEdit* TextEdit() const;
};

// Converts dialog units to pixels with the dialog font's base units, as the
// window system does: a horizontal unit is a quarter of the font's average
// letter width, a vertical unit an eighth of its height (UI thread).
RECT DialogUnitsToPixels(int x, int y, int cx, int cy);
