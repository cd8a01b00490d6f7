// ShellExecute: opens a document or address with the desktop's handler
// (xdg-open, found on the PATH). Only the "open" verb exists.
//
// The start does not wait for the handler, which may run as long as the
// program it starts: the result says at once whether the handler could be
// started (a value greater than 32) or not (SE_ERR_NOASSOC: no xdg-open). The
// handler's end is watched on a thread of its own: when it ends with a failure
// exit status (no program for the document, no desktop) within
// SHELL_FAILURE_WINDOW_MS of its start, the owner window, if one was given,
// gets WM_SHELLEXECUTE_FAILED posted (wParam: the exit status). A handler that
// runs longer has shown the document; its end is not reported. The handler
// inherits no descriptor of ours; its standard streams are /dev/null.
//
// Tests install a hook (SetShellExecuteHook) that receives every call instead
// of starting a program.
#pragma once
#include <functional>

#include "platform/core/window.h"

using HINSTANCE = void*;

constexpr int SE_ERR_NOASSOC = 31;
constexpr UINT WM_SHELLEXECUTE_FAILED = WM_USER + 0x200;
constexpr int SHELL_FAILURE_WINDOW_MS = 10000;

// Returns a value greater than 32 on success, as Windows does.
HINSTANCE ShellExecute(HWND owner, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int showCmd);

using ShellExecuteHook = std::function<void(const CString& verb, const CString& file)>;
// nullptr restores the real behaviour.
void SetShellExecuteHook(ShellExecuteHook hook);
