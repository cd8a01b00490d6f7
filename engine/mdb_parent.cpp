// Engine construction, destruction, file opening and buffer ownership, and the
// operations not yet given behaviour.
#include "engine/mdb_parent.h"

#include <cstdlib>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

void* MdbAlloc(std::size_t bytes) { return bytes ? std::malloc(bytes) : nullptr; }
void* MdbAllocZeroed(std::size_t bytes) { return bytes ? std::calloc(bytes, 1) : nullptr; }

MdbParent::MdbParent(int pageSize, int generation) : m_nPageSize(pageSize), m_nGeneration(generation) {}

MdbParent::~MdbParent() = default;

Mdb3_Info::Mdb3_Info() : MdbParent(2048, 3) {
  m_nCurTable = 0;
  m_nCurPage = 0;
  m_nRenameCount = 0;
  m_pPageBuf = static_cast<BYTE*>(MdbAlloc(2048));
}

Mdb3_Info::~Mdb3_Info() {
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

bool MdbParent::FreeBuffer(void* buffer) {
  if (!buffer) return false;
  std::free(buffer);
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

// ---- Not built yet: each returns its failure value. ----
FieldSlot* MdbParent::CrackRow(std::int64_t, std::int64_t) { return nullptr; }
int MdbParent::SetCatalogColumns() { return 1; }
void MdbParent::SortColumns() {}
CString MdbParent::FormatCurrency(FieldSlot*, int) { return CString(); }
CString MdbParent::ReadMemo(int, FieldSlot*, int) { return CString(); }
int MdbParent::GetLvalNextPage(int) { return 0; }
CString MdbParent::ReadLvalText(FieldSlot*, int, int, int, BYTE) { return CString(); }
CString MdbParent::FormatText(FieldSlot*, int, int, int) { return CString(); }
CString MdbParent::FormatDateTime(FieldSlot*, int) { return CString(); }
void MdbParent::OpenOutputFile(CString, CFile*, int, int) {}
bool MdbParent::WriteHeaderRow(CString, CFile*) { return false; }
void MdbParent::LoadLongBinary(int, FieldSlot*, int) {}
int MdbParent::ReadLvalChain(FieldSlot*, int, int, int, BYTE) { return 0; }
bool MdbParent::AppendLvalPage(FieldSlot*, int, int, int, BYTE) { return false; }
CString MdbParent::SanitizeName(CString name) { return name; }
CString MdbParent::GetSqlTypeName(BYTE) { return CString(); }
CString MdbParent::BuildCreateTableSql(CString) { return CString(); }
bool MdbParent::BeginTextExport(bool, CString, CString) { return false; }
void MdbParent::WriteCsvValue(CString, bool) {}
void MdbParent::WriteTsvValue(bool, CString) {}
CString MdbParent::MakeRenamedPath(CString path) { return path; }
CString MdbParent::FormatFieldValue(int, FieldSlot*, int, int) { return CString(); }
int* MdbParent::ScanPages() { return nullptr; }
bool MdbParent::LoadTableDef(int) { return false; }
int MdbParent::FindNextDataPage(int, int, int) { return -1; }
CString MdbParent::GetColumnName(int) { return CString(); }
int MdbParent::FindNameColumn(int) { return -1; }
int MdbParent::FindIdColumn(int) { return -1; }
int MdbParent::FindFlagsColumn(int) { return -1; }
bool MdbParent::SeekDataPage(int, std::int64_t) { return false; }
FieldSlot* MdbParent::CrackRowAt(int) { return nullptr; }
int MdbParent::GetPageRowCount(int) { return 0; }
bool MdbParent::WriteDatabase(SaveJob) { return false; }
bool MdbParent::ExportTable(int, CString, bool, CString) { return false; }
int MdbParent::FindTypeColumn(int) { return -1; }
bool MdbParent::ReadPage(int) { return false; }
std::uint64_t MdbParent::CountRows(std::int64_t) { return 0; }
int MdbParent::FindColumnIndex(int, CString) { return -1; }
