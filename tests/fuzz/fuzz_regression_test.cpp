// Replays every input the fuzz targets kept under tests/fuzz/regressions (files
// that once crashed or hung an engine) through the same work, in the ordinary
// and the sanitized builds: whole files of the file target in regressions/,
// page sets of the in-memory target in regressions/pages/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_pages.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadInput(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The kept inputs of one folder (README files left out), in name order.
std::vector<fs::path> KeptInputs(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("README", 0) == 0) continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
  const fs::path dir(FUZZ_REGRESSIONS_DIR);
  int count = 0;
  const std::string path = (fs::temp_directory_path() / ("fuzz-replay-" + std::to_string(getpid()) + ".mdb")).string();
  for (const fs::path& file : KeptInputs(dir)) {
    std::vector<std::uint8_t> bytes = ReadInput(file);
    SCOPED_TRACE(file.filename().string());
    enginefuzz::RunBytes(bytes.data(), bytes.size(), path);
    ++count;
  }
  RecordProperty("inputs", count);
}

TEST(FuzzRegressions, EveryKeptPageSetRunsCleanly) {
  const fs::path dir = fs::path(FUZZ_REGRESSIONS_DIR) / "pages";
  int count = 0;
  for (const fs::path& file : KeptInputs(dir)) {
    std::vector<std::uint8_t> bytes = ReadInput(file);
    SCOPED_TRACE(file.filename().string());
    enginefuzz::RunPages(bytes.data(), bytes.size());
    ++count;
  }
  RecordProperty("inputs", count);
}
