/*
 * Keeps every picture of the list side by side in one ARGB strip, m_cx times m_count wide and m_cy
 * high, where cell i starts at x = i * m_cx. Create must succeed before Add, GetImage or Draw do
 * anything. Each Add builds a wider strip, copies the old strip into it, and swaps it in only
 * after every allocation has succeeded, so a failed Add leaves the list unchanged. DeleteImageList
 * drops the strip and the count.
 */
#include "platform/gui/image_list.h"

#include <QPainter>

BOOL CImageList::Create(int cx, int cy, UINT, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || initial < 0 || grow < 0) return FALSE;
  m_created = true;
  m_cx = cx;
  m_cy = cy;
  m_count = 0;
  m_strip = QImage();
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!m_created) return FALSE;
  m_created = false;
  m_count = 0;
  m_strip = QImage();
  return TRUE;
}

int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
  if (!m_created || !bitmap || bitmap->IsNull()) return -1;
  QImage src = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
  // COLORREF keeps red in the low byte while QRgb keeps it in bits 16 to 23, so the key is rebuilt
  // from its channels; alpha is masked off in the comparison.
  QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
  for (int y = 0; y < src.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(src.scanLine(y));
    for (int x = 0; x < src.width(); ++x)
      if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
  }
  int cells = src.width() / m_cx;
  if (cells < 1) cells = 1;
  QImage grown(m_cx * (m_count + cells), m_cy, QImage::Format_ARGB32);
  // No memory for the images: the list keeps what it holds.
  if (src.isNull() || grown.isNull()) return -1;
  grown.fill(Qt::transparent);
  QPainter p(&grown);
  // Source mode copies pixels and their alpha exactly, so the transparent mask pixels stay
  // transparent instead of blending.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (!m_strip.isNull()) p.drawImage(0, 0, m_strip);
  p.drawImage(m_cx * m_count, 0, src, 0, 0, qMin(src.width(), m_cx * cells), qMin(src.height(), m_cy));
  p.end();
  int first = m_count;
  m_strip = grown;
  m_count += cells;
  return first;
}

int CImageList::Add(const QPixmap& pixmap) {
  if (!m_created || pixmap.isNull()) return -1;
  CBitmap bmp;
  // The picture is stretched to exactly one cell, ignoring its aspect ratio.
  bmp.Image() = pixmap.toImage().scaled(m_cx, m_cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
  QImage cell(m_cx, m_cy, QImage::Format_ARGB32);
  if (bmp.Image().isNull() || cell.isNull()) return -1;  // no memory for the images
  cell.fill(Qt::transparent);
  QPainter p(&cell);
  p.drawImage(0, 0, bmp.Image());
  p.end();
  int first = m_count;
  QImage grown(m_cx * (m_count + 1), m_cy, QImage::Format_ARGB32);
  if (grown.isNull()) return -1;
  grown.fill(Qt::transparent);
  QPainter g(&grown);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  if (!m_strip.isNull()) g.drawImage(0, 0, m_strip);
  g.drawImage(m_cx * m_count, 0, cell);
  g.end();
  m_strip = grown;
  ++m_count;
  return first;
}

BOOL CImageList::GetIconSize(int* cx, int* cy) const {
  if (!m_created) return FALSE;
  if (cx) *cx = m_cx;
  if (cy) *cy = m_cy;
  return TRUE;
}

QImage CImageList::GetImage(int index) const {
  if (!m_created || index < 0 || index >= m_count) return QImage();
  return m_strip.copy(index * m_cx, 0, m_cx, m_cy);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT) const {
  if (!dc || !dc->Painter() || !m_created || index < 0 || index >= m_count) return FALSE;
  // Only the cell's source rectangle of the strip is drawn; the style argument is not used.
  dc->Painter()->drawImage(QPoint(pt.x, pt.y), m_strip, QRect(index * m_cx, 0, m_cx, m_cy));
  return TRUE;
}
