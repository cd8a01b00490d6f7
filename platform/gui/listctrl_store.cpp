/*
 * Stores list rows as byte blobs. Each cell's text is UTF-8, cells are separated by a 0x00 byte,
 * and the row ends with 0xFF, a byte that UTF-8 never produces. Blobs are appended into large
 * blocks taken from the system. A row is found through a 64-bit position, block number above bit
 * 40 and byte offset below it, kept in an index of fixed-size pages, so inserting a row shifts
 * only positions. Changing a row writes a new blob and abandons the old one; abandoned bytes count
 * as waste until Rewrite copies the live blobs into fresh blocks. ListRowBlob builds one row's
 * blob for Insert.
 */
#include "platform/gui/listctrl_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define LISTSTORE_MMAP 1
#endif

namespace {

constexpr unsigned char kCellEnd = 0x00;
constexpr unsigned char kRowEnd = 0xFF;
constexpr std::size_t kBlockBytes = std::size_t(4) << 20;
// Offsets get 40 bits and block numbers the remaining 24 bits of a position.
constexpr unsigned kOffsetBits = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kOffsetBits) - 1;

// Blocks come straight from the system so that Clear() returns them at once;
// the C heap would keep large freed blocks for later and the process would
// stay at its largest listing.
void* TakeBlock(std::size_t bytes) {
#ifdef LISTSTORE_MMAP
  // A failed mapping is reported as std::bad_alloc, the same as a failed malloc, so callers handle
  // a single kind of failure.
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
#else
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
#endif
}

// munmap needs the mapped length, so callers pass the size recorded for the block or index page.
void GiveBlock(void* p, std::size_t bytes) {
  if (!p) return;
#ifdef LISTSTORE_MMAP
  ::munmap(p, bytes);
#else
  (void)bytes;
  std::free(p);
#endif
}

bool IsEnd(unsigned char b) { return b == kCellEnd || b == kRowEnd; }

// Writes the text as UTF-8 (unpaired surrogates in their own 3-byte form) up
// to its first NUL; d has room for 3 bytes a unit. Returns the end.
char* EncodeUtf8(char* d, std::u16string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = text[i];
    if (u < 0x80) {
      if (u == 0) break;  // the text ends at its first NUL
      *d++ = char(u);
    } else if (u < 0x800) {
      *d++ = char(0xC0 | (u >> 6));
      *d++ = char(0x80 | (u & 0x3F));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // A pair is 4 bytes for 2 units.
      const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      *d++ = char(0xF0 | (cp >> 18));
      *d++ = char(0x80 | ((cp >> 12) & 0x3F));
      *d++ = char(0x80 | ((cp >> 6) & 0x3F));
      *d++ = char(0x80 | (cp & 0x3F));
      ++i;
    } else {
      *d++ = char(0xE0 | (u >> 12));
      *d++ = char(0x80 | ((u >> 6) & 0x3F));
      *d++ = char(0x80 | (u & 0x3F));
    }
  }
  return d;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t at = out.size();
  // Grows to the worst case of 3 bytes a unit, then shrinks to what was written; a pair takes 4
  // bytes, which fits in its 6.
  out.resize(at + 3 * text.size());
  out.resize(std::size_t(EncodeUtf8(&out[at], text) - out.data()));
}

