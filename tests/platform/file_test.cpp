#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/core/file.h"
#include "tests/support/waiting_fifo.h"

namespace {
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}
}  // namespace

TEST(CFile, WriteReadSeekAndErrors) {
  CString path = CString::FromUtf8(TempPath("cfile_test_"));
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite));
    f.Write("hello world", 11);
    f.Close();
  }
  CFile f;
  ASSERT_TRUE(f.Open(path, CFile::modeRead));
  EXPECT_EQ(f.GetLength(), 11u);
  char buf[32] = {};
  f.Seek(6, CFile::begin);
  EXPECT_EQ(f.Read(buf, 32), 5u);
  EXPECT_EQ(std::string(buf), "world");
  EXPECT_EQ(f.Read(buf, 32), 0u);
  bool threw = false;
  try {
    f.Seek(-100, CFile::begin);
  } catch (CFileException* e) {
    threw = true;
    e->Delete();
  }
  EXPECT_TRUE(threw);
  f.Close();
  CFileException err;
  CFile missing;
  EXPECT_FALSE(missing.Open(u"/nonexistent/dir/file.mdb", CFile::modeRead, &err));
  EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
  std::remove(path.ToUtf8().c_str());
}

// Only regular files open, at once: a FIFO without a writer would block the
// open for ever (a writer comes after three seconds, should the open wait), a
// device read need never end. CheckFileToRead tells the causes apart without
// opening anything.
TEST(CFile, OnlyRegularFilesOpenAndNothingWaits) {
  WaitingFifo waiting(TempPath("cfile_fifo_"));
  ASSERT_TRUE(waiting.Made());
  const std::string& fifo = waiting.Path();
  const std::string dir = TempPath("cfile_dir_");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const std::string plain = TempPath("cfile_plain_");
  {
    CFile f;
    ASSERT_TRUE(f.Open(CString::FromUtf8(plain), CFile::modeCreate | CFile::modeWrite));
  }
  struct Case {
    std::string path;
    UINT flags;
  } refused[] = {
      {fifo, CFile::modeRead},
      {fifo, CFile::modeCreate | CFile::modeWrite},
      {dir, CFile::modeRead},
      {"/dev/null", CFile::modeRead},
      {"/dev/zero", CFile::modeRead},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    CFile f;
    CFileException err;
    EXPECT_FALSE(f.Open(CString::FromUtf8(c.path), c.flags, &err));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NE(err.m_cause, CFileException::none);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  }
  waiting.StopWriter();

  EXPECT_EQ(CheckFileToRead(CString::FromUtf8(plain)), FileToRead::readable);
  EXPECT_EQ(CheckFileToRead(CString::FromUtf8(dir)), FileToRead::folder);
  EXPECT_EQ(CheckFileToRead(CString::FromUtf8(fifo)), FileToRead::notRegular);
  EXPECT_EQ(CheckFileToRead(u"/dev/null"), FileToRead::notRegular);
  EXPECT_EQ(CheckFileToRead(u""), FileToRead::missing);
  EXPECT_EQ(CheckFileToRead(CString::FromUtf8(plain + "/below")), FileToRead::missing);
  EXPECT_EQ(CheckFileToRead(u"/nonexistent/dir/file.mdb"), FileToRead::missing);
  // A regular file still opens for reading and for writing.
  CFile f;
  EXPECT_TRUE(f.Open(CString::FromUtf8(plain), CFile::modeRead));
  f.Close();
  EXPECT_TRUE(f.Open(CString::FromUtf8(plain), CFile::modeCreate | CFile::modeWrite));
  f.Write("x", 1);
  f.Close();
  std::remove(plain.c_str());
  ::rmdir(dir.c_str());
}

