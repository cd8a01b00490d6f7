/*
 * Draws the tree's check-box strip into an image list, and reaches the visual-styles library's
 * drawing functions by name. The library is loaded once for the process. Each CUxThemeLibrary
 * wrapper calls Resolve on every use; the first call stores the export, or a fallback that draws
 * nothing, in an atomic slot, and later calls reuse that slot. BuildCheckBoxImageList fills a
 * strip bitmap with the background. It then walks kCells left to right, drawing each used cell
 * either themed or as a classic frame control. Finally it adds the strip to the list with a mask
 * colour.
 */
#include "app/tree_checkbox_images.h"

#include <cstring>

namespace {

// Fallbacks for a missing library or export: no theme, nothing drawn.
HTHEME NoOpenThemeData(HWND, LPCWSTR) { return nullptr; }
HRESULT NoCloseThemeData(HTHEME) { return E_FAIL; }
HRESULT NoDrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) { return E_FAIL; }
BOOL NoIsThemeActive() { return FALSE; }
BOOL NoIsAppThemed() { return FALSE; }

// Resolved once per process and never reset.
std::atomic<PFN_OpenThemeData> s_openThemeData{nullptr};
std::atomic<PFN_CloseThemeData> s_closeThemeData{nullptr};
std::atomic<PFN_DrawThemeBackground> s_drawThemeBackground{nullptr};
std::atomic<PFN_IsThemeActive> s_isThemeActive{nullptr};
std::atomic<PFN_IsAppThemed> s_isAppThemed{nullptr};

// If two first calls race, each looks the name up and stores it; the atomic load and store keep
// the slot whole. Each slot takes its own fallback, so one missing export does not affect the
// others.
template <class PFN>
PFN Resolve(const CUxThemeLibrary& lib, std::atomic<PFN>& slot, LPCSTR name, PFN fallback) {
  PFN fn = slot.load();
  if (!fn) {
    fn = reinterpret_cast<PFN>(lib.GetProc(name, reinterpret_cast<FARPROC>(fallback)));
    slot.store(fn);
  }
  return fn;
}

// themedState is the check-box state used for themed drawing; classicState is ORed with
// DFCS_BUTTONCHECK for classic drawing.
struct CellDesc {
  const char* name;  // nullptr ends the table
  int themedState;
  UINT classicState;
};

// One row per cell of the strip; "unused" cells keep the background.
constexpr UINT kFlat = DFCS_FLAT;
// Sixteen rows precede the terminator, and row i is drawn into cell i. The strip's last cell,
// index 16, is never visited and keeps the fill.
constexpr CellDesc kCells[] = {
    {"unused", 0, 0},
    {"unchecked normal", CBS_UNCHECKEDNORMAL, kFlat},
    {"checked normal", CBS_CHECKEDNORMAL, kFlat | DFCS_CHECKED},
    {"tri-state normal", CBS_MIXEDNORMAL, kFlat | DFCS_CHECKED | DFCS_BUTTON3STATE},
    {"unused", 0, 0},
    {"unchecked disabled", CBS_UNCHECKEDDISABLED, kFlat | DFCS_INACTIVE},
    {"checked disabled", CBS_CHECKEDDISABLED, kFlat | DFCS_CHECKED | DFCS_INACTIVE},
    {"tri-state disabled", CBS_MIXEDDISABLED, kFlat | DFCS_CHECKED | DFCS_BUTTON3STATE | DFCS_INACTIVE},
    {"unused", 0, 0},
    {"unchecked normal", CBS_UNCHECKEDHOT, kFlat},
    {"checked normal", CBS_CHECKEDHOT, kFlat | DFCS_CHECKED},
    {"tri-state normal", CBS_MIXEDHOT, kFlat | DFCS_CHECKED | DFCS_BUTTON3STATE},
    {"unused", 0, 0},
    {"unchecked disabled", CBS_UNCHECKEDDISABLED, kFlat | DFCS_INACTIVE},
    {"checked disabled", CBS_CHECKEDDISABLED, kFlat | DFCS_CHECKED | DFCS_INACTIVE},
    {"tri-state disabled", CBS_MIXEDDISABLED, kFlat | DFCS_CHECKED | DFCS_BUTTON3STATE | DFCS_INACTIVE},
    {nullptr, 0, 0},
};

}  // namespace

// Being global, the library is loaded during static initialisation and freed when the process
// exits.
CUxThemeLibrary g_uxThemeLibrary;

CUxThemeLibrary::CUxThemeLibrary() { m_hThemeDll = LoadLibrary(u"UxTheme.dll"); }

CUxThemeLibrary::~CUxThemeLibrary() {
  if (m_hThemeDll) FreeLibrary(m_hThemeDll);
  m_hThemeDll = nullptr;
}

