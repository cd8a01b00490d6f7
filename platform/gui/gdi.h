// Small geometry and colour types of the window system: RECT/CRect, POINT/CPoint,
// SIZE, COLORREF with RGB. Plain values, usable on any thread.
#pragma once
#include "platform/core/wintypes.h"

using COLORREF = DWORD;
using DWORD_PTR = std::uintptr_t;
// Packs red into the low byte, green into the next and blue into the third, each cut to a byte
// first: RGB(1, 2, 3) is 0x030201, and RGB(256, 0, 0) is 0.
constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
// Inverse of RGB: GetRValue(0x030201) is 1, GetGValue is 2, GetBValue is 3.
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

struct POINT {
  LONG x = 0, y = 0;
};
struct SIZE {
  LONG cx = 0, cy = 0;
};
struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

class CPoint : public POINT {
public:
  CPoint() = default;
  CPoint(LONG px, LONG py) { x = px; y = py; }
  CPoint(const POINT& p) : POINT(p) {}
};

class CRect : public RECT {
public:
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) { left = l; top = t; right = r; bottom = b; }
  CRect(const RECT& r) : RECT(r) {}
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  // Zero or negative width or height counts as empty, so a rectangle with right < left is empty
  // while Width() is negative.
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Half-open: the right and bottom edges are outside. CRect(0,0,10,10) holds (9,9) but not
  // (10,0).
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(LONG dx, LONG dy) { left += dx; right += dx; top += dy; bottom += dy; }
  // Width shrinks by 2*dx; negative values grow the rectangle, which InflateRect relies on.
  void DeflateRect(LONG dx, LONG dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
  void InflateRect(LONG dx, LONG dy) { DeflateRect(-dx, -dy); }
  friend bool operator==(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};
