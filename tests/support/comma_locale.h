// A locale that writes numbers as "1,5" (German), for tests of what the
// process locale must not change. Machines often have no such locale
// installed: then it is made from the C library's locale sources with
// localedef into a folder of its own, which LOCPATH names.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>

struct CommaLocale {
  std::string name = "de_DE.UTF-8";
  std::string locpath;  // the folder LOCPATH must name, or "" when installed
  std::string missing;  // why there is none (the test skips with it)

  // The environment a child process needs to run in it.
  std::string Env() const {
    return (locpath.empty() ? std::string() : "LOCPATH=" + locpath + " ") + "LC_ALL=" + name;
  }
};

// Made once per process; every caller shares the folder.
inline const CommaLocale& GetCommaLocale() {
  static const CommaLocale made = [] {
    CommaLocale l;
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool installed = std::setlocale(LC_ALL, l.name.c_str()) != nullptr;
    std::setlocale(LC_ALL, before.c_str());
    if (installed) return l;
    char tmpl[] = "/tmp/comma_locale_XXXXXX";
    if (!mkdtemp(tmpl)) {
      l.missing = "no folder for a generated locale";
      return l;
    }
    const std::string dir = tmpl;
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/" + l.name + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      l.missing = "no de_DE locale and localedef could not make one (Debian package locales)";
      return l;
    }
    l.locpath = dir;
    static std::string s_made;
    s_made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(s_made, ignored);
    });
    return l;
  }();
  return made;
}

// Sets the whole process locale to the comma locale while it lives.
class ScopedCommaLocale {
public:
  explicit ScopedCommaLocale(const CommaLocale& l) : m_before(std::setlocale(LC_ALL, nullptr)) {
    if (!l.locpath.empty()) setenv("LOCPATH", l.locpath.c_str(), 1);
    m_set = std::setlocale(LC_ALL, l.name.c_str()) != nullptr;
  }
  ~ScopedCommaLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
  bool ok() const { return m_set; }

private:
  std::string m_before;
  bool m_set = false;
};
