// The log pane in the real window: new lines keep the newest line in view
// (unless the user scrolled up), and the scroll bar shows where the view is.
#include <gtest/gtest.h>

#include <QImage>
#include <QMainWindow>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTableView>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"

namespace {

void Settle(int ms = 100) { WaitUntil([] { return false; }, ms); }

// Luminance down the middle of the bar's groove, and the handle's place in it.
struct DrawnBar {
  std::vector<int> groove;
  int handleFrom = 0, handleTo = 0;
};

DrawnBar DrawBar(QScrollBar* bar) {
  QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_All;
  opt.orientation = Qt::Vertical;
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
  DrawnBar d;
  for (int y = groove.top(); y <= groove.bottom(); ++y) d.groove.push_back(qGray(img.pixel(groove.center().x(), y)));
  d.handleFrom = handle.top() - groove.top();
  d.handleTo = handle.bottom() + 1 - groove.top();
  return d;
}

// The handle reads as the one thumb: every pixel of its inside is darker than
// every pixel of the groove outside it.
::testing::AssertionResult OneThumbAtTheHandle(const DrawnBar& d) {
  int handleLightest = 0, grooveDarkest = 255;
  for (int i = 0; i < int(d.groove.size()); ++i) {
    if (i >= d.handleFrom + 3 && i < d.handleTo - 3) handleLightest = std::max(handleLightest, d.groove[std::size_t(i)]);
    else if (i < d.handleFrom || i >= d.handleTo) grooveDarkest = std::min(grooveDarkest, d.groove[std::size_t(i)]);
  }
  if (handleLightest < grooveDarkest) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "handle [" << d.handleFrom << ", " << d.handleTo << ") of "
                                       << d.groove.size() << ": lightest handle pixel " << handleLightest
                                       << ", darkest groove pixel " << grooveDarkest;
}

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
  EXPECT_TRUE(OneThumbAtTheHandle(drawn));
  // In the middle: still one thumb, where the handle is.
  bar->setValue(bar->maximum() / 2);
  EXPECT_TRUE(OneThumbAtTheHandle(DrawBar(bar)));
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
