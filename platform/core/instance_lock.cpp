/*
 * Implements named mutexes with Unix sockets in the abstract namespace. CreateMutexW turns the
 * name into an address with LockAddress, binds a close-on-exec socket to it, and returns a
 * NamedLock. Its fd is the bound socket, or -1 when another process holds the address. CloseHandle
 * closes that fd, which frees the address, and deletes the NamedLock.
 */
#include "platform/core/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

struct NamedLock {
  int fd = -1;
};

namespace {
// Kept per thread, so the result of one thread's CreateMutexW never overwrites another's.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The address without its leading zero byte.
std::string LockAddress(LPCTSTR name) {
  std::string n = CString(name).ToUtf8();
  std::string address = "velmora-lock/";
  // Names without the "Global\" prefix get the real user id as a folder, so two users' locks of
  // the same name stay apart.
  if (n.compare(0, 7, "Global\\") != 0) address += std::to_string(::getuid()) + "/";
  for (char c : n) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '{' || c == '}';
    // Every other byte becomes '_', the backslash and each byte of a multi-byte character
    // included, so "Global\X" maps to "Global_X".
    address += ok ? c : '_';
  }
  // One byte of sun_path holds the leading zero, so the name is cut to fit the rest.
  const std::size_t room = sizeof(sockaddr_un::sun_path) - 1;
  if (address.size() > room) address.resize(room);
  return address;
}
}  // namespace

CString GetNamedLockAddress(LPCTSTR name) { return CString("@" + LockAddress(name)); }

HANDLE CreateMutexW(void*, BOOL, LPCTSTR name) {
  const std::string address = LockAddress(name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, address.data(), address.size());  // sun_path[0] stays 0: abstract
  auto* lock = new NamedLock;  // before the socket: nothing to undo should it throw
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    delete lock;
    t_lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // The length counts only the zero byte and the name, because abstract addresses have no
  // terminator and any padding counted here would become part of the name.
  const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + address.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
    lock->fd = fd;
    t_lastError = ERROR_SUCCESS;
    return lock;
  }
  const int err = errno;
  ::close(fd);
  if (err != EADDRINUSE) {
    delete lock;
    t_lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  t_lastError = ERROR_ALREADY_EXISTS;  // a handle that holds nothing, as Windows gives one
  return lock;
}

BOOL CloseHandle(HANDLE handle) {
  auto* lock = static_cast<NamedLock*>(handle);
  if (!lock) return FALSE;
  if (lock->fd >= 0) ::close(lock->fd);  // frees the address if it was ours
  delete lock;
  return TRUE;
}

DWORD GetLastError() { return t_lastError; }
