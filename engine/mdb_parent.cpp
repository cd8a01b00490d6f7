// Engine construction, destruction, file opening and buffer ownership, and the
// operations not yet given behaviour.
#include "engine/mdb_parent.h"

#include <cstdlib>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

// Zero bytes give null rather than whatever malloc(0) returns, so a zero-length request always
// reads as failure to callers that test the pointer.
void* MdbAlloc(std::size_t bytes) { return bytes ? std::malloc(bytes) : nullptr; }
void* MdbAllocZeroed(std::size_t bytes) { return bytes ? std::calloc(bytes, 1) : nullptr; }

MdbParent::MdbParent(int pageSize, int generation) : m_nPageSize(pageSize), m_nGeneration(generation) {}

MdbParent::~MdbParent() = default;

Mdb3_Info::Mdb3_Info() : MdbParent(2048, 3) {
  m_nCurTable = 0;
  m_nCurPage = 0;
  m_nRenameCount = 0;
  // The page buffer matches the 2048-byte page size; if allocation fails it stays null, which
  // PageWord and HoldsLvalRow test before reading.
  m_pPageBuf = static_cast<BYTE*>(MdbAlloc(2048));
}

Mdb3_Info::~Mdb3_Info() {
  // Freed directly, since it came from MdbAlloc and never from the row-block pool.
  std::free(m_pPageBuf);
  m_pPageBuf = nullptr;
}

Mdb_Info::Mdb_Info() : MdbParent(4096, 4) {
  m_nCurTable = 0;
  m_nCurPage = 0;
  m_nRenameCount = 0;
  m_pPageBuf = static_cast<BYTE*>(MdbAlloc(4096));
}

Mdb_Info::~Mdb_Info() {
  std::free(m_pPageBuf);
  m_pPageBuf = nullptr;
}

int MdbParent::LoadedColumnCount() const {
  return m_nGeneration == 3 ? m_jet3Header.ColumnCount() : m_jet4Header.ColumnCount();
}

bool MdbParent::OpenDatabaseFile(CString path) { return m_dbFile.Open(path, CFile::modeRead, nullptr) != FALSE; }

// Returns false only for null; a row-pool block goes back to the pool, and anything Put rejects is
// taken to be a C-heap buffer and freed.
bool MdbParent::FreeBuffer(void* buffer) {
  if (!buffer) return false;
  if (!m_rowBlocks.Put(buffer)) std::free(buffer);
  return true;
}

// Never-called operations: they keep their slots and do nothing.
void MdbParent::IsNarrowText() {}
void MdbParent::TrimTrailingZeros() {}
void MdbParent::FormatDigits() {}
void MdbParent::NormalizeDigits20() {}
void MdbParent::MultiplyAddDigits() {}
void MdbParent::BytesEqual() {}
void MdbParent::GetMemoValue() {}
void MdbParent::GetBinaryValue() {}
void MdbParent::MakeRepairPath() {}
