// Digit arithmetic for Currency and Numeric, and date conversion.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
CString MdbParent::FormatCurrency(FieldSlot*, int) { return CString(); }
CString MdbParent::FormatDateTime(FieldSlot*, int) { return CString(); }