FARPROC CUxThemeLibrary::GetProc(LPCSTR name, FARPROC fallback) const {
  if (!m_hThemeDll) return fallback;
  FARPROC fn = GetProcAddress(m_hThemeDll, name);
  return fn ? fn : fallback;
}

HTHEME CUxThemeLibrary::OpenThemeData(HWND hwnd, LPCWSTR classList) {
  return Resolve(*this, s_openThemeData, "OpenThemeData", &NoOpenThemeData)(hwnd, classList);
}

HRESULT CUxThemeLibrary::CloseThemeData(HTHEME theme) {
  return Resolve(*this, s_closeThemeData, "CloseThemeData", &NoCloseThemeData)(theme);
}

HRESULT CUxThemeLibrary::DrawThemeBackground(HTHEME theme, HDC hdc, int partId, int stateId, const RECT* rect,
                                             const RECT* clip) {
  return Resolve(*this, s_drawThemeBackground, "DrawThemeBackground", &NoDrawThemeBackground)(theme, hdc, partId,
                                                                                             stateId, rect, clip);
}

BOOL CUxThemeLibrary::IsThemeActive() { return Resolve(*this, s_isThemeActive, "IsThemeActive", &NoIsThemeActive)(); }

BOOL CUxThemeLibrary::IsAppThemed() { return Resolve(*this, s_isAppThemed, "IsAppThemed", &NoIsAppThemed)(); }

BOOL BuildCheckBoxImageList(CDC* pDC, CImageList* pImageList, int nSize, COLORREF crBackground) {
  if (!pDC || !pImageList || nSize <= 0) return FALSE;
  // Cells are square and side by side; refuse sizes whose strip would not fit
  // in an image.
  if (nSize > 1024) return FALSE;
  // The old list is deleted before anything new is made, so every later failure leaves the list
  // empty rather than as it was.
  if (pImageList->GetSafeHandle()) pImageList->DeleteImageList();

  CBitmap bitmap;
  // For nSize 16 the bitmap is 272 x 16 pixels, which is 17 cells of 16.
  if (!bitmap.CreateCompatibleBitmap(pDC, kCheckBoxCells * nSize, nSize)) return FALSE;
  // Creating the list with the cell size makes Add cut the strip into nSize-square images.
  if (!pImageList->Create(nSize, nSize, ILC_COLOR32 | ILC_MASK, kCheckBoxCells, 1)) return FALSE;
  CDC memDC;
  if (!memDC.CreateCompatibleDC(pDC)) {
    pImageList->DeleteImageList();
    return FALSE;
  }

  // Themed drawing needs both checks to pass; otherwise theme stays null and every cell is drawn
  // classic.
  HTHEME theme = nullptr;
  if (g_uxThemeLibrary.IsThemeActive() && g_uxThemeLibrary.IsAppThemed())
    theme = g_uxThemeLibrary.OpenThemeData(nullptr, u"BUTTON");

  CBitmap* oldBitmap = memDC.SelectObject(&bitmap);
  // The whole strip is filled, so unused cells and each box's one-pixel margin show the
  // background.
  memDC.FillSolidRect(0, 0, kCheckBoxCells * nSize, nSize, crBackground);

  // The box is inset by one pixel on every side. For nSize 16, cell 0 spans (1,1)-(15,15) and cell
  // 1 spans (17,1)-(31,15).
  RECT rc{1, 1, nSize - 1, nSize - 1};
  for (const CellDesc* cell = kCells; cell->name; ++cell) {
    if (std::strcmp(cell->name, "unused") != 0) {
      if (theme) {
        g_uxThemeLibrary.DrawThemeBackground(theme, memDC.GetSafeHdc(), BP_CHECKBOX, cell->themedState, &rc, nullptr);
      } else {
        // A copy is drawn into, so rc stays exact for stepping to the next cell.
        RECT box = rc;
        DrawFrameControl(memDC.GetSafeHdc(), &box, DFC_BUTTON, DFCS_BUTTONCHECK | cell->classicState);
      }
    }
    // The step happens for unused cells too, so each row keeps its own slot in the strip.
    rc.left += nSize;
    rc.right += nSize;
  }

  if (theme) g_uxThemeLibrary.CloseThemeData(theme);
  // The original bitmap is put back before the memory device context is deleted, which frees the
  // strip for Add.
  memDC.SelectObject(oldBitmap);
  memDC.DeleteDC();

  // The mask colour never occurs on the tree's background, so every cell is
  // opaque and shows the background around its box.
  pImageList->Add(&bitmap, RGB(255, 0, 255));
  return TRUE;
}
