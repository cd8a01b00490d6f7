/*
 * Sends every message box to one presenter: the installed one, or else a presenter that prints
 * "[caption] text" to stderr and answers with the default button. MessageBox and MessageBoxWhile
 * fill in the shared default caption when the caller passes none.
 */
#include "platform/core/msgbox.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

class StderrPresenter : public MessageBoxPresenter {
public:
  int Show(HWND, const CString& text, const CString& caption, UINT type) override {
    std::fprintf(stderr, "[%s] %s\n", caption.ToUtf8().c_str(), text.ToUtf8().c_str());
    switch (type & MB_TYPEMASK) {
      // Yes/no boxes answer IDNO when MB_DEFBUTTON2 makes No the default, and IDYES otherwise;
      // every other type, OK/Cancel included, gets IDOK.
      case MB_YESNO: case MB_YESNOCANCEL: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
      case MB_RETRYCANCEL: return IDRETRY;
      default: return IDOK;
    }
  }
};

StderrPresenter g_default;
// Atomic, so a presenter set on one thread is read on another without a lock; null selects
// g_default.
std::atomic<MessageBoxPresenter*> g_presenter{nullptr};
// The caption is a CString, so reads and writes share this mutex, and the getter returns a copy.
std::mutex g_captionMutex;
CString g_caption(u"Velmora Brisquel v5.0");

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter* presenter) { g_presenter = presenter; }

MessageBoxPresenter* GetMessageBoxPresenter() {
  MessageBoxPresenter* p = g_presenter;
  return p ? p : &g_default;
}

void SetDefaultMessageBoxCaption(const CString& caption) {
  std::lock_guard<std::mutex> lock(g_captionMutex);
  g_caption = caption;
}

CString GetDefaultMessageBoxCaption() {
  std::lock_guard<std::mutex> lock(g_captionMutex);
  return g_caption;
}

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  CString cap = caption ? CString(caption) : GetDefaultMessageBoxCaption();
  return GetMessageBoxPresenter()->Show(owner, CString(text), cap, type);
}

int MessageBoxWhile(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, const std::function<bool()>& open) {
  CString cap = caption ? CString(caption) : GetDefaultMessageBoxCaption();
  return GetMessageBoxPresenter()->ShowWhile(owner, CString(text), cap, type, open);
}

int AfxMessageBox(LPCTSTR text, UINT type) { return MessageBox(nullptr, text, nullptr, type); }