void DecodeUtf8(const unsigned char* s, const unsigned char* e, std::u16string& out) {
  out.clear();
  // UTF-8 never has fewer bytes than the UTF-16 units it decodes to, so one reservation suffices.
  out.reserve(std::size_t(e - s));
  while (s < e) {
    const unsigned char b = *s;
    if (b < 0x80) {
      out.push_back(char16_t(b));
      ++s;
    } else if (b >= 0xF0 && e - s >= 4) {
      const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
                          char32_t(s[3] & 0x3F);
      // Splits the code point back into a surrogate pair: 0x1F600 gives D83D DE00.
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      s += 4;
    } else if (b >= 0xE0 && e - s >= 3) {
      out.push_back(char16_t((char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | char32_t(s[2] & 0x3F)));
      s += 3;
    } else if (b >= 0xC0 && e - s >= 2) {
      out.push_back(char16_t((char32_t(b & 0x1F) << 6) | char32_t(s[1] & 0x3F)));
      s += 2;
    } else {
      out.push_back(u'\uFFFD');  // cannot happen for bytes the store wrote
      ++s;
    }
  }
}

// The stored cells of a blob as byte ranges (an empty row has none).
std::vector<std::string_view> SplitCells(const char* blob) {
  std::vector<std::string_view> cells;
  const char* s = blob;
  // A blob that starts with 0xFF is a row with no cells. Otherwise each separator starts another
  // range: "a\0\0b\xFF" gives "a", "" and "b".
  if (static_cast<unsigned char>(*s) == kRowEnd) return cells;
  for (;;) {
    const char* e = s;
    while (!IsEnd(static_cast<unsigned char>(*e))) ++e;
    cells.emplace_back(s, std::size_t(e - s));
    if (static_cast<unsigned char>(*e) == kRowEnd) return cells;
    s = e + 1;
  }
}

// A blob from encoded cell ranges: trailing empty cells dropped, 0xFF at the end.
void JoinCells(const std::vector<std::string_view>& cells, std::string& out) {
  out.clear();
  // Trailing empty cells are not stored: {"a", "", ""} becomes "a\xFF". Readers treat a missing
  // cell as empty.
  std::size_t last = cells.size();
  while (last > 0 && cells[last - 1].empty()) --last;
  for (std::size_t i = 0; i < last; ++i) {
    if (i > 0) out.push_back(char(kCellEnd));
    out.append(cells[i]);
  }
  out.push_back(char(kRowEnd));
}

}  // namespace

// ---- ListRowBlob ----

void ListRowBlob::Reserve(std::size_t bytes) {
  if (bytes <= m_capacity) return;
  // Grows at least geometrically, so a row built cell by cell copies its bytes only a few times.
  const std::size_t capacity = std::max(bytes, m_capacity * 2 + 64);
  std::unique_ptr<char[]> buf(new char[capacity]);
  if (m_size) std::memcpy(buf.get(), m_buf.get(), m_size);
  m_buf = std::move(buf);
  m_capacity = capacity;
}

void ListRowBlob::AddCell(std::u16string_view text) {
  if (m_sealed) {
    // Encoded replaced the separator after the last non-empty cell with the row end; it is put
    // back before more cells follow. With no cells yet, that byte lies past the content and the
    // next write covers it.
    if (m_usedEnd < m_size) m_buf[m_usedEnd] = char(kCellEnd);
    m_sealed = false;
  }
  // Up to 3 bytes per UTF-16 unit, plus the separator.
  Reserve(m_size + 3 * text.size() + 1);
  char* start = m_buf.get() + m_size;
  char* end = EncodeUtf8(start, text);
  m_size = std::size_t(end - m_buf.get());
  // Only a non-empty cell moves m_usedEnd. Cells "a" and "" leave "a\0\0" with m_usedEnd 1, so
  // Encoded returns "a\xFF".
  if (end != start) m_usedEnd = m_size;
  m_buf[m_size++] = char(kCellEnd);
  ++m_cells;
}

std::string_view ListRowBlob::Encoded(std::size_t cells) {
  if (m_sealed) {
    if (m_usedEnd < m_size) m_buf[m_usedEnd] = char(kCellEnd);
    m_sealed = false;
  }
  // The loop stops once it has `cells` ranges, and JoinCells writes the result into m_out, not
  // m_buf.
  if (cells < m_cells) {
    // Keep the first `cells` cells only (rare: more cells than columns).
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t i = 0; i < m_size && parts.size() < cells; ++i)
      if (m_buf[i] == char(kCellEnd)) {
        parts.emplace_back(m_buf.get() + from, i - from);
        from = i + 1;
      }
    JoinCells(parts, m_out);
    return m_out;
  }
  // The bytes up to the last non-empty cell, then the row's end in place of
  // the separator that follows it.
  Reserve(m_usedEnd + 1);
  m_buf[m_usedEnd] = char(kRowEnd);
  m_sealed = true;
  // The view points into m_buf; the next AddCell or Reserve changes it.
  return std::string_view(m_buf.get(), m_usedEnd + 1);
}

// ---- ListRowStore ----

ListRowStore::ListRowStore(std::size_t wasteLimit) : m_wasteLimit(wasteLimit) {}

ListRowStore::~ListRowStore() { Clear(); }

