// libFuzzer target: the input is a whole database file for either engine.
//
// Besides libFuzzer's own byte mutations, half of the mutations know the page
// structure: they change a few fields of one page of a real file (its type, its
// owner or next-page number, its row count, row-offset entries, definition
// counts), copy one page over another or cut the file at a page boundary. A
// file damaged that way still passes the early checks and reaches the deeper
// parsers, which random bytes rarely do.
#include <unistd.h>

#include <cstring>
#include <random>

#include "tests/fuzz/fuzz_engine.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

void Put16(std::uint8_t* p, unsigned v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// A value likely to sit on a boundary of some check.
std::uint32_t Interesting(std::mt19937& rng, std::uint32_t pages, std::uint32_t pageSize) {
  static const std::uint32_t kFixed[] = {0,      1,      2,          3,          7,          8,         0x7F,
                                         0x80,   0xFE,   0xFF,       0x100,      0x1FF,      0x3FF,     0x7FF,
                                         0x800,  0xFFF,  0x1000,     0x1FFF,     0x4000,     0x7FFF,    0x8000,
                                         0xC000, 0xFFFF, 0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1923};
  switch (rng() % 4) {
    case 0:
      return kFixed[rng() % (sizeof kFixed / sizeof kFixed[0])];
    case 1:
      return pages ? rng() % (pages + 2) : 0;  // a page number near the file
    case 2:
      return rng() % (pageSize + 8);  // an offset near the page
    default:
      return std::uint32_t(rng());
  }
}

// Whole-file changes: a few bytes in front of page 0 (a shifted file), the
// version byte, the database key.
size_t MutateFile(std::uint8_t* data, size_t size, size_t maxSize, std::mt19937& rng) {
  if (size < 70) return 0;
  switch (rng() % 3) {
    case 0: {
      const size_t shift = 1 + rng() % 512;
      if (size + shift > maxSize) return 0;
      std::memmove(data + shift, data, size);
      for (size_t i = 0; i < shift; ++i) data[i] = std::uint8_t(rng());
      return size + shift;
    }
    case 1:
      data[20] = std::uint8_t(rng() % 8);
      return size;
    default:
      if (rng() % 2)
        Put32(data + 62, 0);
      else
        Put32(data + 62, std::uint32_t(rng()));
      return size;
  }
}

size_t MutatePages(std::uint8_t* data, size_t size, size_t maxSize, std::mt19937& rng) {
  if (rng() % 16 == 0) return MutateFile(data, size, maxSize, rng);
  const std::uint32_t S = size > 20 && data[20] == 0 ? 2048 : 4096;
  const std::uint32_t pages = std::uint32_t(size / S);
  if (pages < 2) return 0;
  const std::uint32_t page = 1 + rng() % (pages - 1);
  std::uint8_t* p = data + std::size_t(page) * S;
  const bool jet3 = S == 2048;
  const int rounds = 1 + int(rng() % 3);
  for (int round = 0; round < rounds; ++round) {
    switch (rng() % 9) {
      case 0:  // page type
        p[0] = std::uint8_t(rng() % 2 ? 1 + rng() % 2 : rng() % 9);
        break;
      case 1:  // owner (data page) or next page (definition)
        Put32(p + 4, Interesting(rng, pages, S));
        break;
      case 2:  // row count of a data page
        Put16(p + (jet3 ? 8 : 12), Interesting(rng, pages, S) & 0xFFFF);
        break;
      case 3: {  // one row-offset entry
        const std::uint32_t at = (jet3 ? 10 : 14) + 2 * (rng() % 64);
        Put16(p + at, Interesting(rng, pages, S) & 0xFFFF);
        break;
      }
      case 4: {  // a field of a definition header (column/index counts and so on)
        const std::uint32_t at = 8 + rng() % (jet3 ? 40 : 60);
        if (rng() % 2)
          Put16(p + at, Interesting(rng, pages, S) & 0xFFFF);
        else
          Put32(p + (at & ~1u), Interesting(rng, pages, S));
        break;
      }
      case 5: {  // a few bytes anywhere in the page
        const std::uint32_t at = rng() % (S - 4);
        if (rng() % 2)
          Put16(p + at, Interesting(rng, pages, S) & 0xFFFF);
        else
          p[at] = std::uint8_t(rng());
        break;
      }
      case 6: {  // one page copied over another
        const std::uint32_t from = 1 + rng() % (pages - 1);
        if (from != page) std::memmove(p, data + std::size_t(from) * S, S);
        break;
      }
      case 7: {  // the file cut at (or near) a page boundary
        std::size_t cut = std::size_t(page) * S;
        if (rng() % 3 == 0) cut += rng() % 64;
        return cut < size ? cut : size;
      }
      default: {  // a u32 page pointer inside the page (long-value links, chains)
        const std::uint32_t at = rng() % (S - 4);
        Put32(p + at, Interesting(rng, pages, S) & 0xFFFFFF);
        break;
      }
    }
  }
  (void)maxSize;
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/engine-fuzz-") + std::to_string(getpid()) + ".mdb";
  enginefuzz::RunBytes(data, size, path);
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::mt19937 rng(seed);
  if (rng() % 2 == 0) {
    const size_t n = MutatePages(data, size, maxSize, rng);
    if (n) return n;
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}
