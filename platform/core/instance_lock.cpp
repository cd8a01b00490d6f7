#include "platform/core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

struct NamedLock {
  int fd = -1;
};

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

CString GetNamedLockPath(LPCTSTR name) {
  std::string n = CString(name).ToUtf8();
  std::string safe;
  for (char c : n) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '{' || c == '}';
    safe += ok ? c : '_';
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  return CString(dir + "/" + safe + ".lock");
}

HANDLE CreateMutexW(void*, BOOL, LPCTSTR name) {
  std::string path = GetNamedLockPath(name).ToUtf8();
  // The file is made readable for everyone (umask permitting): another user's
  // instance opens it read-only, which is enough for flock. Symbolic links are
  // refused, so nobody can point the lock at another file.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    t_lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  auto* lock = new NamedLock{fd};
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  t_lastError = r == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
  return lock;
}

BOOL CloseHandle(HANDLE handle) {
  auto* lock = static_cast<NamedLock*>(handle);
  if (!lock) return FALSE;
  if (lock->fd >= 0) ::close(lock->fd);  // drops the flock if it was ours
  delete lock;
  return TRUE;
}

DWORD GetLastError() { return t_lastError; }
