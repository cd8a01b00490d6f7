/*
 * Shows tooltips for rectangular tools over a window's client widget by hooking Qt's help events.
 * Create installs a ToolTipEventFilter on the client widget, and each QEvent::ToolTip becomes a
 * ShowTipAt call. ShowTipAt finds the tool under the point, takes its fixed text or asks the owner
 * for it with TTN_NEEDTEXTW, and shows it with QToolTip, bounded by the tool's rectangle.
 * RelayEvent, fed by TTM_RELAYEVENT, tracks the tool under the mouse and hides the tip when that
 * tool changes or a button is pressed; m_shownText records what is on screen.
 */
#include "platform/gui/tooltip_ctrl.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include "platform/gui/qt_ui.h"

class ToolTipEventFilter : public QObject {
public:
  explicit ToolTipEventFilter(CToolTipCtrl* owner) : m_owner(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is consumed even when no tip shows, so the client widget's own Qt tooltip never
    // appears over it; events for other objects pass through untouched.
    if (event->type() == QEvent::ToolTip && watched == m_owner->m_client.data()) {
      auto* help = static_cast<QHelpEvent*>(event);
      if (!m_owner->ShowTipAt(POINT{help->pos().x(), help->pos().y()})) QToolTip::hideText();
      return true;
    }
    return false;
  }

private:
  CToolTipCtrl* m_owner;
};

namespace {
// The widget whose coordinates are the window's client coordinates.
QWidget* ClientWidgetOf(CWnd* wnd) {
  auto* w = dynamic_cast<CWidgetWnd*>(wnd);
  return w ? w->GetClientWidget() : nullptr;
}
}  // namespace

CToolTipCtrl::CToolTipCtrl() = default;

CToolTipCtrl::~CToolTipCtrl() { DestroyWindow(); }

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD) {
  // Re-creating first tears down the old filter, tools and handle, so Create may be called again
  // on a live control.
  DestroyWindow();
  QWidget* client = ClientWidgetOf(parent);
  if (!client) return FALSE;
  m_parent = parent;
  m_client = client;
  m_filter = new ToolTipEventFilter(this);
  client->installEventFilter(m_filter);
  CreateHandle();
  return TRUE;
}

void CToolTipCtrl::DestroyWindow() {
  Pop();
  // m_client is a QPointer, so if the widget is already deleted the removal is skipped and only
  // the filter object is freed.
  if (m_client && m_filter) m_client->removeEventFilter(m_filter);
  delete m_filter;
  m_filter = nullptr;
  m_client = nullptr;
  m_parent = nullptr;
  m_tools.clear();
  m_current = -1;
  DestroyHandle();
}

BOOL CToolTipCtrl::AddTool(CWnd* owner, LPCTSTR text, const RECT* rect, UINT_PTR id) {
  if (!m_hWnd || !owner || !rect) return FALSE;
  // Deleting any tool with the same owner and id first keeps those pairs unique; the replacement
  // goes to the end of the list.
  DelTool(owner, id);
  Tool t;
  t.owner = owner;
  t.id = id;
  t.rect = *rect;
  t.callback = text == LPSTR_TEXTCALLBACK;
  if (!t.callback && text) t.text = text;
  m_tools.push_back(t);
  m_current = -1;
  return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* owner, UINT_PTR id) {
  for (auto it = m_tools.begin(); it != m_tools.end(); ++it) {
    if (it->owner == owner && it->id == id) {
      if (m_current == int(it - m_tools.begin())) Pop();
      m_tools.erase(it);
      // Indexes after the erased tool shift down, so the tracked tool is forgotten and found again
      // on the next relayed mouse move.
      m_current = -1;
      return;
    }
  }
}

BOOL CToolTipCtrl::GetToolRect(CWnd* owner, UINT_PTR id, RECT* rect) const {
  for (const Tool& t : m_tools) {
    if (t.owner == owner && t.id == id) {
      if (rect) *rect = t.rect;
      return TRUE;
    }
  }
  return FALSE;
}

int CToolTipCtrl::SetMaxTipWidth(int width) {
  int old = m_maxWidth;
  m_maxWidth = width;
  return old;
}

