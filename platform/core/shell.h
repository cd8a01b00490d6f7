// ShellExecute: opens a document or address with the desktop's handler
// (xdg-open). Only the "open" verb exists. The start is asynchronous: the
// handler runs detached and its end is not awaited; it inherits no descriptor
// of ours beyond the standard ones.
//
// Tests install a hook (SetShellExecuteHook) that receives every call instead
// of starting a program.
#pragma once
#include <functional>

#include "platform/core/window.h"

using HINSTANCE = void*;

// Returns a value greater than 32 on success, as Windows does.
HINSTANCE ShellExecute(HWND owner, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int showCmd);

using ShellExecuteHook = std::function<void(const CString& verb, const CString& file)>;
// nullptr restores the real behaviour.
void SetShellExecuteHook(ShellExecuteHook hook);
