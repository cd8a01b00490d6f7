// Device contexts over QPainter: CDC (a painter with the current text colour,
// background colour and font of a Windows device context), CBitmap (an ARGB
// image a memory device context draws into), GetSysColor over the palette of
// the Qt application, and the text-drawing flags DT_*.
//
// A CDC either wraps a painter someone else owns (a paint event hands its
// painter to the custom-draw code) or, made with CreateCompatibleDC, owns a
// painter on the bitmap selected into it. UI thread only.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <memory>

#include "platform/gui/commctrl.h"

#include <QPainter>

// System colours.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNTEXT = 18;
// The colour of the application palette that stands for the system colour.
COLORREF GetSysColor(int index);

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// DrawText formats.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

class CBitmap {
public:
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height);
  void DeleteObject() { m_image = QImage(); }
  bool IsNull() const { return m_image.isNull(); }
  QImage& Image() { return m_image; }
  const QImage& Image() const { return m_image; }

private:
  QImage m_image;
};

class CDC {
public:
  CDC() = default;
  explicit CDC(QPainter* painter) : m_painter(painter) {}
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  static CDC* FromHandle(HDC hdc) { return reinterpret_cast<CDC*>(hdc); }
  HDC GetSafeHdc() { return reinterpret_cast<HDC>(this); }
  QPainter* Painter() const { return m_painter; }

  // A memory device context; it draws once a bitmap is selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  // Selects a bitmap into a memory device context; returns the one it had.
  CBitmap* SelectObject(CBitmap* bitmap);
  void DeleteDC();

  void FillSolidRect(const RECT& rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) { FillSolidRect(RECT{x, y, x + cx, y + cy}, color); }
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_text; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_back; }
  QFont GetFont() const;
  // Selects a font; returns the one it had.
  QFont SelectFont(const QFont& font);
  // Draws text (single line; the label cases the program uses). With DT_CALCRECT
  // nothing is drawn and rect's right and bottom edges are set to the measured
  // text. Returns the height of the text.
  int DrawText(const CString& text, RECT* rect, UINT format);
  // Width of the text in the current font.
  int GetTextWidth(const CString& text) const;

private:
  QPainter* m_painter = nullptr;
  std::unique_ptr<QPainter> m_ownPainter;
  CBitmap* m_selected = nullptr;
  bool m_memory = false;
  COLORREF m_text = RGB(0, 0, 0);
  COLORREF m_back = RGB(255, 255, 255);
  std::unique_ptr<QFont> m_font;  // null: the painter's font
};
