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
  kFirstBytes,       // bytes 0 to 19 set to 0xFF: the signature and the page's start lost, the rest kept
  kVersionFlipped,   // the version byte (offset 20) names the other generation: 0 becomes 1, any other 0
  kVersionUnknown,   // the version byte names no known version (0x0A)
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
    {HeaderDamage::kFirstBytes, 0, "first20"}, {HeaderDamage::kVersionFlipped, 0, "version-flipped"},
    {HeaderDamage::kVersionUnknown, 0, "version-unknown"},
};

// Whether the damage leaves the header's signature and the rest of its page
// but its version byte.
inline bool OnlyVersionDamaged(HeaderDamage d) {
  return d == HeaderDamage::kVersionFlipped || d == HeaderDamage::kVersionUnknown;
}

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
    case HeaderDamage::kFirstBytes:
      if (bytes.size() >= 20) bytes.replace(0, 20, 20, '\xFF');
      break;
    case HeaderDamage::kVersionFlipped:
      if (bytes.size() > 20) bytes[20] = bytes[20] == 0 ? '\x01' : '\0';
      break;
    case HeaderDamage::kVersionUnknown:
      if (bytes.size() > 20) bytes[20] = '\x0A';
      break;
  }
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}
