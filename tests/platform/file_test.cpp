#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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
