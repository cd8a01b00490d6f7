// Row splitting for both row layouts.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
FieldSlot* MdbParent::CrackRow(std::int64_t, std::int64_t) { return nullptr; }
FieldSlot* MdbParent::CrackRowAt(int) { return nullptr; }
