// Engines that read their pages from memory instead of a file, for tests of
// the table-definition reader and the row splitter.
#pragma once
#include <cstring>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

template <class Engine>
class MemPages : public Engine {
public:
  // pages[0] is the file header; every page is PageSize() bytes.
  void SetPages(std::vector<std::vector<BYTE>> pages) {
    m_pages = std::move(pages);
    for (auto& p : m_pages) p.resize(std::size_t(this->PageSize()), 0);
    this->m_nPageCount = m_pages.size();
    this->m_nFileLength = m_pages.size() * std::uint64_t(this->PageSize());
  }
  std::vector<BYTE>& Page(int n) { return m_pages.at(std::size_t(n)); }
  int m_nReads = 0;

  bool ReadPage(int page) override {
    if (page < 1 || std::uint64_t(page) > this->m_nPageCount) return false;
    ++m_nReads;
    const int S = this->PageSize();
    if (std::size_t(page) < m_pages.size())
      std::memcpy(this->m_pPageBuf, m_pages[std::size_t(page)].data(), std::size_t(S));
    else
      std::memset(this->m_pPageBuf, 0, std::size_t(S));
    return true;
  }

private:
  std::vector<std::vector<BYTE>> m_pages;
};

using MemJet3 = MemPages<Mdb3_Info>;
using MemJet4 = MemPages<Mdb_Info>;

inline void PutU16(std::vector<BYTE>& b, std::size_t at, unsigned v) {
  if (b.size() < at + 2) b.resize(at + 2, 0);
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
inline void PutU32(std::vector<BYTE>& b, std::size_t at, unsigned v) {
  PutU16(b, at, v & 0xFFFF);
  PutU16(b, at + 2, v >> 16);
}

// Frees a slot array and its data buffers through the engine.
inline void FreeSlots(MdbParent& e, FieldSlot* slots, int n) {
  if (!slots) return;
  for (int i = 0; i < n; ++i)
    if (slots[i].m_pData) e.FreeBuffer(slots[i].m_pData);
  e.FreeBuffer(slots);
}

#include <memory>
// A memory engine of generation 3 or 4 over the given pages.
inline std::unique_ptr<MdbParent> MakeMemEngine(int gen, std::vector<std::vector<BYTE>> pages) {
  if (gen == 3) {
    auto e = std::make_unique<MemJet3>();
    e->SetPages(std::move(pages));
    return e;
  }
  auto e = std::make_unique<MemJet4>();
  e->SetPages(std::move(pages));
  return e;
}

#include <ostream>
// Readable CString values in test failures.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
