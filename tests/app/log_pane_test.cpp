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
