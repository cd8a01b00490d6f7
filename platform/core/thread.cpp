/*
 * Runs each CWinThread's function on a std::thread. The test faults are copied under the lock when
 * a thread is built, so later changes affect only later starts. The worker stores its exit code
 * before it sets m_finished, so WaitForEnd polls m_finished while pumping messages and then reads
 * a final code.
 */
#include "platform/core/thread.h"

#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/core/window.h"

namespace {

std::mutex g_faultLock;
std::function<int()> g_startFault;
std::function<void()> g_onThread;

}  // namespace

void SetThreadFaults(std::function<int()> startFault, std::function<void()> onThread) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  g_startFault = std::move(startFault);
  g_onThread = std::move(onThread);
}

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) {
  std::function<int()> startFault;
  std::function<void()> onThread;
  {
    std::lock_guard<std::mutex> lock(g_faultLock);
    startFault = g_startFault;
    onThread = g_onThread;
  }
  // Throws before any std::thread exists, so no joinable thread is left behind.
  if (startFault)
    if (const int err = startFault()) throw std::system_error(err, std::generic_category(), "thread start");
  m_thread = std::thread([this, proc, param, onThread = std::move(onThread)] {
    if (onThread) onThread();
    UINT code = proc(param);
    m_exitCode = code;
    m_finished = true;
  });
}

CWinThread::~CWinThread() { WaitForEnd(); }

UINT CWinThread::WaitForEnd() {
  if (!m_thread.joinable()) return m_exitCode;
  while (!m_finished.load()) {
    // Pumping lets a worker that waits on the UI thread finish, where a plain join could wait for
    // ever.
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_thread.join();
  return m_exitCode;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param) { return new CWinThread(proc, param); }
