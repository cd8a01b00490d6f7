#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include "platform/core/msgbox.h"
#include "platform/core/thread.h"
#include "platform/core/window.h"

TEST(Window, SendMessageRunsOnUiThreadAndWaits) {
  SetUiThread();
  std::thread::id seen;
  HWND h = CreateWindowHandle([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    seen = std::this_thread::get_id();
    return LRESULT(msg + w + l);
  });
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 2, 3), LRESULT(WM_USER + 6));
  EXPECT_EQ(seen, std::this_thread::get_id());

  std::atomic<LRESULT> fromWorker{0};
  struct Ctx { HWND h; std::atomic<LRESULT>* out; } ctx{h, &fromWorker};
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* c = static_cast<Ctx*>(p);
        *c->out = SendMessage(c->h, WM_USER + 2, 10, 0);
        return 7;
      },
      &ctx);
  EXPECT_EQ(t->WaitForEnd(), 7u);  // pumps the worker's call on this thread
  delete t;
  EXPECT_EQ(fromWorker.load(), LRESULT(WM_USER + 12));
  EXPECT_EQ(seen, std::this_thread::get_id());
  DestroyWindowHandle(h);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
}

// A waited call that throws on the UI thread throws in the caller, which
// the queue's dispatcher releases; a thread the system cannot start makes
// AfxBeginThread throw, as std::thread does, and runs nothing.
TEST(Window, AWaitedCallThatThrowsAndAThreadThatCannotStart) {
  SetUiThread();
  HWND h = CreateWindowHandle([](UINT, WPARAM, LPARAM) -> LRESULT { throw std::bad_alloc(); });
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        try {
          SendMessage(*static_cast<HWND*>(p), WM_USER, 0, 0);
        } catch (const std::bad_alloc&) {
          return 1;
        }
        return 0;
      },
      &h);
  EXPECT_EQ(t->WaitForEnd(), 1u);
  delete t;
  DestroyWindowHandle(h);

  static std::atomic<int> ran{0};
  SetThreadFaults([] { return EAGAIN; }, nullptr);
  EXPECT_THROW(AfxBeginThread([](LPVOID) -> UINT { return UINT(++ran); }, nullptr), std::system_error);
  SetThreadFaults(nullptr, [] { ran += 10; });
  t = AfxBeginThread([](LPVOID) -> UINT { return UINT(++ran); }, nullptr);
  EXPECT_EQ(t->WaitForEnd(), 11u);  // the hook ran first on the new thread
  delete t;
  SetThreadFaults(nullptr, nullptr);
}

// A message posted to a window that is destroyed before it is delivered (a
// late report from a thread of its own) reaches nothing: the object behind
// the window may be gone.
TEST(Window, APostedMessageToAWindowDestroyedMeanwhileIsDropped) {
  SetUiThread();
  int delivered = 0;
  HWND h = CreateWindowHandle([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++delivered; });
  EXPECT_TRUE(PostMessage(h, WM_USER + 1, 0, 0));
  PumpMessages();
  EXPECT_EQ(delivered, 1);
  std::thread poster([h] { PostMessage(h, WM_USER + 2, 0, 0); });
  poster.join();
  DestroyWindowHandle(h);
  PumpMessages();
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(PostMessage(h, WM_USER + 3, 0, 0));
}

TEST(MessageBox, PresenterAnswersAndRecords) {
  struct Recorder : MessageBoxPresenter {
    CString text, caption;
    UINT type = 0;
    int Show(HWND, const CString& t, const CString& c, UINT ty) override {
      text = t; caption = c; type = ty;
      return IDNO;
    }
  } rec;
  SetMessageBoxPresenter(&rec);
  EXPECT_EQ(AfxMessageBox(u"Are you sure to stop the running process?", MB_YESNO | MB_ICONINFORMATION), IDNO);
  EXPECT_EQ(rec.text, u"Are you sure to stop the running process?");
  EXPECT_EQ(rec.caption, u"Velmora Brisquel v5.0");
  EXPECT_EQ(rec.type, MB_YESNO | MB_ICONINFORMATION);
  SetMessageBoxPresenter(nullptr);
}
