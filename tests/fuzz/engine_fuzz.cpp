// libFuzzer target: the input is a whole database file for either engine.
#include <unistd.h>

#include "tests/fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/engine-fuzz-" + std::to_string(getpid()) + ".mdb";
  enginefuzz::RunBytes(data, size, path);
  return 0;
}
