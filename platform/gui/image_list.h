// CImageList: a row of equally sized pictures addressed by index, as the
// tree-view uses for its item images and its state images. Pictures are kept
// as one ARGB image; a mask colour given to Add becomes transparent.
// UI thread only (it is drawn by paint code).
#pragma once
#include <QImage>
#include <QPixmap>

#include "platform/gui/dc.h"

struct IMAGELIST__;
using HIMAGELIST = IMAGELIST__*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList {
public:
  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // Cells cx x cy; initial and grow are capacities and only checked for sense.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  // The handle (the object itself) once created, else null.
  HIMAGELIST GetSafeHandle() const { return m_created ? reinterpret_cast<HIMAGELIST>(const_cast<CImageList*>(this)) : nullptr; }
  static CImageList* FromHandle(HIMAGELIST h) { return reinterpret_cast<CImageList*>(h); }

  // Adds the bitmap cut into cells (its width / cx of them, at least one);
  // pixels of the mask colour become transparent. Returns the index of the
  // first new picture, -1 on failure.
  int Add(const CBitmap* bitmap, COLORREF mask);
  // Adds a picture scaled to one cell.
  int Add(const QPixmap& pixmap);
  int GetImageCount() const { return m_count; }
  BOOL GetIconSize(int* cx, int* cy) const;
  // Draws picture index at pt; FALSE for an index out of range.
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style) const;
  // The picture of one cell (null image when out of range).
  QImage GetImage(int index) const;

private:
  bool m_created = false;
  int m_cx = 0, m_cy = 0, m_count = 0;
  QImage m_strip;
};
