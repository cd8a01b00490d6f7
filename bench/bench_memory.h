// Memory figures of the benchmarks: this process's resident size and its peak
// (Linux /proc), the peak of child processes, and one printed line per step.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
inline long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

inline double ResidentMb() { return double(StatusKb("VmRSS")) / 1024.0; }
inline double PeakMb() { return double(StatusKb("VmHWM")) / 1024.0; }

// Starts a new peak at the present resident size (Linux 4.0 and later).
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

using Clock = std::chrono::steady_clock;
inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One step of this process: time, peak resident during it, resident after.
class Step {
public:
  explicit Step(const char* name) : m_name(name), m_before(ResidentMb()) {
    ResetPeak();
    m_start = Clock::now();
  }
  // Prints "name  seconds  resident before, peak, after  [rows/s]" and
  // returns the seconds.
  double End(long long rows = -1) {
    const double s = Seconds(m_start, Clock::now());
    std::printf("  %-24s %8.2f s  resident %6.0f MB, peak %6.0f MB, after %6.0f MB", m_name, s, m_before, PeakMb(),
                ResidentMb());
    if (rows >= 0) std::printf("  %10lld rows  %9.0f rows/s", rows, s > 0 ? double(rows) / s : 0.0);
    std::printf("\n");
    std::fflush(stdout);
    return s;
  }

private:
  const char* m_name;
  double m_before;
  Clock::time_point m_start;
};

// Runs a shell command line; prints its time and the peak resident size of
// its largest process. The peak comes from GNU time, which starts the shell
// itself: a child forked from this process would count this process's pages
// as its own until it runs the command.
inline bool RunCommand(const char* name, const std::string& command, const std::string& scratch, long long rows = -1) {
  const std::string peakFile = scratch + "/peak-kb.txt";
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string line = "/usr/bin/time -f %M -o '" + peakFile + "' sh -c " + quoted;
  const Clock::time_point start = Clock::now();
  const int rc = std::system(line.c_str());
  const double s = Seconds(start, Clock::now());
  long kb = -1;
  std::ifstream(peakFile) >> kb;
  std::remove(peakFile.c_str());
  std::printf("  %-24s %8.2f s  peak %6.0f MB (largest process)", name, s, double(kb) / 1024.0);
  if (rows >= 0) std::printf("  %10lld rows  %9.0f rows/s", rows, s > 0 ? double(rows) / s : 0.0);
  std::printf("%s\n", rc == 0 ? "" : "  (FAILED)");
  std::fflush(stdout);
  return rc == 0;
}

}  // namespace bench
