#include "platform/core/thread.h"

#include <chrono>

#include "platform/core/window.h"

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) {
  m_thread = std::thread([this, proc, param] {
    UINT code = proc(param);
    m_exitCode = code;
    m_finished = true;
  });
}

CWinThread::~CWinThread() { WaitForEnd(); }

UINT CWinThread::WaitForEnd() {
  if (!m_thread.joinable()) return m_exitCode;
  while (!m_finished.load()) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_thread.join();
  return m_exitCode;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param) { return new CWinThread(proc, param); }
