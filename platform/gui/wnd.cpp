/*
 * Joins a Qt widget to the handle-based window layer. AttachWidget stores the widget, creates the
 * handle, installs a WidgetEventFilter and records the handle and widget in a process-wide map
 * that WidgetFromHandle searches under a mutex. The filter passes each event of the widget to
 * OnWidgetEvent first and turns resizes that are not swallowed into WM_SIZE through WindowProc.
 * The query and change methods do their widget work on the UI thread through UiCall or UiPost, and
 * each checks the widget for null, because a QPointer reads null once its widget has been deleted
 * elsewhere.
 */
#include "platform/gui/wnd.h"

#include <QEvent>
#include <QResizeEvent>
#include <QHash>
#include <mutex>

#include "platform/gui/qt_ui.h"

class WidgetEventFilter : public QObject {
public:
  explicit WidgetEventFilter(CWidgetWnd* owner) : m_owner(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Events of any object other than the attached widget pass through untouched.
    if (watched != m_owner->m_widget.data()) return false;
    // Returning true stops Qt from delivering the event, so a swallowed resize never becomes
    // WM_SIZE.
    if (m_owner->OnWidgetEvent(event)) return true;
    if (event->type() == QEvent::Resize) {
      // Size changes reach the window's own WindowProc as WM_SIZE, as on Windows.
      auto* r = static_cast<QResizeEvent*>(event);
      // Width goes in the low 16 bits and height in the high 16 bits; for example, 640x480 packs
      // to 0x01E00280, which LOWORD and HIWORD unpack again.
      m_owner->WindowProc(WM_SIZE, 0, MAKELPARAM(r->size().width(), r->size().height()));
    }
    // Returning false after WM_SIZE lets the widget still handle the resize itself.
    return false;
  }

private:
  CWidgetWnd* m_owner;
};

namespace {
// Guards every lookup, insert and removal in HandleMap.
std::mutex g_mapMutex;
QHash<HWND, QPointer<QWidget>>& HandleMap() {
  // Allocated on first use and never deleted, so no destructor of the map runs at exit.
  static auto* map = new QHash<HWND, QPointer<QWidget>>;
  return *map;
}
}  // namespace

QWidget* WidgetFromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  std::lock_guard<std::mutex> lock(g_mapMutex);
  auto it = HandleMap().find(hWnd);
  // A QPointer entry reads null once its widget is deleted, so a stale handle yields null rather
  // than a dangling pointer.
  return it == HandleMap().end() ? nullptr : it->data();
}

CWidgetWnd::CWidgetWnd() = default;

CWidgetWnd::~CWidgetWnd() {
  // Calls a worker queued for this window run before it goes.
  PumpMessages();
  DestroyWindow();
}

HWND CWidgetWnd::AttachWidget(QWidget* widget) {
  m_widget = widget;
  CreateHandle();
  // One filter is made per window and reused if AttachWidget is called again; it holds this
  // window.
  if (!m_filter) m_filter = new WidgetEventFilter(this);
  widget->installEventFilter(m_filter);
  std::lock_guard<std::mutex> lock(g_mapMutex);
  // QHash::insert replaces any earlier entry for the same handle.
  HandleMap().insert(m_hWnd, QPointer<QWidget>(widget));
  return m_hWnd;
}

void CWidgetWnd::DestroyWindow() {
  // Teardown runs on the UI thread, where Qt widgets must be deleted; a worker caller waits until
  // it is done.
  UiCall([this] {
    if (m_hWnd) {
      std::lock_guard<std::mutex> lock(g_mapMutex);
      HandleMap().remove(m_hWnd);
    }
    DestroyHandle();
    // The QPointer is null if a Qt parent already deleted the widget, so the widget is not deleted
    // twice.
    if (m_widget) {
      m_widget->removeEventFilter(m_filter);
      delete m_widget.data();
    }
    // Clearing both pointers makes a second DestroyWindow, such as the destructor after an
    // explicit call, do nothing to the widget or the filter.
    m_widget = nullptr;
    delete m_filter;
    m_filter = nullptr;
  });
}

BOOL CWidgetWnd::ShowWindow(int nCmdShow) {
  // Returns the visibility from before the change.
  return UiCall([&]() -> BOOL {
    if (!m_widget) return FALSE;
    BOOL was = m_widget->isVisible();
    switch (nCmdShow) {
      case SW_HIDE: m_widget->hide(); break;
      case SW_SHOWMAXIMIZED: m_widget->showMaximized(); break;
      case SW_SHOWMINIMIZED: m_widget->showMinimized(); break;
      case SW_RESTORE: m_widget->showNormal(); break;
      // Every other code, including SW_SHOW and SW_SHOWNORMAL, only shows the widget.
      default: m_widget->show(); break;
    }
    return was;
  });
}

BOOL CWidgetWnd::IsWindowVisible() const {
  return UiCall([&]() -> BOOL { return m_widget && m_widget->isVisible(); });
}

BOOL CWidgetWnd::EnableWindow(BOOL enable) {
  return UiCall([&]() -> BOOL {
    if (!m_widget) return FALSE;
    // Nonzero when the widget was disabled before the call, whatever enable asks for.
    BOOL wasDisabled = !m_widget->isEnabled();
    m_widget->setEnabled(enable != FALSE);
    return wasDisabled;
  });
}

BOOL CWidgetWnd::IsWindowEnabled() const {
  return UiCall([&]() -> BOOL { return m_widget && m_widget->isEnabled(); });
}

void CWidgetWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
  // Captured by value because the call may run later from the queue; repaint is ignored, and a
  // negative size is clamped, so cx = -5 gives width 0.
  UiPost([this, x, y, cx, cy] {
    if (m_widget) m_widget->setGeometry(x, y, cx < 0 ? 0 : cx, cy < 0 ? 0 : cy);
  });
}

void CWidgetWnd::GetClientRect(RECT* rect) const {
  UiCall([&] {
    *rect = RECT{};
    if (m_widget) {
      rect->right = m_widget->width();
      rect->bottom = m_widget->height();
    }
  });
}

void CWidgetWnd::GetWindowRect(RECT* rect) const {
  UiCall([&] {
    *rect = RECT{};
    if (!m_widget) return;
    QPoint p = m_widget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{p.x(), p.y(), p.x() + m_widget->width(), p.y() + m_widget->height()};
  });
}

void CWidgetWnd::Invalidate(BOOL) {
  // update only schedules a paint, so queueing it is enough; UpdateWindow waits for repaint
  // instead.
  UiPost([this] {
    if (m_widget) m_widget->update();
  });
}

void CWidgetWnd::UpdateWindow() {
  UiCall([&] {
    if (m_widget) m_widget->repaint();
  });
}

void CWidgetWnd::SetWindowText(LPCTSTR text) {
  // Converted on the calling thread so that the queued call holds its own QString copy, not the
  // caller's pointer.
  QString t = ToQString(text);
  UiPost([this, t] {
    if (m_widget) m_widget->setWindowTitle(t);
  });
}

CString CWidgetWnd::GetWindowText() const {
  return UiCall([&] { return m_widget ? FromQString(m_widget->windowTitle()) : CString(); });
}

void CWidgetWnd::SetFocus() {
  UiPost([this] {
    if (m_widget) m_widget->setFocus();
  });
}
