// Usage maps of files made for tests and benchmarks. A file grown by appending
// copies of a table's data pages gives the copies to the table in the owner
// table, but the table's usage map does not list them, so the engine takes them
// for pages a dropped table left behind and their rows for deleted rows.
// ListOwnedPagesInUsageMap makes the map list them: it turns the table's map
// row into a list of map pages, appended to the file, that set the bit of every
// data page the table owns. For plain files (not RC4-encoded).
//
// PagedFile holds a file as pages, read through an engine (RC4 undone) and
// written back encoded as they were stored, so that tests can change pages of
// plain and encoded files alike.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

namespace usagemap {

struct MapRow {
  std::uint64_t page = 0;  // the data page holding the row
  std::size_t start = 0;   // the row's bytes in that page
  std::size_t end = 0;
};

inline unsigned GetU16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline std::uint32_t GetU32(const unsigned char* p) { return GetU16(p) | std::uint32_t(GetU16(p + 2)) << 16; }

// The map row that the definition page `def` points to, `pageOf(n)` giving the
// bytes of page n (empty when there is none); false when it points to none.
template <class PageOf>
bool FindMapRow(const std::vector<unsigned char>& def, std::size_t S, PageOf pageOf, MapRow* row) {
  const bool jet3 = S == 2048;
  if (def.size() != S || def[0] != 2) return false;
  const unsigned char* ptr = def.data() + (jet3 ? 35 : 55);
  const unsigned r = ptr[0];
  const std::uint64_t page = GetU32(ptr) >> 8;
  const std::vector<unsigned char> pg = pageOf(page);
  const std::size_t countAt = jet3 ? 8 : 12;
  if (page == 0 || pg.size() != S || pg[0] != 1 || r >= GetU16(pg.data() + countAt)) return false;
  row->page = page;
  row->start = GetU16(pg.data() + countAt + 2 + 2 * r) & 0x1FFF;
  row->end = r == 0 ? S : (GetU16(pg.data() + countAt + 2 * r) & 0x1FFF);
  return row->start < row->end && row->end <= S;
}

// Rewrites the map of table `tdef` in the file at `path` as described above:
// the row in place, the map pages behind the last whole page.
inline bool ListOwnedPagesInUsageMap(const std::string& path, std::uint64_t tdef) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const std::uint64_t size = std::uint64_t(f.tellg());
  unsigned char version = 0;
  f.seekg(20);
  f.read(reinterpret_cast<char*>(&version), 1);
  const std::size_t S = version == 0 ? 2048 : 4096;
  const std::uint64_t pages = size / S;
  auto pageOf = [&](std::uint64_t n) {
    std::vector<unsigned char> b;
    if (n == 0 || n >= pages) return b;
    b.resize(S);
    f.seekg(std::streamoff(n * S));
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(S));
    return b;
  };
  MapRow row;
  if (!f || !FindMapRow(pageOf(tdef), S, pageOf, &row)) return false;

  const std::uint64_t perPage = (S - 4) * 8;
  std::vector<std::vector<unsigned char>> mapPages;
  unsigned char head[8];
  for (std::uint64_t p = 1; p < pages; ++p) {
    f.seekg(std::streamoff(p * S));
    f.read(reinterpret_cast<char*>(head), 8);
    if (head[0] != 1 || GetU32(head + 4) != tdef) continue;
    const std::size_t i = std::size_t(p / perPage);
    while (mapPages.size() <= i) {
      mapPages.emplace_back(S, 0);
      mapPages.back()[0] = 5;
      mapPages.back()[1] = 1;
    }
    const std::uint64_t bit = p % perPage;
    mapPages[i][4 + bit / 8] |= (unsigned char)(1u << (bit % 8));
  }
  if (!f || 1 + 4 * mapPages.size() > row.end - row.start) return false;

  std::vector<unsigned char> r(row.end - row.start, 0);
  r[0] = 1;
  for (std::size_t i = 0; i < mapPages.size(); ++i)
    for (int b = 0; b < 4; ++b) r[1 + 4 * i + std::size_t(b)] = (unsigned char)((pages + i) >> (8 * b));
  f.seekp(std::streamoff(row.page * S + row.start));
  f.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
  f.seekp(std::streamoff(pages * S));
  for (const auto& m : mapPages) f.write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size()));
  return bool(f);
}

