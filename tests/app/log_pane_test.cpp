// The log pane in the real window: new lines keep the newest line in view
// (unless the user scrolled up), and the scroll bar shows where the view is.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"
#include "tests/support/drawn_scroll_bar.h"

namespace {

void Settle(int ms = 100) { WaitUntil([] { return false; }, ms); }

}  // namespace

TEST(LogPane, NewLinesKeepTheNewestLineInViewAndTheThumbWhereTheViewIs) {
  CMainFrame* frame = StartApp();
  frame->WaitForWorker();
  QMainWindow* w = frame->MainWindow();
  w->showNormal();
  w->resize(1000, 700);
  CVelmoraListCtrl* log = frame->GetLogList();
  log->DeleteAllItems();
  Settle();
  auto* view = static_cast<QTableView*>(log->GetWidget());
  QScrollBar* bar = view->verticalScrollBar();
  auto newestShown = [&] {
    const int bottom = view->viewport()->height() - 3;
    return view->indexAt(QPoint(5, bottom)).row() == log->GetItemCount() - 1;
  };
  // Lines from a worker's SendMessage and from the UI thread, some in bursts.
  for (int i = 0; i < 60; ++i) {
    CString line;
    line.Format(u"line %d", i);
    frame->SendLogLine(line);
    if (i % 9 == 0) Settle(40);
  }
  Settle();
  ASSERT_GT(bar->maximum(), 0) << "the pane shows fewer lines than it holds";
  EXPECT_TRUE(newestShown());
  EXPECT_EQ(bar->value(), bar->maximum());
  // Drawn: one thumb, at the end of the groove.
  DrawnBar drawn = DrawBar(bar);
  EXPECT_EQ(drawn.handleTo, int(drawn.groove.size()));
  EXPECT_TRUE(OneDarkThumbAtTheHandle(drawn));
  // In the middle: still one thumb, where the handle is.
  bar->setValue(bar->maximum() / 2);
  EXPECT_TRUE(OneDarkThumbAtTheHandle(DrawBar(bar)));
  // Scrolled up to read: a new line leaves the view alone.
  const int reading = bar->value();
  frame->SendLogLine(u"one more");
  Settle();
  EXPECT_EQ(bar->value(), reading);
  // Back at the end: it follows again.
  bar->setValue(bar->maximum());
  frame->SendLogLine(u"and the newest");
  Settle();
  EXPECT_TRUE(newestShown());
  w->showMaximized();
}

// A new file clears the log; its lines must follow from the first, also when
// the clearing and the new lines reach the view in one refresh.
TEST(LogPane, AClearedLogFollowsItsNewLines) {
  CMainFrame* frame = StartApp();
  frame->WaitForWorker();
  QMainWindow* w = frame->MainWindow();
  w->showNormal();
  w->resize(1000, 700);
  CVelmoraListCtrl* log = frame->GetLogList();
  auto* view = static_cast<QTableView*>(log->GetWidget());
  QScrollBar* bar = view->verticalScrollBar();
  auto newestShown = [&] {
    const int bottom = view->viewport()->height() - 3;
    return view->indexAt(QPoint(5, bottom)).row() == log->GetItemCount() - 1;
  };
  for (int lines : {12, 20, 40}) {
    SCOPED_TRACE(lines);
    log->DeleteAllItems();
    for (int i = 0; i < 60; ++i) frame->SendLogLine(u"first file");
    Settle();
    ASSERT_TRUE(newestShown());
    log->DeleteAllItems();
    for (int i = 0; i < lines; ++i) {
      CString line;
      line.Format(u"second file %d", i);
      frame->SendLogLine(line);
      if (i % 5 == 4) Settle(40);
    }
    Settle();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(newestShown());
    EXPECT_EQ(bar->value(), bar->maximum());
  }
  w->showMaximized();
}

// A smaller window (a restore from maximized, a horizontal scroll bar that
// appears) must not leave the newest line below the pane's edge, nor stop
// the log from following the lines after it.
TEST(LogPane, TheNewestLineStaysInViewWhenThePaneShrinks) {
  CMainFrame* frame = StartApp();
  frame->WaitForWorker();
  QMainWindow* w = frame->MainWindow();
  w->showNormal();
  w->resize(1700, 800);
  CVelmoraListCtrl* log = frame->GetLogList();
  auto* view = static_cast<QTableView*>(log->GetWidget());
  auto newestShown = [&] {
    const int bottom = view->viewport()->height() - 3;
    return view->indexAt(QPoint(5, bottom)).row() == log->GetItemCount() - 1;
  };
  log->DeleteAllItems();
  for (int i = 0; i < 40; ++i) frame->SendLogLine(u"a line");
  Settle();
  ASSERT_TRUE(newestShown());
  for (QSize size : {QSize(700, 600), QSize(600, 420)}) {
    SCOPED_TRACE(size.width());
    w->resize(size);
    Settle();
    EXPECT_TRUE(newestShown());
    frame->SendLogLine(u"after the resize");
    Settle();
    EXPECT_TRUE(newestShown());
  }
  w->showMaximized();
}
