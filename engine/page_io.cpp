// Page reading and RC4 page decoding.
//
// Every byte the engines take from a database page comes through ReadPage: it
// reads one page into m_pPageBuf and, for a file with a database key, undoes
// the format's page encoding (RC4 with a key made of the database key and the
// page number).
//
// What holds:
//  - Page numbers outside 1..m_nPageCount are refused without touching the
//    buffer. Page m_nPageCount itself is read: it is the partial page at the end
//    of a file whose length is no multiple of the page size, or nothing at all.
//  - A read that reaches the end of the file fills only what the file holds; the
//    rest of the buffer keeps zeros (Jet 4, which clears the buffer first) or the
//    previous page's bytes (Jet 3).
//  - File errors end the read with false; no exception leaves ReadPage.
//  - A repeated read of the same whole page is served from a copy of the bytes
//    the file gave the last time, and then runs the same steps on them, so the
//    result is byte for byte that of a fresh read. Reads that go on where the
//    last one ended read ahead (64 KiB), and the pages read ahead are served
//    the same way. Partial pages always go to the file. The file is taken to
//    stay unchanged while the engine reads it.
//  - The result of the last read of a whole page (decoded where it was) is kept
//    too: reading that page again with the same file, offset and key gives the
//    same bytes without decoding them again, and counts the fetches the first
//    read made. Whole pages only: the result of a partial page depends on what
//    the buffer held before.
#include <algorithm>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "engine/mdb_parent.h"

namespace {

DWORD KeyValue(const BYTE key[4]) {
  return DWORD(key[0]) | DWORD(key[1]) << 8 | DWORD(key[2]) << 16 | DWORD(key[3]) << 24;
}

void KeyBytes(DWORD value, BYTE out[4]) {
  out[0] = BYTE(value);
  out[1] = BYTE(value >> 8);
  out[2] = BYTE(value >> 16);
  out[3] = BYTE(value >> 24);
}

}  // namespace

void MdbParent::Rc4SetKey(Rc4State& state, int keyLength, const BYTE* key) {
  for (int n = 0; n < 256; ++n) state.s[n] = BYTE(n);
  state.i = 0;
  state.j = 0;
  if (keyLength <= 0 || !key) return;
  BYTE j = 0;
  for (int n = 0; n < 256; ++n) {
    j = BYTE(j + state.s[n] + key[n % keyLength]);
    std::swap(state.s[n], state.s[j]);
  }
}

void MdbParent::Rc4Crypt(Rc4State& state, int length, BYTE* buffer) {
  BYTE i = state.i;
  BYTE j = state.j;
  for (int n = 0; n < length; ++n) {
    i = BYTE(i + 1);
    j = BYTE(j + state.s[i]);
    std::swap(state.s[i], state.s[j]);
    buffer[n] ^= state.s[BYTE(state.s[i] + state.s[j])];
  }
  state.i = i;
  state.j = j;
}

bool MdbParent::PageDecodingOn() const { return KeyDecodesPages(KeyValue(m_dbKey)); }

void MdbParent::DecodeHeaderBlock(BYTE* bytes, int length) {
  static const BYTE kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4State state;
  Rc4SetKey(state, 4, kHeaderKey);
  Rc4Crypt(state, length, bytes);
}

const BYTE* MdbParent::PageCopy::Find(int handle, std::uint64_t at, std::size_t pageSize) const {
  if (file < 0 || file != handle || at < offset || at - offset > size || size - (at - offset) < pageSize) return nullptr;
  return bytes.data() + (at - offset);
}

void MdbParent::DropPageCache() {
  m_window.file = -1;
  m_single.file = -1;
  m_nLastReadFile = -1;
  m_lastPage.file = -1;
  m_bPageBufHoldsLast = false;
}

bool MdbParent::PageBufferHolds(int page) const {
  // Only the two engines themselves: a subclass that reads its pages in
  // another way gets every read it asks for. (The type of an object does not
  // change once it is made; asked once.)
  if (m_nOwnPageReads < 0) {
    const std::type_info& type = typeid(*this);
    m_nOwnPageReads = type == typeid(Mdb_Info) || type == typeid(Mdb3_Info) ? 1 : 0;
  }
  if (m_nOwnPageReads == 0) return false;
  return m_bPageBufHoldsLast && m_bPageCacheOn && m_lastPage.page == page && page >= 1 &&
         std::uint64_t(page) <= m_nPageCount && m_lastPage.buffer == m_pPageBuf && m_lastPage.file >= 0 &&
         m_lastPage.file == m_dbFile.m_hFile && m_lastPage.base == m_nPageBase && m_lastPage.key == KeyValue(m_dbKey);
}

