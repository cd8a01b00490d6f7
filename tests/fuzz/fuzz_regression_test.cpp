// Replays every input the fuzz target kept under tests/fuzz/regressions (files
// that once crashed or hung an engine) through the same work, in the ordinary
// and the sanitized builds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/fuzz_engine.h"

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
  namespace fs = std::filesystem;
  const fs::path dir(FUZZ_REGRESSIONS_DIR);
  int count = 0;
  const std::string path = (fs::temp_directory_path() / ("fuzz-replay-" + std::to_string(getpid()) + ".mdb")).string();
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("README", 0) == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    enginefuzz::RunBytes(bytes.data(), bytes.size(), path);
    ++count;
  }
  RecordProperty("inputs", count);
}
