// libFuzzer target: a few pages in memory (see fuzz_pages.h), no file.
#include "tests/fuzz/fuzz_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enginefuzz::RunPages(data, size);
  return 0;
}
