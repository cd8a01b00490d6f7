#include "platform/core/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {
std::mutex g_mutex;
ShellExecuteHook g_hook;

HINSTANCE Result(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// Waits for the handler's end (so no zombie is left) and tells the owner when
// it failed soon after its start.
void WatchHandler(pid_t pid, HWND owner) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r != pid || !owner) return;
  const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  const auto ran = std::chrono::steady_clock::now() - start;
  if (failed && ran < std::chrono::milliseconds(SHELL_FAILURE_WINDOW_MS) && IsWindow(owner))
    PostMessage(owner, WM_SHELLEXECUTE_FAILED, WPARAM(WIFEXITED(status) ? WEXITSTATUS(status) : 128), 0);
}

}  // namespace

void SetShellExecuteHook(ShellExecuteHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = std::move(hook);
}

HINSTANCE ShellExecute(HWND owner, LPCTSTR verb, LPCTSTR file, LPCTSTR, LPCTSTR, int) {
  CString v = verb ? CString(verb) : CString(u"open");
  CString f = file ? CString(file) : CString();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_hook) {
      g_hook(v, f);
      return Result(42);
    }
  }
  if (f.IsEmpty() || (v != u"open" && !v.IsEmpty())) return Result(2);
  std::string target = f.ToSystemPath();
  // xdg-open itself, not a shell around it, so that its exit status is ours to
  // read and a missing xdg-open shows at once. posix_spawnp is safe in a
  // process with threads; our own descriptors are close-on-exec.
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return Result(8);
  for (int fd : {0, 1, 2})
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return Result(err == ENOENT || err == EACCES ? SE_ERR_NOASSOC : 8);
  std::thread(WatchHandler, pid, owner).detach();
  return Result(42);
}
