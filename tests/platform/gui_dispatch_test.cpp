#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "platform/core/msgbox.h"
#include "platform/core/thread.h"
#include "platform/gui/qt_ui.h"
#include "platform/gui/wnd.h"

namespace {

struct Job {
  std::function<void()> body;
};

UINT RunJob(LPVOID p) {
  static_cast<Job*>(p)->body();
  return 0;
}

// Runs body on a worker and waits for it on the UI thread the way the frame does.
void OnWorker(std::function<void()> body) {
  Job job{std::move(body)};
  CWinThread* t = AfxBeginThread(RunJob, &job);
  t->WaitForEnd();
  delete t;
}

}  // namespace

TEST(GuiDispatch, WorkerCallsRunOnUiThreadInOrder) {
  ASSERT_TRUE(IsUiThread());
  const auto ui = std::this_thread::get_id();
  std::vector<int> seen;
  std::atomic<bool> allOnUi{true};
  HWND h = CreateWindowHandle([&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (std::this_thread::get_id() != ui) allOnUi = false;
    seen.push_back(int(w));
    return LRESULT(w * 2);
  });
  LRESULT last = 0;
  OnWorker([&] {
    // Queued calls and waiting calls keep the order the worker made them in.
    for (int i = 0; i < 200; ++i) {
      if (i % 3 == 0) last = SendMessage(h, WM_USER + 1, WPARAM(i), 0);
      else if (i % 3 == 1) PostMessage(h, WM_USER + 1, WPARAM(i), 0);
      else UiPost([&seen, i] { seen.push_back(i); });
    }
    last = SendMessage(h, WM_USER + 1, 1000, 0);
  });
  EXPECT_TRUE(allOnUi);
  EXPECT_EQ(last, 2000);
  ASSERT_EQ(seen.size(), 201u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  DestroyWindowHandle(h);
}

TEST(GuiDispatch, QueuedCallsRunFromTheEventLoop) {
  std::atomic<int> ran{0};
  std::thread worker([&] {
    UiPost([&] { ran++; });
    UiPost([&] { ran++; });
  });
  worker.join();
  // No pumping by hand: the Qt event loop serves the queue.
  QTimer::singleShot(2000, qApp, [] { qApp->exit(1); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (ran == 2) qApp->exit(0);
  });
  poll.start(5);
  EXPECT_EQ(qApp->exec(), 0);
  EXPECT_EQ(ran.load(), 2);
}

TEST(GuiDispatch, ControlCallsFromWorkerReachTheWidget) {
  CWidgetWnd wnd;
  auto* label = new QLabel;
  wnd.AttachWidget(label);
  EXPECT_EQ(WidgetFromHandle(wnd.GetSafeHwnd()), label);
  OnWorker([&] {
    wnd.SetWindowText(u"from worker");
    EXPECT_EQ(wnd.GetWindowText(), u"from worker");
    wnd.MoveWindow(0, 0, 120, 40);
    RECT r;
    wnd.GetClientRect(&r);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 40);
    wnd.EnableWindow(FALSE);
    EXPECT_FALSE(wnd.IsWindowEnabled());
  });
  EXPECT_FALSE(label->isEnabled());
  HWND h = wnd.GetSafeHwnd();
  wnd.DestroyWindow();
  EXPECT_EQ(WidgetFromHandle(h), nullptr);
  EXPECT_FALSE(IsWindow(h));
}

TEST(GuiDispatch, BoxFromWorkerBlocksOnlyTheWorkerAndIsOwnedByTheDefaultOwner) {
  QWidget frame;
  frame.show();
  SetDefaultDialogOwner(&frame);
  QtMessageBoxPresenter presenter;
  SetMessageBoxPresenter(&presenter);
  std::atomic<bool> uiServed{false};
  QWidget* owner = nullptr;
  QString text;
  // Answer the box when it appears: the UI thread stays free meanwhile.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    uiServed = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        owner = box->parentWidget();
        text = box->text();
        box->button(QMessageBox::No)->click();
      }
    }
  });
  answer.start(10);
  int result = 0;
  OnWorker([&] { result = AfxMessageBox(u"Are you sure to stop the running process?", MB_YESNO | MB_ICONINFORMATION); });
  answer.stop();
  SetMessageBoxPresenter(nullptr);
  SetDefaultDialogOwner(nullptr);
  EXPECT_TRUE(uiServed);
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(owner, &frame);
  EXPECT_EQ(text, QString("Are you sure to stop the running process?"));
}

TEST(GuiDispatch, BoxForTheFrameWhileADialogIsUpBelongsToTheDialog) {
  QWidget frame;
  frame.show();
  SetDefaultDialogOwner(&frame);
  QtMessageBoxPresenter presenter;
  SetMessageBoxPresenter(&presenter);
  QDialog dialog(&frame);
  QWidget* owner = nullptr;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        owner = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
      }
    }
  });
  answer.start(10);
  int result = 0;
  QTimer::singleShot(0, &dialog, [&] {
    result = AfxMessageBox(u"Auto detect option failed.", MB_OK | MB_ICONINFORMATION);
    dialog.done(0);
  });
  dialog.exec();
  answer.stop();
  SetMessageBoxPresenter(nullptr);
  SetDefaultDialogOwner(nullptr);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(owner, &dialog);
}

// A call that throws on the UI thread (no memory for what it adds) gives its
// exception to the worker that waited for it; a queued call's is dropped,
// and the queue goes on.
TEST(GuiDispatch, AWaitedCallThatThrowsThrowsInTheWorker) {
  HWND h = CreateWindowHandle([](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) throw std::bad_alloc();
    return 7;
  });
  bool caught = false;
  LRESULT after = 0;
  OnWorker([&] {
    PostMessage(h, WM_USER + 1, 0, 0);
    try {
      SendMessage(h, WM_USER + 1, 0, 0);
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    after = SendMessage(h, WM_USER + 2, 0, 0);
  });
  EXPECT_TRUE(caught);
  EXPECT_EQ(after, 7);
  DestroyWindowHandle(h);
}

// A box asked only while a condition holds closes by itself once it ends
// (a Stop question about a job that ended meanwhile): the result is 0.
TEST(GuiDispatch, ABoxWhileAConditionHoldsClosesByItselfWhenItEnds) {
  QtMessageBoxPresenter presenter;
  std::atomic<bool> open{true};
  bool seen = false;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !seen) {
        seen = true;
        QTimer::singleShot(30, [&] { open = false; });
      }
  });
  look.start(10);
  const int result = presenter.ShowWhile(nullptr, u"Are you sure to stop the running process?", u"T", MB_YESNO,
                                         [&] { return open.load(); });
  look.stop();
  EXPECT_TRUE(seen);
  EXPECT_EQ(result, 0);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      EXPECT_FALSE(box->isVisible());
    }
  }
  // A condition that has ended already shows nothing.
  EXPECT_EQ(presenter.ShowWhile(nullptr, u"Q", u"T", MB_YESNO, [] { return false; }), 0);
}
