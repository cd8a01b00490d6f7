// Runs one of the report programs (scan-report, save-report) as a process,
// offscreen, and keeps its exit code and its standard output's lines.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct ReportRun {
  int code = -1;  // the exit code; -1 when it did not exit by itself
  std::vector<std::string> lines;
};

// `program` is the path of the report program, `args` its arguments as one
// shell text, `env` assignments for its environment (NAME=value ...); its
// standard error is dropped.
inline ReportRun RunReport(const std::string& program, const std::string& args, const std::string& env = "") {
  ReportRun r;
  const std::string cmd = "QT_QPA_PLATFORM=offscreen " + env + (env.empty() ? "" : " ") + program + " " + args +
                          " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}
