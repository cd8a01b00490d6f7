/*
 * Keeps the settings in the one INI file chosen by SetRegistryKey. Each Get or Write call takes
 * g_mutex and loads the whole file into a map of sections to name/value maps. A write changes one
 * value and saves the whole map back through a temporary file and a rename. The maps are sorted,
 * so a saved file lists sections and names in byte order, and comments or skipped lines of the old
 * file are dropped.
 */
#include "platform/core/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace {

// Guards g_dir and g_file, and keeps the load, change and save steps of each write together within
// this process.
std::mutex g_mutex;
std::string g_dir;
std::string g_file;

using Ini = std::map<std::string, std::map<std::string, std::string>>;

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

Ini Load() {
  Ini ini;
  // Before SetRegistryKey there is no file: reads see an empty map and Save returns false.
  if (g_file.empty()) return ini;
  std::ifstream in(g_file);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // The line is already trimmed here, so "[Main]" starts section Main; entries before any header
    // go into the section with the empty name.
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' splits the line, so "a = b=c" stores name "a" with value "b=c"; a name
    // repeated in a section keeps its last value.
    ini[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return ini;
}

bool Save(const Ini& ini) {
  if (g_file.empty()) return false;
  ::mkdir(g_dir.c_str(), 0700);
  std::string tmp = g_file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    for (const auto& [section, values] : ini) {
      out << '[' << section << "]\n";
      for (const auto& [name, value] : values) out << name << '=' << value << '\n';
      out << '\n';
    }
    // The stream is flushed and closed at the brace before the rename, so the rename only ever
    // moves a fully written temporary file.
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), g_file.c_str()) == 0;
}

// Names become one path element: no separators, no leading dots.
std::string SafeName(const CString& s) {
  // Example: "../x" becomes ".._x", then "_x"; a name that is empty or all dots becomes "_".
  std::string n = s.ToUtf8();
  for (char& c : n)
    if (c == '/' || c == '\\') c = '_';
  while (!n.empty() && n[0] == '.') n.erase(0, 1);
  return n.empty() ? std::string("_") : n;
}

// Values are kept on one line.
std::string OneLine(const CString& s) {
  // A line break inside a value would make Load read the rest as another entry, so CR and LF
  // become spaces; leading and trailing blanks are also lost, because Load trims them.
  std::string v = s.ToUtf8();
  for (char& c : v)
    if (c == '\n' || c == '\r') c = ' ';
  return v;
}

// The stored value of an entry, or null when its section or the entry is absent.
const std::string* FindValue(const Ini& ini, LPCTSTR section, LPCTSTR entry) {
  auto s = ini.find(CString(section).ToUtf8());
  if (s == ini.end()) return nullptr;
  auto v = s->second.find(CString(entry).ToUtf8());
  return v == s->second.end() ? nullptr : &v->second;
}

}  // namespace

void SetRegistryKey(const CString& key, const CString& profile) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // Without HOME the settings land under /tmp/.config.
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  ::mkdir(base.c_str(), 0700);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dir = base + "/" + SafeName(key);
  g_file = g_dir + "/" + SafeName(profile) + ".ini";
}

CString GetRegistryFilePath() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return CString::FromSystemPath(g_file);
}

UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Ini ini = Load();
  const std::string* v = FindValue(ini, section, entry);
  if (!v || v->empty()) return UINT(defaultValue);
  char* end = nullptr;
  long long n = std::strtoll(v->c_str(), &end, 10);
  // The whole value must be a number, so "12x" gives the default; the result is then cut to UINT,
  // so "-1" returns 0xFFFFFFFF.
  if (end == v->c_str() || *end != '\0') return UINT(defaultValue);
  return UINT(n);
}

BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Ini ini = Load();
  ini[CString(section).ToUtf8()][CString(entry).ToUtf8()] = std::to_string(value);
  return Save(ini) ? TRUE : FALSE;
}

CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Ini ini = Load();
  const std::string* v = FindValue(ini, section, entry);
  // An entry present with an empty value returns "", not the default, unlike GetProfileInt.
  return v ? CString(*v) : CString(defaultValue);
}

BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Ini ini = Load();
  ini[CString(section).ToUtf8()][CString(entry).ToUtf8()] = OneLine(CString(value));
  return Save(ini) ? TRUE : FALSE;
}