bool MdbParent::FetchPageBytes(int page, bool clearFirst) {
  const std::uint64_t offset = std::uint64_t(std::int64_t(m_nPageBase)) + std::uint64_t(page) * std::uint64_t(m_nPageSize);
  const std::size_t S = std::size_t(m_nPageSize);
  ++m_nPageFetches;
  if (m_bPageCacheOn) {
    // A whole page overwrites the whole buffer: clearing it first changes nothing.
    if (const BYTE* kept = m_window.Find(m_dbFile.m_hFile, offset, S)) {
      std::memcpy(m_pPageBuf, kept, S);
      return true;
    }
    if (const BYTE* kept = m_single.Find(m_dbFile.m_hFile, offset, S)) {
      std::memcpy(m_pPageBuf, kept, S);
      return true;
    }
  }
  if (clearFirst) std::memset(m_pPageBuf, 0, S);
  // A read that goes on where the last one ended (the page scan, a walk over
  // neighbouring pages) takes the following pages with it; any other read
  // takes its page alone, into a copy of its own, so that a walk's pages stay
  // while a long value is read elsewhere in the file.
  const bool sequential = m_bPageCacheOn && m_nLastReadFile >= 0 && m_nLastReadFile == m_dbFile.m_hFile &&
                          m_nLastReadEnd == offset;
  PageCopy& into = sequential ? m_window : m_single;
  into.file = -1;
  m_nLastReadFile = -1;
  ++m_nPageFileReads;
  m_dbFile.Seek(LONGLONG(offset), CFile::begin);
  // Read into the copy first: the bytes beyond what the file holds must keep
  // whatever the page buffer had.
  const std::size_t want = sequential ? std::max(S, kReadAheadBytes / S * S) : S;
  into.bytes.resize(want);
  const std::size_t got = std::min<std::size_t>(m_dbFile.Read(into.bytes.data(), UINT(want)), want);
  std::memcpy(m_pPageBuf, into.bytes.data(), std::min(got, S));
  m_nLastReadEnd = offset + got;
  m_nLastReadFile = m_dbFile.m_hFile;
  if (got < S) return false;  // a partial page is never kept
  into.offset = offset;
  into.size = got;
  into.file = m_dbFile.m_hFile;
  return true;
}

bool MdbParent::ReadPage(int page) {
  m_bPageBufHoldsLast = false;
  if (page < 1 || std::uint64_t(page) > m_nPageCount || !m_pPageBuf) return false;
  const int size = m_nPageSize;

  bool decode = PageDecodingOn();
  DWORD k = KeyValue(m_dbKey);
  if (m_nPageBase != 0) {
    if (m_nGeneration == 4)
      decode = false;  // a shifted file is read at its shifted offsets, never decoded
    else
      m_nPageBase = 0;  // the Access 97 engine reads every page at page x 2048
  }

  const std::uint64_t offset = std::uint64_t(std::int64_t(m_nPageBase)) + std::uint64_t(page) * std::uint64_t(size);
  if (m_bPageCacheOn && m_lastPage.file >= 0 && m_lastPage.file == m_dbFile.m_hFile && m_lastPage.page == page &&
      m_lastPage.offset == offset && m_lastPage.key == k && m_lastPage.base == m_nPageBase &&
      m_vecLastPage.size() == std::size_t(size)) {
    std::memcpy(m_pPageBuf, m_vecLastPage.data(), std::size_t(size));
    m_nPageFetches += m_lastPage.fetches;
    m_lastPage.buffer = m_pPageBuf;
    m_bPageBufHoldsLast = true;
    return true;
  }

  m_lastPage.file = -1;
  const std::uint64_t fetchesBefore = m_nPageFetches;
  // Keeps the result of a whole page for the next read of the same page.
  auto keep = [&](bool whole) {
    if (!whole || !m_bPageCacheOn) return true;
    m_vecLastPage.assign(m_pPageBuf, m_pPageBuf + size);
    m_lastPage.page = page;
    m_lastPage.offset = offset;
    m_lastPage.key = k;
    m_lastPage.base = m_nPageBase;
    m_lastPage.fetches = m_nPageFetches - fetchesBefore;
    m_lastPage.buffer = m_pPageBuf;
    m_lastPage.file = m_dbFile.m_hFile;
    m_bPageBufHoldsLast = true;
    return true;
  };

  try {
    const bool whole = FetchPageBytes(page, m_nGeneration == 4);
    if (!decode) return keep(whole);

    // A page stored in the clear starts with its type (1 data, 2 table
    // definition) and a 1. An encoded page shows 1 or 2 in its first byte by
    // chance about once in 128 pages; requiring the second byte too keeps such
    // pages from being taken as plain.
    auto looksPlain = [&] { return (m_pPageBuf[0] == 1 || m_pPageBuf[0] == 2) && m_pPageBuf[1] == 1; };
    auto typeKnown = [&] { return m_pPageBuf[0] == 1 || m_pPageBuf[0] == 2; };
    if (looksPlain()) return keep(whole);

    BYTE key[4];
    Rc4State state;
    DWORD pageKey = k ^ kPageKeyMask1;
    KeyBytes(pageKey ^ DWORD(page), key);
    Rc4SetKey(state, 4, key);
    Rc4Crypt(state, size, m_pPageBuf);
    if (typeKnown()) return keep(whole);

    const bool wholeAgain = FetchPageBytes(page, true);
    pageKey ^= kPageKeyMask2;
    KeyBytes(pageKey ^ DWORD(page), key);
    Rc4SetKey(state, 4, key);
    Rc4Crypt(state, size, m_pPageBuf);
    return keep(wholeAgain);
  } catch (CException* e) {
    e->Delete();
    return false;
  } catch (const std::exception&) {
    return false;
  }
}
