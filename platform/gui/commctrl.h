// Window messages, notification records and constants of the common controls
// that the tree-view, the tooltip control and their users share: input
// messages, WM_NOTIFY with NMHDR, custom draw, tooltip notifications,
// RegisterWindowMessage and the message's cursor position. Values are those of Windows, so
// code written against the Windows names keeps its meaning.
#pragma once
#include "platform/core/window.h"
#include "platform/gui/dialog.h"  // MSG
#include "platform/gui/gdi.h"
#include "platform/gui/wnd.h"  // WM_DESTROY, WM_SIZE, WM_KEYDOWN, VK_RETURN, MAKELPARAM

using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;

// Messages.
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

// Mouse-message key flags (wParam).
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;

// Scroll codes.
constexpr UINT SB_LINEUP = 0, SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1, SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2, SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3, SB_PAGERIGHT = 3;
constexpr UINT SB_TOP = 6, SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7, SB_RIGHT = 7;

// Virtual keys.
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;

constexpr int GET_X_LPARAM(LPARAM l) { return int(short(WORD(DWORD(l) & 0xFFFF))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return int(short(WORD((DWORD(l) >> 16) & 0xFFFF))); }

// Notifications (WM_NOTIFY: wParam the control id, lParam the NMHDR*).
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

constexpr UINT NM_CLICK = UINT(0 - 2);
constexpr UINT NM_DBLCLK = UINT(0 - 3);
constexpr UINT NM_RETURN = UINT(0 - 4);
constexpr UINT NM_RCLICK = UINT(0 - 5);
constexpr UINT NM_RDBLCLK = UINT(0 - 6);
constexpr UINT NM_SETFOCUS = UINT(0 - 7);
constexpr UINT NM_KILLFOCUS = UINT(0 - 8);
constexpr UINT NM_CUSTOMDRAW = UINT(0 - 12);

// Custom draw.
struct HDC__;
using HDC = HDC__*;

constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_PREERASE = 0x00000003;
constexpr DWORD CDDS_POSTERASE = 0x00000004;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;

constexpr LRESULT CDRF_DODEFAULT = 0x00;
constexpr LRESULT CDRF_NEWFONT = 0x02;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x40;

constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_HOT = 0x0040;

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  DWORD_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};

// Tooltips.
constexpr UINT TTN_FIRST = UINT(0 - 520);
constexpr UINT TTN_NEEDTEXTA = TTN_FIRST - 0;
constexpr UINT TTN_NEEDTEXTW = TTN_FIRST - 10;
constexpr UINT TTN_SHOW = TTN_FIRST - 1;
constexpr UINT TTN_POP = TTN_FIRST - 2;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;

inline LPTSTR const LPSTR_TEXTCALLBACK = reinterpret_cast<LPTSTR>(std::intptr_t(-1));

struct NMTTDISPINFOW {
  NMHDR hdr;
  WCHAR* lpszText = nullptr;
  WCHAR szText[80] = {};
  void* hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};
struct NMTTDISPINFOA {
  NMHDR hdr;
  char* lpszText = nullptr;
  char szText[80] = {};
  void* hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

// Registered messages: one id (0xC000 to 0xFFFF) per name, the same id for the
// same name (compared without regard to case) for the whole process. 0 when
// the name is empty or the ids are used up. Safe during static initialisation.
UINT RegisterWindowMessage(LPCTSTR name);

// The cursor position (screen coordinates, x in the low and y in the high
// 16 bits) of the message being processed: set by the controls when they
// dispatch a mouse message or ask for a tooltip text.
DWORD GetMessagePos();
void SetMessagePos(POINT screenPt);
