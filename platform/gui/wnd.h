// CWidgetWnd: a window with a visible form. It is the core CWnd (a handle whose
// messages reach the virtual WindowProc on the UI thread) plus the QWidget that
// shows it. Every control of the GUI layer derives from it.
//
// Convention for controls built on it:
//  - The widget is created on the UI thread and handed over with AttachWidget;
//    that also creates the handle. The window owns the widget: the destructor
//    (run on the UI thread) deletes it unless a Qt parent deleted it first.
//  - A control method may be called from any thread. Methods that return a value
//    run on the UI thread while a worker caller waits (UiCall); methods that
//    return nothing may be queued in order (UiPost) when the caller does not need
//    their effect before it goes on.
//  - Qt events of the widget can be seen first by OnWidgetEvent (return true to
//    swallow one), so a control can turn clicks and keys into its own messages.
#pragma once
#include <QPointer>
#include <QWidget>

#include "platform/core/window.h"
#include "platform/gui/gdi.h"
#include "platform/gui/uicall.h"

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;

constexpr LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }
constexpr int LOWORD(LPARAM v) { return int(WORD(DWORD(v) & 0xFFFF)); }
constexpr int HIWORD(LPARAM v) { return int(WORD((DWORD(v) >> 16) & 0xFFFF)); }

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

class WidgetEventFilter;

class CWidgetWnd : public CWnd {
public:
  CWidgetWnd();
  ~CWidgetWnd() override;

  // REQUIRES: UI thread. Takes ownership of the widget and creates the handle.
  HWND AttachWidget(QWidget* widget);
  QWidget* GetWidget() const { return m_widget.data(); }
  // The widget that children created with this window as parent go into.
  virtual QWidget* GetClientWidget() const { return GetWidget(); }
  // Deletes the widget and the handle (UI thread or marshalled there).
  void DestroyWindow();

  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) { MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint); }
  void GetClientRect(RECT* rect) const;
  void GetWindowRect(RECT* rect) const;  // in screen coordinates
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  // The widget's window title; controls with a text of their own override them.
  virtual void SetWindowText(LPCTSTR text);
  virtual CString GetWindowText() const;
  void SetFocus();

protected:
  // Sees the widget's events before the widget (UI thread). True swallows it.
  // Resize events that are not swallowed then reach WindowProc as WM_SIZE.
  virtual bool OnWidgetEvent(QEvent* event) { return false; }

private:
  friend class WidgetEventFilter;
  QPointer<QWidget> m_widget;
  WidgetEventFilter* m_filter = nullptr;
};

// The widget shown for a handle, or null (UI thread).
QWidget* WidgetFromHandle(HWND hWnd);