void ListRowStore::Clear() {
  for (Block& b : m_blocks) GiveBlock(b.data, b.size);
  m_blocks.clear();
  m_blocks.shrink_to_fit();
  for (std::uint64_t* page : m_index) GiveBlock(page, kIndexPage * sizeof(std::uint64_t));
  m_index.clear();
  m_index.shrink_to_fit();
  m_count = 0;
  // UINT64_MAX means no blob can have its room reclaimed by Abandon.
  m_lastPos = UINT64_MAX;
  m_liveBytes = m_wasteBytes = 0;
  // Swapping with an empty string releases the scratch capacity, which clear() would keep.
  std::string().swap(m_scratch);
}

const char* ListRowStore::BlobAt(std::uint64_t pos) const {
  return m_blocks[std::size_t(pos >> kOffsetBits)].data + (pos & kOffsetMask);
}

std::size_t ListRowStore::BlobLength(std::uint64_t pos) const {
  const Block& b = m_blocks[std::size_t(pos >> kOffsetBits)];
  const std::size_t off = std::size_t(pos & kOffsetMask);
  const void* end = std::memchr(b.data + off, kRowEnd, b.used - off);
  // The length includes the 0xFF; the search is bounded by the block's used bytes.
  return std::size_t(static_cast<const char*>(end) - (b.data + off)) + 1;
}

std::uint64_t ListRowStore::Append(std::string_view encoded) {
  const std::size_t len = encoded.size();
  if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < len) {
    Block b;
    // A blob larger than a block gets a block of its own, rounded up to 4096: 5,000,000 bytes take
    // 5,001,216. The room left in the previous block stays unused.
    b.size = std::max(kBlockBytes, (len + 4095) / 4096 * 4096);
    m_blocks.reserve(m_blocks.size() + 1);  // a block taken is never lost to a failed push_back
    b.data = static_cast<char*>(TakeBlock(b.size));
    m_blocks.push_back(b);
  }
  Block& b = m_blocks.back();
  std::memcpy(b.data + b.used, encoded.data(), len);
  // Block 2, offset 100 gives (2 << 40) | 100.
  const std::uint64_t pos = (std::uint64_t(m_blocks.size() - 1) << kOffsetBits) | b.used;
  b.used += len;
  m_liveBytes += len;
  m_lastPos = pos;
  return pos;
}

void ListRowStore::Abandon(std::uint64_t pos) {
  const std::size_t len = BlobLength(pos);
  m_liveBytes -= len;
  // Only the most recent Append can be undone in place. SetCell on a row just added, or Insert
  // after a failed index growth, reuses the same bytes.
  if (pos == m_lastPos) {
    // The last blob added is still the end of its block: take its room back.
    m_blocks[std::size_t(pos >> kOffsetBits)].used = std::size_t(pos & kOffsetMask);
    // Cleared so that a later Abandon of an older blob cannot rewind the block.
    m_lastPos = UINT64_MAX;
  } else {
    m_wasteBytes += len;
  }
}

void ListRowStore::IndexInsert(std::size_t at, std::uint64_t pos) {
  // The index pages are full, so one more page is taken before shifting.
  if (m_count == m_index.size() * kIndexPage) {
    m_index.reserve(m_index.size() + 1);
    m_index.push_back(static_cast<std::uint64_t*>(TakeBlock(kIndexPage * sizeof(std::uint64_t))));
  }
  // Shifts the positions after `at` up by one; the cost grows with the number of rows after it.
  for (std::size_t i = m_count; i > at; --i) At(i) = At(i - 1);
  At(at) = pos;
  ++m_count;
}

void ListRowStore::IndexErase(std::size_t at) {
  for (std::size_t i = at; i + 1 < m_count; ++i) At(i) = At(i + 1);
  --m_count;
  // One unused page stays, so that rows added and removed at a page's edge
  // do not take and give pages each time.
  while (m_index.size() >= 2 && m_count <= (m_index.size() - 2) * kIndexPage) {
    GiveBlock(m_index.back(), kIndexPage * sizeof(std::uint64_t));
    m_index.pop_back();
  }
}

void ListRowStore::Insert(std::size_t at, std::string_view encoded) {
  at = std::min(at, m_count);
  const std::uint64_t pos = Append(encoded);
  // If the index cannot grow, the blob just appended is reclaimed and the exception goes on, so
  // the store stays as it was.
  try {
    IndexInsert(at, pos);
  } catch (...) {
    Abandon(pos);
    throw;
  }
}

void ListRowStore::Erase(std::size_t at) {
  if (at >= m_count) return;
  Abandon(At(at));
  IndexErase(at);
  RewriteIfWasteful();
}

