// The rows of a list control held compactly: a listing of millions of rows
// must fit beside everything else in an ordinary desktop's memory.
//
// A row is one run of bytes (its "blob") in large blocks taken straight from
// the system: its cells as UTF-8 text (unpaired UTF-16 surrogates kept as
// their own 3-byte forms, so every text comes back unit for unit), each cell
// followed by 0x00, except the row's last stored cell, which is followed by
// 0xFF (a byte UTF-8 never uses). Empty cells at the end of a row are not
// stored: a row whose cells are all empty is the single byte 0xFF. The row
// index holds one 64-bit position per row. A row therefore costs its texts'
// bytes, one byte per stored cell and 8 bytes of index.
//
// Rows are added at the end in the common case; the blob of the row added last
// can be rewritten in place. Inserting in the middle moves index entries, and
// a rewritten or removed row elsewhere leaves its old bytes behind until the
// store rewrites itself (once that waste outweighs the live bytes). Clear()
// gives every block back to the system at once.
//
// Not thread-safe: the list control guards it with its mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The cells of one row, encoded outside the store (and outside its lock).
class ListRowBlob {
public:
  ListRowBlob() = default;
  ListRowBlob(const ListRowBlob&) = delete;
  ListRowBlob& operator=(const ListRowBlob&) = delete;

  void Clear() {
    m_size = 0;
    m_cells = 0;
    m_usedEnd = 0;
    m_sealed = false;
  }
  // Adds the next cell: the text up to its first NUL character (as a
  // NUL-terminated text would be read).
  void AddCell(std::u16string_view text);
  // Cells added so far (empty ones included).
  std::size_t CellCount() const { return m_cells; }
  // The encoded row: stored cells, then 0xFF; trailing empty cells dropped.
  // At most `cells` cells are kept. Valid until the next change.
  std::string_view Encoded(std::size_t cells = SIZE_MAX);

private:
  void Reserve(std::size_t bytes);

  // Cells, each followed by 0x00. Encoded() puts the row's end over the
  // separator after the last non-empty cell ("sealed"); AddCell puts it back.
  std::unique_ptr<char[]> m_buf;
  std::size_t m_size = 0, m_capacity = 0;
  std::size_t m_cells = 0;
  std::size_t m_usedEnd = 0;  // bytes up to the end of the last non-empty cell
  bool m_sealed = false;
  std::string m_out;  // a row cut to fewer cells
};

class ListRowStore {
public:
  // waste: bytes of abandoned blobs tolerated before the store rewrites itself
  // (it also waits until they outweigh the live bytes).
  explicit ListRowStore(std::size_t wasteLimit = std::size_t(32) << 20);
  ~ListRowStore();
  ListRowStore(const ListRowStore&) = delete;
  ListRowStore& operator=(const ListRowStore&) = delete;

  std::size_t RowCount() const { return m_count; }
  // Inserts a row at `at` (clamped to the row count) with an encoded blob.
  void Insert(std::size_t at, std::string_view encoded);
  void Erase(std::size_t at);
  void Clear();

  // The text of one cell; empty for a row or cell that does not exist.
  void CellText(std::size_t row, std::size_t col, std::u16string& out) const;
  // Sets one cell of an existing row (cells before it exist as empty ones).
  void SetCell(std::size_t row, std::size_t col, std::u16string_view text);
  // An empty cell inserted at `col` in every row (a column inserted), or the
  // cell at `col` removed from every row (a column deleted).
  void InsertCellInEveryRow(std::size_t col);
  void EraseCellInEveryRow(std::size_t col);

  struct Usage {
    std::uint64_t blobBytes = 0;     // bytes of live rows (texts, separators)
    std::uint64_t indexBytes = 0;    // index entries in use
    std::uint64_t reservedBytes = 0; // blocks taken from the system (blobs and index)
  };
  Usage MemoryUsage() const;

private:
  struct Block {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  // Row positions: a paged array, so that growing it never copies it.
  static constexpr unsigned kIndexShift = 16;
  static constexpr std::size_t kIndexPage = std::size_t(1) << kIndexShift;
  std::uint64_t& At(std::size_t i) { return m_index[i >> kIndexShift][i & (kIndexPage - 1)]; }
  std::uint64_t At(std::size_t i) const { return m_index[i >> kIndexShift][i & (kIndexPage - 1)]; }
  void IndexInsert(std::size_t at, std::uint64_t pos);
  void IndexErase(std::size_t at);

  const char* BlobAt(std::uint64_t pos) const;
  std::size_t BlobLength(std::uint64_t pos) const;
  std::uint64_t Append(std::string_view encoded);
  // Gives back the blob at pos: reclaimed when it is the last one added.
  void Abandon(std::uint64_t pos);
  void RewriteIfWasteful();
  // Every row's blob passed through edit() into fresh blocks.
  template <class Edit>
  void Rewrite(Edit edit);

  std::vector<Block> m_blocks;
  std::vector<std::uint64_t*> m_index;
  std::size_t m_count = 0;
  std::uint64_t m_lastPos = UINT64_MAX;  // blob added last, while it is still the arena's end
  std::uint64_t m_liveBytes = 0;
  std::uint64_t m_wasteBytes = 0;
  std::size_t m_wasteLimit;
  std::string m_scratch;
};
