#include <gtest/gtest.h>

#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

#include "app/velmora_app.h"
#include "tests/app/app_harness.h"

TEST(Layout, ResizingKeepsPanesGridSqlBoxAndProgressBarInPlace) {
  CMainFrame* frame = StartApp();
  QMainWindow* w = frame->MainWindow();
  for (QSize size : {QSize(900, 600), QSize(1300, 820)}) {
    SCOPED_TRACE(size.width());
    w->showNormal();
    w->resize(size);
    WaitUntil([] { return false; }, 100);
    // The grid and the SQL box cover the whole view.
    QWidget* view = frame->GetContentView()->GetWidget();
    CVelmoraStatic* pane = frame->GetContentPane();
    EXPECT_EQ(pane->GetWidget()->geometry(), QRect(QPoint(0, 0), view->size()));
    EXPECT_EQ(pane->m_wndRecordGrid.GetWidget()->geometry(), QRect(QPoint(0, 0), view->size()));
    EXPECT_EQ(pane->m_wndSqlText.GetWidget()->geometry(), QRect(QPoint(0, 0), view->size()));
    // The tree sits one pixel inside its pane.
    QWidget* client = frame->GetFileView()->GetClientWidget();
    QRect tree = frame->GetObjectTree()->GetWidget()->geometry();
    EXPECT_EQ(tree, QRect(1, 1, client->width() - 2, client->height() - 2));
    // The progress bar: from x 270 to 250 pixels before the status bar's end, 17 high.
    QWidget* bar = frame->m_wndStatusBar.m_wndProgress.GetWidget();
    int cx = frame->m_wndStatusBar.GetWidget()->width();
    EXPECT_EQ(bar->geometry(), QRect(270, 3, cx - 250 - 270, 17));
  }
  w->showMaximized();
}
