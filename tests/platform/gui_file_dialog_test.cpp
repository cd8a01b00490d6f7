#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gui/dialog.h"

namespace {
std::string MakeTempDir() {
  char tmpl[] = "/tmp/gui_file_dialog_XXXXXX";
  return ::mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}
}  // namespace

// Qt reads a name's bytes that are no UTF-8 as U+FFFD: the program gives Qt
// the path as Qt shows it, and finds Qt's answer on the disk again.
TEST(FileDialogPaths, ALatin1NameMakesTheRoundTripThroughQt) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string folder = dir + "/d\xE9";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::ofstream(folder + "/caf\xE9.mdb") << "x";
  const CString path = CString::FromSystemPath(folder + "/caf\xE9.mdb");
  const QString shown = ToQtPath(path);
  EXPECT_EQ(shown, QString::fromStdString(dir) + QString::fromUtf16(u"/d\uFFFD/caf\uFFFD.mdb"));
  EXPECT_EQ(FromQtPath(shown), path);
  // A plain name is the same text on both sides.
  EXPECT_EQ(ToQtPath(u"/tmp/Caf\u00E9 \u20AC.mdb"), QString::fromUtf16(u"/tmp/Caf\u00E9 \u20AC.mdb"));
  EXPECT_EQ(FromQtPath(QString::fromUtf16(u"/tmp/Caf\u00E9 \u20AC.mdb")), CString(u"/tmp/Caf\u00E9 \u20AC.mdb"));
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Save's dialog offered a new file in a folder named in Latin-1 (the folder
// of the file that was opened): accepted as offered, the answer is that
// folder, not a name Qt made up.
TEST(FileDialogPaths, TheSaveDialogAnswersInAFolderNamedInLatin1) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string folder = dir + "/d\xE9";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  SetFileDialogPresenter(nullptr);  // the real dialog
  bool accepted = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
        static_cast<QDialog*>(d)->accept();  // as the Save button does
        accepted = true;
      }
    }
  });
  CFileDialog dlg(FALSE, u"sqlite", CString::FromSystemPath(folder + "/out.sqlite"), OFN_HIDEREADONLY,
                  u"SQLite Database (*.sqlite)|*.sqlite||");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(dlg.GetPathName().ToSystemPath(), folder + "/out.sqlite");
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}