void ListRowStore::CellText(std::size_t row, std::size_t col, std::u16string& out) const {
  out.clear();
  // A row past the end gives an empty text. A column past the row's stored cells reaches the 0xFF
  // and gives empty text too.
  if (row >= m_count) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(BlobAt(At(row)));
  for (std::size_t i = 0; i < col; ++i) {
    while (!IsEnd(*s)) ++s;
    if (*s == kRowEnd) return;
    ++s;
  }
  const unsigned char* e = s;
  while (!IsEnd(*e)) ++e;
  DecodeUtf8(s, e, out);
}

void ListRowStore::SetCell(std::size_t row, std::size_t col, std::u16string_view text) {
  if (row >= m_count) return;
  const std::uint64_t pos = At(row);
  std::vector<std::string_view> cells = SplitCells(BlobAt(pos));
  std::string encoded;
  // Text after the first NUL is dropped before encoding.
  const std::size_t nul = text.find(u'\0');
  AppendUtf8(encoded, nul == std::u16string_view::npos ? text : text.substr(0, nul));
  // Missing cells are filled with empty ones: setting cell 3 to "x" in row "a\xFF" gives
  // "a\0\0\0x\xFF".
  if (cells.size() <= col) cells.resize(col + 1);
  cells[col] = encoded;
  JoinCells(cells, m_scratch);  // copies the old bytes before the room is reused
  Abandon(pos);
  At(row) = Append(m_scratch);
  RewriteIfWasteful();
}

// The old blocks are set aside and freed only after the loop, so the views passed to edit stay
// readable while every row is appended to fresh blocks in index order. Waste starts again at zero.
template <class Edit>
void ListRowStore::Rewrite(Edit edit) {
  std::vector<Block> old;
  old.swap(m_blocks);
  m_liveBytes = m_wasteBytes = 0;
  m_lastPos = UINT64_MAX;
  std::string blob;
  for (std::size_t i = 0; i < m_count; ++i) {
    const std::uint64_t pos = At(i);
    const Block& b = old[std::size_t(pos >> kOffsetBits)];
    const char* p = b.data + (pos & kOffsetMask);
    const char* e = static_cast<const char*>(std::memchr(p, kRowEnd, std::size_t(b.data + b.used - p)));
    At(i) = Append(edit(std::string_view(p, std::size_t(e - p) + 1), blob));
  }
  for (Block& b : old) GiveBlock(b.data, b.size);
}

void ListRowStore::RewriteIfWasteful() {
  // A rewrite runs only when waste exceeds both the limit and the live bytes, so its copying of
  // the live bytes follows at least as many bytes of waste. Live 10 MB with waste 12 MB rewrites;
  // waste 9 MB does not.
  if (m_wasteBytes <= m_wasteLimit || m_wasteBytes <= m_liveBytes) return;
  Rewrite([](std::string_view blob, std::string&) { return blob; });
}

void ListRowStore::InsertCellInEveryRow(std::size_t col) {
  // With no rows there is nothing to shift; the store keeps no column list.
  if (m_count == 0) return;
  Rewrite([col](std::string_view blob, std::string& out) {
    std::vector<std::string_view> cells = SplitCells(blob.data());
    // A row with fewer stored cells than col is left as it is, since its missing cells already
    // read as empty.
    if (col < cells.size()) cells.insert(cells.begin() + std::ptrdiff_t(col), std::string_view());
    JoinCells(cells, out);
    return std::string_view(out);
  });
}

void ListRowStore::EraseCellInEveryRow(std::size_t col) {
  if (m_count == 0) return;
  Rewrite([col](std::string_view blob, std::string& out) {
    std::vector<std::string_view> cells = SplitCells(blob.data());
    if (col < cells.size()) cells.erase(cells.begin() + std::ptrdiff_t(col));
    JoinCells(cells, out);
    return std::string_view(out);
  });
}

ListRowStore::Usage ListRowStore::MemoryUsage() const {
  Usage u;
  u.blobBytes = m_liveBytes;
  u.indexBytes = std::uint64_t(m_count) * sizeof(std::uint64_t);
  // Reserved bytes count whole blocks, including waste and unused tails, and the index pages,
  // while blobBytes counts only live blobs.
  for (const Block& b : m_blocks) u.reservedBytes += b.size;
  u.reservedBytes += std::uint64_t(m_index.size()) * kIndexPage * sizeof(std::uint64_t);
  return u;
}
