#include "platform/core/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <mutex>
#include <string>

extern char** environ;

namespace {
std::mutex g_mutex;
ShellExecuteHook g_hook;
}  // namespace

void SetShellExecuteHook(ShellExecuteHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = std::move(hook);
}

HINSTANCE ShellExecute(HWND, LPCTSTR verb, LPCTSTR file, LPCTSTR, LPCTSTR, int) {
  CString v = verb ? CString(verb) : CString(u"open");
  CString f = file ? CString(file) : CString();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_hook) {
      g_hook(v, f);
      return reinterpret_cast<HINSTANCE>(std::intptr_t(42));
    }
  }
  if (f.IsEmpty() || (v != u"open" && !v.IsEmpty())) return reinterpret_cast<HINSTANCE>(std::intptr_t(2));
  std::string target = f.ToUtf8();
  // A shell starts xdg-open in the background and ends at once; it is reaped
  // here, so no zombie is left and the caller does not wait for the browser.
  // posix_spawn is safe in a process with threads; our own descriptors are
  // close-on-exec.
  const char* argv[] = {"/bin/sh", "-c", "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &", "sh", target.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return reinterpret_cast<HINSTANCE>(std::intptr_t(8));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return reinterpret_cast<HINSTANCE>(std::intptr_t(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 42 : 8));
}
