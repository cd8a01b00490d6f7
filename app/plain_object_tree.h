// A plain tree standing in for the check-box tree control until that control
// lands: the same calls the frame, the scan and the writer make, over a
// QTreeWidget with Qt's own check boxes. No propagation of checks, no own
// painting. Calls from workers wait for the UI thread.
#pragma once
#include <QSet>
#include <QTreeWidget>

#include "platform/gui/gdi.h"
#include "platform/gui/wnd.h"

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(std::intptr_t(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFE)))

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT WM_TREEITEM_CLICK = WM_USER + 150;
constexpr UINT WM_TREEITEM_RCLICK = WM_USER + 152;

class CObjectTreeCtrl : public CWidgetWnd {
public:
  // REQUIRES: UI thread.
  BOOL Create(DWORD style, const RECT& rect, CWidgetWnd* parent, UINT id);

  CObjectTreeCtrl& Initialize(BOOL checkBoxes, BOOL toolTips);
  CObjectTreeCtrl& SetCheckPropagation(BOOL on);
  CObjectTreeCtrl& SetItemImages(BOOL on);
  CObjectTreeCtrl& SetChecksReadOnly(BOOL on);

  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM insertAfter = TVI_LAST);
  BOOL DeleteAllItems();
  CObjectTreeCtrl& SetCheck(HTREEITEM item, BOOL check = TRUE);
  BOOL GetCheck(HTREEITEM item) const;
  CString GetItemText(HTREEITEM item) const;
  BOOL SelectItem(HTREEITEM item);
  BOOL SelectDropTarget(HTREEITEM item);
  BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask);
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  UINT GetCount() const;
  // The 16x16 image strip of the items.
  void SetImageList(const QPixmap& strip);
  QTreeWidget* Tree() const;

  HWND m_hNotifyWnd = nullptr;

private:
  QTreeWidgetItem* Item(HTREEITEM h) const;
  QIcon m_images;
  QSet<QTreeWidgetItem*> m_items;  // live items: handles are checked against it
  bool m_checksReadOnly = false;
  bool m_checkChanged = false;
};
