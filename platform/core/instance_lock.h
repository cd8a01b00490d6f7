// Named mutexes as used for the single-instance guard: CreateMutexW makes or
// opens a lock named after the mutex in the system's temporary folder and holds
// it with flock. When another process holds it, GetLastError() afterwards
// answers ERROR_ALREADY_EXISTS (183), as Windows does for an existing mutex.
// The lock belongs to the process: it is released when the handle is closed or
// the process ends in any way (the kernel drops flock locks of a dead process);
// the descriptor is close-on-exec, so programs started from here (xdg-open)
// never keep it.
#pragma once
#include "platform/core/cstring.h"

struct NamedLock;
using HANDLE = void*;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Returns null only when the lock file cannot be made (GetLastError tells why).
HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCTSTR name);
BOOL CloseHandle(HANDLE handle);
// Last error of this thread's last CreateMutexW.
DWORD GetLastError();
// The lock file used for a mutex name (for tests and messages).
CString GetNamedLockPath(LPCTSTR name);
