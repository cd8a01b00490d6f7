/*
 * Implements device-context drawing on QPainter. A CDC keeps Windows-style text colour, background
 * colour and an optional selected font, and draws through either a borrowed painter or one it owns
 * on a selected CBitmap's image. For a memory context, CreateCompatibleDC comes first, then
 * SelectObject opens a painter on the bitmap. That bitmap must outlive its selection, which ends
 * on DeleteDC, on a new selection or on destruction. Text is measured and drawn with the selected
 * font, else the painter's, else the application's. GetSysColor maps system colour indices onto
 * the application palette.
 */
#include "platform/gui/dc.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include "platform/gui/qt_ui.h"

COLORREF GetSysColor(int index) {
  QPalette pal = QGuiApplication::palette();
  switch (index) {
    case COLOR_WINDOW: return FromQColor(pal.color(QPalette::Active, QPalette::Base));
    case COLOR_WINDOWTEXT: return FromQColor(pal.color(QPalette::Active, QPalette::Text));
    case COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNFACE: return FromQColor(pal.color(QPalette::Active, QPalette::Button));
    case COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Active, QPalette::Dark));
    case COLOR_BTNTEXT: return FromQColor(pal.color(QPalette::Active, QPalette::ButtonText));
    // Indices without a mapping give black.
    default: return RGB(0, 0, 0);
  }
}

BOOL CBitmap::CreateBitmap(int width, int height) {
  // Non-positive sizes fail, and so does an image Qt could not allocate.
  if (width <= 0 || height <= 0) return FALSE;
  m_image = QImage(width, height, QImage::Format_ARGB32);
  if (m_image.isNull()) return FALSE;
  m_image.fill(Qt::black);
  return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height); }

CDC::~CDC() { DeleteDC(); }

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  // Dropping the old state first lets a CDC be reused as a memory context.
  DeleteDC();
  m_memory = true;
  if (dc) {
    // With a source context, its colours and font carry over; without one, the current values
    // stay.
    m_text = dc->m_text;
    m_back = dc->m_back;
    m_font.reset(new QFont(dc->GetFont()));
  }
  return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // A context not made with CreateCompatibleDC selects nothing and returns null.
  if (!m_memory) return nullptr;
  CBitmap* old = m_selected;
  // The painter on the old bitmap is ended before any painter is opened on the new one.
  if (m_ownPainter) {
    m_ownPainter->end();
    m_ownPainter.reset();
  }
  m_painter = nullptr;
  m_selected = bitmap;
  // A null or empty bitmap leaves no painter, so later drawing calls do nothing.
  if (bitmap && !bitmap->IsNull()) {
    m_ownPainter.reset(new QPainter(&bitmap->Image()));
    m_painter = m_ownPainter.get();
    if (m_font) m_painter->setFont(*m_font);
  }
  return old;
}

// A painter borrowed through the constructor is not cleared here, only an owned one.
void CDC::DeleteDC() {
  if (m_ownPainter) {
    m_ownPainter->end();
    m_ownPainter.reset();
    m_painter = nullptr;
  }
  m_selected = nullptr;
  m_memory = false;
}

void CDC::FillSolidRect(const RECT& r, COLORREF color) {
  m_back = color;  // as on Windows: FillSolidRect leaves the background colour set
  // An empty or inverted rect draws nothing, but the background colour is still set.
  if (!m_painter || r.right <= r.left || r.bottom <= r.top) return;
  m_painter->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(color));
}

COLORREF CDC::SetTextColor(COLORREF color) {
  COLORREF old = m_text;
  m_text = color;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  COLORREF old = m_back;
  m_back = color;
  return old;
}

QFont CDC::GetFont() const {
  if (m_font) return *m_font;
  if (m_painter) return m_painter->font();
  return QApplication::font();
}

QFont CDC::SelectFont(const QFont& font) {
  QFont old = GetFont();
  m_font.reset(new QFont(font));
  if (m_painter) m_painter->setFont(font);
  return old;
}

int CDC::GetTextWidth(const CString& text) const {
  return QFontMetrics(GetFont()).horizontalAdvance(ToQString(text));
}

int CDC::DrawText(const CString& text, RECT* rect, UINT format) {
  if (!rect) return 0;
  QFont font = GetFont();
  QFontMetrics fm(font);
  QString s = ToQString(text);
  // Unless DT_NOPREFIX is given, every '&' is removed, so "&Open" draws as "Open".
  if (!(format & DT_NOPREFIX)) s.remove(QLatin1Char('&'));
  int height = fm.height();
  if (format & DT_CALCRECT) {
    rect->right = rect->left + fm.horizontalAdvance(s);
    // With DT_VCENTER the caller's bottom edge is kept, and only the width is measured.
    if (!(format & DT_VCENTER)) rect->bottom = rect->top + height;
    return height;
  }
  if (!m_painter) return height;
  QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  // Opaque text: the background colour behind the text itself.
  int textWidth = fm.horizontalAdvance(s);
  int x = r.left();
  // Centring splits the spare width, e.g. a 100-pixel rect and 40-pixel text start 30 pixels in.
  if (format & DT_CENTER) x = r.left() + (r.width() - textWidth) / 2;
  else if (format & DT_RIGHT) x = r.right() + 1 - textWidth;
  int y = r.top();
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = r.top() + (r.height() - height) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = r.bottom() + 1 - height;
  // Only the area behind the text, kept within the rect, gets the background colour.
  QRect textRect = QRect(x, y, textWidth, height).intersected(r);
  // Saving and restoring keeps the clip, pen and font from leaking into later drawing on a shared
  // painter.
  m_painter->save();
  m_painter->setClipRect(r, Qt::IntersectClip);
  m_painter->fillRect(textRect, ToQColor(m_back));
  m_painter->setPen(ToQColor(m_text));
  m_painter->setFont(font);
  // QPainter draws text from its baseline, so the ascent moves the top of the text to y.
  m_painter->drawText(QPoint(x, y + fm.ascent()), s);
  m_painter->restore();
  return height;
}
