/*
 * Keeps a process-wide table from upper-cased message names to ids handed out upward from 0xC000
 * under a mutex, and an atomic holding the packed cursor position that SetMessagePos stores and
 * GetMessagePos reads.
 */
#include "platform/gui/commctrl.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
struct MessageNames {
  std::mutex mutex;
  std::unordered_map<std::u16string, UINT> ids;
  UINT next = 0xC000;
};
MessageNames& Names() {
  static MessageNames* names = new MessageNames;  // lives as long as the process
  return *names;
}
}  // namespace

UINT RegisterWindowMessage(LPCTSTR name) {
  if (!name || !*name) return 0;
  CString key(name);
  // Upper-casing the key lets names differing only in case find one entry.
  key.MakeUpper();
  MessageNames& n = Names();
  std::lock_guard<std::mutex> lock(n.mutex);
  auto it = n.ids.find(key.str());
  if (it != n.ids.end()) return it->second;
  // After 0xFFFF is handed out, next is 0x10000, so every later new name gets 0.
  if (n.next > 0xFFFF) return 0;
  UINT id = n.next++;
  n.ids.emplace(key.str(), id);
  return id;
}

namespace {
std::atomic<DWORD> g_messagePos{0};
}

DWORD GetMessagePos() { return g_messagePos.load(); }

// x goes in the low word, y in the high; (3, -1) packs to 0xFFFF0003.
void SetMessagePos(POINT pt) { g_messagePos = DWORD(MAKELPARAM(pt.x, pt.y)); }
