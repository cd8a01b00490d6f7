// Worker threads in the framework's form: AfxBeginThread starts a function on a
// new thread and returns its CWinThread.
//
// Ownership differs from the framework in one deliberate way: the CWinThread is
// never deleted by the thread itself, so the owner can always wait for it
// (WaitForEnd) and then delete it. The destructor waits for the thread.
//
// A thread the system cannot start (no memory for its stack, too many
// threads) makes AfxBeginThread throw std::system_error, as std::thread does;
// no memory for the CWinThread itself throws std::bad_alloc. The function
// must not let an exception out: the process would end.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

#include "platform/core/wintypes.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread {
public:
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  bool IsRunning() const { return !m_finished.load(); }
  // Waits for the thread to end. On the UI thread it keeps running the calls
  // that workers hand to the UI thread, so a worker blocked in SendMessage can
  // finish. Returns the thread's exit code.
  UINT WaitForEnd();
  UINT GetExitCode() const { return m_exitCode.load(); }

  BOOL m_bAutoDelete = FALSE;

private:
  std::thread m_thread;
  std::atomic<bool> m_finished{false};
  std::atomic<UINT> m_exitCode{0};
};

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param);

// For tests: `startFault` runs on the starting thread before each start; a
// non-zero errno makes that start fail as the system's would. `onThread` runs
// first on each thread that starts (a test arms its faults there). Empty: none.
void SetThreadFaults(std::function<int()> startFault, std::function<void()> onThread);
