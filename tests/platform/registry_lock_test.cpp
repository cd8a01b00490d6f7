#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/instance_lock.h"
#include "platform/core/registry.h"

namespace fs = std::filesystem;

TEST(Registry, IniFileUnderConfigHomeRoundTrips) {
  // The process id keeps the folder apart from other runs; removing it first makes the read before
  // any write start with no file.
  fs::path dir = fs::temp_directory_path() / ("velmora-reg-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  SetRegistryKey(u"VelmoraQuilmarv5.0", u"Velmora Brisquel v5.0");
  // The path joins the config home with the two names passed to SetRegistryKey, the second one as
  // the file name with .ini added.
  EXPECT_EQ(GetRegistryFilePath().ToUtf8(), (dir / "VelmoraQuilmarv5.0" / "Velmora Brisquel v5.0.ini").string());
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 215), 215u);  // no file yet
  EXPECT_TRUE(WriteProfileInt(u"BCGWorkspace", u"ApplicationLook", 212));
  EXPECT_TRUE(WriteProfileString(u"Other", u"Name", u"two\nlines"));
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 215), 212u);
  // The newline written in the value reads back as a space, so one value stays on one ini line.
  EXPECT_EQ(GetProfileString(u"Other", u"Name"), u"two lines");
  // Damaged lines are skipped; a value that is no number reads as the default.
  {
    std::ofstream out(GetRegistryFilePath().ToUtf8(), std::ios::app);
    // Appended: a line without an equals sign, an unclosed section header, and a section whose
    // value is not a number.
    out << "garbage without equals\n[BCGWorkspace\n[Broken]\nApplicationLook=abc\n";
  }
  // The value 212 written earlier survives the damaged lines appended after it.
  EXPECT_EQ(GetProfileInt(u"BCGWorkspace", u"ApplicationLook", 215), 212u);
  EXPECT_EQ(GetProfileInt(u"Broken", u"ApplicationLook", 215), 215u);
  fs::remove_all(dir);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(InstanceLock, SecondHolderSeesAlreadyExistsUntilReleasedOrDead) {
  const char16_t* name = u"Global\\{VELMORA_TEST_LOCK}";
  // The backslash after Global becomes an underscore in the lock's address.
  EXPECT_EQ(GetNamedLockAddress(name), u"@velmora-lock/Global_{VELMORA_TEST_LOCK}");
  HANDLE first = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(second, nullptr);
  // The second create of the same name still returns a handle; only GetLastError tells that the
  // lock already existed.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  CloseHandle(first);

  // A holder that dies without closing (a crash) releases the lock too.
  pid_t child = ::fork();
  // The child takes the lock and exits without CloseHandle; the parent's next create must then
  // report ERROR_SUCCESS.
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

// One instance a machine: another user meets the lock whatever his temporary
// folder and whatever the first user's umask; a name without "Global\\" is
// each user's own. (Changing the user needs root, as CI runs the tests.)
TEST(InstanceLock, AnotherUserMeetsAMachineLockButNotAUsersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing to another user needs root";
  const std::string suffix = std::to_string(::getpid());
  const std::u16string machine = u"Global\\{VELMORA_TEST_MACHINE_" + CString(suffix).str() + u"}";
  const std::u16string own = u"VELMORA_TEST_OWN_" + CString(suffix).str();
  // The 077 umask is in force while both locks are made, so the other user's meeting the machine
  // lock cannot come from permissive file modes.
  const mode_t oldMask = ::umask(077);
  HANDLE first = CreateMutexW(nullptr, FALSE, machine.c_str());
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE mine = CreateMutexW(nullptr, FALSE, own.c_str());
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  ::umask(oldMask);
  // The per-user lock's address carries a "/0/" segment while running as user id 0.
  EXPECT_NE(GetNamedLockAddress(own.c_str()).Find(u"/0/"), -1);

  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("TMPDIR", "/var/tmp", 1);
    // Exit code 3 means the switch of user failed, which the parent turns into a skip; codes 1 and
    // 2 are the failures named in the message below.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    HANDLE h = CreateMutexW(nullptr, FALSE, machine.c_str());
    if (!h || GetLastError() != ERROR_ALREADY_EXISTS) ::_exit(1);
    HANDLE o = CreateMutexW(nullptr, FALSE, own.c_str());
    ::_exit(o && GetLastError() == ERROR_SUCCESS ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Both locks are closed only after the child has exited, so the child met them while they were
  // held.
  CloseHandle(mine);
  CloseHandle(first);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the system refused the change to another user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other user did not meet the machine's lock; 2: he met the first "
                                       "user's own";
}
