// Themed and classic drawing of buttons: the stand-in for the visual-styles
// library ("UxTheme.dll") and for the frame-control drawing of the classic look.
//
// The visual-styles library is a module that LoadLibrary can load and whose
// functions GetProcAddress finds by their export names ("OpenThemeData",
// "CloseThemeData", "DrawThemeBackground", "IsThemeActive", "IsAppThemed").
// Its drawing goes through the Qt application's style (QStyle check-box
// primitives), so themed check boxes look like the other check boxes of the
// program. Tests can make the module missing or the theme inactive.
//
// DrawFrameControl draws the classic check box with plain strokes.
// Drawing functions: UI thread only. The switches: any thread, before use.
#pragma once
#include "platform/gui/dc.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();
using HRESULT = std::int32_t;
using HTHEME = void*;
using LPCWSTR = const char16_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);

// Loads a module by file name; only the visual-styles library is known.
HMODULE LoadLibrary(LPCTSTR fileName);
// The address of an export of a loaded module, null when it has none.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

// Switches for tests and for a desktop without visual styles.
// Present: LoadLibrary(u"UxTheme.dll") succeeds (default true).
void SetVisualStylesLibraryPresent(bool present);
// Active: IsThemeActive and IsAppThemed answer TRUE (default true).
void SetVisualStylesActive(bool active);

// Signatures of the library's exports.
using PFN_OpenThemeData = HTHEME (*)(HWND hwnd, LPCWSTR classList);
using PFN_CloseThemeData = HRESULT (*)(HTHEME theme);
using PFN_DrawThemeBackground = HRESULT (*)(HTHEME theme, HDC hdc, int partId, int stateId, const RECT* rect,
                                            const RECT* clip);
using PFN_IsThemeActive = BOOL (*)();
using PFN_IsAppThemed = BOOL (*)();

// Parts and states of the "BUTTON" class.
constexpr int BP_CHECKBOX = 3;
constexpr int CBS_UNCHECKEDNORMAL = 1;
constexpr int CBS_UNCHECKEDHOT = 2;
constexpr int CBS_UNCHECKEDPRESSED = 3;
constexpr int CBS_UNCHECKEDDISABLED = 4;
constexpr int CBS_CHECKEDNORMAL = 5;
constexpr int CBS_CHECKEDHOT = 6;
constexpr int CBS_CHECKEDPRESSED = 7;
constexpr int CBS_CHECKEDDISABLED = 8;
constexpr int CBS_MIXEDNORMAL = 9;
constexpr int CBS_MIXEDHOT = 10;
constexpr int CBS_MIXEDPRESSED = 11;
constexpr int CBS_MIXEDDISABLED = 12;

// Classic frame controls.
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONCHECK = 0x0000;
constexpr UINT DFCS_BUTTON3STATE = 0x0008;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_CHECKED = 0x0400;
constexpr UINT DFCS_HOT = 0x1000;
constexpr UINT DFCS_FLAT = 0x4000;

// Draws a classic check box (type DFC_BUTTON) into the rectangle.
BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state);
