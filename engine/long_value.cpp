// Long values: memo and OLE chains.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
CString MdbParent::ReadMemo(int, FieldSlot*, int) { return CString(); }
int MdbParent::GetLvalNextPage(int) { return 0; }
CString MdbParent::ReadLvalText(FieldSlot*, int, int, int, BYTE) { return CString(); }
void MdbParent::LoadLongBinary(int, FieldSlot*, int) {}
int MdbParent::ReadLvalChain(FieldSlot*, int, int, int, BYTE) { return 0; }
bool MdbParent::AppendLvalPage(FieldSlot*, int, int, int, BYTE) { return false; }
