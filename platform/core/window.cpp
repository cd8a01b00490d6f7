/*
 * Keeps a registry, behind one mutex, that maps each window handle to a shared receiver function,
 * and carries calls to the UI thread through the installed dispatcher or the built-in queue.
 * SendMessage and PostMessage look up the receiver first. On the UI thread they call it directly;
 * from other threads they go through Dispatch. PostMessage never waits, while SendMessage waits
 * for the result. CWnd ties a handle's receiver to its own virtual WindowProc and removes the
 * handle when it is destroyed.
 */
#include "platform/core/window.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/msgbox.h"

namespace {

// Shared by every function here; each field is read or written only while holding mutex.
struct Registry {
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<MessageReceiver>> receivers;
  std::thread::id uiThread;
  // While false, IsUiThread answers true on every thread, so calls run directly where they are
  // made.
  bool uiThreadSet = false;
  UiDispatcher* dispatcher = nullptr;
  std::uintptr_t lastHandle = 0;
};

Registry& Reg() {
  static Registry* r = new Registry;  // never destroyed: workers may outlive statics
  return *r;
}

// Built-in dispatcher: a queue the UI thread empties in Pump().
class QueueDispatcher : public UiDispatcher {
public:
  // The queued call and the waiter share State through shared_ptr, so whichever finishes last
  // frees it. done is set under m_mutex, the same lock the waiter's predicate reads it under.
  void Dispatch(std::function<void()> fn, bool wait) override {
    struct State {
      bool done = false;
      std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back([fn = std::move(fn), state, wait, this] {
        // A call that throws (no memory for what it adds) still releases its
        // waiter, which gets the exception; one nobody waits for is dropped.
        std::exception_ptr error;
        try {
          fn();
        } catch (...) {
          if (wait) error = std::current_exception();
        }
        std::lock_guard<std::mutex> l(m_mutex);
        state->error = error;
        state->done = true;
        m_cv.notify_all();
      });
      // The queue and the waiters share m_cv, so notify_all is needed to wake every waiter and not
      // just one.
      m_cv.notify_all();
    }
    if (!wait) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [&] { return state->done; });
    if (state->error) std::rethrow_exception(state->error);
  }
  // The lock is released while fn runs, so fn may Dispatch more calls. Those run in this same
  // Pump, because the loop stops only when the queue is empty.
  void Pump() override {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty()) return;
        fn = std::move(m_queue.front());
        m_queue.pop_front();
      }
      fn();
    }
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
};

QueueDispatcher& BuiltIn() {
  static QueueDispatcher* q = new QueueDispatcher;
  return *q;
}

UiDispatcher& Current() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The lock covers only reading the pointer; the dispatcher must stay alive while it is in use.
  return r.dispatcher ? *r.dispatcher : BuiltIn();
}

// Returns a copy of the shared_ptr, so a receiver erased or replaced meanwhile stays alive until
// the caller's call ends.
std::shared_ptr<MessageReceiver> Find(HWND hWnd) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.receivers.find(hWnd);
  return it == r.receivers.end() ? nullptr : it->second;
}

}  // namespace

void SetUiThread() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.uiThread = std::this_thread::get_id();
  r.uiThreadSet = true;
}

bool IsUiThread() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return !r.uiThreadSet || r.uiThread == std::this_thread::get_id();
}

void SetUiDispatcher(UiDispatcher* dispatcher) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.dispatcher = dispatcher;
}

void RunOnUiThread(std::function<void()> fn, bool wait) {
  if (IsUiThread()) {
    fn();
    return;
  }
  Current().Dispatch(std::move(fn), wait);
}

void PumpMessages() {
  if (IsUiThread()) Current().Pump();
}

HWND CreateWindowHandle(MessageReceiver receiver) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Handles are numbers that are never reused, so a late message to a
  // destroyed window finds nothing.
  HWND h = reinterpret_cast<HWND>(std::uintptr_t(++r.lastHandle) << 4);
  // The thread that creates the first handle becomes the UI thread, unless SetUiThread ran before
  // it.
  if (!r.uiThreadSet) {
    r.uiThread = std::this_thread::get_id();
    r.uiThreadSet = true;
  }
  r.receivers[h] = std::make_shared<MessageReceiver>(std::move(receiver));
  return h;
}

void DestroyWindowHandle(HWND hWnd) {
  if (!hWnd) return;
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Drops only the registry's reference; a call already holding the receiver finishes with it.
  r.receivers.erase(hWnd);
}

bool SetWindowReceiver(HWND hWnd, MessageReceiver receiver) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.receivers.find(hWnd);
  if (it == r.receivers.end()) return false;
  // Calls that already fetched the old receiver still run the old one.
  it->second = std::make_shared<MessageReceiver>(std::move(receiver));
  return true;
}

MessageReceiver GetWindowReceiver(HWND hWnd) {
  auto receiver = Find(hWnd);
  return receiver ? *receiver : MessageReceiver();
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto receiver = Find(hWnd);
  if (!receiver) return 0;
  // Dispatch with wait=true only returns after the lambda has run, so capturing result by
  // reference is sound. An exception from the receiver comes back to this caller.
  if (IsUiThread()) return (*receiver)(msg, wParam, lParam);
  LRESULT result = 0;
  Current().Dispatch([&] { result = (*receiver)(msg, wParam, lParam); }, true);
  return result;
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!Find(hWnd)) return FALSE;
  // The window is looked up again when the message is delivered: one destroyed
  // meanwhile (its object gone) gets nothing.
  Current().Dispatch(
      [hWnd, msg, wParam, lParam] {
        if (auto receiver = Find(hWnd)) (*receiver)(msg, wParam, lParam);
      },
      false);
  return TRUE;
}

CWnd::~CWnd() { DestroyHandle(); }

HWND CWnd::CreateHandle() {
  // Returns the existing handle when one is already there, so calling it twice creates no second
  // handle.
  if (!m_hWnd) m_hWnd = CreateWindowHandle([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  return m_hWnd;
}

void CWnd::DestroyHandle() {
  if (m_hWnd) {
    DestroyWindowHandle(m_hWnd);
    // Clearing the handle lets DestroyHandle be called again, as the destructor does, without any
    // effect.
    m_hWnd = nullptr;
  }
}

// With no handle, Find gets nothing, so this returns 0 and PostMessage returns FALSE.
LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, msg, wParam, lParam); }

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, msg, wParam, lParam); }

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) { return ::MessageBox(m_hWnd, text, caption, type); }
