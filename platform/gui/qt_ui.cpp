#include "platform/gui/qt_ui.h"

#include <clocale>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/gui/wnd.h"

QtUiDispatcher::QtUiDispatcher() = default;

QtUiDispatcher::~QtUiDispatcher() { Drain(); }

void QtUiDispatcher::Dispatch(std::function<void()> fn, bool wait) {
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  call->wait = wait;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(call);
    if (!m_wakePosted) m_wakePosted = wake = true;
  }
  if (wake) {
    try {
      QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
    } catch (...) {
      // No memory for the wake-up: the call is taken back (it may refer to
      // the caller's frame, which the exception ends), unless the UI thread
      // took it meanwhile; then it runs as asked.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_wakePosted = false;
      auto queued = std::find(m_queue.begin(), m_queue.end(), call);
      if (queued != m_queue.end()) {
        m_queue.erase(queued);
        throw;
      }
    }
  }
  if (!wait) return;
  // Most calls take microseconds: look for the end a moment before sleeping.
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  while (!call->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [&] { return call->done.load(); });
  if (call->error) std::rethrow_exception(call->error);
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
    std::exception_ptr error;
    try {
      call->fn();
    } catch (...) {
      if (call->wait) error = std::current_exception();
      else std::fprintf(stderr, "an exception left a queued call on the UI thread\n");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    call->error = error;
    call->done.store(true, std::memory_order_release);
    m_cv.notify_all();
  }
}

namespace {

QtUiDispatcher* g_dispatcher = nullptr;
QtMessageBoxPresenter g_presenter;
QPointer<QWidget> g_defaultOwner;

int ShowOnUi(HWND owner, const CString& text, const CString& caption, UINT type,
             const std::function<bool()>* open = nullptr) {
  if (open && !(*open)()) return 0;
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
  // A box asked only while a condition holds looks at it while it is up.
  bool closedBySelf = false;
  QTimer watch;
  if (open) {
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
      if ((*open)()) return;
      closedBySelf = true;
      box.done(0);
    });
    watch.start(50);
  }
  const int button = box.exec();
  watch.stop();
  if (closedBySelf) return 0;
  switch (button) {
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

int QtMessageBoxPresenter::ShowWhile(HWND owner, const CString& text, const CString& caption, UINT type,
                                     const std::function<bool()>& open) {
  int result = IDCANCEL;
  RunOnUiThread([&] { result = ShowOnUi(owner, text, caption, type, &open); }, true);
  return result;
}

void KeepPaintThreads() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool) return;
  const int n = std::clamp(QThread::idealThreadCount(), 1, 4);
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(n);
  // Each part waits until all have started, so that each has a thread of its own.
  struct Gate {
    QSemaphore started, go;
  };
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < n; ++i)
    pool->start([gate] {
      gate->started.release();
      gate->go.acquire();
    });
  if (!gate->started.tryAcquire(n, 10000))
    std::fprintf(stderr, "not all painting threads could be started: painting may wait for ever\n");
  gate->go.release(n);
}

namespace {

// A widget gets its paint event only where a painter can be opened on it.
// When the image that its window's painting goes into cannot be allocated
// (no memory left), every painter on the widget is inactive, and some of
// Qt's own drawing does not survive one: a group box's frame, drawn from its
// pixmap, reads the painter's device and crashes. Such a paint is left out;
// the next paint with memory to spare draws the whole widget.
class SkipUnpaintableWidgets : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
    QPainter probe(static_cast<QWidget*>(object));
    return !probe.isActive();
  }
};

}  // namespace

void InstallQtUi(bool keepPresenter) {
  // QApplication takes the process locale from the environment; under a
  // locale that writes "1,5" the C library's number conversions would read
  // and write every fractional value of a file otherwise. Texts, dates and
  // collation keep the user's locale; only numbers follow the C forms.
  std::setlocale(LC_NUMERIC, "C");
  SetUiThread();
  if (!g_dispatcher) g_dispatcher = new QtUiDispatcher;  // lives until the process ends
  static SkipUnpaintableWidgets* skip = nullptr;
  if (!skip && qApp) {
    skip = new SkipUnpaintableWidgets(qApp);
    qApp->installEventFilter(skip);
  }
  SetUiDispatcher(g_dispatcher);
  if (!keepPresenter) SetMessageBoxPresenter(&g_presenter);
}

QtUiDispatcher* GetQtUiDispatcher() { return g_dispatcher; }

void SetDefaultDialogOwner(QWidget* owner) { g_defaultOwner = owner; }
QWidget* GetDefaultDialogOwner() { return g_defaultOwner.data(); }
