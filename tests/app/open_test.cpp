/*
 * End-to-end tests of the Open command run through the real settings dialog. They cover the
 * dialog's defaults and Cancel, paths refused while the dialog stays open, generation
 * auto-detection and its failures, damaged header pages, refusal while a job runs, settings passed
 * on to the application and the scan, unreadable paths, and Latin-1 file names. Every test starts
 * with Ready and registers a WhenSettingsDialogOpen callback before calling OnOpen. The callback
 * runs from the dialog's modal loop and must end with the dialog closed by OK or Cancel, or OnOpen
 * would not return. Results are read from theApp, the frame's engine, its log list and the
 * recorded boxes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/file_settings_dlg.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "platform/gui/qt_ui.h"
#include "tests/app/app_harness.h"
#include "tests/support/damaged_header.h"
#include "tests/support/waiting_fifo.h"

namespace {

// All tests share one application. This waits for any worker left running by an earlier test,
// clears the scan-running flag so OnOpen is not refused, and empties the box record and answer
// queue.
CMainFrame* Ready() {
  CMainFrame* frame = StartApp();
  frame->WaitForWorker();
  theApp.SetScanRunning(FALSE);
  Boxes().Clear();
  return frame;
}

// Opens a file through the settings dialog with the given version choice and
// waits for the scan worker to end.
void OpenWith(CMainFrame* frame, const std::string& path, int versionChoice) {
  // Only OK is pressed, so callers must pass files that the dialog accepts.
  WhenSettingsDialogOpen([=] {
    g_dlgFileSettings.m_editFilePath.SetWindowText(CString(path));
    g_dlgFileSettings.m_cbFileVersion.SetCurSel(versionChoice);
    g_dlgFileSettings.PressButton(IDOK);
  });
  frame->OnOpen();
  frame->WaitForWorker();
}

// Copies the corpus file into TempDir, replacing any earlier copy of that name, then overwrites
// one byte; for example offset 1024 and value 1 gives bad1024.mdb. Opening with in | out does not
// truncate the file, and the stream flushes when f is destroyed on return.
std::string CopyWithByte(const std::string& from, const std::string& name, long offset, char value) {
  std::string to = TempDir() + "/" + name;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::fstream f(to, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.put(value);
  return to;
}

}  // namespace

TEST(Open, DialogDefaultsAndCancel) {
  CMainFrame* frame = Ready();
  // Two showings in a row check that values changed during the first, then cancelled, do not carry
  // over into the second.
  for (int showing = 0; showing < 2; ++showing) {
    bool checked = false;
    WhenSettingsDialogOpen([&] {
      CVelmoraFileSettingsDlg& d = g_dlgFileSettings;
      EXPECT_EQ(FromQString(d.GetWidget()->windowTitle()), u"Select File Path");
      ASSERT_EQ(d.m_cbRecoveryMode.GetCount(), 2);
      EXPECT_EQ(d.m_cbRecoveryMode.GetLBText(0), u"Standard Mode");
      EXPECT_EQ(d.m_cbRecoveryMode.GetLBText(1), u"Advanced Mode");
      EXPECT_EQ(d.m_cbRecoveryMode.GetCurSel(), 0);
      ASSERT_EQ(d.m_cbFileVersion.GetCount(), 3);
      EXPECT_EQ(d.m_cbFileVersion.GetLBText(0), u"Auto Detect");
      EXPECT_EQ(d.m_cbFileVersion.GetLBText(1), u"Access 97");
      EXPECT_EQ(d.m_cbFileVersion.GetLBText(2), u"Access(2000-2010)");
      EXPECT_EQ(d.m_cbFileVersion.GetCurSel(), 0);
      EXPECT_EQ(d.m_chkShowDeletedRecords.GetCheck(), BST_CHECKED);
      EXPECT_EQ(d.m_chkShowSystemTables.GetCheck(), BST_UNCHECKED);
      EXPECT_EQ(d.m_editFilePath.GetWindowText(), u"");
      EXPECT_EQ(d.m_btnModeHelp.GetToolTipText(), kModeHelpText);
      EXPECT_EQ(d.m_btnVersionHelp.GetToolTipText(), kVersionHelpText);
      EXPECT_EQ(d.m_btnSystemTablesHelp.GetToolTipText(), kSystemTablesHelpText);
      EXPECT_EQ(d.m_btnDeletedRecordsHelp.GetToolTipText(), kDeletedRecordsHelpText);
      checked = true;
      // Change everything: the next showing starts from the defaults again.
      d.m_cbRecoveryMode.SetCurSel(1);
      d.m_cbFileVersion.SetCurSel(2);
      d.m_chkShowDeletedRecords.SetCheck(BST_UNCHECKED);
      d.m_editFilePath.SetWindowText(u"/nowhere");
      d.PressButton(IDCANCEL);
    });
    frame->OnOpen();
    EXPECT_TRUE(checked);
    // Cancel must produce exactly this one information box, with the application's caption and
    // MB_OK | MB_ICONINFORMATION as its type.
    EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Please select corrupt file to continue repair process."});
    ASSERT_FALSE(Boxes().Boxes().empty());
    EXPECT_EQ(Boxes().Boxes()[0].caption, u"Velmora Brisquel v5.0");
    EXPECT_EQ(Boxes().Boxes()[0].type, UINT(MB_OK | MB_ICONINFORMATION));
    EXPECT_FALSE(theApp.IsScanRunning());
    Boxes().Clear();
  }
}

TEST(Open, InvalidPathsKeepTheDialogOpenAndEnterDoesNotConfirm) {
  CMainFrame* frame = Ready();
  std::vector<bool> stillOpen;
  // Both the empty path and the missing file must each raise the same box and keep the dialog
  // open; Enter and Esc, sent straight to the path field, must also leave it open.
  WhenSettingsDialogOpen([&] {
    CVelmoraFileSettingsDlg& d = g_dlgFileSettings;
    for (const char16_t* path : {u"", u"/no/such/file.mdb"}) {
      d.m_editFilePath.SetWindowText(path);
      d.PressButton(IDOK);
      stillOpen.push_back(d.IsModalOpen());
    }
    // Enter in the path field and Esc do nothing.
    d.m_editFilePath.SetWindowText(u"/no/such/file.mdb");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(d.m_editFilePath.GetWidget(), &enter);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(d.m_editFilePath.GetWidget(), &esc);
    stillOpen.push_back(d.IsModalOpen());
    d.PressButton(IDCANCEL);
  });
  frame->OnOpen();
  // Three true values: the two refused OK presses, then the check after the keys. Cancel then adds
  // the third box.
  EXPECT_EQ(stillOpen, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Boxes().Texts(), (std::vector<CString>{u"Please select valid file path to continue the recovery process.",
                                                   u"Please select valid file path to continue the recovery process.",
                                                   u"Please select corrupt file to continue repair process."}));
}

TEST(Open, AutoDetectCreatesTheEngineOfTheGeneration) {
  CMainFrame* frame = Ready();
  struct Case {
    const char* file;
    int generation;
  } cases[] = {
      {"jet3/jackcess-delTestV1997.mdb", 3},     // version byte 0
      {"jet4/jackcess-delTestV2000.mdb", 4},     // 1
      {"jet4/jackcess-delTestV2007.accdb", 4},   // 2
      {"jet4/jackcess-delTestV2010.accdb", 4},   // 3: Access 2010
      {"jet4/jackcess-empty2016.accdb", 4},      // 5: Access 2016
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Boxes().Clear();
    std::string path = CorpusDir() + "/" + c.file;
    // Version choice 0 is Auto Detect, so the engine type here comes from the header alone.
    OpenWith(frame, path, 0);
    ASSERT_NE(frame->m_pEngine, nullptr);
    EXPECT_EQ(theApp.m_nDbVersion.load(), c.generation);
    EXPECT_EQ(frame->m_nFileVersion.load(), c.generation);
    // A generation of 3 must create an Mdb3_Info engine, and a generation of 4 an Mdb_Info engine.
    if (c.generation == 3) EXPECT_NE(dynamic_cast<Mdb3_Info*>(frame->m_pEngine), nullptr);
    else EXPECT_NE(dynamic_cast<Mdb_Info*>(frame->m_pEngine), nullptr);
    // The key comes from offset 62.
    std::ifstream in(path, std::ios::binary);
    char key[4];
    in.seekg(62);
    in.read(key, 4);
    EXPECT_EQ(0, std::memcmp(key, frame->m_pEngine->m_dbKey, 4));
    EXPECT_EQ(theApp.m_strFilePath, CString(path));
    // These match the OpenSettings defaults that OpenWith leaves untouched: mode 1, deleted
    // records shown, system tables hidden.
    EXPECT_EQ(theApp.m_nRecoveryMode.load(), 1);
    EXPECT_EQ(theApp.m_bShowDeletedRecords.load(), 1);
    EXPECT_EQ(theApp.m_bShowSystemTables.load(), 0);
    // After the worker ends, the frame no longer holds the file open.
    EXPECT_FALSE(frame->m_file.IsOpen());
    // Open's own steps: the path in the caption, the first log line.
    ASSERT_GE(frame->GetLogList()->GetItemCount(), 1);
    EXPECT_EQ(frame->GetLogList()->GetItemText(0, 0), CString(path) + u" File is selected for recovery....");
    EXPECT_EQ(frame->m_wndCaptionBar.GetText(), CString(path));
    EXPECT_FALSE(theApp.IsScanRunning());
  }
}

TEST(Open, AutoDetectFailureKeepsTheDialogAndAManualChoiceWorks) {
  CMainFrame* frame = Ready();
  // With this byte changed, Auto Detect fails on the file.
  std::string bad = CopyWithByte(CorpusDir() + "/jet4/jackcess-delTestV2000.mdb", "bad1024.mdb", 1024, 1);
  bool stayed = false;
  WhenSettingsDialogOpen([&] {
    CVelmoraFileSettingsDlg& d = g_dlgFileSettings;
    d.m_editFilePath.SetWindowText(CString(bad));
    d.PressButton(IDOK);
    stayed = d.IsModalOpen();
    EXPECT_EQ(frame->m_pEngine, nullptr);
    // Index 1 forces a Jet 3 engine even though the file is a Jet 4 copy, so m_nDbVersion becomes
    // 3.
    d.m_cbFileVersion.SetCurSel(1);  // "Access 97": no header test
    d.PressButton(IDOK);
  });
  frame->OnOpen();
  frame->WaitForWorker();
  EXPECT_TRUE(stayed);
  ASSERT_FALSE(Boxes().Texts().empty());
  EXPECT_EQ(Boxes().Texts()[0],
            u"Auto detect option failed,Please select file version manually to continue the repair process.");
  EXPECT_NE(dynamic_cast<Mdb3_Info*>(frame->m_pEngine), nullptr);
  EXPECT_EQ(theApp.m_nDbVersion.load(), 3);

  // A version byte that names no generation fails too where the pages do not
  // tell (here the header page alone is left); so does a short file.
  std::string v4 = CopyWithByte(CorpusDir() + "/jet4/jackcess-delTestV2000.mdb", "version4.mdb", 20, 4);
  std::filesystem::resize_file(v4, 4096);
  std::string shortFile = TempDir() + "/short.mdb";
  { std::ofstream(shortFile, std::ios::binary) << std::string(100, '\0'); }
  // Each path gets OK and then Cancel inside one callback, so exactly two boxes are expected: the
  // detection failure from OK, then the Cancel message.
  for (const std::string& path : {v4, shortFile}) {
    Boxes().Clear();
    WhenSettingsDialogOpen([&] {
      g_dlgFileSettings.m_editFilePath.SetWindowText(CString(path));
      g_dlgFileSettings.PressButton(IDOK);
      g_dlgFileSettings.PressButton(IDCANCEL);
    });
    frame->OnOpen();
    EXPECT_EQ(frame->m_pEngine, nullptr);
    ASSERT_EQ(Boxes().Texts().size(), 2u);
    EXPECT_EQ(Boxes().Texts()[1], u"Please select corrupt file to continue repair process.");
  }
}

// A header page zeroed or filled with noise: Auto Detect takes the generation
// from the pages, says so in the log and reads the pages undecoded. A file
// whose pages are encoded shows nothing without the header's key: not even a
// page start, so it is named as holding no Access pages.
TEST(Open, AutoDetectOnADamagedHeaderPageReadsThePages) {
  CMainFrame* frame = Ready();
  struct Case {
    const char* file;
    HeaderDamage damage;
    int generation;  // 0: auto-detection fails
  } cases[] = {
      {"jet4/jackcess-testV2000.mdb", HeaderDamage::kZeroed, 4},
      {"jet4/jackcess-testV2010.accdb", HeaderDamage::kNoise, 4},
      {"jet3/jackcess-testV1997.mdb", HeaderDamage::kNoise, 3},
      {"jet4/jackcessencrypt-db-enc.mdb", HeaderDamage::kZeroed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The damaged copy keeps the original's extension, so .mdb and .accdb files are written under
    // matching names.
    const std::string path = TempDir() + "/damaged-header" + std::filesystem::path(c.file).extension().string();
    ASSERT_TRUE(WriteHeaderDamaged(CorpusDir() + "/" + c.file, path, {c.damage, 0, ""},
                                   std::string(c.file).rfind("jet3", 0) == 0 ? 2048 : 4096));
    Boxes().Clear();
    bool stayed = false;
    WhenSettingsDialogOpen([&] {
      g_dlgFileSettings.m_editFilePath.SetWindowText(CString(path));
      g_dlgFileSettings.PressButton(IDOK);
      stayed = g_dlgFileSettings.IsModalOpen();
      // Cancel is pressed only when OK was refused; otherwise the accepted dialog has already
      // closed.
      if (stayed) g_dlgFileSettings.PressButton(IDCANCEL);
    });
    frame->OnOpen();
    frame->WaitForWorker();
    // For the encoded file, detection must fail and leave no engine behind.
    if (c.generation == 0) {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(frame->m_pEngine, nullptr);
      ASSERT_FALSE(Boxes().Texts().empty());
      EXPECT_EQ(Boxes().Texts()[0],
                u"The selected file holds no Access database pages: it is not an Access database, or nothing of one "
                u"is left in it.");
      continue;
    }
    EXPECT_FALSE(stayed);
    ASSERT_NE(frame->m_pEngine, nullptr);
    EXPECT_EQ(frame->m_pEngine->Generation(), c.generation);
    EXPECT_EQ(theApp.m_nDbVersion.load(), c.generation);
    const BYTE noKey[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(noKey, frame->m_pEngine->m_dbKey, 4));
    const CString note = c.generation == 3
                             ? u"The header page of the file is damaged: its pages show an \"Access 97\" file."
                             : u"The header page of the file is damaged: its pages show an \"Access(2000-2010)\" file.";
    CVelmoraListCtrl* log = frame->GetLogList();
    ASSERT_GE(log->GetItemCount(), 4);
    EXPECT_EQ(log->GetItemText(3, 0), note);
  }
  // An intact file afterwards: the header decides, and no note is logged.
  OpenWith(frame, CorpusDir() + "/jet4/jackcess-testV2000.mdb", 0);
  // After a damaged file, an intact one must clear m_strDetectNote, and no log line may mention
  // the header page.
  EXPECT_TRUE(frame->m_strDetectNote.IsEmpty());
  CVelmoraListCtrl* log = frame->GetLogList();
  for (int i = 0; i < log->GetItemCount(); ++i) EXPECT_EQ(log->GetItemText(i, 0).Find(u"header page"), -1);
}

TEST(Open, RefusedWhileAJobRuns) {
  CMainFrame* frame = Ready();
  theApp.SetScanRunning(TRUE);
  frame->OnOpen();  // no dialog: nothing would close it
  // The flag is reset at once so the following tests are not refused; no dialog callback was
  // registered, since none would run.
  theApp.SetScanRunning(FALSE);
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Please stop the running process to continue the next process."});
}

// A Jet 3 file opened with Access(2000-2010) chosen by hand gives generation 4, so the hand choice
// overrides the file.
TEST(Open, SettingsReachTheApplicationAndTheScan) {
  CMainFrame* frame = Ready();
  OpenSettings s;
  s.mode = 2;
  s.versionChoice = 2;  // chosen by hand: no header test
  s.showDeleted = false;
  s.showSystem = true;
  std::string path = CorpusDir() + "/jet3/jackcess-delTestV1997.mdb";
  ASSERT_TRUE(OpenFile(frame, path, s));
  EXPECT_EQ(theApp.m_nRecoveryMode.load(), 2);
  EXPECT_EQ(theApp.m_nDbVersion.load(), 4);
  EXPECT_EQ(theApp.m_bShowDeletedRecords.load(), 0);
  EXPECT_EQ(theApp.m_bShowSystemTables.load(), 1);
  EXPECT_EQ(frame->m_nShowDeleted.load(), 0);
  EXPECT_EQ(frame->m_bStopRequested.load(), 0);
  auto log = LogLines(frame);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], CString(path) + u" File is selected for recovery....");
  EXPECT_EQ(log[1], u"Advanced Mode selected to scan the corrupt file.");
  EXPECT_EQ(log[2], u"File version \"Access(2000-2010)\" is selected.");
  EXPECT_EQ(log[3], u"User has selected \"Show system Tables\" option.");
  // The last log line and the last box both confirm that the scan ran to completion.
  EXPECT_EQ(log.back(), u"Scanning process completed for the selected file.");
  auto tree = ReadTree(frame);
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0].text, u"Tables");
  EXPECT_EQ(tree[0].depth, 0);
  EXPECT_EQ(Boxes().Texts().back(), u"Scanning process completed for the selected file.");
  EXPECT_FALSE(theApp.IsScanRunning());
}

namespace {

// Presses OK on the settings dialog with the path and returns the boxes shown
// and how long OK took. The dialog is cancelled afterwards.
struct OkResult {
  // Holds the boxes recorded while the dialog was still open, so the Cancel box pressed afterwards
  // is not included.
  std::vector<CString> boxes;
  bool stayedOpen = false;
  // The time taken by OK alone, or by around when it is given.
  double seconds = 0;
};
// Box records are cleared first. around replaces the plain OK press, so a caller can wrap that
// press. r is captured by reference, which is valid because the callback runs inside OnOpen.
OkResult PressOkWith(CMainFrame* frame, const std::string& path, const std::function<void()>& around = {}) {
  OkResult r;
  Boxes().Clear();
  WhenSettingsDialogOpen([&] {
    CVelmoraFileSettingsDlg& d = g_dlgFileSettings;
    d.m_editFilePath.SetWindowText(CString(path));
    const auto start = std::chrono::steady_clock::now();
    if (around) around();
    else d.PressButton(IDOK);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.stayedOpen = d.IsModalOpen();
    r.boxes = Boxes().Texts();
    if (r.stayedOpen) d.PressButton(IDCANCEL);
  });
  frame->OnOpen();
  return r;
}

// Runs fn with the effective user "nobody" when the tests run as root (root
// may read every file), as themselves otherwise.
void AsUnprivileged(const std::function<void()>& fn) {
  if (::geteuid() != 0) {
    fn();
    return;
  }
  // The group is changed before the user: once the effective user is no longer root, the process
  // can no longer change its group. Restoring runs in reverse order for the same reason. A failed
  // ASSERT returns here without running fn.
  ASSERT_EQ(::setegid(65534), 0);
  ASSERT_EQ(::seteuid(65534), 0);
  fn();
  EXPECT_EQ(::seteuid(0), 0);
  EXPECT_EQ(::setegid(0), 0);
}

}  // namespace

TEST(Open, APathThatIsNoReadableFileIsRefusedAtOnceWithItsCause) {
  CMainFrame* frame = Ready();
  WaitingFifo fifo(TempDir() + "/waiting.mdb");
  ASSERT_TRUE(fifo.Made());
  const std::string locked = TempDir() + "/locked.mdb";
  std::filesystem::copy_file(CorpusDir() + "/jet4/jackcess-delTestV2000.mdb", locked,
                             std::filesystem::copy_options::overwrite_existing);
  // Root ignores permission bits, so as root the file gets 0600 and is read as the other user;
  // otherwise mode 0 already denies the test user.
  ASSERT_EQ(::chmod(locked.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);

  const CString folder = u"Selected path is a folder. Please select MS Access file to continue the recovery process.";
  const CString notRegular =
      u"Selected path is not a regular file. Please select MS Access file to continue the recovery process.";
  struct Case {
    std::string path;
    CString text;
  } cases[] = {
      {TempDir(), folder},
      {fifo.Path(), notRegular},
      {"/dev/null", notRegular},  // a device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OkResult r = PressOkWith(frame, c.path);
    EXPECT_TRUE(r.stayedOpen);
    // The one-second limit checks that the FIFO and the device are refused by their file type
    // rather than by trying to read them.
    EXPECT_LT(r.seconds, 1.0);
    EXPECT_EQ(r.boxes, std::vector<CString>{c.text});
  }
  fifo.StopWriter();
  // Only the OK press runs unprivileged, so the dialog's setup and the Cancel that follows still
  // run as the original user.
  OkResult r = PressOkWith(frame, locked, [] { AsUnprivileged([] { g_dlgFileSettings.PressButton(IDOK); }); });
  EXPECT_TRUE(r.stayedOpen);
  EXPECT_EQ(r.boxes, std::vector<CString>{u"You do not have permission to read the selected file. Please check the "
                                           u"file permissions to continue the recovery process."});
  // Once readable, the same file opens.
  ::chmod(locked.c_str(), 0644);
  r = PressOkWith(frame, locked);
  EXPECT_FALSE(r.stayedOpen);
  frame->WaitForWorker();
}

// A file named in Latin-1, in a folder so named, opens and is scanned: given
// by its bytes (a file dialog that lists it, a script) or as another program
// shows it, with U+FFFD for each byte that is no UTF-8 (a pasted name). The
// program holds it by its bytes either way.
TEST(Open, AFileNamedInLatin1OpensByItsBytesOrAsShown) {
  CMainFrame* frame = Ready();
  // The folder and file names contain bytes that are not valid UTF-8, so only their byte form
  // names them exactly.
  const std::string folder = TempDir() + "/d\xE9j\xE0";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/caf\xE9.mdb";
  std::filesystem::copy_file(CorpusDir() + "/jet3/jackcess-testV1997.mdb", file,
                             std::filesystem::copy_options::overwrite_existing);
  // The shown form replaces each such byte with U+FFFD, as a pasted name would. Both forms must
  // still reach the same bytes in m_strFilePath.
  const CString shown = CString::FromUtf8(TempDir()) + u"/d\uFFFDj\uFFFD/caf\uFFFD.mdb";
  for (const CString& given : {CString::FromSystemPath(file), shown}) {
    SCOPED_TRACE(given.ToUtf8());
    Boxes().Clear();
    // The tree is emptied first, so a count above one can only come from this scan.
    frame->GetObjectTree()->DeleteAllItems();
    WhenSettingsDialogOpen([=] {
      g_dlgFileSettings.m_editFilePath.SetWindowText(given);
      g_dlgFileSettings.PressButton(IDOK);
    });
    frame->OnOpen();
    frame->WaitForWorker();
    EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Scanning process completed for the selected file."});
    EXPECT_EQ(theApp.m_strFilePath.ToSystemPath(), file);
    EXPECT_GT(frame->GetObjectTree()->GetCount(), 1u);
  }
  // The Latin-1 folder is deleted at the end, so later runs start without it.
  std::filesystem::remove_all(folder);
}
