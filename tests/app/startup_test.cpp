/*
 * Starts the application in this process and checks the main window's title, ribbon buttons,
 * status bar, caption, content pane and stored look setting. StartApp hands back the frame that is
 * already running, so a test that runs after others sees whatever they left. TakeFreshStart
 * reports whether this test is the first to see that frame, and the start-state checks are made
 * only then. The second-instance test instead launches the scripted program as a child process,
 * with its own lock name and configuration folder, and reads the lines it prints.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <filesystem>

#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/core/instance_lock.h"
#include "platform/core/registry.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"

TEST(Startup, WindowTitleRibbonStatusBarAndHiddenProgress) {
  CMainFrame* frame = StartApp();
  ASSERT_NE(frame, nullptr);
  // When other tests ran first in this process, the start state is gone.
  const bool fresh = TakeFreshStart();
  EXPECT_EQ(FromQString(frame->MainWindow()->windowTitle()), u"Velmora Brisquel v5.0");
  EXPECT_TRUE(frame->MainWindow()->isVisible());
  EXPECT_TRUE(frame->MainWindow()->windowState() & Qt::WindowMaximized);

  // The rows are listed in ribbon order. Each button is compared both through the wrapper and
  // through its Qt button, so the text and tooltip must reach the widget as well.
  struct Expected {
    UINT id;
    const char16_t* text;
    const char16_t* tooltip;
  } expected[] = {{313, u"Open", u"Select file to recover."},
                  {314, u"Stop", u"Stop the process."},
                  {315, u"Save", u"Save recovered data."},
                  {317, u"Log", u"Save log file for the recovery process."},
                  {322, u"Help", u"Help"},
                  {323, u"About", u"About"}};
  auto buttons = frame->m_wndRibbonBar.GetButtons();
  ASSERT_EQ(buttons.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    // Failures then name the button's index.
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i]->GetID(), expected[i].id);
    EXPECT_EQ(buttons[i]->GetText(), expected[i].text);
    EXPECT_EQ(buttons[i]->GetToolTipText(), expected[i].tooltip);
    EXPECT_EQ(FromQString(buttons[i]->Button()->text()), expected[i].text);
    EXPECT_EQ(FromQString(buttons[i]->Button()->toolTip()), expected[i].tooltip);
  }
  EXPECT_EQ(FromQString(frame->m_wndRibbonBar.ApplicationButton()->toolTip()), u"Velmora Brisquel v5.0");

  auto panes = frame->m_wndStatusBar.GetPanes();
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0]->GetID(), 120u);
  EXPECT_EQ(panes[0]->GetText(), u"Velmora Brisquel v5.0");
  EXPECT_FALSE(frame->m_wndStatusBar.m_wndProgress.IsWindowVisible());
  // The caption is compared only on a fresh start because the screenshot test sets it to "Orders
  // [3]".
  if (fresh) {
    EXPECT_EQ(frame->m_wndCaptionBar.GetText(), u"Velmora Brisquel");
  }

  // Stop is enabled exactly while a job runs.
  frame->m_wndRibbonBar.UpdateCommands();
  EXPECT_FALSE(frame->m_wndRibbonBar.FindButton(ID_APP_STOP)->IsEnabled());
  EXPECT_TRUE(frame->m_wndRibbonBar.FindButton(ID_APP_OPEN)->IsEnabled());
  theApp.SetScanRunning(TRUE);
  // The buttons' enabled state follows the scan flag only when UpdateCommands runs again, so the
  // flag is set first.
  frame->m_wndRibbonBar.UpdateCommands();
  EXPECT_TRUE(frame->m_wndRibbonBar.FindButton(ID_APP_STOP)->IsEnabled());
  // The flag is cleared again so that later tests start idle.
  theApp.SetScanRunning(FALSE);

  // The content pane: SQL box shown, grid hidden, grid with its one blank column.
  CVelmoraStatic* pane = frame->GetContentPane();
  ASSERT_NE(pane, nullptr);
  // These hold only on a fresh start because the screenshot test swaps the two views and rebuilds
  // the grid's columns.
  if (fresh) {
    EXPECT_TRUE(pane->m_wndSqlText.IsWindowVisible());
    EXPECT_FALSE(pane->m_wndRecordGrid.IsWindowVisible());
    EXPECT_EQ(pane->m_wndRecordGrid.GetColumnCount(), 1);
    EXPECT_EQ(pane->m_wndRecordGrid.GetColumnHeading(0), u"");
  }
  // The cached pointers must match what the accessors return.
  EXPECT_EQ(frame->m_pObjectTree, frame->GetObjectTree());
  EXPECT_EQ(frame->m_pLogList, frame->GetLogList());
}

TEST(Startup, FirstStartWritesApplicationLook215AndEveryLookIsKept) {
  CMainFrame* frame = StartApp();
  ASSERT_NE(frame, nullptr);
  TakeFreshStart();
  // The test process started with an empty configuration folder.
  CString ini = GetRegistryFilePath();
  // The settings file is expected in a folder named after the application and its version.
  EXPECT_NE(ini.Find(u"/VelmoraQuilmarv5.0/"), -1);
  // The default of 0 makes a missing key fail, instead of passing by chance.
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 0), 215u);
  // The command goes through WM_COMMAND, so the handler updates both the application's member and
  // the stored value, which becomes 211 for this command.
  frame->SendMessage(WM_COMMAND, ID_VIEW_APPLOOK_OFF_XP, 0);
  EXPECT_EQ(theApp.m_nApplicationLook, ID_VIEW_APPLOOK_OFF_XP);
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 0), 211u);
  // Calling the handler directly with 215 must store that value too, which puts the setting back
  // to its first-start value.
  frame->OnApplicationLook(215);
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 0), 215u);
}

TEST(Startup, SecondInstanceSaysSoAndEnds) {
  // The first instance holds the lock; the program started second is given
  // the same name (the real one is the machine's, test runs share it).
  const std::string lock = "VelmoraStartupTest" + std::to_string(::getpid());
  HANDLE first = CreateMutexW(nullptr, FALSE, CString(lock));
  // ERROR_SUCCESS confirms that this process created the named mutex and did not open one that was
  // already there.
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORA_SCRIPTED_LOCK", QString::fromStdString(lock));
  // The offscreen platform lets the child run without a display, and the separate configuration
  // folder keeps it away from this process's settings.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(TempDir() + "/config2"));
  second.setProcessEnvironment(env);
  second.start(VELMORA_SCRIPTED, {});
  // The 20-second limit turns a hung child into a failure instead of a stalled test.
  ASSERT_TRUE(second.waitForFinished(20000));
  QString out = QString::fromUtf8(second.readAllStandardOutput());
  // The scripted program prints each message box as a tab-separated line: the title, the text and
  // a flags number.
  EXPECT_EQ(out, QString("BOX\tVelmora Brisquel v5.0\tAnother instance of application is already running\t64\n"));
  EXPECT_EQ(second.exitCode(), 0);

  // Once the first instance is gone, the program starts (and closes with 16).
  CloseHandle(first);
  // With the handle closed the name is free, so this start takes the lock and runs normally. The
  // "close" argument makes the program ask to close.
  QProcess again;
  again.setProcessEnvironment(env);
  again.start(VELMORA_SCRIPTED, {"close"});
  ASSERT_TRUE(again.waitForFinished(20000));
  out = QString::fromUtf8(again.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith("STARTED\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("BOX\tVelmora Brisquel v5.0\tDo you want to close the application?\t36\n"));
  EXPECT_EQ(again.exitCode(), 16);
}