// A database file as pages: `plain` as the engine reads them, `stored` as the
// file holds them (the same for a plain file).
class PagedFile {
public:
  using Bytes = std::vector<unsigned char>;

  explicit PagedFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 4096) return;
    m_generation = all[20] == 0 ? 3 : 4;
    m_size = m_generation == 3 ? 2048 : 4096;
    for (int i = 0; i < 4; ++i) m_key[i] = all[std::size_t(62 + i)];
    std::unique_ptr<MdbParent> e;
    if (m_generation == 3) e = std::make_unique<Mdb3_Info>();
    else e = std::make_unique<Mdb_Info>();
    for (int i = 0; i < 4; ++i) e->m_dbKey[i] = m_key[i];
    m_encoded = e->PageDecodingOn();
    e->m_nPageCount = all.size() / m_size;
    if (!e->OpenDatabaseFile(CString::FromUtf8(path))) return;
    for (std::size_t p = 0; p < all.size() / m_size; ++p) {
      m_stored.emplace_back(all.begin() + std::ptrdiff_t(p * m_size), all.begin() + std::ptrdiff_t((p + 1) * m_size));
      if (p > 0 && e->ReadPage(int(p)))
        m_plain.emplace_back(e->m_pPageBuf, e->m_pPageBuf + m_size);
      else
        m_plain.push_back(m_stored.back());
    }
  }

  int Generation() const { return m_generation; }
  std::size_t PageSize() const { return m_size; }
  std::size_t Pages() const { return m_plain.size(); }
  bool Encoded() const { return m_encoded; }
  const Bytes& Plain(std::size_t page) const { return m_plain.at(page); }
  const Bytes& Stored(std::size_t page) const { return m_stored.at(page); }

  // Page `page` becomes `plain`, stored encoded when the file's pages are.
  void Set(std::size_t page, const Bytes& plain) {
    m_plain.at(page) = plain;
    m_stored.at(page) = Encode(page, plain);
  }
  // Page `page` wiped: zeros as the file holds it, encoded or not.
  void Wipe(std::size_t page) {
    m_plain.at(page).assign(m_size, 0);
    m_stored.at(page).assign(m_size, 0);
  }
  std::size_t Append(const Bytes& plain) {
    m_plain.push_back(plain);
    m_stored.push_back(Encode(m_plain.size() - 1, plain));
    return m_plain.size() - 1;
  }
  // The page's bytes as an encoding with the page's key stores them.
  Bytes Encode(std::size_t page, Bytes bytes) const {
    if (!m_encoded || page == 0) return bytes;
    const DWORD stored = DWORD(m_key[0]) | DWORD(m_key[1]) << 8 | DWORD(m_key[2]) << 16 | DWORD(m_key[3]) << 24;
    const DWORD k = stored ^ MdbParent::kPageKeyMask1 ^ DWORD(page);
    const BYTE key[4] = {BYTE(k), BYTE(k >> 8), BYTE(k >> 16), BYTE(k >> 24)};
    MdbParent::Rc4State state;
    MdbParent::Rc4SetKey(state, 4, key);
    MdbParent::Rc4Crypt(state, int(bytes.size()), bytes.data());
    return bytes;
  }

  // The map row of table `tdef`; false when its definition points to none.
  bool MapRowOf(std::size_t tdef, MapRow* row) const {
    if (tdef == 0 || tdef >= Pages()) return false;
    return FindMapRow(Plain(tdef), m_size, [&](std::uint64_t n) { return n && n < Pages() ? Plain(n) : Bytes(); }, row);
  }

  void Write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Bytes& p : m_stored) out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
  }

private:
  int m_generation = 0;
  std::size_t m_size = 0;
  bool m_encoded = false;
  unsigned char m_key[4] = {0, 0, 0, 0};
  std::vector<Bytes> m_plain;
  std::vector<Bytes> m_stored;
};

}  // namespace usagemap
