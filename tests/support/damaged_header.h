// Copies of Access files whose header page (page 0) is damaged, as the tests of
// Auto Detect make them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

enum class HeaderDamage {
  kZeroed,    // page 0 all zeros
  kNoise,     // page 0 random bytes
  kCutShort,  // the first bytes of page 0 missing: the file starts inside it
  kFileShort, // the whole file cut to less than one page
  kSignatureZeroed,  // bytes 4 to 19 ("Standard Jet DB", "Standard ACE DB") zeroed, the rest kept
};

struct HeaderDamageCase {
  HeaderDamage damage;
  long bytes;  // kCutShort: bytes taken from the front; kFileShort: bytes kept
  const char* name;
};

// The damages each corpus file is tried with (page size from its generation).
inline const HeaderDamageCase kHeaderDamages[] = {
    {HeaderDamage::kZeroed, 0, "zeroed"},      {HeaderDamage::kNoise, 0, "noise"},
    {HeaderDamage::kCutShort, 100, "cut100"},  {HeaderDamage::kCutShort, 1000, "cut1000"},
    {HeaderDamage::kFileShort, 1500, "short"}, {HeaderDamage::kSignatureZeroed, 0, "signature"},
};

// Writes to `to` the file `from` with `damage` done to its page 0 of
// `pageSize` bytes; false when either file cannot be used.
inline bool WriteHeaderDamaged(const std::string& from, const std::string& to, const HeaderDamageCase& c,
                               long pageSize, std::uint32_t seed = 19) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  const std::size_t page = std::min<std::size_t>(std::size_t(pageSize), bytes.size());
  switch (c.damage) {
    case HeaderDamage::kZeroed: bytes.replace(0, page, page, '\0'); break;
    case HeaderDamage::kNoise: {
      std::mt19937 random(seed);
      for (std::size_t i = 0; i < page; ++i) bytes[i] = char(random() & 0xFF);
      break;
    }
    case HeaderDamage::kCutShort: bytes.erase(0, std::min<std::size_t>(std::size_t(c.bytes), page)); break;
    case HeaderDamage::kFileShort: bytes.resize(std::min<std::size_t>(std::size_t(c.bytes), bytes.size())); break;
    case HeaderDamage::kSignatureZeroed:
      if (bytes.size() >= 20) bytes.replace(4, 16, 16, '\0');
      break;
  }
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}
