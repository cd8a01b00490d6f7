// The registry of the program's settings, as a small INI file.
//
// SetRegistryKey(key, profile) chooses the file
//   $XDG_CONFIG_HOME/<key>/<profile>.ini   (XDG_CONFIG_HOME defaults to ~/.config)
// whose [section] groups hold name=value lines, as the registry's
// HKCU\Software\<key>\<profile>\<section> would. Values are read from the file
// at every call and every write rewrites the file (through a temporary file and
// rename, so a crash never leaves half a file). Unreadable or malformed lines
// are skipped; a missing file reads as empty.
//
// Thread safety: all functions may be called from any thread.
#pragma once
#include "platform/core/cstring.h"

void SetRegistryKey(const CString& key, const CString& profile);
// The INI file in use ("" before SetRegistryKey).
CString GetRegistryFilePath();

UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = u"");
BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