// Tools are tested in insertion order, so where rectangles overlap the earliest added tool wins.
int CToolTipCtrl::ToolAt(POINT pt) const {
  for (std::size_t i = 0; i < m_tools.size(); ++i)
    if (CRect(m_tools[i].rect).PtInRect(pt)) return int(i);
  return -1;
}

void CToolTipCtrl::RelayEvent(const MSG* msg) {
  if (!msg || !m_hWnd) return;
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      int t = ToolAt(POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)});
      if (t != m_current) {
        Pop();
        m_current = t;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSELEAVE:
      Pop();
      break;
    default:
      break;
  }
}

void CToolTipCtrl::Pop() {
  if (!m_shownText.IsEmpty()) QToolTip::hideText();
  m_shownText.Empty();
}

BOOL CToolTipCtrl::ShowTipAt(POINT pt) {
  if (!m_hWnd) return FALSE;
  int index = ToolAt(pt);
  m_current = index;
  if (index < 0) {
    Pop();
    return FALSE;
  }
  const Tool tool_ = m_tools[std::size_t(index)];  // the owner may change the tools meanwhile
  const Tool* tool = &tool_;
  CString text = tool->text;
  if (tool->callback) {
    if (m_client) {
      // The owner may read the message position to learn where the mouse is, so it is set to the
      // screen point before asking.
      QPoint g = m_client->mapToGlobal(QPoint(pt.x, pt.y));
      SetMessagePos(POINT{g.x(), g.y()});
    }
    NMTTDISPINFOW info;
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = tool->id;
    info.hdr.code = TTN_NEEDTEXTW;
    info.lpszText = info.szText;
    ::SendMessage(tool->owner->GetSafeHwnd(), WM_NOTIFY, WPARAM(tool->id), reinterpret_cast<LPARAM>(&info));
    // Forces a terminator at index 79 so a handler that filled szText without one still yields a
    // bounded string; a handler may instead point lpszText elsewhere, and null or
    // LPSTR_TEXTCALLBACK there keeps the stored text.
    info.szText[79] = 0;
    if (info.lpszText && info.lpszText != reinterpret_cast<WCHAR*>(LPSTR_TEXTCALLBACK)) text = CString(info.lpszText);
  }
  if (text.IsEmpty()) {
    Pop();
    return FALSE;
  }
  m_shownText = text;
  if (m_client) {
    QRect r(tool->rect.left, tool->rect.top, tool->rect.right - tool->rect.left, tool->rect.bottom - tool->rect.top);
    QToolTip::showText(m_client->mapToGlobal(QPoint(pt.x, pt.y)), WrapToWidth(text), m_client, r);
  }
  return TRUE;
}

QString CToolTipCtrl::WrapToWidth(const CString& text) const {
  // A text from a damaged file may be huge: the tip shows a bounded part.
  QString s = ToQString(text.GetLength() > kMaxTipChars ? text.Left(kMaxTipChars) + u"\u2026" : text);
  // A maximum width of zero or less turns wrapping off; only the length limit applies.
  if (m_maxWidth <= 0 || !m_client) return s;
  // Lines broken where the maximum width is reached (at a blank when there
  // is one in the line), as the tooltip control does with a maximum width.
  QFontMetrics fm(QToolTip::font());
  QString out, line;
  for (QChar c : s) {
    if (c == QLatin1Char('\n')) {
      out += line + c;
      line.clear();
      continue;
    }
    // Example: if adding 'x' to the line "hello world" exceeds the width, the last blank is at 5,
    // so "hello" and a newline go out and the line goes on as "worldx". A single over-wide
    // character still gets its own line, since the check needs a non-empty line.
    if (!line.isEmpty() && fm.horizontalAdvance(line + c) > m_maxWidth) {
      int blank = line.lastIndexOf(QLatin1Char(' '));
      if (blank > 0) {
        out += line.left(blank) + QLatin1Char('\n');
        line = line.mid(blank + 1);
      } else {
        out += line + QLatin1Char('\n');
        line.clear();
      }
    }
    line += c;
  }
  return out + line;
}

LRESULT CToolTipCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == TTM_RELAYEVENT) RelayEvent(reinterpret_cast<const MSG*>(lParam));
  return 0;
}
