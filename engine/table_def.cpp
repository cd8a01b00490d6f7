// Table definitions: columns, indexes and the built-in layouts.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
int MdbParent::SetCatalogColumns() { return 1; }
void MdbParent::SortColumns() {}
CString MdbParent::SanitizeName(CString name) { return name; }
bool MdbParent::LoadTableDef(int) { return false; }
CString MdbParent::GetColumnName(int) { return CString(); }
int MdbParent::FindNameColumn(int) { return -1; }
int MdbParent::FindIdColumn(int) { return -1; }
int MdbParent::FindFlagsColumn(int) { return -1; }
int MdbParent::FindTypeColumn(int) { return -1; }
int MdbParent::FindColumnIndex(int, CString) { return -1; }
