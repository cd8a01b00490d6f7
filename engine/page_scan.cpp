// Page scan, page-owner table and the data-page walk.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
int* MdbParent::ScanPages() { return nullptr; }
int MdbParent::FindNextDataPage(int, int, int) { return -1; }
bool MdbParent::SeekDataPage(int, std::int64_t) { return false; }
int MdbParent::GetPageRowCount(int) { return 0; }
std::uint64_t MdbParent::CountRows(std::int64_t) { return 0; }
