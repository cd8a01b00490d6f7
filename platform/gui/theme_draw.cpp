/*
 * Answers the library loader's calls for the visual-styles library itself and draws check boxes
 * with Qt. LoadLibrary hands out a module handle only for "UxTheme.dll" while the library is
 * marked present, and GetProcAddress maps five function names to the Ux functions here.
 * UxOpenThemeData yields the single button theme, which UxDrawThemeBackground uses to draw
 * check-box states through the application's QStyle. DrawFrameControl draws the unthemed check box
 * by hand.
 */
#include "platform/gui/theme_draw.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <atomic>
#include <cstring>

namespace {

// Both start true and change only through the two setters below; atomic, so any thread may read
// them.
std::atomic<bool> g_libraryPresent{true};
std::atomic<bool> g_themeActive{true};

// The one theme the library hands out: the "BUTTON" class.
struct ButtonTheme {
  int tag = 0;
} g_buttonTheme;

// Null unless a QApplication with a style exists and the whole class list equals "BUTTON",
// ignoring case.
HTHEME UxOpenThemeData(HWND, LPCWSTR classList) {
  if (!classList || !qApp || !QApplication::style()) return nullptr;
  CString name(classList);
  if (name.CompareNoCase(u"BUTTON") != 0) return nullptr;
  return &g_buttonTheme;
}

// Only the handle UxOpenThemeData returns closes with S_OK; nothing is released.
HRESULT UxCloseThemeData(HTHEME theme) { return theme == &g_buttonTheme ? S_OK : E_FAIL; }

HRESULT UxDrawThemeBackground(HTHEME theme, HDC hdc, int partId, int stateId, const RECT* rect, const RECT* clip) {
  CDC* dc = CDC::FromHandle(hdc);
  if (theme != &g_buttonTheme || !dc || !dc->Painter() || !rect || partId != BP_CHECKBOX) return E_FAIL;
  // Rejects any state outside the check-box range before it is split into group and variant.
  if (stateId < CBS_UNCHECKEDNORMAL || stateId > CBS_MIXEDDISABLED) return E_FAIL;
  QPainter* p = dc->Painter();
  // State ids run from 1 in groups of four: stateId 6 gives group 5/4 = 1 (checked) and variant
  // 5%4 = 1 (hot).
  int group = (stateId - 1) / 4;   // 0 unchecked, 1 checked, 2 mixed
  int variant = (stateId - 1) % 4;  // 0 normal, 1 hot, 2 pressed, 3 disabled
  QStyleOptionButton opt;
  opt.rect = QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  opt.palette = QApplication::palette();
  opt.state = QStyle::State_None;
  // The disabled variant leaves out State_Enabled and draws from the Disabled colour group.
  if (variant != 3) opt.state |= QStyle::State_Enabled | QStyle::State_Active;
  else opt.palette.setCurrentColorGroup(QPalette::Disabled);
  if (variant == 1) opt.state |= QStyle::State_MouseOver;
  if (variant == 2) opt.state |= QStyle::State_Sunken;
  opt.state |= group == 0 ? QStyle::State_Off : group == 1 ? QStyle::State_On : QStyle::State_NoChange;
  // Saving and restoring keeps the clip, render hint, pen and brush set here off the caller's
  // painter.
  p->save();
  if (clip) p->setClipRect(QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top));
  p->setRenderHint(QPainter::Antialiasing, false);
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p);
  if (variant == 1) {
    // The hot look: a frame in the highlight colour, whatever the style does
    // with the hover state.
    QColor hot = opt.palette.color(QPalette::Active, QPalette::Highlight);
    p->setPen(hot);
    p->setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the outline's right and bottom edges inside the rectangle.
    p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
  }
  p->restore();
  return S_OK;
}

BOOL UxIsThemeActive() { return g_themeActive.load() ? TRUE : FALSE; }
BOOL UxIsAppThemed() { return g_themeActive.load() ? TRUE : FALSE; }

struct Module {
  int tag = 0;
} g_uxTheme;

}  // namespace

void SetVisualStylesLibraryPresent(bool present) { g_libraryPresent = present; }
void SetVisualStylesActive(bool active) { g_themeActive = active; }

// The returned handle is g_uxTheme's address, which GetProcAddress and FreeLibrary compare
// against.
HMODULE LoadLibrary(LPCTSTR fileName) {
  if (!fileName || !g_libraryPresent.load()) return nullptr;
  if (CString(fileName).CompareNoCase(u"UxTheme.dll") != 0) return nullptr;
  return reinterpret_cast<HMODULE>(&g_uxTheme);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module != reinterpret_cast<HMODULE>(&g_uxTheme) || !procName) return nullptr;
  // Names are compared case-sensitively; any other name gives null.
  if (!std::strcmp(procName, "OpenThemeData")) return reinterpret_cast<FARPROC>(&UxOpenThemeData);
  if (!std::strcmp(procName, "CloseThemeData")) return reinterpret_cast<FARPROC>(&UxCloseThemeData);
  if (!std::strcmp(procName, "DrawThemeBackground")) return reinterpret_cast<FARPROC>(&UxDrawThemeBackground);
  if (!std::strcmp(procName, "IsThemeActive")) return reinterpret_cast<FARPROC>(&UxIsThemeActive);
  if (!std::strcmp(procName, "IsAppThemed")) return reinterpret_cast<FARPROC>(&UxIsAppThemed);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module == reinterpret_cast<HMODULE>(&g_uxTheme) ? TRUE : FALSE; }

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
  CDC* dc = CDC::FromHandle(hdc);
  if (!dc || !dc->Painter() || !rect || type != DFC_BUTTON) return FALSE;
  QPainter* p = dc->Painter();
  QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  // A box under 3 pixels either way is refused.
  if (r.width() < 3 || r.height() < 3) return FALSE;
  bool inactive = state & DFCS_INACTIVE;
  bool checked = state & DFCS_CHECKED;
  // Mixed needs both the checked and the three-state flags; it is drawn grey like an inactive box.
  bool mixed = checked && (state & DFCS_BUTTON3STATE);
  QColor face = inactive || mixed ? QColor(212, 208, 200) : QColor(255, 255, 255);
  QColor border = QColor(128, 128, 128);
  QColor mark = inactive || mixed ? QColor(128, 128, 128) : QColor(0, 0, 0);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->fillRect(r, face);
  p->setPen(border);
  p->setBrush(Qt::NoBrush);
  p->drawRect(r.adjusted(0, 0, -1, -1));
  if (checked) {
    // A check mark of three strokes, two pixels thick, scaled to the box.
    int w = r.width(), h = r.height();
    // For a 14 by 14 box at the origin: a = (4, 7), b = (6, 10), c = (10, 4).
    QPoint a(r.left() + w * 3 / 14 + 1, r.top() + h * 6 / 14 + 1);
    QPoint b(r.left() + w * 6 / 14, r.top() + h * 9 / 14 + 1);
    QPoint c(r.left() + w * 11 / 14 - 1, r.top() + h * 3 / 14 + 1);
    // Each stroke is drawn twice, one pixel apart vertically, to make it two pixels thick.
    for (int dy = 0; dy < 2; ++dy) {
      p->setPen(mark);
      p->drawLine(a + QPoint(0, dy), b + QPoint(0, dy));
      p->drawLine(b + QPoint(0, dy), c + QPoint(0, dy));
    }
  }
  p->restore();
  return TRUE;
}