// An unfinished file is named after its final name, so a user sees what it
// is; each gets a name of its own (one left behind is never reused), a name
// at the length limit is cut to stay a valid name (never inside a UTF-8
// character), and finishing it gives the final name without replacing what
// came there meanwhile unless asked to; a folder that cannot be synced then
// leaves the name only to a file that replaced another.
TEST(UnfinishedFile, NamesAndFinishing) {
  char tmpl[] = "/tmp/unfinished_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const CString final = CString::FromUtf8(dir + "/out.sqlite");
  CString a, b;
  ASSERT_EQ(CreateUnfinishedFile(final, &a), 0);
  ASSERT_EQ(CreateUnfinishedFile(final, &b), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.ToUtf8().rfind(dir + "/out.sqlite.unfinished-", 0), 0u) << a.ToUtf8();
  EXPECT_EQ(a.GetLength(), final.GetLength() + 18);

  // 250 bytes of name, the last characters two bytes each.
  std::string name(200, 'n');
  for (int i = 0; i < 25; ++i) name += "\xC3\xA9";
  CString cut;
  ASSERT_EQ(CreateUnfinishedFile(CString::FromUtf8(dir + "/" + name), &cut), 0);
  const std::string cutName = cut.ToUtf8().substr(dir.size() + 1);
  EXPECT_LE(cutName.size(), 255u);
  EXPECT_EQ(CString::FromUtf8(cutName).ToUtf8(), cutName);  // whole characters

  // b is finished over nothing; a finds the name taken, then replaces it.
  EXPECT_EQ(FinishUnfinishedFile(b, final, false), 0);
  EXPECT_FALSE(PathFileExists(b));
  FinishStep step = FinishStep::syncFile;
  EXPECT_EQ(FinishUnfinishedFile(a, final, false, &step), EEXIST);
  EXPECT_EQ(step, FinishStep::rename);
  EXPECT_FALSE(PathFileExists(a));  // a failed file is not left behind
  EXPECT_TRUE(PathFileExists(final));
  ASSERT_EQ(CreateUnfinishedFile(final, &a), 0);
  EXPECT_EQ(FinishUnfinishedFile(a, final, true), 0);
  EXPECT_EQ(FinishFailureText(FinishStep::syncFile, EIO),
            u"the file could not be written to the disk: " + CString::FromUtf8(std::strerror(EIO)));

  // The folder's sync failing after the rename: a new name is taken back,
  // but a file that replaced another keeps its name (the other is gone).
  SetFinishFault([](FinishStep s, const CString&) { return s == FinishStep::syncFolder ? EIO : 0; });
  const CString other = CString::FromUtf8(dir + "/other.sqlite");
  ASSERT_EQ(CreateUnfinishedFile(other, &a), 0);
  EXPECT_EQ(FinishUnfinishedFile(a, other, false, &step), EIO);
  EXPECT_EQ(step, FinishStep::syncFolder);
  EXPECT_FALSE(PathFileExists(a));
  EXPECT_FALSE(PathFileExists(other));
  ASSERT_EQ(CreateUnfinishedFile(final, &a), 0);
  { std::ofstream(a.ToUtf8()) << "new"; }
  EXPECT_EQ(FinishUnfinishedFile(a, final, true, &step), EIO);
  SetFinishFault(nullptr);
  EXPECT_EQ(step, FinishStep::syncFolder);
  EXPECT_FALSE(PathFileExists(a));
  std::ifstream kept(final.ToUtf8());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "new");
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Names that are no UTF-8 (Latin-1 0xE9 here) are the system's names all the
// same: the file is found, read and written, a folder of such a name is made,
// and a finished file gets its name in it, each under the very bytes.
TEST(SystemNames, NamesThatAreNoUtf8AreReadAndWritten) {
  char tmpl[] = "/tmp/system_names_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string folder = dir + "/d\xE9j\xE0";
  const std::string file = folder + "/caf\xE9.mdb";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  { std::ofstream(file) << "pages"; }
  const CString path = CString::FromSystemPath(file);
  EXPECT_EQ(CheckFileToRead(path), FileToRead::readable);
  EXPECT_TRUE(PathFileExists(path));
  CFile in;
  ASSERT_TRUE(in.Open(path, CFile::modeRead));
  char buf[8] = {};
  EXPECT_EQ(in.Read(buf, 8), 5u);
  EXPECT_EQ(std::string(buf), "pages");
  in.Close();

  const std::string made = folder + "/export \xE9\xFF";
  int err = 0;
  ASSERT_TRUE(CreateDirectory(CString::FromSystemPath(made), &err)) << err;
  struct stat st;
  EXPECT_EQ(::stat(made.c_str(), &st), 0);
  const CString final = CString::FromSystemPath(made + "/t\xE9.csv");
  CString unfinished;
  ASSERT_EQ(CreateUnfinishedFile(final, &unfinished), 0);
  EXPECT_EQ(unfinished.ToSystemPath().rfind(made + "/t\xE9.csv.unfinished-", 0), 0u);
  ASSERT_EQ(FinishUnfinishedFile(unfinished, final, false), 0);
  EXPECT_EQ(::stat((made + "/t\xE9.csv").c_str(), &st), 0);

  // A long name of such bytes is cut to a name the system takes.
  CString cut;
  ASSERT_EQ(CreateUnfinishedFile(CString::FromSystemPath(folder + "/" + std::string(250, '\xE9')), &cut), 0);
  EXPECT_EQ(::stat(cut.ToSystemPath().c_str(), &st), 0);
  RemoveUnfinishedFile(cut);
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A path shown with U+FFFD for the bytes a toolkit could not read is found on
// the disk again, folder by folder, when it stands for one path only.
TEST(SystemNames, AShownPathIsFoundAgain) {
  char tmpl[] = "/tmp/shown_names_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(::mkdir((dir + "/d\xE9").c_str(), 0755), 0);
  for (const char* name : {"/d\xE9/caf\xE9.mdb", "/d\xE9/two\xE9\xE8.mdb", "/d\xE9/same\xE9", "/d\xE9/same\xE8"})
    std::ofstream(dir + name) << "x";
  const CString base = CString::FromUtf8(dir);
  auto bytes = [](const char* b) { return CString::FromSystemPath(b); };
  struct Case {
    const char16_t* shown;
    CString found;  // after the temporary folder
  };
  const Case cases[] = {
      {u"/d\uFFFD/caf\uFFFD.mdb", bytes("/d\xE9/caf\xE9.mdb")},
      {u"/d\uFFFD/two\uFFFD\uFFFD.mdb", bytes("/d\xE9/two\xE9\xE8.mdb")},  // one U+FFFD a byte
      {u"/d\uFFFD/two\uFFFD.mdb", bytes("/d\xE9/two\xE9\xE8.mdb")},        // or one for the run
      {u"/d\uFFFD/new.sqlite", bytes("/d\xE9/new.sqlite")},                // a new file in such a folder
      {u"/d\uFFFD/same\uFFFD", u"/d\uFFFD/same\uFFFD"},                    // two files read so: none chosen
      {u"/x\uFFFD/caf\uFFFD.mdb", u"/x\uFFFD/caf\uFFFD.mdb"},              // no such folder
      {u"/d\uFFFD/../d\uFFFD/caf\uFFFD.mdb", bytes("/d\xE9/../d\xE9/caf\xE9.mdb")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindSystemPath(base + c.shown).ToSystemPath(), dir + c.found.ToSystemPath()) << CString(c.shown).ToUtf8();
  // A path without U+FFFD is taken as it is.
  EXPECT_EQ(FindSystemPath(base + u"/plain"), base + u"/plain");
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}
