// CToolTipCtrl: a tooltip control with rectangular tools in the client area of
// an owner window. A tool's text is fixed or asked for when the tip is about to
// show (LPSTR_TEXTCALLBACK: the owner gets WM_NOTIFY with TTN_NEEDTEXTW).
//
// The tip shows when Qt decides the mouse rests (the owner's client widget gets
// QEvent::ToolTip) over a tool; mouse messages relayed with RelayEvent move
// between tools (leaving a tool hides its tip) and a button press hides it.
// The last tip shown is kept for tests (GetShownText).
//
// Lifetime: created with Create after its owner window exists; it must be
// destroyed (DestroyWindow or the destructor) before the owner's widget goes.
// UI thread only.
#pragma once
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/gui/commctrl.h"
#include "platform/gui/wnd.h"

class QWidget;
class ToolTipEventFilter;

class CToolTipCtrl : public CWnd {
public:
  CToolTipCtrl();
  ~CToolTipCtrl() override;

  // Creates the control for a parent window that shows a widget.
  BOOL Create(CWnd* parent, DWORD style = 0);
  void DestroyWindow();

  // Adds a tool of the owner (its client rectangle, id); text may be
  // LPSTR_TEXTCALLBACK. A tool with the same owner and id is replaced.
  BOOL AddTool(CWnd* owner, LPCTSTR text, const RECT* rect, UINT_PTR id);
  void DelTool(CWnd* owner, UINT_PTR id);
  int GetToolCount() const { return int(m_tools.size()); }
  // The rectangle of a tool; FALSE when there is none with that id.
  BOOL GetToolRect(CWnd* owner, UINT_PTR id, RECT* rect) const;
  int SetMaxTipWidth(int width);
  int GetMaxTipWidth() const { return m_maxWidth; }
  void RelayEvent(const MSG* msg);
  // Hides the tip.
  void Pop();

  // Shows the tip of the tool under the client point, asking its owner for the
  // text; what Qt's hover delay ends in. TRUE when a tip is shown.
  BOOL ShowTipAt(POINT clientPt);
  // The text of the tip shown now (as its owner gave it, before wrapping);
  // empty when none is shown.
  CString GetShownText() const { return m_shownText; }

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  friend class ToolTipEventFilter;
  struct Tool {
    CWnd* owner = nullptr;
    UINT_PTR id = 0;
    RECT rect;
    bool callback = false;
    CString text;
  };
  int ToolAt(POINT pt) const;  // index, -1 for none
  // The text as shown: at most kMaxTipChars characters, in lines no wider
  // than the maximum tip width.
  QString WrapToWidth(const CString& text) const;
  static constexpr int kMaxTipChars = 1024;
  QWidget* OwnerClientWidget() const;

  CWnd* m_parent = nullptr;
  QPointer<QWidget> m_client;
  ToolTipEventFilter* m_filter = nullptr;
  std::vector<Tool> m_tools;
  int m_maxWidth = -1;
  int m_current = -1;  // tool under the mouse as last relayed
  CString m_shownText;
};
