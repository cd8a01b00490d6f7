#include "platform/gui/qt_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/gui/wnd.h"

QtUiDispatcher::QtUiDispatcher() = default;

QtUiDispatcher::~QtUiDispatcher() { Drain(); }

void QtUiDispatcher::Dispatch(std::function<void()> fn, bool wait) {
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(call);
    if (!m_wakePosted) m_wakePosted = wake = true;
  }
  if (wake) QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
  if (!wait) return;
  // Most calls take microseconds: look for the end a moment before sleeping.
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  while (!call->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [&] { return call->done.load(); });
}

bool QtUiDispatcher::WaitBrieflyForCalls() {
  // A worker that sends many messages in a row is served without a trip
  // through the event loop for each: wait a moment for its next call.
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_queue.empty()) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

void QtUiDispatcher::Pump() { Drain(); }

std::size_t QtUiDispatcher::Pending() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

void QtUiDispatcher::Drain() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakePosted = false;  // calls that arrive from now on post a new wake-up
  }
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_queue.empty()) {
        lock.unlock();
        if (!WaitBrieflyForCalls()) return;
        lock.lock();
        if (m_queue.empty()) return;
      }
      call = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // A call may open a modal dialog; its nested event loop drains the calls
    // queued behind this one, which keeps their order.
    try {
      call->fn();
    } catch (...) {
      std::fprintf(stderr, "an exception left a call on the UI thread\n");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    call->done.store(true, std::memory_order_release);
    m_cv.notify_all();
  }
}

namespace {

QtUiDispatcher* g_dispatcher = nullptr;
QtMessageBoxPresenter g_presenter;
QPointer<QWidget> g_defaultOwner;

int ShowOnUi(HWND owner, const CString& text, const CString& caption, UINT type) {
  QWidget* parent = WidgetFromHandle(owner);
  if (!parent) parent = g_defaultOwner.data();
  // While a modal dialog is up (the file settings, say) a box for the frame
  // belongs to that dialog: owned by the frame, the window system may raise
  // the frame over the dialog, and the dialog seems to have gone.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && (!parent || parent->window() != modal))
    parent = modal;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton first = QMessageBox::Ok, second = QMessageBox::NoButton;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; second = QMessageBox::Cancel; break;
    case MB_YESNOCANCEL:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      first = QMessageBox::Yes; second = QMessageBox::No;
      break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; first = QMessageBox::Yes; second = QMessageBox::No; break;
    case MB_RETRYCANCEL:
      buttons = QMessageBox::Retry | QMessageBox::Cancel;
      first = QMessageBox::Retry; second = QMessageBox::Cancel;
      break;
    default: break;
  }
  QMessageBox box(icon, ToQString(caption), ToQString(text), buttons, parent);
  box.setDefaultButton((type & MB_DEFBUTTON2) && second != QMessageBox::NoButton ? second : first);
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Cancel: return IDCANCEL;
    default:
      // Closed without a button: Yes/No boxes count it as No, others as Cancel/OK.
      if ((type & MB_TYPEMASK) == MB_YESNO) return IDNO;
      if ((type & MB_TYPEMASK) == MB_OK) return IDOK;
      return IDCANCEL;
  }
}

}  // namespace

int QtMessageBoxPresenter::Show(HWND owner, const CString& text, const CString& caption, UINT type) {
  int result = IDCANCEL;
  RunOnUiThread([&] { result = ShowOnUi(owner, text, caption, type); }, true);
  return result;
}

void InstallQtUi(bool keepPresenter) {
  SetUiThread();
  if (!g_dispatcher) g_dispatcher = new QtUiDispatcher;  // lives until the process ends
  SetUiDispatcher(g_dispatcher);
  if (!keepPresenter) SetMessageBoxPresenter(&g_presenter);
}

QtUiDispatcher* GetQtUiDispatcher() { return g_dispatcher; }

void SetDefaultDialogOwner(QWidget* owner) { g_defaultOwner = owner; }
QWidget* GetDefaultDialogOwner() { return g_defaultOwner.data(); }
