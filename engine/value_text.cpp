// Value formatting: the type switch, text columns, compressed Unicode.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
CString MdbParent::FormatText(FieldSlot*, int, int, int) { return CString(); }
CString MdbParent::FormatFieldValue(int, FieldSlot*, int, int) { return CString(); }
