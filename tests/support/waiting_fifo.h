// A FIFO without a writer, for tests of paths that must be refused without
// waiting: opening it for reading would wait for a writer for ever. Should the
// code under test open it all the same, a writer comes after three seconds, so
// the test ends either way. Made at the path given (what stood there goes),
// removed at the end.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class WaitingFifo {
public:
  explicit WaitingFifo(std::string path) : m_path(std::move(path)) {
    ::unlink(m_path.c_str());
    m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
    if (m_made) m_writer = std::thread([this] { WriteLate(); });
  }
  ~WaitingFifo() {
    StopWriter();
    ::unlink(m_path.c_str());
  }
  WaitingFifo(const WaitingFifo&) = delete;
  WaitingFifo& operator=(const WaitingFifo&) = delete;

  bool Made() const { return m_made; }
  const std::string& Path() const { return m_path; }
  // No writer comes any more; the FIFO stays until the end.
  void StopWriter() {
    m_done = true;
    if (m_writer.joinable()) m_writer.join();
  }

private:
  void WriteLate() {
    for (int i = 0; i < 300 && !m_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!m_done) {
      const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string m_path;
  bool m_made = false;
  std::atomic<bool> m_done{false};
  std::thread m_writer;
};
