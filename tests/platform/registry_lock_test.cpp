#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/instance_lock.h"
#include "platform/core/registry.h"

namespace fs = std::filesystem;

TEST(Registry, IniFileUnderConfigHomeRoundTrips) {
  fs::path dir = fs::temp_directory_path() / ("velmora-reg-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  SetRegistryKey(u"VelmoraQuilmarv5.0", u"Velmora Brisquel v5.0");
  EXPECT_EQ(GetRegistryFilePath().ToUtf8(), (dir / "VelmoraQuilmarv5.0" / "Velmora Brisquel v5.0.ini").string());
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 215), 215u);  // no file yet
  EXPECT_TRUE(WriteProfileInt(u"BCGWorkspace", u"ApplicationLook", 212));
  EXPECT_TRUE(WriteProfileString(u"Other", u"Name", u"two\nlines"));
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 215), 212u);
  EXPECT_EQ(GetProfileString(u"Other", u"Name"), u"two lines");
  // Damaged lines are skipped; a value that is no number reads as the default.
  {
    std::ofstream out(GetRegistryFilePath().ToUtf8(), std::ios::app);
    out << "garbage without equals\n[BCGWorkspace\n[Broken]\nApplicationLook=abc\n";
  }
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 215), 212u);
  EXPECT_EQ(GetProfileInt(u"Broken", u"ApplicationLook", 215), 215u);
  fs::remove_all(dir);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(InstanceLock, SecondHolderSeesAlreadyExistsUntilReleasedOrDead) {
  const char16_t* name = u"Global\\{VELMORA_TEST_LOCK}";
  std::string path = GetNamedLockPath(name).ToUtf8();
  EXPECT_EQ(path.find('\\'), std::string::npos);
  HANDLE first = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  CloseHandle(first);

  // A holder that dies without closing (a crash) releases the lock too.
  pid_t child = ::fork();
  if (child == 0) {
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    ::_exit(h && GetLastError() == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  HANDLE again = CreateMutexW(nullptr, FALSE, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
}
