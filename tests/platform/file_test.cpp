#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/file.h"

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
