// Grabs the main window with a small scan result in it. With
// VELMORA_UPDATE_SCREENSHOT=1 the picture replaces docs/main-window.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QMainWindow>
#include <QPixmap>
#include <cstdlib>

#include "app/file_settings_dlg.h"
#include "app/velmora_app.h"
#include "tests/app/app_harness.h"

// Brings the application to an idle state, replaces the object tree, log list and record grid with
// fixed sample content, and grabs the window image.
TEST(Screenshot, MainWindowWithAScanResult) {
  CMainFrame* frame = StartApp();
  // The worker is waited for first, so the sample content below is written after any background
  // job has ended.
  frame->WaitForWorker();
  theApp.SetScanRunning(FALSE);
  CObjectTreeCtrl* tree = frame->GetObjectTree();
  tree->DeleteAllItems();
  HTREEITEM tables = tree->InsertItem(u"Tables", 0, 0);
  // Each sample leaf is checked, so each folder's children are all checked.
  for (const char16_t* name : {u"Customers", u"Orders", u"Products"}) tree->SetCheck(tree->InsertItem(name, 0, 0, tables), TRUE);
  HTREEITEM queries = tree->InsertItem(u"QUERIES", 0, 0);
  tree->SetCheck(tree->InsertItem(u"Open orders", 0, 0, queries), TRUE);
  HTREEITEM relations = tree->InsertItem(u"RELATIONSHIPS", 0, 0);
  tree->SetCheck(tree->InsertItem(u"Orders.CustomerId -> Customers.Id", 0, 0, relations), TRUE);
  tree->Expand(tables, TVE_EXPAND);
  tree->Expand(queries, TVE_EXPAND);
  tree->Expand(relations, TVE_EXPAND);

  CVelmoraListCtrl* log = frame->GetLogList();
  log->DeleteAllItems();
  for (const char16_t* line :
       {u"/home/user/shop.mdb File is selected for recovery....", u"Standard Mode selected to scan the corrupt file.",
        u"File version \"Access(2000-2010)\" is selected.", u"User has selected \"Deleted records\" option.",
        u"Currently scanning data definition pages...", u"Searching for Tables...", u"Searching for Tables...",
        u"Listing Queries...", u"Listing relationships...", u"Scanning process completed for the selected file.",
        u"Please wait while Orders Table is scanning....", u"Orders[3] records found."}) {
    // The handler reads the line from the frame's member, so the member must be set before each
    // synchronous SendMessage.
    frame->m_strLogLine = line;
    frame->SendMessage(WM_APPEND_LOG_LINE, 0, 0);
  }
  CVelmoraStatic* pane = frame->GetContentPane();
  CListCtrl& grid = pane->m_wndRecordGrid;
  grid.DeleteAllItems();
  while (grid.GetColumnCount() > 0) grid.DeleteColumn(0);
  const char16_t* headers[] = {u"OrderId", u"CustomerId", u"OrderDate", u"Amount", u"Shipped"};
  // Each column is 140 pixels wide, so the five columns take 700 of the window's 1100 pixels.
  for (int i = 0; i < 5; ++i) grid.InsertColumn(i, headers[i], 0, 140, i);
  const char16_t* rows[][5] = {{u"1", u"17", u"03/14/2009 10:15:00", u"$120.50", u"True"},
                               {u"2", u"4", u"03/15/2009 09:02:11", u"$75.00", u"False"},
                               {u"3", u"17", u"04/02/2009 16:40:27", u"$310.99", u"True"}};
  for (int r = 0; r < 3; ++r) {
    // The first cell creates the row; the other four are set as subitem text of that row.
    grid.InsertItem(r, rows[r][0]);
    for (int c = 1; c < 5; ++c) grid.SetItemText(r, c, rows[r][c]);
  }
  // Hiding the SQL text and showing the grid turns the pane away from its start-up view, where the
  // SQL box is shown and the grid hidden.
  pane->m_wndSqlText.ShowWindow(SW_HIDE);
  grid.ShowWindow(SW_SHOW);
  frame->m_strCaption = u"Orders [3]";
  frame->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);

  QMainWindow* w = frame->MainWindow();
  w->showNormal();
  w->resize(1100, 680);
  // The predicate never holds, so this waits the full 300 ms and gives the window time to lay out
  // after the resize.
  WaitUntil([] { return false; }, 300);
  grid.FlushToView();
  QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull());
  // A width of at least 1000 shows that the 1100-pixel resize took effect.
  EXPECT_GE(img.width(), 1000);
  EXPECT_TRUE(img.save(QString::fromStdString(TempDir() + "/main-window.png")));
  // The image is always saved to the temp directory, and the docs copy is replaced only when the
  // variable is exactly "1".
  if (const char* update = std::getenv("VELMORA_UPDATE_SCREENSHOT"); update && std::string(update) == "1") {
    EXPECT_TRUE(img.save(QString(DOCS_DIR) + "/main-window.png"));
  }
  // The window is maximized again, since the startup test expects a maximized window when it runs
  // later in the same process.
  w->showMaximized();
}

// The capture callbacks are set up before OnOpen and OnAbout are called, and the images are
// checked only after both calls return.
TEST(Screenshot, SettingsAndAboutDialogs) {
  CMainFrame* frame = StartApp();
  frame->WaitForWorker();
  theApp.SetScanRunning(FALSE);
  Boxes().Clear();
  QImage settings, about;
  WhenSettingsDialogOpen([&] {
    WaitUntil([] { return false; }, 100);
    settings = g_dlgFileSettings.GetWidget()->grab().toImage();
    g_dlgFileSettings.PressButton(IDCANCEL);
  });
  frame->OnOpen();
  // After 100 ms the callback grabs each visible top-level dialog and ends it with IDOK. If more
  // than one dialog is visible, the last one grabbed is the one kept.
  QTimer::singleShot(100, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || !d->isVisible()) continue;
      about = d->grab().toImage();
      d->done(IDOK);
    }
  });
  frame->OnAbout();
  // These are assertions, so a dialog that never appeared stops the test before anything is saved.
  ASSERT_FALSE(settings.isNull());
  ASSERT_FALSE(about.isNull());
  EXPECT_TRUE(settings.save(QString::fromStdString(TempDir() + "/file-settings.png")));
  EXPECT_TRUE(about.save(QString::fromStdString(TempDir() + "/about.png")));
  if (const char* update = std::getenv("VELMORA_UPDATE_SCREENSHOT"); update && std::string(update) == "1") {
    settings.save(QString(DOCS_DIR) + "/file-settings.png");
    about.save(QString(DOCS_DIR) + "/about.png");
  }
}
