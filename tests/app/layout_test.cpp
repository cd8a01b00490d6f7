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

// A caption longer than the view (a deep path, a relationship's text) is cut
// at the bar's edge: the Folder List keeps its width.
TEST(Layout, ALongCaptionLeavesTheFolderListItsWidth) {
  CMainFrame* frame = StartApp();
  QMainWindow* w = frame->MainWindow();
  w->showNormal();
  w->resize(900, 600);
  frame->m_strCaption = u"short";
  frame->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  WaitUntil([] { return false; }, 100);
  QWidget* pane = frame->GetFileView()->GetClientWidget();
  const int width = pane->width();
  ASSERT_GT(width, 100);
  frame->m_strCaption = u"/" + CString(std::u16string(300, u'x')) + u"/" + CString(std::u16string(300, u'y')) + u".accdb";
  frame->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(pane->width(), width);
  EXPECT_LE(frame->GetContentView()->GetWidget()->width(), w->width() - width);
  w->showMaximized();
}
