// The Qt side of the UI thread: the dispatcher that runs workers' calls in the
// Qt event loop, the message-box presenter with real dialogs, and text
// conversion between CString and QString.
//
// InstallQtUi() is called once on the UI thread after the QApplication exists:
// it sets the C library's number forms back to the C locale's (QApplication
// set them from the environment), marks that thread as the UI thread, installs
// the dispatcher and (unless keepPresenter) the Qt message-box presenter.
//
// Dispatching: every call handed to the UI thread, waiting or not, goes into one
// queue, so a worker's calls run in the order it made them. The queue is
// emptied by the Qt event loop (a queued wake-up event) and by PumpMessages()
// (e.g. CWinThread::WaitForEnd on the UI thread), so a worker blocked in a call
// is served even while the UI thread waits for that worker. A call that throws
// (no memory for what it adds) still releases its waiter, which gets the
// exception; a queued call's exception is dropped.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/core/msgbox.h"
#include "platform/core/window.h"

inline QString ToQString(const CString& s) {
  return QString::fromUtf16(s.str().data(), qsizetype(s.str().size()));
}
inline QString ToQString(LPCTSTR s) { return s ? QString::fromUtf16(s) : QString(); }
inline CString FromQString(const QString& s) {
  return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
}

class QtUiDispatcher : public QObject, public UiDispatcher {
  Q_OBJECT
public:
  // REQUIRES: created on the UI thread (the object lives in its event loop).
  QtUiDispatcher();
  ~QtUiDispatcher() override;
  void Dispatch(std::function<void()> fn, bool wait) override;
  void Pump() override;
  // Calls waiting to run (for tests and diagnostics).
  std::size_t Pending();

private:
  struct Call {
    std::function<void()> fn;
    bool wait = false;
    std::exception_ptr error;  // what fn threw, for the waiter
    std::atomic<bool> done{false};
  };
  void Drain();
  bool WaitBrieflyForCalls();

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::shared_ptr<Call>> m_queue;
  bool m_wakePosted = false;
};

// Shows boxes as QMessageBox on the UI thread. A box asked for from a worker
// blocks that worker only; its owner is the window of the given handle, else
// the default owner (the main frame), so it is modal over the frame.
class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
  int Show(HWND owner, const CString& text, const CString& caption, UINT type) override;
  int ShowWhile(HWND owner, const CString& text, const CString& caption, UINT type,
                const std::function<bool()>& open) override;
};

void InstallQtUi(bool keepPresenter = false);
// Qt's raster painting splits a large fill over the global thread pool and
// waits for every part; a part whose thread the system cannot start (no
// memory left for its stack) is never run, and the paint, the UI thread and
// every worker waiting for it would wait for ever. This starts the pool's
// threads (up to 4) once and keeps them, so painting never starts one.
// REQUIRES: a QApplication exists. Called by the application's start.
void KeepPaintThreads();
QtUiDispatcher* GetQtUiDispatcher();
// The window that owns boxes shown without an owner (the main frame).
void SetDefaultDialogOwner(QWidget* owner);
QWidget* GetDefaultDialogOwner();
