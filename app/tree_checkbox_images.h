// The check-box pictures of the tree of recovered objects: one strip of 17
// square cells that the tree installs as its state image list, so that an
// item's state-image index picks its picture.
//
// Cell layout (the index is bit-coded): bits 0-1 unchecked (1), checked (2)
// or partly checked (3); bit 2 the disabled set; bit 3 the hot set. Cells 0,
// 4, 8, 12 and 16 hold only the background. Cells 9-11 differ from 1-3 only
// when drawn themed.
//
// Themed cells are drawn through the visual-styles library when it is loaded
// and the desktop and the program use visual styles; otherwise every cell is
// the classic frame-control check box.
//
// CUxThemeLibrary holds that library for the whole process (g_uxThemeLibrary).
// Its five functions are looked up by name on first use and kept; a missing
// library or export falls back to a function that draws nothing and reports
// "no theme". Drawing: UI thread only.
#pragma once
#include <atomic>

#include "platform/gui/dc.h"
#include "platform/gui/image_list.h"
#include "platform/gui/theme_draw.h"

class CUxThemeLibrary {
public:
  CUxThemeLibrary();
  ~CUxThemeLibrary();
  CUxThemeLibrary(const CUxThemeLibrary&) = delete;
  CUxThemeLibrary& operator=(const CUxThemeLibrary&) = delete;

  HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList);
  HRESULT CloseThemeData(HTHEME theme);
  HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int partId, int stateId, const RECT* rect, const RECT* clip);
  BOOL IsThemeActive();
  BOOL IsAppThemed();

  // The named export of the loaded library, or the fallback when the library
  // or the export is missing.
  FARPROC GetProc(LPCSTR name, FARPROC fallback) const;
  bool IsLoaded() const { return m_hThemeDll != nullptr; }

private:
  HMODULE m_hThemeDll = nullptr;
};

extern CUxThemeLibrary g_uxThemeLibrary;

// Number of cells in the strip, and the names of the cells the tree uses.
constexpr int kCheckBoxCells = 17;
constexpr int kStateUnchecked = 1;
constexpr int kStateChecked = 2;
constexpr int kStatePartial = 3;
constexpr int kStateHotOffset = 8;

// (Re)creates the image list as the check-box strip drawn for the device
// context, cells size x size on the background colour. FALSE (and the list
// untouched) for a NULL device context or list or a size below 1; FALSE (and
// the list empty) when the bitmap, the list or the memory device context
// cannot be made.
BOOL BuildCheckBoxImageList(CDC* pDC, CImageList* pImageList, int nSize, COLORREF crBackground);
