// Window handles, SendMessage/PostMessage and the UI-thread dispatcher.
//
// A window handle (HWND) names a receiver of messages: a function that runs on
// the UI thread. SendMessage from the UI thread calls the receiver directly;
// from any other thread it hands the call to the UI thread and waits for the
// result, as Windows does. PostMessage queues the call and returns at once; a
// window destroyed before the call runs does not get it.
//
// How calls reach the UI thread is pluggable (UiDispatcher): the platform core
// has a plain queue that the UI thread empties in PumpMessages(); the GUI layer
// installs one that runs the calls in the Qt event loop. Until some thread calls
// SetUiThread(), the thread that created the first handle counts as UI thread.
//
// Thread safety: every function here may be called from any thread. A receiver
// must not be destroyed while a call to it is running (DestroyWindowHandle
// waits for nothing; callers destroy handles on the UI thread).
#pragma once
#include <functional>

#include "platform/core/cstring.h"

struct HWND__;
using HWND = HWND__*;

using MessageReceiver = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

HWND CreateWindowHandle(MessageReceiver receiver);
void DestroyWindowHandle(HWND hWnd);
// Replaces the receiver of an existing handle (tests register their own);
// GetWindowReceiver gives the one in place (empty for no such handle).
bool SetWindowReceiver(HWND hWnd, MessageReceiver receiver);
MessageReceiver GetWindowReceiver(HWND hWnd);
BOOL IsWindow(HWND hWnd);

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Carries closures to the UI thread.
class UiDispatcher {
public:
  virtual ~UiDispatcher() = default;
  // Runs fn on the UI thread; with wait, returns after fn has run, and an
  // exception fn throws is thrown again here. Without wait it is dropped.
  virtual void Dispatch(std::function<void()> fn, bool wait) = 0;
  // Runs what is waiting for the UI thread (called on the UI thread).
  virtual void Pump() = 0;
};

// Marks the calling thread as the UI thread.
void SetUiThread();
bool IsUiThread();
// Installs a dispatcher (nullptr restores the built-in queue). Not owned.
void SetUiDispatcher(UiDispatcher* dispatcher);
// Runs fn on the UI thread: directly when called there, else through the
// dispatcher, waiting for it when wait is true (then what fn throws reaches
// the caller, as when it runs directly).
void RunOnUiThread(std::function<void()> fn, bool wait = true);
// On the UI thread: runs queued calls. Elsewhere: does nothing.
void PumpMessages();

// The part of a window every window class shares: a handle whose messages go to
// the virtual WindowProc. Windows with a visible form (platform/gui) derive from it.
class CWnd {
public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd();

  HWND GetSafeHwnd() const { return m_hWnd; }
  // Creates the handle; its messages go to WindowProc.
  HWND CreateHandle();
  void DestroyHandle();
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // A modal message box owned by this window.
  virtual int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = 0);

  HWND m_hWnd = nullptr;

protected:
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }
};
