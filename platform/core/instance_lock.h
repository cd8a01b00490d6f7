// Named mutexes as used for the single-instance guard. CreateMutexW binds a
// socket to an address named after the mutex in the system's abstract socket
// namespace (no file, no folder, no permission bits: every user of the
// machine meets the same name). When another process holds it, GetLastError()
// afterwards answers ERROR_ALREADY_EXISTS (183), as Windows does for an
// existing mutex. A name that begins with "Global\" is one for the whole
// machine, for every user, as on Windows; any other name is the user's own.
// The lock belongs to the process: it is released when the handle is closed or
// the process ends in any way (the kernel frees the address with the last
// descriptor of the socket); the descriptor is close-on-exec, so programs
// started from here (xdg-open) never keep it.
#pragma once
#include "platform/core/cstring.h"

struct NamedLock;
using HANDLE = void*;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Returns null only when no socket can be made (GetLastError tells why); an
// existing mutex gives a handle too, as on Windows.
HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCTSTR name);
BOOL CloseHandle(HANDLE handle);
// Last error of this thread's last CreateMutexW.
DWORD GetLastError();
// The address used for a mutex name, its leading zero byte written as '@'
// (for tests and messages): "@velmora-lock/Global_{NAME}" for a machine's
// name, "@velmora-lock/<uid>/NAME" for a user's.
CString GetNamedLockAddress(LPCTSTR name);
